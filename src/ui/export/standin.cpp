#include "ui/export/standin.h"

#include "ui/export/file_place.h"
#include "ui/export/progress_window.h"
#include "ui/export/sheet_model.h"
#include "ui/export/xlsx_file.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <list>
#include <vector>

namespace tns::ui::standin {

using automation::Error;
using automation::Kind;
using automation::Object;
using automation::Value;
using Args = std::span<const Value>;

namespace {

// Spreadsheet constant for "none" (no fill, no line).
constexpr int kNone = -4142;

// One workbook. It is shared through shared_ptr by every object that addresses it, by the pending
// list and by the WriteJob that writes it.
struct Sheet {
    explicit Sheet(const QDateTime& made) : created(made) {}
    SheetModel model;   // reads numbers as the user's locale writes them
    QDateTime created;
    // Set in show() for the whole batch and cleared again in written(), whatever the outcome.
    bool writing = false; // handed to a writer: no call may change it now
    QString writtenTo;  // set once the workbook has gone out as a file
};

// What became of the workbooks that one showing handed to the writer.
struct Outcome {
    std::vector<std::shared_ptr<Sheet>> sheets; // in the order they were made
    std::vector<QString> paths;                 // of the first written ones
    std::vector<bool> opened;                   // for each of those
    QString error;                              // why the next one was not written
};

// Writes workbooks on a thread of its own and hands the outcome back on the
// thread that made it. Destroying it waits for the writing to end.
class WriteJob : public QObject {
public:
    // The thread is made here but not started, so show() can store the job in AppState::writers
    // first and written() can find it. The finished connection has this job as its context, so
    // done_ runs on the thread that owns the job, after run() has returned and outcome_ is
    // complete.
    WriteJob(std::shared_ptr<const Desktop> desktop, std::vector<std::shared_ptr<Sheet>> sheets,
             QString folder, std::function<void(WriteJob*, const Outcome&)> done)
        : desktop_(std::move(desktop)), done_(std::move(done))
    {
        outcome_.sheets = std::move(sheets);
        // The folder is captured by value, so the writer's thread keeps its own copy.
        thread_.reset(QThread::create([this, folder] { run(folder); }));
        connect(thread_.get(), &QThread::finished, this, [this] { done_(this, outcome_); });
    }
    // Waits so that the thread never outlives the outcome_ and callbacks that run() uses; members
    // are destroyed only after this body returns.
    ~WriteJob() override { thread_->wait(); }

    void start() { thread_->start(); }

private:
    // On the writer's thread: only the outcome and the sheets it was given.
    void run(const QString& folder)
    {
        // Overall progress is (100 * i + percent) / count. For example, with 4 workbooks, the
        // second one (i = 1) at 50 percent gives (100 + 50) / 4 = 37.
        const std::size_t count = outcome_.sheets.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Sheet& sheet = *outcome_.sheets[i];
            const WrittenFile file = writeWorkbook(
                sheet.model, sheetName(), folder, protocolFileBase(sheet.created),
                [this, i, count](int percent) { report(int((100 * i + std::size_t(percent)) / count)); });
            // An empty path means the writer failed. Writing stops there, so paths holds results
            // for a leading run of the sheets only, and written() relies on that index match.
            if (file.path.isEmpty()) {
                outcome_.error = file.error;
                return;
            }
            outcome_.paths.push_back(file.path);
            // Recorded as not opened when no open callback is set; written() then tells the user
            // for each such path.
            outcome_.opened.push_back(desktop_->open && desktop_->open(file.path));
        }
    }

    void report(int percent)
    {
        // Capped at 99, so 100 is sent only by written(), once the last running job is done.
        percent = std::min(percent, 99);
        // exchange stores the new value and returns the old one, so a repeated percent is not
        // queued again; because told_ starts at -1, the first value is always sent.
        if (percent == told_.exchange(percent))
            return;
        // Queued to this object's thread, so the desktop's progress callback never runs on the
        // writer's thread.
        QMetaObject::invokeMethod(this, [this, percent] {
            if (desktop_->progress)
                desktop_->progress(percent);
        }, Qt::QueuedConnection);
    }

