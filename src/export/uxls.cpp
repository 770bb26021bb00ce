#include "export/uxls.h"

#include "monitor/live_store.h"
#include "monitor/number_text.h"
#include "monitor/quantities.h"

#ifdef TNS_EXCEL_AUTOMATION
#include "export/excel_win.h"
#else
#include "export/standin.h"
#endif

#include <QCoreApplication>
#include <QMessageBox>

namespace tns {

namespace protocol {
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
} // namespace protocol

namespace {

using automation::Error;
using automation::Object;

// The framed block runs from the header row down to row n + 2 for n live
// points, or to row R for a logger table of R rows, whose empty last row
// then falls just below the frame.
QString blockAddress(qsizetype lastRow)
{
    return QStringLiteral("A2:K") + QString::number(lastRow);
}

void report(const ExportContext& ctx, const QString& caption, const QString& text)
{
    if (ctx.showError)
        ctx.showError(caption, text);
    else
        QMessageBox::critical(ctx.parent, caption, text);
}

// Thin lines on the left, right, top and bottom edge of every cell.
void frame(Object& range)
{
    for (int item = 1; item <= 4; ++item)
        range.get(QStringLiteral("Borders"))->get(QStringLiteral("Item"), {item})->put(QStringLiteral("LineStyle"), 1);
}

void writeLive(const ExportContext& ctx, ExcelRefs& refs)
{
    const qsizetype n = ctx.live ? ctx.live->seriesCount() : 0;

    auto range = refs.ExcelApp->get(QStringLiteral("Range"), {blockAddress(n + 2)});
    frame(*range);

    const QLocale locale; // the user's, as the live display shows the values
    for (qsizetype i = 0; i < n; ++i)
        SetCellText(refs, int(i + 3), 1, timeOfDayText(ctx.live->seriesPoint(i).time(), locale));
    // One pass per column: the sheet column c + 1 holds table column c.
    for (int column = ColThc; column <= ColFlux; ++column)
        for (qsizetype i = 0; i < n; ++i)
            SetCellText(refs, int(i + 3), column + 1, valueText(ctx.live->seriesPoint(i).value(column), locale));
}

void writeLogger(const ExportContext& ctx, ExcelRefs& refs)
{
    const LoggerTableSource& table = ctx.logger;
    // A table that has never been filled holds its header row and its empty row.
    const int rows = table.rowCount ? table.rowCount() : 2;

    auto range = refs.ExcelApp->get(QStringLiteral("Range"), {blockAddress(rows)});
    frame(*range);

    // Row 0 is the table's own header row; the empty last row lands one
    // sheet row below the framed block.
    for (int column = 0; column < kColumnCount; ++column)
        for (int row = 1; row < rows; ++row)
            SetCellText(refs, row + 2, column + 1, table.cell ? table.cell(column, row) : QString());
}

} // namespace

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
    try {
        app = server.attach();
    } catch (const std::exception&) {
        app = nullptr;
    }
    if (!app) {
        try {
            app = server.start();
        } catch (const std::exception&) {
            app = nullptr;
        }
    }
    if (!app) {
        report(ctx, protocol::kErrorCaption, protocol::kCannotOpenExcel);
        return false;
    }
    refs.ExcelApp = std::move(app);

    try {
        refs.ExcelApp->get(QStringLiteral("WorkBooks"))->call(QStringLiteral("add"));
        refs.ExcelSheet = refs.ExcelApp->get(QStringLiteral("WorkSheets"), {1});
    } catch (const std::exception&) {
        report(ctx, protocol::kErrorCaption, protocol::kCannotOpenBook);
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
    if (!ctx.refs)
        return;
    ExcelRefs& refs = *ctx.refs;
    try {
        if (!OpenExcelBook(ctx))
            return;

        auto columns = [&] { return refs.ExcelSheet->get(QStringLiteral("Columns")); };
        for (int column = 1; column <= 11; ++column)
            columns()->get(QStringLiteral("Item"), {column})->put(QStringLiteral("ColumnWidth"), column == 1 ? 17 : 11);

        refs.ExcelSheet->get(QStringLiteral("Range"), {QStringLiteral("A2:K2")})
            ->get(QStringLiteral("Interior"))
            ->put(QStringLiteral("ColorIndex"), 6);

        auto range = refs.ExcelApp->get(QStringLiteral("Range"), {QStringLiteral("A1:J65536")});
        range->put(QStringLiteral("HorizontalAlignment"), 3);

        SetCellText(refs, 1, 5, protocol::kTitle);
        for (int column = 1; column <= 10; ++column)
            SetCellText(refs, 2, column, protocol::kHeaders[std::size_t(column - 1)]);

        if (ctx.pageIndex == 0)
            writeLive(ctx, refs);
        else
            writeLogger(ctx, refs);

        if (refs.ExcelApp)
            refs.ExcelApp->put(QStringLiteral("Visible"), true);
    } catch (const std::exception& e) {
        // A refused formatting call ends the export where it stands: what is
        // written stays, nothing is shown.
        const auto* error = dynamic_cast<const Error*>(&e);
        report(ctx, QCoreApplication::applicationName(),
               error ? error->text() : QString::fromLocal8Bit(e.what()));
    }
}

} // namespace tns
