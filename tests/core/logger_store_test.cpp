// The logger store and its views: table rows in download order, series
// sorted by address with earlier downloads first, labels from each point's
// own record, and the table model announcing appended rows.

#include "core/logger_store.h"
#include "core/number_text.h"

#include "support/logger_downloads.h"

#include <gtest/gtest.h>

#include <vector>

namespace tns {
namespace {

using testing::download;

TEST(LoggerStoreTest, EmptyStoreIsHeaderAndOneEmptyRow)
{
    LoggerStore store;
    EXPECT_EQ(store.rowCount(), 2);
    for (int c = 0; c < kColumnCount; ++c) {
        EXPECT_EQ(store.cellText(c, 0), tableHeaders()[static_cast<std::size_t>(c)]);
        EXPECT_TRUE(store.cellText(c, 1).isEmpty());
    }
    EXPECT_EQ(store.keyCount(), 0);
}

TEST(LoggerStoreTest, TwoDownloadsAppendRowsAndInterleavePointsEarlierDownloadFirst)
{
    LoggerStore store;
    const int n = 3;
    auto first = download(store, n, 5, 500);
    store.append(first.data(), first.size());
    auto second = download(store, n, 7, 600);
    // The second download arrives in two batches, as the page receives it.
    store.append(second.data(), 1);
    store.append(second.data() + 1, second.size() - 1);

    ASSERT_EQ(store.rowCount(), 2 * n + 2);
    const QLocale c = QLocale::c();
    const QStringList expectedTimes = {"14:5 7.4.10", "14:15 7.4.10", "14:25 7.4.10",
                                       "14:7 7.4.10", "14:17 7.4.10", "14:27 7.4.10"};
    const QStringList expectedRh = {"50", "50.1", "50.2", "60", "60.1", "60.2"};
    for (int row = 1; row <= 2 * n; ++row) {
        EXPECT_EQ(store.cellText(ColTime, row, c), expectedTimes[row - 1]) << row;
        EXPECT_EQ(store.cellText(ColRh, row, c), expectedRh[row - 1]) << row;
    }
    for (int col = 0; col < kColumnCount; ++col)
        EXPECT_TRUE(store.cellText(col, 2 * n + 1, c).isEmpty()) << col;

    // Series: every address twice, the first download's point first, and
    // each point still carries its own record's time and value.
    ASSERT_EQ(store.pointCount(), 2 * n);
    for (int i = 0; i < 2 * n; ++i) {
        const LoggerEntry& p = store.point(i);
        EXPECT_EQ(p.address, 10 + 10 * (i / 2)) << i;
        EXPECT_EQ(p.download, 1 + i % 2) << i;
        const int row = (i % 2) * n + i / 2 + 1;
        EXPECT_EQ(p.timeText, store.cellText(ColTime, row, c)) << i;
        EXPECT_EQ(valueText(p.value(ColRh), c), store.cellText(ColRh, row, c)) << i;
    }

    // One label place per address; both records' times stacked, oldest first.
    ASSERT_EQ(store.keyCount(), n);
    EXPECT_EQ(store.keyLabel(0), QStringLiteral("14:5 7.4.10\n14:7 7.4.10"));
    EXPECT_EQ(store.keyLabel(2), QStringLiteral("14:25 7.4.10\n14:27 7.4.10"));
}

TEST(LoggerStoreTest, ALongerLaterDownloadExtendsTheKeysAndRepeatedRecordsShareOneLabel)
{
    LoggerStore store;
    auto first = download(store, 2, 5);
    store.append(first.data(), first.size());
    auto second = download(store, 4, 5); // same memory, two records more
    store.append(second.data(), second.size());

    ASSERT_EQ(store.keyCount(), 4);
    EXPECT_EQ(store.key(0), 10);
    EXPECT_EQ(store.key(3), 40);
    EXPECT_EQ(store.keyLabel(1), QStringLiteral("14:15 7.4.10"));
    EXPECT_EQ(store.keyLabel(3), QStringLiteral("14:35 7.4.10"));
    const std::vector<int> addresses = {10, 10, 20, 20, 30, 40};
    const std::vector<int> downloads = {1, 2, 1, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(store.point(i).address, addresses[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(store.point(i).download, downloads[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(store.lowerKey(0), 0);
    EXPECT_EQ(store.lowerKey(20), 1);
    EXPECT_EQ(store.lowerKey(21), 2);
    EXPECT_EQ(store.lowerKey(41), 4);
}

TEST(LoggerStoreTest, CellsUseTheLocaleSeparatorAndTheDewPointPlaceholder)
{
    LoggerStore store;
    store.beginDownload();
    LoggerRecord r;
    r.rhWord = 0;
    r.airWord = 215;
    r.globeWord = 215;
    store.append(makeLoggerEntry(10, r, 1));
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(store.cellText(ColAir, 1, ru), QStringLiteral("21,5"));
    EXPECT_EQ(store.cellText(ColDewPoint, 1, ru), QStringLiteral("\u2014"));
    EXPECT_TRUE(store.cellText(ColAir, 5, ru).isEmpty()); // outside the grid
    EXPECT_TRUE(store.cellText(kColumnCount, 1, ru).isEmpty());
}

} // namespace
} // namespace tns