    std::shared_ptr<const Desktop> desktop_;
    std::function<void(WriteJob*, const Outcome&)> done_;
    Outcome outcome_;
    std::atomic<int> told_{-1};
    std::unique_ptr<QThread> thread_;
};

// Shared by AppObject and WorkbooksObject; a job's done callback holds it only weakly.
struct AppState {
    std::shared_ptr<const Desktop> desktop;
    std::shared_ptr<Sheet> active;                // the workbook made last
    std::vector<std::shared_ptr<Sheet>> pending;  // made, not yet written
    std::list<std::unique_ptr<WriteJob>> writers; // showings still being written
};

// The exact comparison is tried first, and a case-insensitive one only when that fails.
bool is(const QString& member, QLatin1StringView name)
{
    // Member names are matched as an automation server matches them: any case.
    return member == name || member.compare(name, Qt::CaseInsensitive) == 0;
}

// Throws an automation Error that names the object and the member it does not have.
[[noreturn]] void unknownMember(const char* object, const QString& member)
{
    throw Error(QStringLiteral("Объект %1 не поддерживает свойство или метод %2")
                    .arg(QLatin1StringView(object), member));
}

[[noreturn]] void badCall(const char* object, const QString& member, Args args)
{
    throw Error(QStringLiteral("Недопустимый вызов %1.%2")
                    .arg(QLatin1StringView(object), automation::describe(member, args)));
}

// The call kind and the argument count must both match exactly, or the call is rejected as
// invalid.
void expect(const char* object, const QString& member, Kind kind, Args args, Kind wanted,
            std::size_t count)
{
    if (kind != wanted || args.size() != count)
        badCall(object, member, args);
}

// Callers use expect() first, so index i lies within args. Only an int argument is accepted; no
// text or double is converted.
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

// The gate for every change to a workbook: it throws while the workbook is being written or after
// it has gone out as a file, so a written file always matches its model.
SheetModel& writable(Sheet& sheet)
{
    if (sheet.writing)
        throw Error(QStringLiteral("Книга записывается в файл"));
    if (!sheet.writtenTo.isEmpty())
        throw Error(QStringLiteral("Книга уже записана в файл %1").arg(sheet.writtenTo));
    return sheet.model;
}

// Nothing to write with unless the folder exists and takes a new file.
QString folderProblem(const Desktop& desktop, QString* folderOut)
{
    // A missing folder callback counts as no folder.
    const QString folder = desktop.folder ? desktop.folder() : QString();
    if (folderOut)
        *folderOut = folder;
    if (folder.isEmpty())
        return QStringLiteral("Папка для документов не найдена");
    QString failedAt;
    // The code treats an empty reason as success and failedAt as the path that could not be made.
    // The message differs when that path is the folder itself rather than one of its parents.
    const QString reason = makeFolder(folder, &failedAt);
    if (!reason.isEmpty() && failedAt == QFileInfo(folder).absoluteFilePath())
        return QStringLiteral("Не удалось создать папку «%1»: %2").arg(QDir::toNativeSeparators(folder), reason);
    if (!reason.isEmpty())
        return QStringLiteral("Не удалось создать папку «%1»: «%2» — %3")
            .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(failedAt), reason);
    // A real file is created to prove the folder takes new files; QTemporaryFile removes it when
    // probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tns-probe-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("В папку «%1» нельзя записать файл: %2")
            .arg(QDir::toNativeSeparators(folder), probe.errorString());
    return {};
}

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
        // Only 1, which gives a thin line, and kNone, which removes the line, are accepted.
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
        // The order matches the item numbers, so item 3 gives Edge::Top.
        static constexpr Edge kEdges[4] = {Edge::Left, Edge::Right, Edge::Top, Edge::Bottom};
        return std::make_shared<BorderObject>(sheet_, range_, kEdges[item - 1]);
    }

private:
    std::shared_ptr<Sheet> sheet_;
    CellRange range_;
};

class InteriorObject : public Object {
public:
    InteriorObject(std::shared_ptr<Sheet> sheet, CellRange range) : sheet_(std::move(sheet)), range_(range) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (!is(member, QLatin1StringView("ColorIndex")))
            unknownMember("Interior", member);
        expect("Interior", member, kind, args, Kind::Put, 1);
        const int index = intArg("Interior", member, args, 0);
        // Handled before the palette lookup, because kNone lies outside the palette's 1..56 and
        // would be rejected there.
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

class RangeObject : public Object {
public:
    RangeObject(std::shared_ptr<Sheet> sheet, CellRange range) : sheet_(std::move(sheet)), range_(range) {}

