// The link thread over the in-memory port: the search, the idle found state,
// the jobs after the take-over, the search resumed, cancelling and shutting down.

#include "fake_serial_port.h"
#include "link/exchanges.h"
#include "link/link_thread.h"

#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

namespace tns::link::test {
namespace {

constexpr int kWaitMs = 10000;

class LinkThreadTest : public ::testing::Test {
protected:
    // The meter sits behind `meterPort`; `silentPorts` exist but never answer.
    void start(int meterPort, std::initializer_list<int> silentPorts, bool realWaits = true, bool run = true)
    {
        auto p = std::make_unique<FakeSerialPort>();
        port = p.get();
        port->realWaits = realWaits;
        port->present.clear();
        for (int n : silentPorts)
            port->present.insert(QStringLiteral("COM%1").arg(n));
        if (meterPort > 0)
            port->present.insert(QStringLiteral("dev"));
        port->peer = [this, meter = FakeMeter{}](FakeSerialPort& p, std::uint8_t b) mutable {
            meter.recordsToGive = recordsToGive;
            if (p.openedPath == QStringLiteral("dev"))
                meter(p, b);
            recordsToGive = meter.recordsToGive;
        };
        auto link = std::make_unique<Link>(std::move(p), [meterPort](int n) {
            return n == meterPort ? QStringLiteral("dev") : QStringLiteral("COM%1").arg(n);
        });
        link->setSettleTimes({0, 0, 0, 0});
        thread = std::make_unique<LinkThread>(std::move(link));
        // Queued to this thread, as the main window receives them.
        QObject::connect(thread.get(), &LinkThread::searchStep, &receiver, [this](SearchStep s) { steps << s; });
        QObject::connect(thread.get(), &LinkThread::instrumentFoundChanged, &receiver,
                         [this](bool f) { foundSignals << f; });
        EXPECT_EQ(thread->PortCaption(), QStringLiteral("COM*"));
        if (run)
            thread->start();
    }

    bool waitFound(int count = 1)
    {
        return QTest::qWaitFor([&] { return foundSignals.count(true) >= count; }, kWaitMs);
    }

    // Posts a job that reports `label` back to this thread when it has run.
    void postReporting(const QString& label)
    {
        thread->post([this, label](Link& link) {
            const bool answered = presenceCheck(link);
            const bool onLinkThread = QThread::currentThread() == thread.get();
            QMetaObject::invokeMethod(&receiver, [this, label, answered, onLinkThread] {
                results << QStringLiteral("%1:%2:%3").arg(label).arg(answered).arg(onLinkThread);
            }, Qt::QueuedConnection);
        });
    }

    QObject receiver;
    FakeSerialPort* port = nullptr;
    int recordsToGive = 1 << 30;
    std::unique_ptr<LinkThread> thread;
    QList<SearchStep> steps;
    QList<bool> foundSignals;
    QStringList results;
};

TEST_F(LinkThreadTest, FindsTheMeterBehindSilentPortsThenLeavesThePortAlone)
{
    start(3, {1, 2});
    ASSERT_TRUE(waitFound());
    EXPECT_EQ(steps, (QList<SearchStep>{SearchStep::PortPassed, SearchStep::PortPassed, SearchStep::Found}));
    EXPECT_TRUE(thread->InstrumentFound());
    EXPECT_EQ(thread->PortNumber(), 3);
    EXPECT_EQ(thread->PortCaption(), QStringLiteral("COM3"));
    EXPECT_TRUE(thread->searching());

    const int opens = port->opens;
    EXPECT_EQ(opens, 3);
    QTest::qWait(300);
    EXPECT_EQ(port->opens, opens);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(foundSignals, QList<bool>{true});
}

TEST_F(LinkThreadTest, JobsWaitForTheTakeOverThenRunInOrderOnTheLinkThread)
{
    start(1, {});
    postReporting(QStringLiteral("A")); // while searching or found: must wait
    ASSERT_TRUE(waitFound());
    QTest::qWait(200);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(thread->busy());

    thread->takeOver();
    EXPECT_FALSE(thread->searching());
    postReporting(QStringLiteral("B"));
    postReporting(QStringLiteral("C"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 3; }, kWaitMs));
    EXPECT_EQ(results, (QStringList{"A:1:1", "B:1:1", "C:1:1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !thread->busy(); }, kWaitMs));
}

TEST_F(LinkThreadTest, CancelEndsTheRunningDownloadOnlyAndTheNextJobRuns)
{
    recordsToGive = 2; // then the meter falls silent: each read waits its full bound
    start(1, {});
    ASSERT_TRUE(waitFound());
    thread->takeOver();

    int records = 0;
    std::optional<LoggerReadEnd> end;
    thread->post([&](Link& link) {
        const LoggerReadEnd e = downloadRecords(link, [&](std::uint16_t, const auto&) {
            QMetaObject::invokeMethod(&receiver, [&] { ++records; }, Qt::QueuedConnection);
            return true;
        });
        QMetaObject::invokeMethod(&receiver, [&, e] { end = e; }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return records == 2; }, kWaitMs));
    thread->cancelCurrent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, kWaitMs));
    EXPECT_EQ(*end, LoggerReadEnd::Cancelled);

    thread->cancelCurrent(); // between jobs: must not reach the next one
    postReporting(QStringLiteral("after"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, kWaitMs));
    EXPECT_EQ(results, QStringList{"after:1:1"});
}

TEST_F(LinkThreadTest, ResumeSearchFindsTheMeterAgainAndHoldsJobsUntilTheNextTakeOver)
{
    start(2, {1});
    ASSERT_TRUE(waitFound());
    thread->takeOver();
    thread->resumeSearch();
    EXPECT_FALSE(thread->InstrumentFound());
    EXPECT_TRUE(thread->searching());
    postReporting(QStringLiteral("held"));
    ASSERT_TRUE(waitFound(2));
    QTest::qWait(200);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(thread->PortNumber(), 2);

    thread->takeOver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, kWaitMs));
    EXPECT_EQ(results, QStringList{"held:1:1"});
}

