// The logger table's model over the store: batches of records appended to
// the store become rows in front of the empty last row, with the texts the
// store makes.

#include "core/logger_store.h"
#include "ui/tables/logger_table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "support/logger_downloads.h"

#include <gtest/gtest.h>

#include <vector>

namespace tns::ui {
namespace {

using testing::download;

TEST(LoggerTableModelTest, AppendedBatchesBecomeRowsBeforeTheEmptyLastRow)
{
    LoggerStore store;
    LoggerTableModel model(store);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.headerData(ColWbgt, Qt::Horizontal).toString(), QStringLiteral("WBGT,*C"));

    auto batch = download(store, 3, 5);
    store.append(batch.data(), 2);
    model.storeGrew();
    store.append(batch.data() + 2, batch.size() - 2);
    model.storeGrew();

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
} // namespace tns::ui
