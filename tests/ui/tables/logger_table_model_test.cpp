// The logger table's model over the store: batches of records become rows
// in front of the empty last row, with the texts the store makes.

#include "core/logger_store.h"
#include "ui/tables/logger_table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace tns {
namespace {

// Records at addresses 10, 20, ... with hour 14, minutes minute0, minute0 + 10, ...
std::vector<LoggerEntry> download(LoggerStore& store, int count, int minute0, std::uint16_t rh0 = 500)
{
    const int number = store.beginDownload();
    std::vector<LoggerEntry> out;
    for (int i = 0; i < count; ++i) {
        LoggerRecord r;
        r.rhWord = static_cast<std::uint16_t>(rh0 + i);
        r.airWord = 250;
        r.globeWord = 300;
        r.hour = 14;
        r.minute = static_cast<std::uint8_t>(minute0 + 10 * i);
        r.dateFirst = 7;
        r.dateMiddle = 4;
        r.dateLast = 10;
        out.push_back(makeLoggerEntry(static_cast<std::uint16_t>(10 + 10 * i), r, number));
    }
    return out;
}

TEST(LoggerTableModelTest, AppendedBatchesBecomeRowsBeforeTheEmptyLastRow)
{
    LoggerStore store;
    LoggerTableModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.headerData(ColWbgt, Qt::Horizontal).toString(), QStringLiteral("WBGT,*C"));

    auto batch = download(store, 3, 5);
    model.appendRecords({batch.begin(), batch.begin() + 2});
    model.appendRecords({batch.begin() + 2, batch.end()});

    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_EQ(inserted[1][1].toInt(), 2);
    EXPECT_EQ(inserted[1][2].toInt(), 2);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(2, ColTime).data().toString(), QStringLiteral("14:25 7.4.10"));
    EXPECT_TRUE(model.index(3, ColTime).data().toString().isEmpty());
    EXPECT_EQ(store.size(), 3);
}

} // namespace
} // namespace tns