TEST_F(LinkThreadTest, ResumeSearchLetsTheRunningJobEndAndDropsTheWaitingOnesUnrun)
{
    start(2, {1});
    ASSERT_TRUE(waitFound());
    thread->takeOver();
    QSemaphore running, release;
    thread->post([&](Link&) {
        running.release();
        release.acquire();
    });
    ASSERT_TRUE(running.tryAcquire(1, kWaitMs));
    QStringList ran, dropped;
    for (const QString& label : {QStringLiteral("B"), QStringLiteral("C")})
        thread->post([&ran, label](Link&) { ran << label; }, [&dropped, label] { dropped << label; });

    thread->resumeSearch();
    // Told at once, on the calling thread, so nothing waits for a meter that may not come back.
    EXPECT_EQ(dropped, (QStringList{"B", "C"}));
    release.release();
    ASSERT_TRUE(waitFound(2));
    EXPECT_FALSE(thread->busy());
    thread->takeOver();
    QTest::qWait(200);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(LinkThreadTest, WaitsForTheGuiThreadAfterEachSilentPortYetShutsDownWhileItIsBlocked)
{
    // Every port silent and instant. After the first port the thread waits
    // for this thread to process its events, which it does not do: it
    // sleeps, then blocks in the destructor.
    start(0, {1, 2, 3, 4, 5, 6, 7, 8}, false, false);
    std::atomic<int> emitted{0};
    QObject::connect(
        thread.get(), &LinkThread::searchStep, thread.get(), [&emitted] { ++emitted; }, Qt::DirectConnection);
    thread->start();
    // Sleep, never process events: first until the first port is done,
    // then long enough for seven more ports had the thread not waited.
    for (int i = 0; i < 1000 && emitted.load() == 0; ++i)
        QThread::msleep(10);
    QThread::msleep(200);
    EXPECT_EQ(emitted.load(), 1);
    thread.reset(); // a deadlock here would end the test by its time limit
    EXPECT_EQ(emitted.load(), 1);
}

TEST_F(LinkThreadTest, ShutsDownDuringAnExchangeWithASilentMeter)
{
    recordsToGive = 0;
    start(1, {});
    ASSERT_TRUE(waitFound());
    thread->takeOver();
    std::atomic<bool> started{false};
    std::atomic<int> end{-1};
    thread->post([&](Link& link) {
        started = true;
        end = static_cast<int>(downloadRecords(link, [](auto, const auto&) { return true; }));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, kWaitMs));
    thread.reset();
    EXPECT_EQ(end.load(), static_cast<int>(LoggerReadEnd::Cancelled));
}

} // namespace
} // namespace tns::link::test
