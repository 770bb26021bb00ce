// The meter client over the in-memory port: what its answers carry, an
// exchange that throws, the link not yet taken over, the busy rule, a
// download stopped at a record boundary, and answers that find nobody.

#include "fake_serial_port.h"
#include "link/link_thread.h"
#include "link/meter_client.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tns::link::test {
namespace {

constexpr int kWaitMs = 10000;

class MeterClientTest : public ::testing::Test {
protected:
    // A client over a fake meter on COM2; found by the search unless told not to search.
    void start(bool search = true)
    {
        auto p = std::make_unique<FakeSerialPort>();
        port = p.get();
        port->peer = [this, meter = FakeMeter{}](FakeSerialPort& p, std::uint8_t b) mutable {
            if (breakOn && b == *breakOn)
                throw std::runtime_error("the port broke");
            meter.recordsToGive = recordsToGive;
            meter(p, b);
            recordsToGive = meter.recordsToGive;
        };
        auto link = std::make_unique<Link>(std::move(p), [](int n) {
            return n == 2 ? QStringLiteral("dev") : QString();
        });
        link->setSettleTimes({0, 0, 0, 0});
        client = std::make_unique<MeterClient>(std::make_unique<LinkThread>(std::move(link)));
        if (search) {
            client->startSearch();
            ASSERT_TRUE(QTest::qWaitFor([&] { return client->instrumentFound(); }, kWaitMs));
        }
    }

    // As the detection does: take the link over and hear the type.
    void takeOver()
    {
        QSignalSpy typed(client.get(), &MeterClient::typeAnswered);
        client->takeOver();
        client->queryType();
        ASSERT_TRUE(typed.wait(kWaitMs));
        ASSERT_TRUE(client->ready());
    }

    template <class Reply>
    Reply await(QSignalSpy& spy)
    {
        if (spy.isEmpty()) {
            EXPECT_TRUE(spy.wait(kWaitMs));
        }
        return spy.isEmpty() ? Reply{} : spy.takeFirst().at(0).value<Reply>();
    }

    FakeSerialPort* port = nullptr;
    std::optional<std::uint8_t> breakOn;
    int recordsToGive = 1 << 30;
    std::unique_ptr<MeterClient> client;
};

TEST_F(MeterClientTest, AnswersCarryTheirTicketThePortTheTypeAndTheBytes)
{
    start();
    QSignalSpy typed(client.get(), &MeterClient::typeAnswered);
    client->takeOver();
    const Ticket typeTicket = client->queryType();
    const auto type = await<TypeReply>(typed);
    EXPECT_EQ(type.ticket, typeTicket);
    EXPECT_TRUE(type.ok());
    EXPECT_EQ(type.answer.configCode, kTypeMeasuring);
    EXPECT_EQ(type.port, 2);
    EXPECT_TRUE(client->ready());
    // The client keeps the type the answer brought.
    ASSERT_TRUE(client->meterType());
    EXPECT_EQ(client->meterType()->configCode, kTypeMeasuring);

    QSignalSpy readings(client.get(), &MeterClient::readingsAnswered);
    const Ticket first = client->readCurrent();
    const Ticket second = client->readCurrent();
    EXPECT_NE(first, second);
    const auto a = await<ReadingsReply>(readings);
    const auto b = await<ReadingsReply>(readings);
    EXPECT_EQ(a.ticket, first);
    EXPECT_EQ(b.ticket, second);
    EXPECT_EQ(a.outcome, Outcome::Done);
    EXPECT_EQ(a.bytes, (ReadingsBytes{1, 244, 0, 250, 1, 44}));
    // Decoded where they were read: RH 50.0 %, air 25.0 °C, globe 30.0 °C.
    EXPECT_EQ(a.words.rh, 500);
    EXPECT_EQ(a.words.air, 250);
    EXPECT_EQ(a.words.globe, 300);
    EXPECT_EQ(a.port, 2);
    EXPECT_EQ(a.meterType, std::optional<std::uint8_t>(kTypeMeasuring));
    EXPECT_TRUE(a.at.isValid());
}

TEST_F(MeterClientTest, AnExchangeThatThrowsIsReportedAsFailedAndTheLinkServesOn)
{
    start();
    takeOver();
    breakOn = static_cast<std::uint8_t>(Command::Readings);
    QSignalSpy readings(client.get(), &MeterClient::readingsAnswered);
    const Ticket t = client->readCurrent();
    const auto failed = await<ReadingsReply>(readings);
    EXPECT_EQ(failed.ticket, t);
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.error, QStringLiteral("the port broke"));
    // The job has returned a moment after its answer went out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->busy(); }, kWaitMs));

