// The "Архив" window and a session's window over a temporary archive:
// listing newest first, the filter by date, opening with the window's
// texts, CSV export, deleting only after a yes and never a session that
// this run is still writing.

#include "support/archive_fixture.h"

#include "../export/xlsx_reader.h"
#include "archive/location.h"
#include "archive/reader.h"
#include "core/csv.h"
#include "core/number_text.h"
#include "ui/archive/form_archive.h"
#include "ui/archive/form_archive_session.h"
#include "ui/archive/session_chart.h"
#include "ui/archive/session_list_model.h"
#include "ui/archive/session_rows_model.h"
#include "ui/tables/live_table_model.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tns;
using namespace tns::ui;
using namespace tns::archive;
namespace fx = tns::testing;

namespace {

const Moment kStart{1'765'000'000'000, 3 * 3600}; // 06.12.2025 08:46:40 at +03:00

} // namespace

// One live session of five samples and one logger download a day later go through the list, the
// date filter, the delete guard, opening, both exports and deletion, all on a file archive.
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
    writer.endSession(live, samples.back().at, EndReason::MeterLost);
    // 86'400'000 ms is one day later, so the download lists first and falls outside the 6 December
    // filter below.
    const auto logger = writer.beginSession(fx::sessionInfo(SessionKind::Logger, {kStart.utcMs + 86'400'000, kStart.offsetS}));
    for (int i = 0; i < 3; ++i)
        writer.addRecord(logger, fx::recordSample(i), kStart);
    // Waits up to 10 s for the queued writes to land before anything reads the archive.
    ASSERT_TRUE(writer.flush(10000));

    Reader reader(location);
    // Given the writer, the window can tell which sessions this run still writes, as the delete
    // button shows below.
    FormArchive window(reader, &writer);
    QSignalSpy listed(&window, &FormArchive::listed);
    window.show();
    // The list is filled asynchronously, so every change below waits for listed.
    ASSERT_TRUE(listed.wait(10000));
    SessionListModel* model = window.sessions();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColKind)).toString(), "логгер"); // newest first
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), "06.12.2025 08:46:40");
    // The live session ends at its last sample: four steps of 3 s after 08:46:40.
    EXPECT_EQ(model->data(model->index(1, 1)).toString(), "06.12.2025 08:46:52");
    EXPECT_EQ(model->data(model->index(1, SessionListModel::ColCount)).toString(), "5");
    EXPECT_EQ(model->data(model->index(1, SessionListModel::ColType)).toString(), "24");
    EXPECT_EQ(model->data(model->index(1, SessionListModel::ColComputer)).toString(), "lab-pc-2");
    // How each ended: the live one when the meter fell silent; the download is still open.
    EXPECT_EQ(model->data(model->index(1, SessionListModel::ColEnded)).toString(), "прибор перестал отвечать");
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColEnded)).toString(), "открыт");
    // The download's records by the meter's clock, beside the time it was made.
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColRecords)).toString(),
              "07.04.2010 00:00 – 07.04.2010 00:20");
    EXPECT_EQ(model->data(model->index(1, SessionListModel::ColRecords)).toString(), "");

    // The filter by date: only the day of the live session.
    window.DateEditFrom->setDate(QDate(2025, 12, 6));
    window.DateEditTo->setDate(QDate(2025, 12, 6));
    window.CheckBoxDate->setChecked(true);
    // The filter takes effect through a new listing.
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColKind)).toString(), "текущие");

    // The logger session is still being written by this run: no delete.
    window.CheckBoxDate->setChecked(false);
    ASSERT_TRUE(listed.wait(10000));
    // Row 0 is the open download that this writer still holds.
    window.GridSessions->selectRow(0);
    EXPECT_FALSE(window.ButtonDelete->isEnabled());
    window.GridSessions->selectRow(1);
    EXPECT_TRUE(window.ButtonDelete->isEnabled());

    // Opening shows the window's texts.
    QSignalSpy opened(&window, &FormArchive::opened);
    // Opens row 1, the live session, which is still selected from above.
    window.ButtonOpenClick();
    ASSERT_TRUE(opened.wait(10000));
    auto* session = qobject_cast<FormArchiveSession*>(opened.first().first().value<QWidget*>());
    ASSERT_TRUE(session);
    QAbstractItemModel* table = session->GridSession->model();
    ASSERT_EQ(table->rowCount(), 6); // five rows and the empty last one
    // The rows are read as the table shows them.
    ASSERT_TRUE(fx::waitUntil([&] { return !table->data(table->index(4, 9)).toString().isEmpty(); }));
    // Each row with its date; the values as the live table shows them.
    LiveStore shown;
    for (const LiveSample& s : samples)
        shown.append(makeMeasurement(s.words, QTime(8, 46, 40).addMSecs(static_cast<int>(s.at.utcMs - kStart.utcMs))));
    // The expected texts come from the live table's own model, fed the same words at the same
    // times of day, so both tables must format alike.
    const LiveTableModel expected(shown);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(table->data(table->index(r, 0)).toString(),
                  samples[std::size_t(r)].at.local().toString("dd.MM.yyyy HH:mm:ss"));
        for (int c = 1; c < 10; ++c)
            EXPECT_EQ(table->data(table->index(r, c)).toString(), expected.cellText(r, c)) << r << ',' << c;
    }
    EXPECT_EQ(table->data(table->index(1, 0)).toString(), "06.12.2025 08:46:43");

    // CSV: the rows of tns-cli archive export, after a byte-order mark.
    QSignalSpy written(session, &FormArchiveSession::fileWritten);
    const QString csvPath = dir.filePath("out.csv");
    // The same call writes CSV for a .csv path and a workbook for an .xlsx path; fileWritten
    // carries success first and a message last.
    session->ButtonSaveClick(csvPath);
    ASSERT_TRUE(written.wait(10000));
    EXPECT_TRUE(written.first().first().toBool()) << written.first().last().toString().toStdString();
    QString csv = csvHeaderRow();
    for (const LiveSample& s : samples)
        csv += csvMeasureRow(s.at.local(), measurementOf(s));
    // The file is the UTF-8 byte-order mark EF BB BF followed by exactly the rows built here.
    EXPECT_EQ(fx::fileBytes(csvPath), "\xEF\xBB\xBF" + csv.toUtf8());
    // Rows end in CRLF and start with an ISO date-time, here that of the second sample.
    EXPECT_TRUE(csv.contains("\r\n2025-12-06T08:46:43,"));

    // The workbook: real numbers, real dates and times.
    const QString bookPath = dir.filePath("out.xlsx");
    session->ButtonSaveClick(bookPath);
    ASSERT_TRUE(written.wait(10000));
    EXPECT_TRUE(written.last().first().toBool()) << written.last().last().toString().toStdString();
    const xlsx::Book book = xlsx::read(bookPath);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    // Six rows: the header and the five samples.
    EXPECT_EQ(book.lastRow(), 6);
    ASSERT_TRUE(book.cell("A1") && book.cell("A3"));
    EXPECT_EQ(book.cell("A1")->text, tableHeaders()[0]);
    // 06.12.2025 08:46:43 as the spreadsheet counts days.
    EXPECT_EQ(book.cell("A3")->type, xlsx::Cell::Number);
    // The spreadsheet counts days from 30.12.1899 plus the fraction of the day: 08:46:43 is 31603
    // s, about 0.3658 of 86400.
    EXPECT_NEAR(book.cell("A3")->text.toDouble(),
                QDate(1899, 12, 30).daysTo(QDate(2025, 12, 6)) + (8 * 3600 + 46 * 60 + 43) / 86400.0, 1e-9);
    for (const char* ref : {"B3", "C3", "D3", "E3", "F3", "G3", "H3", "J3"}) {
        ASSERT_TRUE(book.cell(ref)) << ref;
        EXPECT_EQ(book.cell(ref)->type, xlsx::Cell::Number) << ref;
    }
    // The cell holds the exact value, compared as a double rather than as text.
    EXPECT_EQ(book.cell("D3")->text.toDouble(), measurementOf(samples[1]).value(ColRh));
    QString unzipError;
    const auto parts = xlsx::unzip(bookPath, &unzipError);
    ASSERT_TRUE(parts.count("xl/styles.xml")) << unzipError.toStdString();
    // The date cells get this number format in the workbook's styles.
    EXPECT_TRUE(parts.at("xl/styles.xml").contains("formatCode=\"dd.mm.yyyy hh:mm:ss\""));

    // Nothing but a regular file is written over: a FIFO stays as it was.
    const QString fifo = dir.filePath("fifo.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Saving onto a named pipe must fail with a message that names it.
    session->ButtonSaveClick(fifo);
    ASSERT_TRUE(written.wait(10000));
    EXPECT_FALSE(written.last().first().toBool());
    EXPECT_TRUE(written.last().last().toString().contains("именованный канал (FIFO), а не файл"))
        << written.last().last().toString().toStdString();
    // QDir::System is what lists the FIFO; no .part file is left behind by any of the three saves.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.part", "*.csv", "*.xlsx"}, QDir::AllEntries | QDir::System),
              (QStringList{"fifo.csv", "out.csv", "out.xlsx"}));

    // Deleting asks; "no" keeps the session.
    QStringList asked;
    bool answer = false;
    // Stands in for the question dialog: it records the text and returns answer.
    window.confirm = [&](const QString& q) {
        asked << q;
        return answer;
    };
    // Row 1 is still selected, so this asks about the live session and, answered no, keeps it.
    window.ButtonDeleteClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Удалить")) << asked[0].toStdString();
    QApplication::processEvents();
    // A fresh listing shows what the archive really holds rather than what the model kept.
    window.ButtonRefreshClick();
    ASSERT_TRUE(listed.wait(10000));
    EXPECT_EQ(model->rowCount(), 2);
    window.GridSessions->selectRow(1);
    answer = true;
    window.ButtonDeleteClick();
    // With yes the delete goes through and the list drops to one row; this is polled because the
    // delete completes asynchronously.
    ASSERT_TRUE(fx::waitUntil([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColKind)).toString(), "логгер");
}

