#include "ui/export/uxls.h"

#include "core/live_store.h"
#include "core/number_text.h"
#include "core/quantities.h"

#ifdef TNS_EXCEL_AUTOMATION
#include "ui/export/excel_win.h"
#else
#include "ui/export/standin.h"
#endif

#include <QCoreApplication>
#include <QMessageBox>

namespace tns::ui {

namespace workbook_texts {
const QString kTitle = QStringLiteral("ПРОТОКОЛ ИЗМЕРЕНИЙ ПАРАМЕТРОВ МИКРОКЛИМАТА");
const std::array<QString, 10> kHeaders = {
    QStringLiteral("Время"),
    QStringLiteral("THC, *C"),
    QStringLiteral("WBGT, *C"),
    QStringLiteral("RH, %"),
    QStringLiteral("tв., *C"),
    QStringLiteral("tсф., *C"),
    QStringLiteral("tвт., *C"),
    QStringLiteral("tтр., *C"),
    QStringLiteral("tрад., *C"),
    QStringLiteral("W, Вт/м2"),
};
const QString kErrorCaption = QStringLiteral("Ошибка");
const QString kCannotOpenExcel =
    QStringLiteral("Невозможно открыть Microsoft Excel!Возможно Excel не установлен на компьютере.");
const QString kCannotOpenBook = QStringLiteral("Ошибка открытия книги Microsoft Excel!");
} // namespace workbook_texts

namespace {

using automation::Error;
using automation::Object;

void report(const ExportContext& ctx, const QString& caption, const QString& text, const QString& reason = {})
{
    if (ctx.showError)
        ctx.showError(caption, text, reason);
    else
        showErrorBox(ctx.parent, caption, text, reason);
}

QString reasonOf(const std::exception& e)
{
    const auto* error = dynamic_cast<const Error*>(&e);
    return error ? error->text() : QString::fromLocal8Bit(e.what());
}

// Thin lines on the left, right, top and bottom edge of every cell.
void frame(Object& range)
{
    for (int item = 1; item <= 4; ++item)
        range.get(QStringLiteral("Borders"))->get(QStringLiteral("Item"), {item})->put(QStringLiteral("LineStyle"), 1);
}

} // namespace

// The rows that go out, as they stood when the export began.
struct ExportRun::Source {
    qsizetype rows = 0;       // sheet rows from row 3
    qsizetype lastFramed = 2; // the framed block ends with this sheet row
    std::function<QString(int column, qsizetype row)> text;
};

ExportRun::ExportRun(ExportContext ctx) : ctx_(std::move(ctx)), source_(std::make_unique<Source>())
{
    Source& s = *source_;
    const QLocale locale; // the user's, as the live display shows the values
    if (ctx_.rows) {
        s.rows = qsizetype(ctx_.rows->size());
        s.lastFramed = s.rows + 2;
        s.text = [rows = ctx_.rows](int column, qsizetype row) {
            return (*rows)[std::size_t(row)][std::size_t(column)];
        };
    } else if (ctx_.pageIndex == 0) {
        // The series as they are now; a clearing meanwhile moves only their start.
        const LiveStore* live = ctx_.live;
        const qsizetype first = live ? live->seriesStart() : 0;
        s.rows = live ? live->seriesCount() : 0;
        s.lastFramed = s.rows + 2;
        s.text = [live, first, locale](int column, qsizetype row) {
            const Measurement& m = live->at(first + row);
            return column == ColTime ? timeOfDayText(m.time(), locale) : valueText(m.value(column), locale);
        };
    } else {
        // Row 0 is the table's own header row; its empty last row lands one
        // sheet row below the framed block. A table that has never been
        // filled holds its header row and its empty row.
        const LoggerTableSource& table = ctx_.logger;
        const qsizetype tableRows = table.rowCount ? table.rowCount() : 2;
        s.rows = tableRows - 1;
        s.lastFramed = tableRows;
        s.text = [cell = table.cell, empty = tableRows - 2](int column, qsizetype row) {
            // Records that come meanwhile take the empty row's place in the table, not here.
            return cell && row < empty ? cell(column, int(row + 1)) : QString();
        };
    }
}

ExportRun::~ExportRun() = default;

int ExportRun::percent() const
{
    switch (stage_) {
    case Stage::Open:
    case Stage::Format:
        return 0;
    case Stage::Cells: {
        const qsizetype cells = source_->rows * kColumnCount;
        return cells ? int(99 * cell_ / cells) : 99;
    }
    case Stage::Show:
        return 99;
    case Stage::Done:
        break;
    }
    return 100;
}

void ExportRun::format()
{
    ExcelRefs& refs = *ctx_.refs;
    auto columns = [&] { return refs.ExcelSheet->get(QStringLiteral("Columns")); };
    for (int column = 1; column <= 11; ++column)
        columns()->get(QStringLiteral("Item"), {column})->put(QStringLiteral("ColumnWidth"), column == 1 ? 17 : 11);

    refs.ExcelSheet->get(QStringLiteral("Range"), {QStringLiteral("A2:K2")})
        ->get(QStringLiteral("Interior"))
        ->put(QStringLiteral("ColorIndex"), 6);

    auto range = refs.ExcelApp->get(QStringLiteral("Range"), {QStringLiteral("A1:J65536")});
    range->put(QStringLiteral("HorizontalAlignment"), 3);

    SetCellText(refs, 1, 5, workbook_texts::kTitle);
    for (int column = 1; column <= 10; ++column)
        SetCellText(refs, 2, column, workbook_texts::kHeaders[std::size_t(column - 1)]);

    // The framed block runs from the header row down to row n + 2 for n
    // live points, or to row R for a logger table of R rows.
    range = refs.ExcelApp->get(QStringLiteral("Range"), {QStringLiteral("A2:K") + QString::number(source_->lastFramed)});
    frame(*range);
}

bool ExportRun::step(const QDeadlineTimer& deadline)
{
    if (!ctx_.refs)
        stage_ = Stage::Done;
    try {
        while (stage_ != Stage::Done) {
            switch (stage_) {
            case Stage::Open:
                stage_ = OpenExcelBook(ctx_) ? Stage::Format : Stage::Done;
                break;
            case Stage::Format:
                format();
                stage_ = Stage::Cells;
                break;
            case Stage::Cells: {
                // One pass per column: the sheet column c + 1 holds column c.
                const Source& s = *source_;
                const qsizetype cells = s.rows * kColumnCount;
                while (cell_ < cells) {
                    const int column = int(cell_ / s.rows);
                    const qsizetype row = cell_ % s.rows;
                    SetCellText(*ctx_.refs, int(row + 3), column + 1, s.text(column, row));
                    ++cell_;
                    if (cell_ % 64 == 0 && deadline.hasExpired())
                        return false;
                }
                stage_ = Stage::Show;
                break;
            }
            case Stage::Show:
                if (ctx_.refs->ExcelApp)
                    ctx_.refs->ExcelApp->put(QStringLiteral("Visible"), true);
                stage_ = Stage::Done;
                break;
            case Stage::Done:
                break;
            }
            if (stage_ != Stage::Done && deadline.hasExpired())
                return false;
        }
    } catch (const std::exception& e) {
        // A refused formatting call ends the export where it stands: what is
        // written stays, nothing is shown.
        stage_ = Stage::Done;
        report(ctx_, QCoreApplication::applicationName(), reasonOf(e));
    }
    return true;
}

void showErrorBox(QWidget* parent, const QString& caption, const QString& text, const QString& reason)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setInformativeText(reason);
    box.exec();
}

