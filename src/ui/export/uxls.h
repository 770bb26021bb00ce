#pragma once
// The workbook export: the live series or the logger table into a new
// spreadsheet workbook, as a measurement protocol (title, coloured header
// row, ten framed columns). The spreadsheet program is driven by late-bound
// member calls (export/automation.h), one cell at a time, and is shown at
// the end with the new, unsaved workbook. ExportRun does the same a piece at
// a time, so that the window goes on answering during a long export.

#include "ui/export/automation.h"
#include "core/quantities.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tns {
class LiveStore;
} // namespace tns

namespace tns::ui {

// The logger table as the export reads it: rowCount() counts the header
// row, the records and the empty last row; cell(column, row) is the text of
// that cell, row 0 being the header row.
struct LoggerTableSource {
    std::function<int()> rowCount;
    std::function<QString(int column, int row)> cell;
};

// The two references that the main window holds for its whole life: the
// spreadsheet program and the worksheet that the last export filled. Each
// export assigns them anew.
struct ExcelRefs {
    std::shared_ptr<automation::Object> ExcelApp;
    std::shared_ptr<automation::Object> ExcelSheet;
};

// The ten texts of one protocol row, column "Время" first.
using ProtocolRow = std::array<QString, kColumnCount>;

// Shows an error box (caption, text) with the error icon and an OK button;
// reason, when not empty, is what went wrong, shown beneath the text.
using ErrorSink = std::function<void(const QString& caption, const QString& text, const QString& reason)>;

// The modal error box: text, and the reason beneath it.
void showErrorBox(QWidget* parent, const QString& caption, const QString& text, const QString& reason);

struct ExportContext {
    int pageIndex = 0;                   // 0 the live page, any other the logger page
    const LiveStore* live = nullptr;     // null: no live points
    LoggerTableSource logger;            // unset: the table before any download
    // Set: these rows go out in place of the page's source, framed like
    // the live points (an archived session, say).
    std::shared_ptr<const std::vector<ProtocolRow>> rows;
    QWidget* parent = nullptr;           // owner of the error boxes
    ExcelRefs* refs = nullptr;           // required
    automation::Server* server = nullptr; // null: defaultExcelServer()
    ErrorSink showError;                 // null: a modal box over parent
};

// The whole export; returns when the sheet is complete or the export ended
// on an error, which has been shown by then.
void ExportToExcel(const ExportContext& ctx);

// One export, done a piece at a time, with the same calls in the same order
// as ExportToExcel. The rows to send are fixed when it is made: live points
// or logger records that arrive meanwhile are not sent, and clearing the
// live series meanwhile takes none away. The stores it reads must outlive it.
class ExportRun {
public:
    explicit ExportRun(ExportContext ctx);
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    // Works until the export has ended (true) or the deadline has passed.
    bool step(const QDeadlineTimer& deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // How far it is, 0..100.
    int percent() const;

private:
    struct Source;
    enum class Stage { Open, Format, Cells, Show, Done };

    void format();
    ExportContext ctx_;
    std::unique_ptr<Source> source_;
    Stage stage_ = Stage::Open;
    qsizetype cell_ = 0; // cells of the data rows sent, column by column
};

// Reaches the spreadsheet program and adds the workbook. False when it could
// not; the reason has been shown.
bool OpenExcelBook(const ExportContext& ctx);

// Puts text into a cell of refs.ExcelSheet (row and column from 1). A cell
// that cannot be written stays empty and the export goes on.
void SetCellText(ExcelRefs& refs, int row, int column, const QString& text);

// The spreadsheet program of this platform: the spreadsheet program itself
// where it can be driven, the built-in stand-in elsewhere.
automation::Server& defaultExcelServer();

namespace workbook_texts {
extern const QString kTitle;
extern const std::array<QString, 10> kHeaders;
extern const QString kErrorCaption;
extern const QString kCannotOpenExcel;
extern const QString kCannotOpenBook;
} // namespace workbook_texts

} // namespace tns::ui
