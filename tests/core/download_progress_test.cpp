// The download's progress: the time left from the measured pace (none until
// there is one, none once the records stop coming, following a pace that
// changes) and the texts the page shows.

#include "core/download_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tns {
namespace {

constexpr int kMost = 3000;

// Feeds the pace a batch every 50 ms from `from` to `to`, the count given by records(t).
void feed(DownloadPace& pace, qint64 from, qint64 to, const std::function<int(qint64)>& records)
{
    for (qint64 t = from; t <= to; t += 50)
        pace.recordsRead(records(t), t);
}

TEST(DownloadPaceTest, NoTimeLeftUntilASecondHasBeenMeasured)
{
    DownloadPace pace;
    pace.begin();
    EXPECT_EQ(pace.secondsLeft(kMost, 0), std::nullopt);
    pace.recordsRead(3, 0);
    EXPECT_EQ(pace.secondsLeft(kMost, 0), std::nullopt);
    feed(pace, 50, 950, [](qint64 t) { return 3 + static_cast<int>(t / 40); });
    EXPECT_EQ(pace.secondsLeft(kMost, 950), std::nullopt);
    pace.recordsRead(3 + 25, 1000);
    // 25 records a second, 2972 to go.
    EXPECT_EQ(pace.secondsLeft(kMost, 1000), 119);

    // A new download starts without a pace.
    pace.begin();
    pace.recordsRead(1, 5000);
    EXPECT_EQ(pace.secondsLeft(kMost, 5000), std::nullopt);
}

TEST(DownloadPaceTest, TimeLeftAtTheMeasuredPaceCountsDownBetweenBatchesAndStopsWhenRecordsStop)
{
    DownloadPace pace;
    pace.begin();
    feed(pace, 0, 2000, [](qint64 t) { return static_cast<int>(t / 40); }); // 25 a second, 50 read
    EXPECT_EQ(pace.secondsLeft(kMost, 2000), 118);        // 2950 records at 40 ms
    EXPECT_EQ(pace.secondsLeft(kMost, 2000 + 1500), 117); // 1.5 s later, nothing new yet
    // Three seconds without a record: the meter pauses or has gone, and the
    // old pace says nothing about what is left.
    EXPECT_EQ(pace.secondsLeft(kMost, 2000 + 3000), std::nullopt);
    // All read: nothing left.
    pace.recordsRead(kMost, 2100);
    EXPECT_EQ(pace.secondsLeft(kMost, 2100), 0);
}

TEST(DownloadPaceTest, ThePaceOfTheLastSecondsCountsNotTheAverageSinceTheStart)
{
    DownloadPace pace;
    pace.begin();
    // 20 s at 25 a second, then 12 s at 10 a second.
    const auto records = [](qint64 t) {
        return t <= 20000 ? static_cast<int>(t / 40) : 500 + static_cast<int>((t - 20000) / 100);
    };
    feed(pace, 0, 32000, records);
    EXPECT_EQ(pace.secondsLeft(kMost, 32000), (kMost - 620) / 10);
}

TEST(DownloadTextsTest, ReadTimeLeftAndEnd)
{
    EXPECT_EQ(download_texts::readSoFar(120, kMost), QStringLiteral("Прочитано 120 из 3000"));

    const struct {
        std::optional<qint64> seconds;
        const char* text;
    } left[] = {
        {std::nullopt, "Осталось: —"},
        {0, "Осталось: до 0 с"},
        {59, "Осталось: до 59 с"},
        {60, "Осталось: до 1 мин 00 с"},
        {245, "Осталось: до 4 мин 05 с"},
        {3599, "Осталось: до 59 мин 59 с"},
        {3725, "Осталось: до 1 ч 02 мин"},
    };
    for (const auto& c : left)
        EXPECT_EQ(download_texts::timeLeft(c.seconds), QString::fromUtf8(c.text)) << c.text;

    EXPECT_EQ(download_texts::ended(DownloadEnd::Finished, 120), QStringLiteral("Загрузка завершена, записей: 120"));
    EXPECT_EQ(download_texts::ended(DownloadEnd::Stopped, 37), QStringLiteral("Загрузка остановлена, записей: 37"));
    EXPECT_EQ(download_texts::ended(DownloadEnd::Interrupted, 0), QStringLiteral("Загрузка прервана, записей: 0"));
}

} // namespace
} // namespace tns