// Forty thousand live samples with one hot reading check that the chart keeps the spike at every
// zoom and that the table reads only the pages near the view.
TEST(ArchiveWindow, ALongSessionDrawsItsSpikeAtEveryZoomAndReadsOnlyRowsInSight)
{
    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("archive.sqlite"));
    constexpr int kRows = 40000, kSpike = 23456;
    {
        Writer writer(location);
        const auto live = writer.beginSession(fx::sessionInfo(SessionKind::Live, kStart));
        for (int i = 0; i < kRows; ++i) {
            LiveSample s = fx::liveSample(i, kStart);
            if (i == kSpike)
                s.words.air = 900; // 90.0 °C for one measurement
            writer.addMeasurement(live, s);
        }
        writer.endSession(live, fx::liveSample(kRows - 1, kStart).at, EndReason::Completed);
        // A longer wait than elsewhere, for forty thousand measurements.
        ASSERT_TRUE(writer.flush(30000));
    }
    Reader reader(location);
    // No writer: every session here is finished.
    FormArchive window(reader, nullptr);
    QSignalSpy listed(&window, &FormArchive::listed);
    window.show();
    ASSERT_TRUE(listed.wait(10000));
    window.GridSessions->selectRow(0);
    QSignalSpy opened(&window, &FormArchive::opened);
    window.ButtonOpenClick();
    ASSERT_TRUE(opened.wait(10000));
    auto* session = qobject_cast<FormArchiveSession*>(opened.first().first().value<QWidget*>());
    ASSERT_TRUE(session);
    // The quantity combo is indexed from column 1, so air is ColAir - 1.
    session->ComboBoxQuantity->setCurrentIndex(ColAir - 1);
    SessionChart* chart = session->ChartSession;
    ASSERT_EQ(chart->rows(), kRows);

    // From the whole session down to a few rows around the spike.
    for (double span : {double(kRows), 9000.0, 700.0, 40.0}) {
        SCOPED_TRACE(span);
        // The view starts a third of the span before the spike, so the spike is always inside it:
        // for span 40 it covers rows 23442.7 to 23482.7.
        chart->setView(kSpike - span / 3, kSpike - span / 3 + span);
        // The chart computes its columns asynchronously; this waits for a result that matches the
        // current view.
        ASSERT_TRUE(fx::waitUntil([&] { return chart->upToDate() && !chart->columns().empty(); }));
        double highest = 0;
        for (const ColumnExtremes& c : chart->columns())
            highest = std::max(highest, c.hi);
        // Each column keeps its extremes, so the single 90.0 must survive however many rows fall
        // into one column.
        EXPECT_DOUBLE_EQ(highest, 90.0);
    }

    // The table holds the pages it showed, not the session.
    auto* rows = qobject_cast<SessionRowsModel*>(session->GridSession->model());
    ASSERT_TRUE(rows);
    session->GridSession->scrollTo(rows->index(kSpike, ColAir));
    // Scrolling asks for the spike's page, and its cell fills once that page has been read.
    ASSERT_TRUE(fx::waitUntil([&] { return rows->data(rows->index(kSpike, ColAir)).toString() == valueText(90.0); }));
    EXPECT_GT(rows->rowsHeld(), 0);
    EXPECT_LE(rows->rowsHeld(), qint64(SessionRowsModel::kPagesKept) * SessionRowsModel::kPageRows);
    // The rows held are capped by the model's page constants and stay well under the session's
    // size.
    EXPECT_LT(rows->rowsHeld(), kRows / 4);
}