    std::shared_ptr<Object> invoke(const QString& member, Kind kind, Args args) override
    {
        if (is(member, QLatin1StringView("Value"))) {
            expect("Range", member, kind, args, Kind::Put, 1);
            const QString text = textArg("Range", member, args, 0);
            // Value is allowed only on a single cell. It is checked after textArg, so a non-text
            // argument is reported the same way.
            if (range_.firstRow != range_.lastRow || range_.firstColumn != range_.lastColumn)
                badCall("Range", member, args);
            // setText fails only for a text that is too long, since the range has already been
            // checked; a text that reads as a number is stored as a number.
            if (!writable(*sheet_).setText(range_.firstRow, range_.firstColumn, text))
                badValue(member, args);
            return nullptr;
        }
        if (is(member, QLatin1StringView("ColumnWidth"))) {
            expect("Range", member, kind, args, Kind::Put, 1);
            // The width is the same for every column, so a width outside 0..255 fails at the first
            // column, before any column is changed.
            const int width = intArg("Range", member, args, 0);
            SheetModel& model = writable(*sheet_);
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
    // Both the small indices 1..7 and the negative spreadsheet constants are mapped; for example,
    // 3 and -4108 both give Center. Distributed is reached only through -4117.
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
        // badValue never returns, so no value is needed after the switch.
        default: badValue(member, args);
        }
    }

    std::shared_ptr<Sheet> sheet_;
    CellRange range_;
};

// Shared by Application.Range and Worksheet.Range; object names the caller in error messages.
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
        // The range runs from row 1 to kMaxRows, so wholeColumns() holds for it and formatting it
        // styles the column's empty cells.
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
            if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
                badValue(member, args);
            // One cell as a one-by-one range, which makes Value usable on it.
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
        const Desktop& desktop = *state_->desktop;
        const QString problem = folderProblem(desktop, nullptr);
        if (!problem.isEmpty())
            throw Error(problem);
        // Without a now callback, the time of the local clock is used.
        auto sheet = std::make_shared<Sheet>(desktop.now ? desktop.now() : QDateTime::currentDateTime());
        // Earlier workbooks stay pending; only the newest becomes active, and Range and WorkSheets
        // calls address it.
        state_->pending.push_back(sheet);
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
            if (*visible)
                show();
            return nullptr;
        }
        unknownMember("Application", member);
    }

private:
    // Throws until Workbooks.Add has made a workbook.
    const std::shared_ptr<Sheet>& activeSheet() const
    {
        if (!state_->active)
            throw Error(QStringLiteral("Нет открытой книги"));
        return state_->active;
    }

    // Every workbook made since the last showing goes out as a file of its
    // own, written in the background, and is opened; one that cannot be
    // written stays, with those after it, for the next showing.
    void show()
    {
        // With nothing pending, showing does nothing and does not even check the folder.
        if (state_->pending.empty())
            return;
        QString folder;
        // Checked again here, because the folder may have gone or become read-only since
        // Workbooks.Add.
        const QString problem = folderProblem(*state_->desktop, &folder);
        if (!problem.isEmpty())
            throw Error(problem);
        // The pending list is emptied at once, so workbooks made while this batch is writing go to
        // the next showing.
        std::vector<std::shared_ptr<Sheet>> batch = std::exchange(state_->pending, {});
        for (const auto& sheet : batch)
            sheet->writing = true;
        // Progress 0 is sent only when no other showing is still writing, so overlapping jobs
        // share one run of the progress window.
        if (state_->desktop->progress && state_->writers.empty())
            state_->desktop->progress(0);
        // Weak, so a job that finishes after the state is gone changes nothing.
        std::weak_ptr<AppState> weak = state_;
        auto job = std::make_unique<WriteJob>(state_->desktop, std::move(batch), folder,
                                              [weak](WriteJob* self, const Outcome& outcome) {
                                                  if (auto state = weak.lock())
                                                      written(*state, self, outcome);
                                              });
        // Pushed before starting, so written() always finds the job in writers.
        WriteJob* started = job.get();
        state_->writers.push_back(std::move(job));
        started->start();
    }

    // Runs on the thread that owns the job, after its thread has finished.
    static void written(AppState& state, WriteJob* job, const Outcome& outcome)
    {
        // The job's own signal is still being delivered: it goes afterwards.
        for (auto it = state.writers.begin(); it != state.writers.end(); ++it)
            if (it->get() == job) {
                // release() keeps the job alive past erase; deleteLater destroys it after its
                // finished signal has been delivered.
                it->release()->deleteLater();
                state.writers.erase(it);
                break;
            }
        std::vector<std::shared_ptr<Sheet>> unwritten;
        // Sheet i is written exactly when i < paths.size(); the failed sheet and every sheet after
        // it are kept as unwritten.
        for (std::size_t i = 0; i < outcome.sheets.size(); ++i) {
            Sheet& sheet = *outcome.sheets[i];
            sheet.writing = false;
            if (i < outcome.paths.size())
                sheet.writtenTo = outcome.paths[i];
            else
                unwritten.push_back(outcome.sheets[i]);
        }
        // Put back at the front, so they go out before workbooks made since and the order in which
        // they were made holds.
        state.pending.insert(state.pending.begin(), unwritten.begin(), unwritten.end());

        // Copies: a box below lets other events run, and they may end the state.
        const std::shared_ptr<const Desktop> desktop = state.desktop;
        // Sends 100 only when this was the last running job; the system desktop then closes its
        // progress window.
        if (desktop->progress && state.writers.empty())
            desktop->progress(100);
        // One message for each written file that could not be opened.
        for (std::size_t i = 0; i < outcome.paths.size(); ++i)
            if (!outcome.opened[i] && desktop->tell)
                desktop->tell(notOpenedText(outcome.paths[i]));
        // The reason why the next workbook was not written; the workbooks kept from it onward are
        // written at the next showing.
        if (!outcome.error.isEmpty() && desktop->fail)
            desktop->fail(outcome.error);
    }

    std::shared_ptr<AppState> state_;
};

