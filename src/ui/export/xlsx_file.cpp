/*
 * Writes a SheetModel as an .xlsx file with libxlsxwriter and gives it a free name in the target
 * folder. writeWorkbook makes a private temporary folder beside the target and has writeXlsxFile
 * stream the sheet into a draft there. It then flushes the draft with syncFile and offers it to
 * placeAs under the base name and numbered variants until one is free. Within writeXlsxFile, one
 * Formats cache per workbook lets every cell of the same style share one library format. Progress
 * runs 0..65 over the rows and jumps to 100 once the file is placed.
 */
#include "ui/export/xlsx_file.h"

#include "core/machine_numbers.h"
#include "ui/export/file_place.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <unordered_map>

namespace tns::ui::standin {

QString protocolFileBase(const QDateTime& when)
{
    return QStringLiteral("Протокол измерений ") + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
}

namespace {

class Formats {
public:
    explicit Formats(lxw_workbook* book) : book_(book) {}

    // Returns null for the default style, so the cell keeps the library's plain format; any other
    // style is looked up by key() and built only on its first use. The last key and format are
    // kept aside, so a run of equally styled cells skips the map.
    lxw_format* get(const CellStyle& style)
    {
        if (style.isDefault())
            return nullptr;
        const std::uint64_t key = style.key();
        if (key == lastKey_)
            return last_;
        auto [it, added] = formats_.try_emplace(key, nullptr);
        if (added)
            it->second = make(style);
        lastKey_ = key;
        last_ = it->second;
        return last_;
    }

private:
    // Formats made with workbook_add_format belong to the workbook and go with it; a negative
    // fillColor means no fill, and every edge is set explicitly, thin or none.
    lxw_format* make(const CellStyle& style)
    {
        lxw_format* f = workbook_add_format(book_);
        if (style.fillColor >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, lxw_color_t(style.fillColor));
        }
        // HAlign's value is handed to the library as its alignment code unchanged.
        if (style.align != HAlign::General)
            format_set_align(f, std::uint8_t(style.align));
        auto line = [&](Edge e) {
            return style.edges[std::size_t(e)] == Line::Thin ? std::uint8_t(LXW_BORDER_THIN)
                                                             : std::uint8_t(LXW_BORDER_NONE);
        };
        format_set_left(f, line(Edge::Left));
        format_set_right(f, line(Edge::Right));
        format_set_top(f, line(Edge::Top));
        format_set_bottom(f, line(Edge::Bottom));
        return f;
    }

    lxw_workbook* book_;
    std::unordered_map<std::uint64_t, lxw_format*> formats_;
    std::uint64_t lastKey_ = ~std::uint64_t(0);
    lxw_format* last_ = nullptr;
};

} // namespace

