// The export's conversation with the spreadsheet program, as a recording
// automation server hears it: which members, in which order, with which
// arguments, and where it stops when something fails.

#include "core/live_store.h"
#include "recording_automation.h"
#include "ui/export/export_runner.h"
#include "ui/export/uxls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tns::ui::ExcelRefs;
using tns::ui::ExportContext;

// Stands for a value the meter did not give; the live test expects such a value to go out as a
// dash, not as a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One call of ctx.showError, with its three texts kept in the order the callback receives them.
struct Box {
    QString caption, text, reason;
};

// String arguments appear in the recorder's log wrapped in double quotes, so expected lines are
// built the same way.
QString q(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// The lines of one cell write.
void cell(std::vector<QString>& out, int row, int column, const QString& text)
{
    // Each cell write is two accesses: a get of Cells on the worksheet, then a put of Value on the
    // object that get returned. That object is named by joining the getter's path and member with
    // a dot.
    const QString target = QStringLiteral("App.WorkSheets(1).Cells(%1, %2)").arg(row).arg(column);
    out.push_back(QStringLiteral("App.WorkSheets(1) get Cells(%1, %2)").arg(row).arg(column));
    out.push_back(target + QStringLiteral(" put Value(") + q(text) + QLatin1Char(')'));
}

// Workbook, widths, header colour, alignment, title and header: the same for
// every export, 63 member accesses.
std::vector<QString> prologue()
{
    // The count of 63 is 3 workbook accesses, 33 for the column widths, 5 for colour and
    // alignment, 2 for the title and 20 for the ten header cells.
    std::vector<QString> out = {
        QStringLiteral("App get WorkBooks()"),
        QStringLiteral("App.WorkBooks() method add()"),
        QStringLiteral("App get WorkSheets(1)"),
    };
    // Eleven columns, A to K, are sized: the first is 17 wide and the other ten are 11 wide.
    for (int c = 1; c <= 11; ++c) {
        out.push_back(QStringLiteral("App.WorkSheets(1) get Columns()"));
        out.push_back(QStringLiteral("App.WorkSheets(1).Columns() get Item(%1)").arg(c));
        out.push_back(QStringLiteral("App.WorkSheets(1).Columns().Item(%1) put ColumnWidth(%2)").arg(c).arg(c == 1 ? 17 : 11));
    }
    out.push_back(QStringLiteral("App.WorkSheets(1) get Range(\"A2:K2\")"));
    out.push_back(QStringLiteral("App.WorkSheets(1).Range(\"A2:K2\") get Interior()"));
    out.push_back(QStringLiteral("App.WorkSheets(1).Range(\"A2:K2\").Interior() put ColorIndex(6)"));
    // Alignment goes through the application's active range rather than the worksheet, and it
    // spans A to J only.
    out.push_back(QStringLiteral("App get Range(\"A1:J65536\")"));
    out.push_back(QStringLiteral("App.Range(\"A1:J65536\") put HorizontalAlignment(3)"));
    // The title sits in row 1, column 5; the header texts fill row 2, columns 1 to 10.
    cell(out, 1, 5, QStringLiteral("ПРОТОКОЛ ИЗМЕРЕНИЙ ПАРАМЕТРОВ МИКРОКЛИМАТА"));
    const char16_t* headers[10] = {u"Время",    u"THC, *C", u"WBGT, *C", u"RH, %",     u"tв., *C",
                                   u"tсф., *C", u"tвт., *C", u"tтр., *C", u"tрад., *C", u"W, Вт/м2"};
    for (int c = 1; c <= 10; ++c)
        cell(out, 2, c, QString::fromUtf16(headers[c - 1]));
    return out;
}

// The border block through the application's active sheet, 13 accesses.
void borders(std::vector<QString>& out, const QString& address)
{
    // The recorder names the returned range object after the application's Range call, and the
    // four border items hang off that object.
    const QString range = QStringLiteral("App.Range(") + q(address) + QLatin1Char(')');
    out.push_back(QStringLiteral("App get Range(") + q(address) + QLatin1Char(')'));
    for (int item = 1; item <= 4; ++item) {
        out.push_back(range + QStringLiteral(" get Borders()"));
        out.push_back(range + QStringLiteral(".Borders() get Item(%1)").arg(item));
        out.push_back(range + QStringLiteral(".Borders().Item(%1) put LineStyle(1)").arg(item));
    }
}

// The last access of every export that runs to the end.
const QString kVisible = QStringLiteral("App put Visible(true)");

// Only the time of day is kept, as milliseconds since midnight; the nine values become table
// columns 2 to 10.
tns::Measurement measurement(QTime at, std::array<double, 9> values)
{
    tns::Measurement m;
    m.msecOfDay = at.msecsSinceStartOfDay();
    m.values = values;
    return m;
}

// Wires one export context to a recording server, a fresh set of references and an error callback
// that only records. Tests that need separate logs swap ctx.server and ctx.refs for their own.
class ExportCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A default-constructed QLocale is the current default, so TearDown puts back whatever was
        // in force before this test. The Russian locale set here gives the comma decimal separator
        // seen in the expected cells.
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        ctx.refs = &refs;
        ctx.server = &server;
        // No box is shown; each one is appended to boxes so tests can check its caption, text and
        // reason.
        ctx.showError = [this](const QString& caption, const QString& text, const QString& reason) {
            boxes.push_back({caption, text, reason});
        };
    }
    void TearDown() override { QLocale::setDefault(saved_); }

    // One export in a single go, as opposed to the piecewise ExportRun.
    void run() { tns::ui::ExportToExcel(ctx); }
    // The recorder's log holds one line per member access, in order, and it keeps growing across
    // runs on the same server.
    const std::vector<QString>& lines() const { return server.log->lines; }

    RecordingServer server;
    ExcelRefs refs;
    ExportContext ctx;
    std::vector<Box> boxes;
    tns::LiveStore live;

