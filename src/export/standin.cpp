/*
 * Stands in for a spreadsheet automation server. Late-bound member calls are answered by name
 * through a tree of objects, from Application down through Workbooks or Worksheet, then Range,
 * then Interior or Borders, then Border, and their effects are recorded in a SheetModel. All
 * objects of one started application share an AppState, and each range-level object keeps the
 * Sheet it was reached from. Calls must come in order: start() checks the documents folder,
 * Workbooks.Add makes a workbook, Cells or Range write into it, and putting Visible true writes
 * each pending workbook as an .xlsx file and hands it to the desktop. Every refused call throws
 * automation::Error with a text for the user.
 */
#include "export/standin.h"

#include "export/sheet_model.h"
#include "export/xlsx_file.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <vector>

namespace tns::standin {

using automation::Error;
using automation::Kind;
using automation::Object;
using automation::Value;
using Args = std::span<const Value>;

namespace {

// Spreadsheet constant for "none" (no fill, no line).
constexpr int kNone = -4142;

// One workbook. created gives the file name, and once writtenTo is set, writable() refuses every
// further change.
struct Sheet {
    explicit Sheet(const QDateTime& made) : created(made) {}
    SheetModel model;   // reads numbers as the user's locale writes them
    QDateTime created;
    QString writtenTo;  // set once the workbook has gone out as a file
};

// Shared by AppObject and WorkbooksObject. pending keeps creation order, and active is usually
// also the last entry of pending.
struct AppState {
    std::shared_ptr<const Desktop> desktop;
    std::shared_ptr<Sheet> active;                // the workbook made last
    std::vector<std::shared_ptr<Sheet>> pending;  // made, not yet written
};

bool is(const QString& member, QLatin1StringView name)
{
    // Member names are matched as an automation server matches them: any case.
    return member == name || member.compare(name, Qt::CaseInsensitive) == 0;
}

// Throws with the object and member names in the text, so the user sees which call was refused.
[[noreturn]] void unknownMember(const char* object, const QString& member)
{
    throw Error(QStringLiteral("Объект %1 не поддерживает свойство или метод %2")
                    .arg(QLatin1StringView(object), member));
}

// Throws for a call of the wrong kind, or with wrong arguments. automation::describe renders the
// member and its arguments for the text.
[[noreturn]] void badCall(const char* object, const QString& member, Args args)
{
    throw Error(QStringLiteral("Недопустимый вызов %1.%2")
                    .arg(QLatin1StringView(object), automation::describe(member, args)));
}

// Both the kind (get, put or method) and the exact argument count must match. For example, Cells
// needs a Get with 2 arguments, and a Put or 3 arguments throws.
void expect(const char* object, const QString& member, Kind kind, Args args, Kind wanted,
            std::size_t count)
{
    if (kind != wanted || args.size() != count)
        badCall(object, member, args);
}

// Only the int alternative of the variant is taken; a number given as text is refused. Callers run
// expect() first, so index i is in range. badCall never returns, so the end of the function is
// never reached.
int intArg(const char* object, const QString& member, Args args, std::size_t i)
{
    if (const int* n = std::get_if<int>(&args[i]))
        return *n;
    badCall(object, member, args);
}

QString textArg(const char* object, const QString& member, Args args, std::size_t i)
{
    if (const QString* s = std::get_if<QString>(&args[i]))
        return *s;
    badCall(object, member, args);
}

[[noreturn]] void badValue(const QString& member, Args args)
{
    throw Error(QStringLiteral("Недопустимое значение свойства %1").arg(automation::describe(member, args)));
}

// The single gate through which every change reaches the model, so a workbook already written to a
// file stays as written.
SheetModel& writable(Sheet& sheet)
{
    if (!sheet.writtenTo.isEmpty())
        throw Error(QStringLiteral("Книга уже записана в файл %1").arg(sheet.writtenTo));
    return sheet.model;
}

// Nothing to write with unless the folder exists and takes a new file.
QString folderProblem(const Desktop& desktop, QString* folderOut)
{
    // An unset folder hook counts as no folder and gives the "not found" text.
    const QString folder = desktop.folder ? desktop.folder() : QString();
    if (folderOut)
        *folderOut = folder;
    if (folder.isEmpty())
        return QStringLiteral("Папка для документов не найдена");
    if (!QDir().mkpath(folder))
        return QStringLiteral("Не удалось создать папку %1").arg(folder);
    // Actually creating a file proves the folder is writable. The probe is removed when it leaves
    // scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tns-probe-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("В папку %1 нельзя записать файл: %2").arg(folder, probe.errorString());
    return {};
}

// Only LineStyle can be put. 1 gives a thin line and kNone removes the line; any other style is
// refused.
class BorderObject : public Object {
public:
    BorderObject(std::shared_ptr<Sheet> sheet, CellRange range, Edge edge)
        : sheet_(std::move(sheet)), range_(range), edge_(edge) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (!is(member, QLatin1StringView("LineStyle")))
            unknownMember("Border", member);
        expect("Border", member, kind, args, Kind::Put, 1);
        const int style = intArg("Border", member, args, 0);
        if (style != 1 && style != kNone)
            badValue(member, args);
        writable(*sheet_).setBorder(range_, edge_, style == 1 ? Line::Thin : Line::None);
        return nullptr;
    }

private:
    std::shared_ptr<Sheet> sheet_;
    CellRange range_;
    Edge edge_;
};

class BordersObject : public Object {
public:
    BordersObject(std::shared_ptr<Sheet> sheet, CellRange range) : sheet_(std::move(sheet)), range_(range) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (!is(member, QLatin1StringView("Item")))
            unknownMember("Borders", member);
        expect("Borders", member, kind, args, Kind::Get, 1);
        // Items 1 to 4 are the left, right, top and bottom edges of every cell.
        const int item = intArg("Borders", member, args, 0);
        if (item < 1 || item > 4)
            badValue(member, args);
        static constexpr Edge kEdges[4] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};
        // Maps the item to its edge: for example, item 3 gives kEdges[2], Edge::Top.
        return std::make_shared<BorderObject>(sheet_, range_, kEdges[item - 1]);
    }