namespace {

// Writes the workbook into path, a name in a folder of our own that nobody
// else writes to. Empty on success, else the reason.
QString writeXlsxFile(const SheetModel& sheet, const QString& sheetName, const QString& path,
                      const std::function<void(int)>& progress)
{
    // The library prints every number, width and margin with the C library's
    // locale: under ru_RU that is "18,6", which no spreadsheet reads.
    const PlainNumbersHere plainNumbers;
    // The C library opens the file by this byte path, so it must be in the file system's own
    // encoding.
    const QByteArray fileName = QFile::encodeName(path);
    // Rows go out in order, so the library need not hold the whole sheet a
    // second time.
    lxw_workbook_options options{};
    // In this mode each row goes to disk when the next one starts, and a row before the current
    // one can no longer be written, so the loops below must run strictly top to bottom.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(fileName.constData(), &options);
    if (!book)
        return qt_error_string(ENOMEM);

    // Only the first error is kept. After it, the rest of that row is still tried and the row loop
    // stops, but workbook_close is still reached, so the library frees what it holds.
    lxw_error failure = LXW_NO_ERROR;
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && failure == LXW_NO_ERROR)
            failure = e;
    };

    // The UTF-8 temporary lives until the call returns, which is as long as the library needs the
    // pointer.
    lxw_worksheet* ws = workbook_add_worksheet(book, sheetName.toUtf8().constData());
    // The half-made draft stays in the temporary folder, which is removed with everything in it.
    if (!ws) {
        workbook_close(book);
        return QStringLiteral("лист «%1» не добавлен").arg(sheetName);
    }
    Formats formats(book);

    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9); // A4
    worksheet_fit_to_pages(ws, 1, 0);

    // Columns run up to the later of the last sized and last styled column. A styled column with
    // no width of its own gets the library's default width.
    const int lastWidth = std::max(sheet.lastWidthColumn(), sheet.lastStyledColumn());
    for (int c = 1; c <= lastWidth; ++c) {
        const std::optional<double> width = sheet.columnWidth(c);
        const CellStyle style = sheet.columnStyle(c);
        if (width || !style.isDefault())
            check(worksheet_set_column(ws, lxw_col_t(c - 1), lxw_col_t(c - 1),
                                       width.value_or(LXW_DEF_COL_WIDTH), formats.get(style)));
    }

    // The rows are about two thirds of the work, packing the file the rest.
    const int lastRow = std::max(sheet.lastValueRow(), sheet.lastFormattedRow());
    const int lastColumn = std::max(sheet.lastValueColumn(), sheet.lastFormattedColumn());
    int told = -1;
    for (int r = 1; r <= lastRow && failure == LXW_NO_ERROR; ++r) {
        const auto row = lxw_row_t(r - 1);
        for (int c = 1; c <= lastColumn; ++c) {
            const CellValue& v = sheet.value(r, c);
            // An empty cell with no formatting is skipped; an empty formatted one is written blank
            // so its fill and borders still show.
            const bool empty = std::holds_alternative<std::monostate>(v);
            if (empty && !sheet.formattedAt(r, c))
                continue;
            lxw_format* format = formats.get(sheet.styleAt(r, c));
            const auto col = lxw_col_t(c - 1);
            if (const double* number = std::get_if<double>(&v))
                check(worksheet_write_number(ws, row, col, *number, format));
            else if (const QString* text = std::get_if<QString>(&v))
                check(worksheet_write_string(ws, row, col, text->toUtf8().constData(), format));
            else
                check(worksheet_write_blank(ws, row, col, format));
        }
        // The share of rows done, scaled to 65. For example, row 100 of 200 gives 32; told keeps
        // each value from being reported twice, and with no rows the loop never divides.
        const int percent = int(qint64(r) * 65 / lastRow);
        if (progress && percent != told)
            progress(told = percent);
    }

    // The library keeps no error number of its own: the system's is still
    // there when it gives up.
    errno = 0;
    check(workbook_close(book));
    const int systemError = errno;
    if (failure == LXW_NO_ERROR)
        return {};
    // The system's message is preferred, and the library's text for the first error is used when
    // errno stayed 0.
    return systemError != 0 ? qt_error_string(systemError) : QString::fromUtf8(lxw_strerror(failure));
}

} // namespace

WrittenFile writeWorkbook(const SheetModel& sheet, const QString& sheetName, const QString& folder,
                          const QString& base, const std::function<void(int percent)>& progress)
{
    const QDir dir(folder);
    const QString shownFolder = QDir::toNativeSeparators(folder);
    const QString firstName = base + QStringLiteral(".xlsx");
    WrittenFile result;

    // A folder of our own beside the file's place: what the library creates
    // there cannot meet anyone else's file, and it goes away with all it
    // holds whatever happens.
    QTemporaryDir work(dir.filePath(QStringLiteral(".") + base + QStringLiteral("-XXXXXX")));
    // Nothing has been written yet, so there is nothing to clean up.
    if (!work.isValid()) {
        result.error = QStringLiteral("Не удалось создать файл «%1» в папке «%2»: %3")
                           .arg(firstName, shownFolder, work.errorString());
        return result;
    }
    const QString draft = work.filePath(firstName);
    QString reason = writeXlsxFile(sheet, sheetName, draft, progress);
    // The draft is flushed to disk only after it was written whole; a sync failure counts as a
    // write failure.
    if (reason.isEmpty())
        reason = syncFile(draft);
    if (!reason.isEmpty()) {
        result.error = QStringLiteral("Не удалось записать файл «%1» в папку «%2»: %3")
                           .arg(firstName, shownFolder, reason);
        return result;
    }

    // Tries "base.xlsx", then "base (2).xlsx" and so on. With the first two taken, the file
    // becomes "base (3).xlsx". On each return the temporary folder is removed, along with the
    // draft if it was not placed.
    for (int n = 1; n <= 9999; ++n) {
        const QString name = n == 1 ? firstName : base + QStringLiteral(" (%1).xlsx").arg(n);
        const QString path = dir.filePath(name);
        switch (placeAs(draft, path, &reason)) {
        case Placed::Done:
            if (progress)
                progress(100);
            result.path = path;
            return result;
        case Placed::Taken:
            continue;
        case Placed::Failed:
            result.error = QStringLiteral("Не удалось сохранить файл «%1» в папке «%2»: %3")
                               .arg(name, shownFolder, reason);
            return result;
        }
    }
    // All 9999 names are taken.
    result.error = QStringLiteral("В папке «%1» нет свободного имени для файла «%2»").arg(shownFolder, firstName);
    return result;
}

} // namespace tns::ui::standin