    breakOn.reset();
    QSignalSpy presence(client.get(), &MeterClient::presenceChecked);
    client->checkPresence();
    EXPECT_EQ(await<PresenceReply>(presence).outcome, Outcome::Done);
    EXPECT_FALSE(port->isOpen());
}

TEST_F(MeterClientTest, BeforeTheLinkIsTakenOverNothingIsSentAndEveryRequestSaysNoAnswer)
{
    start(false);
    QSignalSpy presence(client.get(), &MeterClient::presenceChecked);
    QSignalSpy typed(client.get(), &MeterClient::typeAnswered);
    QSignalSpy downloads(client.get(), &MeterClient::downloadEnded);
    QSignalSpy clock(client.get(), &MeterClient::clockSet);
    client->checkPresence();
    client->queryType();
    client->download();
    client->setClock({5, 9, 14, 4, 2010});
    EXPECT_EQ(await<PresenceReply>(presence).outcome, Outcome::NoAnswer);
    EXPECT_EQ(await<TypeReply>(typed).outcome, Outcome::NoAnswer);
    EXPECT_EQ(await<DownloadReply>(downloads).outcome, Outcome::NoAnswer);
    EXPECT_EQ(await<ClockReply>(clock).outcome, Outcome::NoAnswer);
    EXPECT_FALSE(client->ready());
    EXPECT_TRUE(port->written.empty());
}

TEST_F(MeterClientTest, AStoppedDownloadEndsAtARecordBoundaryWithEveryRecordItRead)
{
    start();
    takeOver();
    QSignalSpy batches(client.get(), &MeterClient::recordsAccepted);
    QSignalSpy ended(client.get(), &MeterClient::downloadEnded);
    const std::size_t before = port->written.size();
    const Ticket t = client->download();
    // A tick while it runs is dropped; a click is queued behind it.
    EXPECT_EQ(client->readCurrent(MeterClient::IfBusy::Skip), 0u);
    ASSERT_TRUE(batches.wait(kWaitMs));
    client->stopDownload(t);
    const auto end = await<DownloadReply>(ended);
    EXPECT_EQ(end.ticket, t);
    EXPECT_EQ(end.outcome, Outcome::Stopped);
    EXPECT_GT(end.records, 0);
    EXPECT_LT(end.records, kMaxRecordCount);

    int delivered = 0;
    std::uint16_t next = kFirstRecordAddress;
    for (const QList<QVariant>& call : batches) {
        const auto batch = call.at(0).value<RecordBatch>();
        EXPECT_EQ(batch.ticket, t);
        for (const AcceptedRecord& r : batch.records) {
            EXPECT_EQ(r.address, next);
            EXPECT_EQ(r.bytes[1], static_cast<std::uint8_t>(next & 0xFF));
            next = static_cast<std::uint16_t>(next + kRecordAddressStep);
            ++delivered;
        }
    }
    EXPECT_EQ(delivered, end.records);
    // The probe, then whole records only: three request bytes and sixteen echoes each.
    EXPECT_EQ(port->written.size() - before, 1u + 19u * static_cast<std::size_t>(end.records));
    EXPECT_FALSE(port->isOpen());
}

TEST_F(MeterClientTest, AnswersFindNobodyWhoHasGoneAndTheClientMayGoMidDownload)
{
    start();
    takeOver();
    auto receiver = std::make_unique<QObject>();
    int reached = 0;
    QObject::connect(client.get(), &MeterClient::readingsAnswered, receiver.get(), [&] { ++reached; });
    QSignalSpy readings(client.get(), &MeterClient::readingsAnswered);
    client->readCurrent();
    receiver.reset();
    ASSERT_TRUE(readings.wait(kWaitMs));
    EXPECT_EQ(reached, 0);

    // The meter falls silent after a few records; the client goes while the
    // link waits for the next byte (up to a second), and takes the thread with it.
    recordsToGive = 3;
    port->realWaits = true;
    QObject listener;
    int heard = 0;
    QObject::connect(client.get(), &MeterClient::recordsAccepted, &listener, [&] { ++heard; });
    QObject::connect(client.get(), &MeterClient::downloadEnded, &listener, [&] { ++heard; });
    client->download();
    QTest::qWait(200);
    client.reset();
    QTest::qWait(1200);
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace tns::link::test