automation::Server& defaultExcelServer()
{
#ifdef TNS_EXCEL_AUTOMATION
    static excel::ExcelServer server;
#else
    static standin::StandInServer server;
#endif
    return server;
}

bool OpenExcelBook(const ExportContext& ctx)
{
    ExcelRefs& refs = *ctx.refs;
    automation::Server& server = ctx.server ? *ctx.server : defaultExcelServer();

    std::shared_ptr<Object> app;
    QString reason;
    try {
        app = server.attach();
    } catch (const std::exception&) {
        app = nullptr; // none running is no reason to give up
    }
    if (!app) {
        try {
            app = server.start();
        } catch (const std::exception& e) {
            app = nullptr;
            reason = reasonOf(e);
        }
    }
    if (!app) {
        report(ctx, workbook_texts::kErrorCaption, workbook_texts::kCannotOpenExcel, reason);
        return false;
    }
    refs.ExcelApp = std::move(app);

    try {
        refs.ExcelApp->get(QStringLiteral("WorkBooks"))->call(QStringLiteral("add"));
        refs.ExcelSheet = refs.ExcelApp->get(QStringLiteral("WorkSheets"), {1});
    } catch (const std::exception& e) {
        report(ctx, workbook_texts::kErrorCaption, workbook_texts::kCannotOpenBook, reasonOf(e));
        return false;
    }
    return true;
}

void SetCellText(ExcelRefs& refs, int row, int column, const QString& text)
{
    try {
        refs.ExcelSheet->get(QStringLiteral("Cells"), {row, column})->put(QStringLiteral("Value"), text);
    } catch (const std::exception&) {
        // The cell stays empty; the rest of the protocol is still worth having.
    }
}

void ExportToExcel(const ExportContext& ctx)
{
    ExportRun(ctx).step();
}

} // namespace tns::ui
