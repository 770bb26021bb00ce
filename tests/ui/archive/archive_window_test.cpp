// The "Архив" window and a session's window over a temporary archive:
// listing newest first, the filter by date, opening with the window's
// texts, CSV export, deleting only after a yes and never a session that
// this run is still writing.

#include "../../archive/archive_fixture.h"

#include "core/csv.h"
#include "archive/location.h"
#include "archive/reader.h"
#include "ui/archive/form_archive.h"
#include "ui/archive/form_archive_session.h"
#include "ui/archive/session_list_model.h"
#include "ui/live/live_table_model.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tns;
using namespace tns::archive;
namespace fx = tns::testing;

namespace {

const Moment kStart{1'765'000'000'000, 3 * 3600}; // 06.12.2025 08:46:40 at +03:00

} // namespace

TEST(ArchiveWindow, ListOpenExportDelete)
{
    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("archive.sqlite"));
    Writer writer(location);
    const auto live = writer.beginSession(fx::sessionInfo(SessionKind::Live, kStart));
    std::vector<LiveSample> samples;
    for (int i = 0; i < 5; ++i) {
        samples.push_back(fx::liveSample(i, kStart));
        writer.addMeasurement(live, samples.back());
    }
    writer.endSession(live, samples.back().at);
    const auto logger = writer.beginSession(fx::sessionInfo(SessionKind::Logger, {kStart.utcMs + 86'400'000, kStart.offsetS}));
    for (int i = 0; i < 3; ++i)
        writer.addRecord(logger, fx::recordSample(i), kStart);
    ASSERT_TRUE(writer.flush(10000));

    Reader reader(location);
    TFArchive window(reader, &writer);
    QSignalSpy listed(&window, &TFArchive::listed);
    window.show();
    ASSERT_TRUE(listed.wait(10000));
    SessionListModel* model = window.sessions();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "логгер"); // newest first
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), "06.12.2025 08:46:40");
    EXPECT_EQ(model->data(model->index(1, 1)).toString(), "06.12.2025 08:46:52");
    EXPECT_EQ(model->data(model->index(1, 3)).toString(), "5");
    EXPECT_EQ(model->data(model->index(1, 5)).toString(), "24");
    EXPECT_EQ(model->data(model->index(1, 6)).toString(), "lab-pc-2");

    // The filter by date: only the day of the live session.
    window.DateEditFrom->setDate(QDate(2025, 12, 6));
    window.DateEditTo->setDate(QDate(2025, 12, 6));
    window.CheckBoxDate->setChecked(true);
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "текущие");

    // The logger session is still being written by this run: no delete.
    window.CheckBoxDate->setChecked(false);
    ASSERT_TRUE(listed.wait(10000));
    window.GridSessions->selectRow(0);
    EXPECT_FALSE(window.ButtonDelete->isEnabled());
    window.GridSessions->selectRow(1);
    EXPECT_TRUE(window.ButtonDelete->isEnabled());

    // Opening shows the window's texts.
    QSignalSpy opened(&window, &TFArchive::opened);
    window.ButtonOpenClick();
    ASSERT_TRUE(opened.wait(10000));
    auto* session = qobject_cast<TFArchiveSession*>(opened.first().first().value<QWidget*>());
    ASSERT_TRUE(session);
    QAbstractItemModel* table = session->GridSession->model();
    ASSERT_EQ(table->rowCount(), 6); // five rows and the empty last one
    LiveStore shown;
    for (const LiveSample& s : samples)
        shown.append(makeMeasurement(s.words, QTime(8, 46, 40).addMSecs(static_cast<int>(s.at.utcMs - kStart.utcMs))));
    const LiveTableModel expected(shown);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(table->data(table->index(r, c)).toString(), expected.cellText(r, c)) << r << ',' << c;

    // CSV: the rows of tns-cli measure.
    QSignalSpy written(session, &TFArchiveSession::csvWritten);
    const QString csvPath = dir.filePath("out.csv");
    session->ButtonCsvClick(csvPath);
    ASSERT_TRUE(written.wait(10000));
    EXPECT_TRUE(written.first().first().toBool()) << written.first().last().toString().toStdString();
    QString csv = csvHeaderRow();
    for (qsizetype i = 0; i < shown.size(); ++i)
        csv += csvLiveRow(shown.at(i));
    EXPECT_EQ(QString::fromUtf8(fx::fileBytes(csvPath)), csv);
    EXPECT_TRUE(csv.contains("\r\n08:46:43,"));

    // Deleting asks; "no" keeps the session.
    QStringList asked;
    bool answer = false;
    window.confirm = [&](const QString& q) {
        asked << q;
        return answer;
    };
    window.ButtonDeleteClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Удалить")) << asked[0].toStdString();
    QApplication::processEvents();
    window.ButtonRefreshClick();
    ASSERT_TRUE(listed.wait(10000));
    EXPECT_EQ(model->rowCount(), 2);
    window.GridSessions->selectRow(1);
    answer = true;
    window.ButtonDeleteClick();
    ASSERT_TRUE(fx::waitUntil([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), "логгер");
}
