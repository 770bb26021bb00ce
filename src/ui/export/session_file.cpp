/*
 * Writes one archive session as CSV or as a workbook. readRows streams the rows from the archive
 * to whichever writer is chosen. The CSV goes through QSaveFile, which replaces the target only on
 * commit. The workbook is written by libxlsxwriter in constant-memory mode to a ".part" file
 * beside the target, which is renamed over the target once complete. writeSessionFile checks the
 * target, opens the archive for reading only and picks the writer; each failure comes back as
 * text.
 */
#include "ui/export/session_file.h"

#include "archive/database.h"
#include "core/csv.h"
#include "core/machine_numbers.h"
#include "core/output_target.h"
#include "core/quantities.h"
#include "core/record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace tns::ui {

namespace {

using Row =
    std::function<void(const QDateTime& at, const std::array<double, kValueCount>& values, const QString& csvLine)>;

// Every row of the session in order: its moment (invalid for a record
// without a real time), its values and its CSV line.
bool readRows(archive::Database& db, const archive::SessionRow& s, const Row& row)
{
    // Live sessions are read as measurements at their local moment, every other kind as logger
    // records decoded from their bytes. False means the archive read failed, and the caller takes
    // db.errorText().
    if (s.kind == archive::SessionKind::Live)
        return db.readMeasurements(s.id, [&](const archive::LiveSample& sample) {
            const QDateTime at = sample.at.local();
            const Measurement m = archive::measurementOf(sample);
            row(at, m.values, csvMeasureRow(at, m));
        });
    return db.readRecords(s.id, [&](const archive::RecordSample& r) {
        const LoggerRecord record = decodeRecord(r.bytes);
        // A record without a real time gives an invalid QDateTime, which the workbook leaves as an
        // empty cell.
        row(recordDateTime(record).value_or(QDateTime()), recordValues(record), csvRecordRow(record));
    });
}

QString writeCsv(archive::Database& db, const archive::SessionRow& s, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The byte-order mark from the header comes first, then the heading row.
    QByteArray chunk = QByteArrayLiteral("\xEF\xBB\xBF") + csvHeaderRow().toUtf8();
    const bool read = readRows(db, s, [&](const QDateTime&, const auto&, const QString& line) {
        chunk += line.toUtf8();
        // The buffer is written out once it passes 1 MiB (1 << 20 bytes), so memory stays bounded
        // however long the session is.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    });
    // QSaveFile keeps a failed write in mind, so commit reports it.
    file.write(chunk);
    if (!read) {
        // A commit after cancelWriting discards the temporary file and leaves any existing target
        // as it was.
        file.cancelWriting();
        file.commit();
        return db.errorText();
    }
    return file.commit() ? QString() : file.errorString();
}

QString writeWorkbook(archive::Database& db, const archive::SessionRow& s, const QString& path)
{
    // The library writes the file by its name: beside the target first, then
    // renamed into its place when complete.
    const QString part = path + QStringLiteral(".part");
    const PlainNumbersHere plainNumbers;
    lxw_workbook_options options{};
    // In constant-memory mode each row is flushed when a later one begins, so rows must arrive in
    // rising order, as r does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(part).constData(), &options);
    if (!book)
        return QStringLiteral("книга не создана");
    lxw_worksheet* sheet = workbook_add_worksheet(book, QStringLiteral("Сеанс %1").arg(s.id).toUtf8().constData());
    lxw_format* head = workbook_add_format(book);
    format_set_bold(head);
    format_set_text_wrap(head);
    lxw_format* moment = workbook_add_format(book);
    // A logger keeps minutes; a live run keeps seconds.
    format_set_num_format(moment, s.kind == archive::SessionKind::Live ? "dd.mm.yyyy hh:mm:ss" : "dd.mm.yyyy hh:mm");
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "0.0");
    lxw_error failure = LXW_NO_ERROR;
    // Only the first library error is kept, so the reason given is where the trouble began.
    const auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && failure == LXW_NO_ERROR)
            failure = e;
    };
    if (sheet) {
        // Column 0, the moment, is 19 wide; the value columns 1 to kValueCount are 10 wide.
        worksheet_set_column(sheet, 0, 0, 19, nullptr);
        worksheet_set_column(sheet, 1, kValueCount, 10, nullptr);
        const auto& headers = tableHeaders();
        for (int c = 0; c < kColumnCount; ++c)
            check(worksheet_write_string(sheet, 0, lxw_col_t(c), headers[std::size_t(c)].toUtf8().constData(), head));
    }
    // Row 0 holds the headings, and r is raised before each write, so the first session row lands
    // in row 1.
    lxw_row_t r = 0;
    const bool read =
        sheet && readRows(db, s, [&](const QDateTime& at, const auto& values, const QString&) {
            ++r;
            if (at.isValid()) {
                lxw_datetime dt{at.date().year(), at.date().month(),  at.date().day(),
                                at.time().hour(), at.time().minute(), double(at.time().second())};
                check(worksheet_write_datetime(sheet, r, 0, &dt, moment));
            }
            // A NaN value is left as an empty cell.
            for (int c = 0; c < kValueCount; ++c)
                if (!std::isnan(values[std::size_t(c)]))
                    check(worksheet_write_number(sheet, r, lxw_col_t(c + 1), values[std::size_t(c)], number));
        });
    // The book is closed in every case, also after a failure, and its error joins the others
    // through check.
    check(workbook_close(book));
    QString error;
    // Causes are tried in order: no sheet, then the archive read, then a library error, then the
    // rename. Where std::rename will not replace an existing target, the target is removed and
    // QFile renames the part into its place.
    if (!sheet)
        error = QStringLiteral("лист не добавлен");
    else if (!read)
        error = db.errorText();
    else if (failure != LXW_NO_ERROR)
        error = QString::fromUtf8(lxw_strerror(failure));
    else if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0
             && !(QFile::remove(path) && QFile::rename(part, path)))
        error = QStringLiteral("не удалось дать файлу имя %1").arg(QDir::toNativeSeparators(path));
    // On any error the part file is removed.
    if (!error.isEmpty())
        QFile::remove(part);
    return error;
}

} // namespace

SessionFileFormat sessionFileFormat(const QString& path, SessionFileFormat chosen)
{
    // The suffix is compared in lower case: "Data.XLSX" gives Workbook, "data.txt" the chosen
    // format.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return SessionFileFormat::Csv;
    if (suffix == QLatin1String("xlsx"))
        return SessionFileFormat::Workbook;
    return chosen;
}

QString writeSessionFile(const archive::Location& location, const archive::SessionRow& session, const QString& path,
                         SessionFileFormat format)
{
    // The target is checked before the archive is opened.
    if (const QString why = outputTargetProblem(path); !why.isEmpty())
        return why;
    archive::Database db(location);
    // Read-only use is set before open, so the open itself follows it.
    db.setReadOnlyUse(true);
    if (!db.open())
        return db.errorText();
    return format == SessionFileFormat::Csv ? writeCsv(db, session, path) : writeWorkbook(db, session, path);
}

} // namespace tns::ui