private:
    std::shared_ptr<Sheet> sheet_;
    CellRange range_;
};

// Only ColorIndex can be put. kNone clears the fill, passed as -1. Other indexes go through
// paletteColor, and one without a colour there is refused.
class InteriorObject : public Object {
public:
    InteriorObject(std::shared_ptr<Sheet> sheet, CellRange range) : sheet_(std::move(sheet)), range_(range) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (!is(member, QLatin1StringView("ColorIndex")))
            unknownMember("Interior", member);
        expect("Interior", member, kind, args, Kind::Put, 1);
        const int index = intArg("Interior", member, args, 0);
        if (index == kNone) {
            writable(*sheet_).setFill(range_, -1);
            return nullptr;
        }
        const std::optional<int> rgb = paletteColor(index);
        if (!rgb)
            badValue(member, args);
        writable(*sheet_).setFill(range_, *rgb);
        return nullptr;
    }

private:
    std::shared_ptr<Sheet> sheet_;
    CellRange range_;
};

// The object for any rectangle of cells, whether reached through Cells, Range or Columns.Item.
class RangeObject : public Object {
public:
    RangeObject(std::shared_ptr<Sheet> sheet, CellRange range) : sheet_(std::move(sheet)), range_(range) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (is(member, QLatin1StringView("Value"))) {
            expect("Range", member, kind, args, Kind::Put, 1);
            const QString text = textArg("Range", member, args, 0);
            // Value may only be put on a single cell, so an address such as A1:B2 is refused.
            if (range_.firstRow != range_.lastRow || range_.firstColumn != range_.lastColumn)
                badCall("Range", member, args);
            if (!writable(*sheet_).setText(range_.firstRow, range_.firstColumn, text))
                badValue(member, args);
            return nullptr;
        }
        if (is(member, QLatin1StringView("ColumnWidth"))) {
            expect("Range", member, kind, args, Kind::Put, 1);
            const int width = intArg("Range", member, args, 0);
            SheetModel& model = writable(*sheet_);
            // Each column is set in turn. If one is refused, the columns before it keep their new
            // width.
            for (int c = range_.firstColumn; c <= range_.lastColumn; ++c)
                if (!model.setColumnWidth(c, width))
                    badValue(member, args);
            return nullptr;
        }
        if (is(member, QLatin1StringView("HorizontalAlignment"))) {
            expect("Range", member, kind, args, Kind::Put, 1);
            writable(*sheet_).setAlignment(range_, alignment(member, args));
            return nullptr;
        }
        if (is(member, QLatin1StringView("Interior"))) {
            expect("Range", member, kind, args, Kind::Get, 0);
            return std::make_shared<InteriorObject>(sheet_, range_);
        }
        if (is(member, QLatin1StringView("Borders"))) {
            expect("Range", member, kind, args, Kind::Get, 0);
            return std::make_shared<BordersObject>(sheet_, range_);
        }
        unknownMember("Range", member);
    }