private:
    QLocale saved_;
};

// The export sends the times column first, then each value column from top to bottom. Rows keep
// the order in which points were appended, so the 9:00 point stays last behind the 14:05 ones.
TEST_F(ExportCalls, LivePageSendsTheSeriesColumnByColumn)
{
    // A point from before the last clearing belongs to the table, not to the series.
    live.append(measurement(QTime(13, 0, 0), {9, 9, 9, 9, 9, 9, 9, 9, 9}));
    live.clearSeries();
    // The frame covers A2:K5: the header row plus the three points in rows 3 to 5.
    live.append(measurement(QTime(14, 5, 9), {24.1, 22.7, 45.5, 23.5, 30, 17.2, 11.3, 41.3, 0}));
    live.append(measurement(QTime(14, 5, 12), {24.2, 22.8, 0, 23.6, 30.1, 3.2, kNaN, 41.4, 110.5}));
    live.append(measurement(QTime(9, 0, 0), {-2.5, -3, 100, -1.5, -0.5, -4.1, -20.3, 0.5, 3}));
    ctx.pageIndex = 0;
    ctx.live = &live;

    run();

    std::vector<QString> expected = prologue();
    borders(expected, QStringLiteral("A2:K5"));
    const QString times[3] = {QStringLiteral("14:05:09"), QStringLiteral("14:05:12"), QStringLiteral("09:00:00")};
    for (int i = 0; i < 3; ++i)
        cell(expected, i + 3, 1, times[i]);
    // values[c][i] is the text for sheet column c + 2 and sheet row i + 3. Numbers have no
    // trailing zeros ("30", "-3"), use a comma, and a NaN turns into a dash.
    const char* values[9][3] = {
        {"24,1", "24,2", "-2,5"}, {"22,7", "22,8", "-3"},     {"45,5", "0", "100"},
        {"23,5", "23,6", "-1,5"}, {"30", "30,1", "-0,5"},     {"17,2", "3,2", "-4,1"},
        {"11,3", "—", "-20,3"},   {"41,3", "41,4", "0,5"},    {"0", "110,5", "3"},
    };
    for (int c = 0; c < 9; ++c)
        for (int i = 0; i < 3; ++i)
            cell(expected, i + 3, c + 2, QString::fromUtf8(values[c][i]));
    expected.push_back(kVisible);

    EXPECT_TRUE(boxes.empty());
    // 77 is 63 for the prologue, 13 for the borders and 1 for Visible; each row adds 10 cells of 2
    // accesses. Three rows give 137.
    ASSERT_EQ(lines().size(), 77u + 20u * 3u);
    // The size has already been checked to match, so this comparison covers the whole log, and the
    // index in the message locates the first difference.
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(lines()[i], expected[i]) << "member access " << i;
    // A successful export leaves both references set in refs.
    EXPECT_TRUE(refs.ExcelApp);
    EXPECT_TRUE(refs.ExcelSheet);
}