// A session still being written is re-read on a timer, with its count and end updated in place and
// no new listing, until it ends.
TEST(ArchiveWindow, TheListFollowsASessionWhileItIsWritten)
{
    QTemporaryDir dir;
    const Location location = *parseLocation(dir.filePath("archive.sqlite"));
    Writer writer(location);
    const auto live = writer.beginSession(fx::sessionInfo(SessionKind::Live, kStart));
    for (int i = 0; i < 3; ++i)
        writer.addMeasurement(live, fx::liveSample(i, kStart));
    ASSERT_TRUE(writer.flush(10000));

    Reader reader(location);
    FormArchive window(reader, &writer);
    // Re-reads every 20 ms so that the waits below stay short.
    window.setFollowInterval(20);
    QSignalSpy listed(&window, &FormArchive::listed);
    window.show();
    ASSERT_TRUE(listed.wait(10000));
    SessionListModel* model = window.sessions();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColCount)).toString(), "3");

    for (int i = 3; i < 7; ++i)
        writer.addMeasurement(live, fx::liveSample(i, kStart));
    ASSERT_TRUE(writer.flush(10000));
    // Four more make seven, and the end moves to the last one's time, start + 18 s.
    ASSERT_TRUE(
        fx::waitUntil([&] { return model->data(model->index(0, SessionListModel::ColCount)).toString() == "7"; }));
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColEnd)).toString(),
              SessionListModel::momentText(fx::liveSample(6, kStart).at));

    // Its end is shown too, after which it is no longer read.
    const Moment end{kStart.utcMs + 60'000, kStart.offsetS};
    writer.endSession(live, end, EndReason::Completed);
    ASSERT_TRUE(writer.flush(10000));
    ASSERT_TRUE(fx::waitUntil([&] {
        return model->data(model->index(0, SessionListModel::ColEnd)).toString() == SessionListModel::momentText(end);
    }));
    // One listing in total: following updates the rows without relisting.
    EXPECT_EQ(listed.count(), 1); // never listed again

    // One that ends holding nothing leaves the list with the archive.
    const auto empty = writer.beginSession(fx::sessionInfo(SessionKind::Logger, end));
    ASSERT_TRUE(writer.flush(10000));
    window.ButtonRefreshClick();
    ASSERT_TRUE(listed.wait(10000));
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColEnded)).toString(), "открыт");
    writer.endSession(empty, end, EndReason::MeterLost);
    ASSERT_TRUE(writer.flush(10000));
    // Ended with nothing in it, the session leaves the archive and so the list, and the live
    // session left there shows as finished.
    ASSERT_TRUE(fx::waitUntil([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColKind)).toString(), "текущие");
    EXPECT_EQ(model->data(model->index(0, SessionListModel::ColEnded)).toString(), "завершён");
}

