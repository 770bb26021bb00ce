#include "core/daily_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace tns {
namespace {

const QString kEmpty = QStringLiteral("  :  ");

TEST(DailyWindowTest, ClockTextHasLeadingZeros)
{
    EXPECT_EQ(clockText(QTime(8, 30, 59)), "08:30");
    EXPECT_EQ(clockText(QTime(17, 5)), "17:05");
    EXPECT_EQ(clockText(QTime(0, 0)), "00:00");
    EXPECT_EQ(clockText(QTime(23, 59, 59, 999)), "23:59");
}

// Walks a daily run through ticks at given times, as the period timer does:
// start test first, then end test. Returns whether measuring was on after
// each tick and whether the run ended.
struct Walk {
    const char* name;
    QString start, end;
    std::vector<QTime> ticks;
    std::vector<bool> measuringAfter; // interval timer state after each tick
    int endsAtTick;                   // -1: never
};

TEST(DailyWindowTest, RunsThroughTheDayAsTheClockMatches)
{
    const std::vector<Walk> walks = {
        {"started after the start time waits for it",
         "09:00", "17:00",
         {QTime(10, 0), QTime(23, 59, 40), QTime(9, 0, 5), QTime(9, 0, 25), QTime(16, 59, 50), QTime(17, 0, 10)},
         {false, false, true, true, true, false}, 5},
        {"start equal to end: over at that minute, no cycle",
         "12:00", "12:00",
         {QTime(11, 59, 50), QTime(12, 0, 10)},
         {false, false}, 1},
        {"end before start runs over midnight",
         "22:00", "06:00",
         {QTime(21, 59, 59), QTime(22, 0, 1), QTime(0, 0, 0), QTime(5, 59, 59), QTime(6, 0, 0)},
         {false, true, true, true, false}, 4},
        {"empty start never matches",
         "  :  ", "06:00",
         {QTime(0, 0), QTime(12, 0), QTime(6, 0)},
         {false, false, false}, 2},
        {"empty end: measuring goes on",
         "08:30", "  :  ",
         {QTime(8, 30), QTime(8, 30, 20), QTime(23, 59, 59), QTime(8, 30)},
         {true, true, true, true}, -1},
        {"an hour without its leading zero never matches",
         " 8:30", "  :  ",
         {QTime(8, 30), QTime(20, 30)},
         {false, false}, -1},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        bool measuring = false;
        int endedAt = -1;
        for (std::size_t i = 0; i < w.ticks.size(); ++i) {
            const PeriodTick t = periodTick(clockText(w.ticks[i]), w.start, w.end);
            if (endedAt < 0) {
                if (t.intervalOn)
                    measuring = true;
                if (t.runOver) {
                    measuring = false;
                    endedAt = static_cast<int>(i);
                }
            }
            EXPECT_EQ(measuring, w.measuringAfter[i]) << "tick " << i;
        }
        EXPECT_EQ(endedAt, w.endsAtTick);
    }
}

TEST(DailyWindowTest, EmptyFieldsNeverMatchAnyMinute)
{
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const PeriodTick t = periodTick(clockText(QTime(minute / 60, minute % 60)), kEmpty, kEmpty);
        ASSERT_FALSE(t.intervalOn || t.runOver) << minute;
    }
}

TEST(DailyWindowTest, BranchFollowsTheSwitchAtEachPress)
{
    struct Case {
        bool dailySwitch, periodRunning, intervalRunning;
        StartStopBranch expected;
    };
    const Case cases[] = {
        {false, false, false, StartStopBranch::StartContinuousRun},
        {false, false, true, StartStopBranch::StopContinuousRun},
        {true, false, false, StartStopBranch::StartDailyRun},
        {true, true, false, StartStopBranch::StopDailyRun},
        {true, true, true, StartStopBranch::StopDailyRun},
        // Switch turned on during a continuous run: the press starts a daily run.
        {true, false, true, StartStopBranch::StartDailyRun},
        // Switch turned off while a daily run measures: the press stops the
        // interval timer only; the period timer keeps going.
        {false, true, true, StartStopBranch::StopContinuousRun},
        // ...and the next press, with measuring off, starts a continuous run.
        {false, true, false, StartStopBranch::StartContinuousRun},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseStartStopBranch(c.dailySwitch, c.periodRunning, c.intervalRunning), c.expected)
            << c.dailySwitch << c.periodRunning << c.intervalRunning;
}

} // namespace
} // namespace tns
