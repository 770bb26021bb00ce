// The clock write without a window: the status texts in their order, the
// bytes the meter is given, and the writes it refuses (a date that does not
// exist, a second write while one is under way, a link not yet ready).

#include "core/status_texts.h"
#include "run/clock_write.h"
#include "run/meter_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tns::run {
namespace {

const char* kMeter = R"({"port": "COM2", "type": 24})";

class ClockWriteTest : public testing::MeterFixture {
protected:
    void start(bool ready = true)
    {
        startMeter(kMeter, ready);
        clock = std::make_unique<ClockWrite>(meter.get());
        QObject::connect(clock.get(), &ClockWrite::status, [this](const QString& s) { statuses << s; });
        QObject::connect(clock.get(), &ClockWrite::writingChanged,
                         [this](bool w) { writing << (w ? QStringLiteral("on") : QStringLiteral("off")); });
    }

    std::unique_ptr<ClockWrite> clock;
    QStringList statuses;
    QStringList writing;
};

TEST_F(ClockWriteTest, AWriteSaysWhatItDoesInOrderAndRefusesASecondOneMeanwhile)
{
    start();
    QSignalSpy written(clock.get(), &ClockWrite::written);
    const link::ClockSetting first{5, 9, 14, 4, 2010};
    ASSERT_TRUE(clock->write(first));
    EXPECT_TRUE(clock->writing());
    EXPECT_FALSE(clock->write(link::ClockSetting{0, 0, 1, 1, 2011})); // one at a time
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.count() > 0; }, 10000));
    EXPECT_TRUE(written[0][0].toBool());
    EXPECT_FALSE(clock->writing());
    EXPECT_EQ(statuses, (QStringList{status_texts::clockWriting(), status_texts::clockWritten()}));
    EXPECT_EQ(writing, (QStringList{"on", "off"}));
    ASSERT_EQ((*sim)->clockSettings().size(), 1u);
    EXPECT_EQ((*sim)->clockSettings().back(), (sim::ClockSetting{5, 9, 14, 4, 10}));
    EXPECT_TRUE((*sim)->protocolErrors().isEmpty()) << sim->errorsText();
}

TEST_F(ClockWriteTest, NothingIsSentForADateThatDoesNotExistOrBeforeTheLinkIsReady)
{
    start(false);
    const QByteArray before = (*sim)->bytesFromProgram("COM2");
    QSignalSpy written(clock.get(), &ClockWrite::written);
    EXPECT_FALSE(clock->write(link::ClockSetting{0, 12, 30, 2, 2010}));
    EXPECT_TRUE(statuses.isEmpty());
    // Not ready: the click is answered as a silent meter's, and nothing waits to be sent later.
    EXPECT_TRUE(clock->write(link::ClockSetting{0, 12, 28, 2, 2010}));
    EXPECT_EQ(statuses, QStringList{status_texts::noAnswer()});
    EXPECT_FALSE(clock->writing());
    meter->takeOver();
    QTest::qWait(300);
    EXPECT_EQ(written.count(), 0);
    EXPECT_TRUE(writing.isEmpty());
    EXPECT_EQ((*sim)->bytesFromProgram("COM2"), before);
    EXPECT_EQ((*sim)->exchangeCount(175), 0);
}

TEST_F(ClockWriteTest, ASilentMeterEndsTheWriteWithNoAnswer)
{
    start();
    (*sim)->setUnplugged(true);
    QSignalSpy written(clock.get(), &ClockWrite::written);
    ASSERT_TRUE(clock->write(link::ClockSetting{5, 9, 14, 4, 2010}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.count() > 0; }, 10000));
    EXPECT_FALSE(written[0][0].toBool());
    EXPECT_EQ(statuses, QStringList{status_texts::noAnswer()});
    EXPECT_EQ(writing, (QStringList{"on", "off"}));
    EXPECT_EQ((*sim)->exchangeCount(175), 0);
}

} // namespace
} // namespace tns::run