// Drives the rows model directly, with a loader that only records the ranges asked of it.
TEST(ArchiveWindow, ALongTableShowsAStretchThatMovesWhereItIsAsked)
{
    // A year's rows: the view is given a stretch of them, never all.
    constexpr qint64 kRows = 10'500'000;
    std::vector<std::pair<qint64, qint64>> asked;
    SessionRowsModel model(kRows, [&](qint64 from, qint64 count) { asked.emplace_back(from, count); });
    // rowCount reports the window, not the session's row count.
    EXPECT_EQ(model.rowCount(), SessionRowsModel::kWindowRows);
    // False: row 1000 is already inside the first window, so nothing moves and nothing is asked.
    EXPECT_FALSE(model.showFrom(1000)); // already shown

    constexpr qint64 kWanted = 7'654'321;
    EXPECT_TRUE(model.showFrom(kWanted));
    ASSERT_TRUE(model.shows(kWanted));
    // A row's index inside the window is its session index less the window's offset.
    const int r = static_cast<int>(kWanted - model.offset());
    // Empty until the asked rows arrive.
    EXPECT_TRUE(model.data(model.index(r, ColAir)).toString().isEmpty()); // on its way
    ASSERT_EQ(asked.size(), 1u);
    const qint64 from = asked[0].first;
    ASSERT_LE(from, kWanted);
    // The one request covers the wanted row.
    ASSERT_GT(from + asked[0].second, kWanted);
    std::vector<LiveSample> rows;
    for (qint64 i = from; i < from + asked[0].second; ++i)
        rows.push_back(fx::liveSample(static_cast<int>(i % 100000), kStart));
    model.rowsArrived(from, rows);
    const Measurement expected = measurementOf(rows[static_cast<std::size_t>(kWanted - from)]);
    EXPECT_EQ(model.data(model.index(r, ColAir)).toString(), valueText(expected.value(ColAir)));
    EXPECT_EQ(model.data(model.index(r, ColTime)).toString(),
              rows[static_cast<std::size_t>(kWanted - from)].at.local().toString("dd.MM.yyyy HH:mm:ss"));

    // The end: the session's last row and the empty one after it.
    EXPECT_TRUE(model.showFrom(kRows - 1));
    // At the end the window reaches one past the last row, which is the empty row after it.
    EXPECT_EQ(model.offset() + model.rowCount(), kRows + 1);
}