private:
    // Accepts both the codes 1 to 7 and the negative spreadsheet constants. For example, 3 and
    // -4108 both give Center. The default case throws, so no value falls out of the switch.
    static HAlign alignment(const QString& member, Args args)
    {
        switch (intArg("Range", member, args, 0)) {
        case 1: return HAlign::General;
        case 2: case -4131: return HAlign::Left;
        case 3: case -4108: return HAlign::Center;
        case 4: case -4152: return HAlign::Right;
        case 5: return HAlign::Fill;
        case 6: case -4130: return HAlign::Justify;
        case 7: return HAlign::CenterAcross;
        case -4117: return HAlign::Distributed;
        default: badValue(member, args);
        }
    }

    std::shared_ptr<Sheet> sheet_;
    CellRange range_;
};

// Shared by Application.Range and Worksheet.Range. The object name only changes the error text,
// and an address that parseRangeAddress cannot read is refused.
std::shared_ptr<Object> rangeOf(const std::shared_ptr<Sheet>& sheet, const QString& member, Kind kind,
                                Args args, const char* object)
{
    expect(object, member, kind, args, Kind::Get, 1);
    const std::optional<CellRange> range = parseRangeAddress(textArg(object, member, args, 0));
    if (!range)
        badValue(member, args);
    return std::make_shared<RangeObject>(sheet, *range);
}

class ColumnsObject : public Object {
public:
    explicit ColumnsObject(std::shared_ptr<Sheet> sheet) : sheet_(std::move(sheet)) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (!is(member, QLatin1StringView("Item")))
            unknownMember("Columns", member);
        expect("Columns", member, kind, args, Kind::Get, 1);
        const int column = intArg("Columns", member, args, 0);
        if (column < 1 || column > kMaxColumns)
            badValue(member, args);
        // The whole column, rows 1 to kMaxRows, so ColumnWidth on it sets exactly that one column.
        return std::make_shared<RangeObject>(sheet_, CellRange{1, column, kMaxRows, column});
    }

private:
    std::shared_ptr<Sheet> sheet_;
};

class SheetObject : public Object {
public:
    explicit SheetObject(std::shared_ptr<Sheet> sheet) : sheet_(std::move(sheet)) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (is(member, QLatin1StringView("Cells"))) {
            expect("Worksheet", member, kind, args, Kind::Get, 2);
            const int row = intArg("Worksheet", member, args, 0);
            const int column = intArg("Worksheet", member, args, 1);
            // Rows and columns count from 1, and both are checked against the sheet's limits
            // before a Range is made.
            if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
                badValue(member, args);
            return std::make_shared<RangeObject>(sheet_, CellRange{row, column, row, column});
        }
        if (is(member, QLatin1StringView("Range")))
            return rangeOf(sheet_, member, kind, args, "Worksheet");
        if (is(member, QLatin1StringView("Columns"))) {
            expect("Worksheet", member, kind, args, Kind::Get, 0);
            return std::make_shared<ColumnsObject>(sheet_);
        }
        unknownMember("Worksheet", member);
    }

private:
    std::shared_ptr<Sheet> sheet_;
};

class WorkbooksObject : public Object {
public:
    explicit WorkbooksObject(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (!is(member, QLatin1StringView("Add")))
            unknownMember("Workbooks", member);
        expect("Workbooks", member, kind, args, Kind::Method, 0);
        // The folder is checked again, so a folder lost since start() fails here rather than at
        // showing.
        const Desktop& desktop = *state_->desktop;
        const QString problem = folderProblem(desktop, nullptr);
        if (!problem.isEmpty())
            throw Error(problem);
        // The creation time comes from the desktop hook when set, else from the clock. It later
        // becomes the file name.
        auto sheet = std::make_shared<Sheet>(desktop.now ? desktop.now() : QDateTime::currentDateTime());
        state_->pending.push_back(sheet);
        // The new workbook becomes the target of every later Range and WorkSheets call, while
        // older objects keep their own Sheet.
        state_->active = std::move(sheet);
        return nullptr;
    }

private:
    std::shared_ptr<AppState> state_;
};