void tellNotOpened(const QString& path)
{
    // Shown from the queued call in openWithDesktop, on the thread of the windows.
    QMessageBox::information(QApplication::activeWindow(), QCoreApplication::applicationName(), notOpenedText(path));
}

// Called on the writer's thread: the question may take a while; the opening
// itself is the desktop's business and goes to the thread of the windows.
bool openWithDesktop(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Opening hands the file to xdg-open, which starts whether or not any
    // program takes the type; ask first, so that the user is told instead.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime, no question is asked and the file goes straight to the desktop.
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")});
        // Only a successful query with empty output counts as having no program, and false is
        // returned so written() tells the user. A timeout, a crash or a failing exit still leads
        // to the open below.
        if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit &&
            query.exitCode() == 0 && query.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
#endif
    // Queued to the application object's thread. True only means that the opening was handed on; a
    // failed openUrl is reported there by tellNotOpened, not through the outcome.
    QMetaObject::invokeMethod(qApp, [path] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            tellNotOpened(path);
    }, Qt::QueuedConnection);
    return true;
}

} // namespace

// Passed to writeWorkbook as the name of each workbook's one sheet.
QString sheetName() { return QStringLiteral("Лист1"); }

QString notOpenedText(const QString& path)
{
    return QStringLiteral("Протокол записан в файл\n%1\n\n"
                          "На этом компьютере нет программы, которая открывает такие файлы.")
        .arg(QDir::toNativeSeparators(path));
}

// The real desktop: the documents folder, the local clock, the desktop opener, and message boxes
// and a progress window on the active window.
Desktop systemDesktop()
{
    Desktop d;
    d.folder = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
    d.now = [] { return QDateTime::currentDateTime(); };
    d.open = openWithDesktop;
    d.tell = [](const QString& text) {
        QMessageBox::information(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
    };
    d.fail = [](const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
    };
    // Held behind a shared_ptr captured by the lambda, so every copy of the Desktop drives the
    // same progress window.
    auto window = std::make_shared<std::unique_ptr<ProgressWindow>>();
    d.progress = [window](int percent) {
        if (!*window)
            *window = std::make_unique<ProgressWindow>(QApplication::activeWindow(),
                                                       QStringLiteral("Запись протокола в файл..."));
        (*window)->set(percent);
        // Destroyed at 100; the next progress call makes a new window.
        if (percent >= 100)
            window->reset();
    };
    return d;
}

// Shared as const by every AppState and WriteJob, so jobs still running keep it alive.
StandInServer::StandInServer(Desktop desktop) : desktop_(std::make_shared<const Desktop>(std::move(desktop))) {}

// The application from the last start() while anything still holds it, and null once it has gone.
std::shared_ptr<Object> StandInServer::attach() { return running_.lock(); }

// Refuses to start when the folder is unusable. Each start makes a fresh state with no workbooks,
// and attach() then returns the new application.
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

} // namespace tns::ui::standin