// The logger table: its own texts, unchanged; its header row is not sent and
// its empty last row lands one row below the framed block.
TEST_F(ExportCalls, LoggerPageSendsTheTableCells)
{
    // Row 0 is never written. Rows 1 to 3 land in sheet rows 3 to 5, and row 4 lands in sheet row
    // 6, written as empty cells outside the A2:K5 frame.
    const int R = 5; // header, three records, the empty row
    ctx.pageIndex = 1;
    ctx.logger.rowCount = [] { return R; };
    ctx.logger.cell = [](int column, int row) {
        if (row == 0)
            return QStringLiteral("header %1").arg(column);
        if (row == R - 1)
            return QString();
        return QStringLiteral("%1/%2").arg(column).arg(row);
    };

    run();

    std::vector<QString> expected = prologue();
    borders(expected, QStringLiteral("A2:K5"));
    // Logger column c goes to sheet column c + 1, and logger row g to sheet row g + 2. The 4
    // written rows give 77 + 80 = 157 accesses.
    for (int c = 0; c < 10; ++c)
        for (int g = 1; g < R; ++g)
            cell(expected, g + 2, c + 1, g == R - 1 ? QString() : QStringLiteral("%1/%2").arg(c).arg(g));
    expected.push_back(kVisible);

    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(lines().size(), 77u + 20u * (R - 1));
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(lines()[i], expected[i]) << "member access " << i;
}

