#pragma once
// The protocol export: the live series or the logger table into a new
// spreadsheet workbook, as a measurement protocol (title, coloured header
// row, ten framed columns). The spreadsheet program is driven by late-bound
// member calls (export/automation.h), one cell at a time, and is shown at
// the end with the new, unsaved workbook.

#include "export/automation.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace tns {

class LiveStore;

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

// Shows an error box (caption, text) with the error icon and an OK button.
using ErrorSink = std::function<void(const QString& caption, const QString& text)>;

struct ExportContext {
    int pageIndex = 0;                   // 0 the live page, any other the logger page
    const LiveStore* live = nullptr;     // null: no live points
    LoggerTableSource logger;            // unset: the table before any download
    QWidget* parent = nullptr;           // owner of the error boxes
    ExcelRefs* refs = nullptr;           // required
    automation::Server* server = nullptr; // null: defaultExcelServer()
    ErrorSink showError;                 // null: a modal box over parent
};

// The whole export; returns when the sheet is complete or the export ended
// on an error, which has been shown by then.
void ExportToExcel(const ExportContext& ctx);

// Reaches the spreadsheet program and adds the workbook. False when it could
// not; the reason has been shown.
bool OpenExcelBook(const ExportContext& ctx);

// Puts text into a cell of refs.ExcelSheet (row and column from 1). A cell
// that cannot be written stays empty and the export goes on.
void SetCellText(ExcelRefs& refs, int row, int column, const QString& text);

// The spreadsheet program of this platform: the spreadsheet program itself
// where it can be driven, the built-in stand-in elsewhere.
automation::Server& defaultExcelServer();

namespace protocol {
extern const QString kTitle;
extern const std::array<QString, 10> kHeaders;
extern const QString kErrorCaption;
extern const QString kCannotOpenExcel;
extern const QString kCannotOpenBook;
} // namespace protocol

} // namespace tns