class AppObject : public Object {
public:
    explicit AppObject(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        // Application.Range addresses the active workbook; it throws before any Add.
        if (is(member, QLatin1StringView("Range")))
            return rangeOf(activeSheet(), member, kind, args, "Application");
        if (is(member, QLatin1StringView("WorkBooks"))) {
            expect("Application", member, kind, args, Kind::Get, 0);
            return std::make_shared<WorkbooksObject>(state_);
        }
        if (is(member, QLatin1StringView("WorkSheets"))) {
            expect("Application", member, kind, args, Kind::Get, 1);
            // A new workbook of the stand-in has one worksheet.
            if (intArg("Application", member, args, 0) != 1)
                badValue(member, args);
            return std::make_shared<SheetObject>(activeSheet());
        }
        if (is(member, QLatin1StringView("Visible"))) {
            expect("Application", member, kind, args, Kind::Put, 1);
            const bool* visible = std::get_if<bool>(&args[0]);
            if (!visible)
                badCall("Application", member, args);
            // Putting false changes nothing: the workbooks stay pending.
            if (*visible)
                show();
            return nullptr;
        }
        unknownMember("Application", member);
    }

private:
    // Returns a reference into the shared state, so callers copy the pointer before the state
    // changes.
    const std::shared_ptr<Sheet>& activeSheet() const
    {
        if (!state_->active)
            throw Error(QStringLiteral("Нет открытой книги"));
        return state_->active;
    }

    // Every workbook made since the last showing goes out as a file of its
    // own and is opened; one that cannot be written stays for the next try.
    void show()
    {
        const Desktop& desktop = *state_->desktop;
        while (!state_->pending.empty()) {
            // Workbooks are taken front first. A throw below leaves this one at the front, and
            // those after it stay pending too, so the next Visible retries them in order.
            Sheet& sheet = *state_->pending.front();
            QString folder;
            QString problem = folderProblem(desktop, &folder);
            if (!problem.isEmpty())
                throw Error(problem);
            const QString path = reserveFile(folder, protocolFileBase(sheet.created), &problem);
            if (path.isEmpty())
                throw Error(problem);
            problem = writeXlsx(sheet.model, sheetName(), path);
            if (!problem.isEmpty()) {
                // The file reserved for the failed write is removed, so no empty or partial
                // protocol file is left behind.
                QFile::remove(path);
                throw Error(problem);
            }
            // The workbook is marked written and dropped from pending before opening. A failed
            // open therefore never writes the file a second time.
            sheet.writtenTo = path;
            state_->pending.erase(state_->pending.begin());
            // With no open hook, or a failed open, the user is told where the file is, but only if
            // a tell hook is set.
            if (!desktop.open || !desktop.open(path)) {
                if (desktop.tell)
                    desktop.tell(notOpenedText(path));
            }
        }
    }

    std::shared_ptr<AppState> state_;
};

// Returns false only when xdg-mime answers within 5 s, exits normally with code 0, and prints no
// default program. A missing xdg-mime, a time-out or an error falls through to QDesktopServices.
bool openWithDesktop(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Opening hands the file to xdg-open, which starts whether or not any
    // program takes the type; ask first, so that the user is told instead.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")});
        if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit &&
            query.exitCode() == 0 && query.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

// The name of the single worksheet in every written file.
QString sheetName() { return QStringLiteral("Лист1"); }

// The path is shown with the platform's separators, on a line of its own.
QString notOpenedText(const QString& path)
{
    return QStringLiteral("Протокол записан в файл\n%1\n\n"
                          "На этом компьютере нет программы, которая открывает такие файлы.")
        .arg(QDir::toNativeSeparators(path));
}

// The real hooks: the user's documents folder, the system clock, the desktop's opener, and an
// information box over the active window.
Desktop systemDesktop()
{
    Desktop d;
    d.folder = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
    d.now = [] { return QDateTime::currentDateTime(); };
    d.open = openWithDesktop;
    d.tell = [](const QString& text) {
        QMessageBox::information(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
    };
    return d;
}

// The desktop hooks are shared, unchangeable, with every application this server starts.
StandInServer::StandInServer(Desktop desktop) : desktop_(std::make_shared<const Desktop>(std::move(desktop))) {}

// Returns the application from the last start() while anyone still holds it, and null once it is
// gone, so the caller then starts a new one.
std::shared_ptr<Object> StandInServer::attach() { return running_.lock(); }

// Fails before any object exists when the folder cannot take a file. Each start gets a fresh
// AppState, so no pending workbook carries over.
std::shared_ptr<Object> StandInServer::start()
{
    const QString problem = folderProblem(*desktop_, nullptr);
    if (!problem.isEmpty())
        throw Error(problem);
    auto state = std::make_shared<AppState>();
    state->desktop = desktop_;
    auto app = std::make_shared<AppObject>(std::move(state));
    running_ = app;
    return app;
}

} // namespace tns::standin