TEST_F(ExportCalls, EmptySourcesStillMakeTheProtocolFrame)
{
    struct Case {
        const char* name;
        int page;
        bool loggerSet; // false: the logger page has never been built
        // A captureless lambda converts to this function pointer; it returns the cell accesses
        // expected between the borders and Visible.
        std::vector<QString> (*data)();
    };
    const Case cases[] = {
        {"live page without points", 0, false, [] { return std::vector<QString>{}; }},
        {"logger before any download", 1, true,
         [] {
             std::vector<QString> rows;
             for (int c = 1; c <= 10; ++c)
                 cell(rows, 3, c, QString());
             return rows;
         }},
        {"logger source not connected", 1, false,
         [] {
             std::vector<QString> rows;
             for (int c = 1; c <= 10; ++c)
                 cell(rows, 3, c, QString());
             return rows;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and references so that its log starts empty.
        RecordingServer fresh;
        ExcelRefs freshRefs;
        ctx.server = &fresh;
        ctx.refs = &freshRefs;
        ctx.pageIndex = c.page;
        ctx.live = &live; // no points
        // Clearing the logger leaves it with no rowCount or cell functions, and the export still
        // writes one empty row 3 for it. A rowCount of 2, meaning the header plus an empty row,
        // gives the same ten empty cells.
        ctx.logger = {};
        if (c.loggerSet) {
            ctx.logger.rowCount = [] { return 2; };
            ctx.logger.cell = [](int, int row) { return row == 0 ? QStringLiteral("header") : QString(); };
        }
        run();

        std::vector<QString> expected = prologue();
        // With no data rows the frame covers only the header row, A2:K2.
        borders(expected, QStringLiteral("A2:K2"));
        for (const QString& line : c.data())
            expected.push_back(line);
        expected.push_back(kVisible);
        EXPECT_EQ(fresh.log->lines, expected);
        // boxes is not cleared between cases, so a box raised in any case also fails every later
        // one.
        EXPECT_TRUE(boxes.empty());
    }
}

// Attaching to a running program is always tried exactly once. Starting a new one happens only
// when attaching gives null or throws. When neither yields a program, one box is raised and no
// member is accessed.
TEST_F(ExportCalls, ReachingTheProgram)
{
    using O = RecordingServer::Outcome;
    struct Case {
        const char* name;
        O attach, start;
        int starts;
        bool opened;
        const char* reason; // beneath the box's text: why it could not be started
    };
    const Case cases[] = {
        {"a running instance is used", O::Gives, O::Throws, 0, true, ""},
        {"none running: a new one is started", O::GivesNull, O::Gives, 1, true, ""},
        {"attaching fails with an error: started", O::Throws, O::Gives, 1, true, ""},
        {"neither: first box", O::GivesNull, O::GivesNull, 1, false, ""},
        {"neither, both with errors: first box", O::Throws, O::Throws, 1, false, "server not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer fresh;
        fresh.attachOutcome = c.attach;
        fresh.startOutcome = c.start;
        ExcelRefs freshRefs;
        boxes.clear();
        ctx.server = &fresh;
        ctx.refs = &freshRefs;
        run();

        EXPECT_EQ(fresh.attaches, 1);
        EXPECT_EQ(fresh.starts, c.starts);
        if (c.opened) {
            EXPECT_TRUE(boxes.empty());
            ASSERT_FALSE(fresh.log->lines.empty());
            EXPECT_EQ(fresh.log->lines.back(), kVisible);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(boxes[0].text,
                      QStringLiteral("Невозможно открыть Microsoft Excel!Возможно Excel не установлен на компьютере."));
            EXPECT_EQ(boxes[0].reason, QString::fromUtf8(c.reason));
            // Once the program cannot be reached, nothing is sent and ExcelApp stays unset.
            EXPECT_TRUE(fresh.log->lines.empty());
            EXPECT_FALSE(freshRefs.ExcelApp);
        }
    }
}

// Refusing any of the first three accesses raises the workbook-error box, whose reason is the
// refusal text. The refused access is the last line in the log.
TEST_F(ExportCalls, WorkbookThatCannotBeAddedEndsTheExport)
{
    const QString failing[] = {
        QStringLiteral("App get WorkBooks()"),
        QStringLiteral("App.WorkBooks() method add()"),
        QStringLiteral("App get WorkSheets(1)"),
    };
    for (const QString& fail : failing) {
        SCOPED_TRACE(fail.toStdString());
        RecordingServer fresh;
        // The recorder asks this hook about every access: nullopt lets the access through, while a
        // string makes it fail with that text. The access is logged before the hook is consulted.
        fresh.log->failure = [fail](const QString& line) -> std::optional<QString> {
            if (line == fail)
                return QStringLiteral("refused: ") + line;
            return std::nullopt;
        };
        ExcelRefs freshRefs;
        boxes.clear();
        ctx.server = &fresh;
        ctx.refs = &freshRefs;
        run();

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("Ошибка открытия книги Microsoft Excel!"));
        EXPECT_EQ(boxes[0].reason, QStringLiteral("refused: ") + fail);
        ASSERT_FALSE(fresh.log->lines.empty());
        EXPECT_EQ(fresh.log->lines.back(), fail);
    }
}

// A refused formatting call ends the export there: its own text in the error
// box, the cells written so far stay, and the program is not made visible.
TEST_F(ExportCalls, RefusedFormattingEndsTheExportAtThatCall)
{
    live.append(measurement(QTime(14, 5, 9), {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ctx.live = &live;
    // The list covers column widths, fill, alignment, the border range and its items, and Visible
    // itself. With one point the frame is A2:K3.
    const QString failing[] = {
        QStringLiteral("App.WorkSheets(1).Columns().Item(7) put ColumnWidth(11)"),
        QStringLiteral("App.WorkSheets(1).Range(\"A2:K2\") get Interior()"),
        QStringLiteral("App.WorkSheets(1).Range(\"A2:K2\").Interior() put ColorIndex(6)"),
        QStringLiteral("App get Range(\"A1:J65536\")"),
        QStringLiteral("App.Range(\"A1:J65536\") put HorizontalAlignment(3)"),
        QStringLiteral("App get Range(\"A2:K3\")"),
        QStringLiteral("App.Range(\"A2:K3\").Borders() get Item(3)"),
        QStringLiteral("App.Range(\"A2:K3\").Borders().Item(4) put LineStyle(1)"),
        kVisible,
    };
    for (const QString& fail : failing) {
        SCOPED_TRACE(fail.toStdString());
        RecordingServer fresh;
        fresh.log->failure = [fail](const QString& line) -> std::optional<QString> {
            if (line == fail)
                return QStringLiteral("Нельзя установить свойство: ") + line;
            return std::nullopt;
        };
        ExcelRefs freshRefs;
        boxes.clear();
        ctx.server = &fresh;
        ctx.refs = &freshRefs;
        run();

        ASSERT_EQ(boxes.size(), 1u);
        // In this case the refusal text becomes the box text itself, the reason is empty, and the
        // caption is not the export's own error caption.
        EXPECT_EQ(boxes[0].text, QStringLiteral("Нельзя установить свойство: ") + fail);
        EXPECT_TRUE(boxes[0].reason.isEmpty());
        EXPECT_NE(boxes[0].caption, QStringLiteral("Ошибка")); // the program's own error box
        ASSERT_FALSE(fresh.log->lines.empty());
        EXPECT_EQ(fresh.log->lines.back(), fail);
        // Since Visible is the last access, it shows up only when it is the access being refused.
        EXPECT_EQ(std::count(fresh.log->lines.begin(), fresh.log->lines.end(), kVisible), fail == kVisible ? 1 : 0);
    }
}

// A cell that cannot be written stays empty; the rest goes on.
TEST_F(ExportCalls, RefusedCellIsSkipped)
{
    live.append(measurement(QTime(14, 5, 9), {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    live.append(measurement(QTime(14, 5, 12), {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ctx.live = &live;
    // Three refusals: reaching cell (4, 2) for the second point's first value, writing "5" to cell
    // (3, 6) for the first point's fifth value, and writing the title.
    server.log->failure = [](const QString& line) -> std::optional<QString> {
        if (line == QStringLiteral("App.WorkSheets(1) get Cells(4, 2)") ||
            line == QStringLiteral("App.WorkSheets(1).Cells(3, 6) put Value(\"5\")") ||
            line == QStringLiteral("App.WorkSheets(1).Cells(1, 5) put Value(\"ПРОТОКОЛ ИЗМЕРЕНИЙ ПАРАМЕТРОВ МИКРОКЛИМАТА\")"))
            return QStringLiteral("refused");
        return std::nullopt;
    };
    run();

    EXPECT_TRUE(boxes.empty());
    // Every access is still made, except the Value of the cell that could not be reached.
    EXPECT_EQ(lines().size(), 77u + 20u * 2u - 1u);
    EXPECT_EQ(lines().back(), kVisible);
    EXPECT_EQ(std::count(lines().begin(), lines().end(), QStringLiteral("App.WorkSheets(1).Cells(4, 2) put Value(\"1\")")), 0);
    // The next cell, the second point's second value in column 3, is still written.
    EXPECT_EQ(std::count(lines().begin(), lines().end(), QStringLiteral("App.WorkSheets(1).Cells(4, 3) put Value(\"2\")")), 1);
}

// Each export takes the program and worksheet anew; a running instance is
// found again through the system, not through the old reference.
TEST_F(ExportCalls, EachExportTakesFreshReferences)
{
    // With the recorder's default outcomes this first run starts a program; the counts below show
    // that it started once and attached once.
    run();
    const auto firstApp = refs.ExcelApp;
    const auto firstSheet = refs.ExcelSheet;
    ASSERT_TRUE(firstApp && firstSheet);

    // The second run attaches to the running program and starts none, yet it still gets new
    // references. Both runs send only the 77 accesses of an empty frame, into one shared log.
    server.attachOutcome = RecordingServer::Outcome::Gives;
    run();
    EXPECT_EQ(server.attaches, 2);
    EXPECT_EQ(server.starts, 1);
    EXPECT_NE(refs.ExcelApp, firstApp);
    EXPECT_NE(refs.ExcelSheet, firstSheet);
    EXPECT_EQ(lines().size(), 2u * 77u);
}

// Done a piece at a time, the export makes the same calls in the same order
// as in one go, and sends the rows that were there when it began: points
// and records that come meanwhile, and a clearing of the live series, change
// nothing of it.
TEST_F(ExportCalls, PiecesSendTheRowsAsTheyWereAtTheStart)
{
    // 40 points three seconds apart and 20 records; the logger reports the header, the records and
    // one empty row at the end.
    for (int i = 0; i < 40; ++i)
        live.append(measurement(QTime(10, 0, 0).addSecs(3 * i), {1.5 * i, 2, 3, 4, 5, 6, 7, 8, double(i)}));
    std::vector<QString> records;
    for (int i = 1; i <= 20; ++i)
        records.push_back(QStringLiteral("r%1").arg(i));
    ctx.live = &live;
    ctx.logger.rowCount = [&records] { return int(records.size()) + 2; };
    ctx.logger.cell = [&records](int column, int row) {
        if (row == 0)
            return QStringLiteral("header");
        if (row > int(records.size()))
            return QString();
        return records[std::size_t(row - 1)] + QLatin1Char('/') + QString::number(column);
    };

    // For each page, a run in one go is recorded first, then a piecewise run on a separate server
    // is compared with it.
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        ctx.pageIndex = page;
        RecordingServer whole;
        ExcelRefs wholeRefs;
        ctx.server = &whole;
        ctx.refs = &wholeRefs;
        run();

        // Kept so that the late records added during the pieces can be removed before the next
        // page's run in one go.
        const std::size_t recordCount = records.size();
        RecordingServer pieces;
        ExcelRefs pieceRefs;
        ctx.server = &pieces;
        ctx.refs = &pieceRefs;
        tns::ui::ExportRun piecewise(ctx);
        int steps = 0;
        int lastPercent = 0;
        // A deadline of zero has already expired, so each step does as little as it can. step
        // returns true once the export is done, and percent stays below 100 until then.
        while (!piecewise.step(QDeadlineTimer(0))) {
            ++steps;
            EXPECT_GE(piecewise.percent(), lastPercent);
            EXPECT_LT(piecewise.percent(), 100);
            lastPercent = piecewise.percent();
            // The window goes on measuring, downloading and clearing meanwhile.
            live.append(measurement(QTime(23, 0, 0), {9, 9, 9, 9, 9, 9, 9, 9, 9}));
            if (steps == 3)
                live.clearSeries();
            records.push_back(QStringLiteral("late"));
        }
        EXPECT_EQ(piecewise.percent(), 100);
        // More than four steps shows that the work was really split up.
        EXPECT_GT(steps, 4);
        EXPECT_EQ(pieces.log->lines, whole.log->lines);
        EXPECT_TRUE(boxes.empty());

        // The logger page next, from its records at the start.
        records.resize(recordCount);
    }
}

// A plain table of rows goes out like the live points: framed from the
// header row to its last row, column by column.
TEST_F(ExportCalls, PlainRowsGoOutWhateverThePage)
{
    auto rows = std::make_shared<std::vector<tns::ui::ProtocolRow>>();
    for (int r = 0; r < 2; ++r) {
        tns::ui::ProtocolRow row;
        for (int c = 0; c < 10; ++c)
            row[std::size_t(c)] = QStringLiteral("%1.%2").arg(r).arg(c);
        rows->push_back(row);
    }
    // Given ctx.rows, the export sends those rows even though pageIndex names the logger page.
    ctx.rows = rows;
    ctx.pageIndex = 1;
    run();

    std::vector<QString> expected = prologue();
    // Two rows give a frame from the header row to sheet row 4. Row r, column c of the table goes
    // to sheet row r + 3, column c + 1.
    borders(expected, QStringLiteral("A2:K4"));
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 2; ++r)
            cell(expected, r + 3, c + 1, QStringLiteral("%1.%2").arg(r).arg(c));
    expected.push_back(kVisible);
    EXPECT_EQ(lines(), expected);
}

// The window's runner: the event loop turns between the pieces, a second
// export is refused while one runs, and the calls are those of one go.
TEST_F(ExportCalls, RunnerLetsTheEventLoopTurnAndRunsOneAtATime)
{
    // 100 points are enough for a zero-millisecond slice to need many pieces; the reference log
    // comes from a run in one go on the fixture's server.
    for (int i = 0; i < 100; ++i)
        live.append(measurement(QTime(10, 0, 0).addSecs(3 * i), {1, 2, 3, 4, 5, 6, 7, 8, double(i)}));
    ctx.live = &live;
    run();
    const std::vector<QString> whole = lines();

    RecordingServer server2;
    ExcelRefs refs2;
    ctx.server = &server2;
    ctx.refs = &refs2;
    tns::ui::ExportRunner exporter;
    exporter.setSliceMs(0); // every piece as short as it can be
    std::vector<bool> changes;
    QObject::connect(&exporter, &tns::ui::ExportRunner::runningChanged,
                     [&](bool running) { changes.push_back(running); });
    bool refusedMeanwhile = false;
    // Every access of the running export passes through this hook, which tries to start a second
    // export until one attempt has been refused. It never fails an access.
    server2.log->failure = [&](const QString&) -> std::optional<QString> {
        if (!refusedMeanwhile)
            refusedMeanwhile = !exporter.start(ctx);
        return std::nullopt;
    };
    int turns = 0;
    // A zero-interval timer counts event loop turns, so more than ten turns shows that the loop
    // ran between pieces.
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();

    ASSERT_TRUE(exporter.start(ctx));
    EXPECT_TRUE(exporter.running());
    // start returns before the export has finished, so the log is still shorter than the
    // reference.
    EXPECT_LT(server2.log->lines.size(), whole.size()); // not done within the click
    QElapsedTimer waited;
    waited.start();
    while (exporter.running() && waited.elapsed() < 30000)
        QCoreApplication::processEvents();

    EXPECT_FALSE(exporter.running());
    EXPECT_TRUE(refusedMeanwhile);
    // The refused start emits nothing; the only changes are one run starting and then stopping.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_GT(turns, 10);
    EXPECT_EQ(server2.log->lines, whole);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
