// The stand-in spreadsheet program: what the export's calls turn into on
// disk, read back from the written .xlsx as a spreadsheet program reads it.

#include "ui/export/sheet_model.h"
#include "ui/export/standin.h"
#include "ui/export/uxls.h"
#include "ui/export/xlsx_file.h"
#include "core/live_store.h"
#include "xlsx_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using tns::ui::automation::Error;
using tns::ui::automation::Kind;
using tns::ui::automation::Object;
using tns::ui::automation::Value;
using tns::ui::standin::StandInServer;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QDateTime kNow(QDate(2026, 12, 15), QTime(14, 5, 9));
const QString kFirstName = QStringLiteral("Протокол измерений 2026-12-15 14-05-09.xlsx");

struct Box {
    QString caption, text, reason;
};

tns::Measurement measurement(QTime at, std::array<double, 9> values)
{
    tns::Measurement m;
    m.msecOfDay = at.msecsSinceStartOfDay();
    m.values = values;
    return m;
}

QString ref(int row, int column)
{
    return QString(QChar(u'A' + column - 1)) + QString::number(row);
}

class StandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        ASSERT_TRUE(tmp.isValid());
        folder = tmp.filePath(QStringLiteral("Документы")); // not there yet
        desktop.folder = [this] { return folderFor(++folderCalls); };
        desktop.now = [this] { return now; };
        // Called on the writer's thread; read here only once the writing has ended.
        desktop.open = [this](const QString& path) {
            opened.push_back(path);
            openedOnGuiThread = openedOnGuiThread || QThread::currentThread() == qApp->thread();
            return canOpen;
        };
        desktop.tell = [this](const QString& text) { told.push_back(text); };
        desktop.fail = [this](const QString& text) { failed.push_back(text); };
        desktop.progress = [this](int percent) { writing = percent < 100; };
        ctx.refs = &refs;
        ctx.showError = [this](const QString& caption, const QString& text, const QString& reason) {
            boxes.push_back({caption, text, reason});
        };
    }
    void TearDown() override { QLocale::setDefault(saved_); }

    // The files are written in the background; the events of their ending
    // come through this thread's event loop.
    void waitForWriting()
    {
        QElapsedTimer waited;
        waited.start();
        while (writing && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(writing) << "writing did not end";
        EXPECT_FALSE(openedOnGuiThread);
    }

    void exportPage(StandInServer& server, int page)
    {
        ctx.server = &server;
        ctx.pageIndex = page;
        ctx.live = &live;
        tns::ui::ExportToExcel(ctx);
        waitForWriting();
    }

    QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir tmp;
    QString folder;
    std::function<QString(int call)> folderFor = [this](int) { return folder; };
    int folderCalls = 0;
    QDateTime now = kNow;
    bool canOpen = true;
    std::vector<QString> opened;
    std::vector<QString> told;
    std::vector<QString> failed;
    bool openedOnGuiThread = false;
    bool writing = false;
    tns::ui::standin::Desktop desktop;

    tns::LiveStore live;
    tns::ui::ExcelRefs refs;
    tns::ui::ExportContext ctx;
    std::vector<Box> boxes;

private:
    QLocale saved_;
};

TEST_F(StandIn, LiveProtocolReadsBackAsTheProgramShowedIt)
{
    live.append(measurement(QTime(14, 5, 9), {24.1, 22.7, 45.5, 23.5, 30, 17.2, 11.3, 41.3, 0}));
    live.append(measurement(QTime(14, 5, 12), {24.2, 22.8, 0, 23.6, 30.1, 3.2, kNaN, 41.4, 110.5}));
    live.append(measurement(QTime(14, 5, 15), {-2.5, -3, 100, -1.5, -0.5, -4.1, -20.3, 0.5, 3}));
    StandInServer server(desktop);
    exportPage(server, 0);

    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    ASSERT_EQ(files(), QStringList{kFirstName});
    const QString path = QDir(folder).filePath(kFirstName);
    ASSERT_EQ(opened, std::vector<QString>{path});
    EXPECT_TRUE(told.empty());

    const xlsx::Book book = xlsx::read(path);
    ASSERT_TRUE(book.ok) << book.error.toStdString();

    // Title and header: plain texts.
    const xlsx::Cell* title = book.cell(QStringLiteral("E1"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->type, xlsx::Cell::Text);
    EXPECT_EQ(title->text, QStringLiteral("ПРОТОКОЛ ИЗМЕРЕНИЙ ПАРАМЕТРОВ МИКРОКЛИМАТА"));
    for (int c = 1; c <= 10; ++c) {
        const xlsx::Cell* h = book.cell(ref(2, c));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->type, xlsx::Cell::Text);
        EXPECT_EQ(h->text, tns::ui::workbook_texts::kHeaders[std::size_t(c - 1)]);
    }

    // Values that read as numbers are numbers; times and the missing dew point stay texts.
    struct Expect {
        const char* ref;
        xlsx::Cell::Type type;
        const char* text;
    };
    const Expect cells[] = {
        {"A3", xlsx::Cell::Text, "14:05:09"}, {"B3", xlsx::Cell::Number, "24.1"},
        {"E3", xlsx::Cell::Number, "23.5"},   {"F3", xlsx::Cell::Number, "30"},
        {"J3", xlsx::Cell::Number, "0"},      {"D4", xlsx::Cell::Number, "0"},
        {"H4", xlsx::Cell::Text, "—"},        {"J4", xlsx::Cell::Number, "110.5"},
        {"B5", xlsx::Cell::Number, "-2.5"},   {"H5", xlsx::Cell::Number, "-20.3"},
        {"A5", xlsx::Cell::Text, "14:05:15"},
    };
    for (const Expect& e : cells) {
        SCOPED_TRACE(e.ref);
        const xlsx::Cell* c = book.cell(QString::fromLatin1(e.ref));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->type, e.type);
        if (e.type == xlsx::Cell::Number)
            EXPECT_DOUBLE_EQ(c->text.toDouble(), QString::fromUtf8(e.text).toDouble());
        else
            EXPECT_EQ(c->text, QString::fromUtf8(e.text));
    }

    // Widths: A 17, B to K 11, in character units (the file adds the cell padding).
    for (int c = 1; c <= 11; ++c) {
        SCOPED_TRACE(c);
        const auto col = book.column(c);
        ASSERT_TRUE(col);
        EXPECT_EQ(std::floor(col->width), c == 1 ? 17 : 11);
    }
    EXPECT_FALSE(book.column(12));

    // Formats: yellow header row; thin frame round every cell of A2:K5;
    // A to J centred, K not; the title neither framed nor filled.
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 11; ++c) {
            SCOPED_TRACE(ref(r, c).toStdString());
            const xlsx::Style s = book.styleOf(ref(r, c));
            const bool framed = r >= 2 && r <= 5;
            if ((r == 1 && c != 5) || r == 6) {
                EXPECT_FALSE(book.cell(ref(r, c)));
                continue;
            }
            EXPECT_EQ(s.fillRgb, r == 2 ? 0xFFFF00 : -1);
            for (const QString& edge : s.edges)
                EXPECT_EQ(edge, framed ? QStringLiteral("thin") : QString());
            EXPECT_EQ(s.align, c <= 10 ? QStringLiteral("center") : QString());
        }
    // Column K is framed and coloured but holds nothing.
    for (int r = 2; r <= 5; ++r) {
        const xlsx::Cell* k = book.cell(ref(r, 11));
        ASSERT_TRUE(k);
        EXPECT_EQ(k->type, xlsx::Cell::Blank);
    }
    // A value typed later into the alignment range is centred too.
    EXPECT_EQ(book.styles.at(std::size_t(book.column(3)->style)).align, QStringLiteral("center"));
    EXPECT_EQ(book.styles.at(std::size_t(book.column(11)->style)).align, QString());

    // Printing: landscape A4, one page wide, as many pages down as it takes.
    EXPECT_EQ(book.pageSetup.value(QStringLiteral("orientation")), QStringLiteral("landscape"));
    EXPECT_EQ(book.pageSetup.value(QStringLiteral("paperSize")), QStringLiteral("9"));
    EXPECT_EQ(book.pageSetup.value(QStringLiteral("fitToWidth"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(book.pageSetup.value(QStringLiteral("fitToHeight")), QStringLiteral("0"));
    EXPECT_TRUE(book.fitToPage);
}

// The C library's locale as Qt leaves it on a Russian desktop (decimal comma),
// restored when the test ends; empty when the machine lacks the locale.
class RussianCLocale {
public:
    RussianCLocale()
    {
        if (const char* now = std::setlocale(LC_ALL, nullptr))
            saved_ = now;
        ok_ = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianCLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

// A number as the file format wants it: digits, a point, an exponent; no comma.
bool plainNumber(QStringView text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

// Exported on a Russian desktop, every number in the sheet's XML (cell
// values, column widths, page margins) still reads as a number.
TEST_F(StandIn, NumbersInTheFileIgnoreTheUsersLocale)
{
    const RussianCLocale russian;
    if (!russian.ok())
        GTEST_SKIP() << "the locale ru_RU.UTF-8 is not on this machine (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 18.6);
    ASSERT_STREQ(probe, "18,6") << "the C library does not use a decimal comma here";

    live.append(measurement(QTime(14, 5, 9), {18.6, 22.7, 45.5, 23.5, 30, 17.2, 11.3, 41.3, 0.1}));
    live.append(measurement(QTime(14, 5, 12), {-2.5, 1e-1, 100, 6553.5, 30.1, 3.2, kNaN, 41.4, 110.5}));
    StandInServer server(desktop);
    exportPage(server, 0);
    ASSERT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    ASSERT_EQ(opened.size(), 1u);

    QString error;
    const auto entries = xlsx::unzip(opened[0], &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const auto sheet = entries.find(QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_NE(sheet, entries.end());
    QXmlStreamReader x(sheet->second);
    int values = 0, widths = 0, margins = 0;
    bool numericCell = false;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == u"c") {
            numericCell = !a.hasAttribute(QStringLiteral("t")) || a.value(QStringLiteral("t")) == u"n";
        } else if (x.name() == u"v" && numericCell) {
            const QString v = x.readElementText();
            EXPECT_TRUE(plainNumber(v)) << "cell value " << v.toStdString();
            ++values;
        } else if (x.name() == u"col") {
            EXPECT_TRUE(plainNumber(a.value(QStringLiteral("width"))))
                << a.value(QStringLiteral("width")).toString().toStdString();
            ++widths;
        } else if (x.name() == u"pageMargins") {
            for (const auto& m : a) {
                EXPECT_TRUE(plainNumber(m.value()))
                    << m.name().toString().toStdString() << "=" << m.value().toString().toStdString();
                ++margins;
            }
        }
    }
    ASSERT_FALSE(x.hasError()) << x.errorString().toStdString();
    EXPECT_EQ(values, 17); // nine values a row, but no dew point in the second
    EXPECT_GT(widths, 0);
    EXPECT_EQ(margins, 6);

    // And read as a spreadsheet program reads it: the values the window showed.
    const xlsx::Book book = xlsx::read(opened[0]);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    EXPECT_DOUBLE_EQ(book.cell(QStringLiteral("B3"))->text.toDouble(), 18.6);
    EXPECT_DOUBLE_EQ(book.cell(QStringLiteral("E4"))->text.toDouble(), 6553.5);
    EXPECT_EQ(std::floor(book.column(1)->width), 17);
}

TEST_F(StandIn, EmptySourcesGiveTheFrameOnly)
{
    struct Case {
        const char* name;
        int page;
    };
    for (const Case c : {Case{"live page without points", 0}, Case{"logger before any download", 1}}) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        opened.clear();
        StandInServer server(desktop);
        tns::ui::ExcelRefs fresh;
        ctx.refs = &fresh;
        ctx.logger = {};
        if (c.page == 1) {
            ctx.logger.rowCount = [] { return 2; };
            ctx.logger.cell = [](int, int row) { return row == 0 ? QStringLiteral("x") : QString(); };
        }
        exportPage(server, c.page);
        ASSERT_TRUE(boxes.empty());
        ASSERT_EQ(opened.size(), 1u);
        const xlsx::Book book = xlsx::read(opened[0]);
        ASSERT_TRUE(book.ok) << book.error.toStdString();
        EXPECT_EQ(book.lastRow(), 2); // the empty texts of the logger row leave row 3 empty
        EXPECT_EQ(book.styleOf(QStringLiteral("K2")).fillRgb, 0xFFFF00);
        EXPECT_EQ(book.styleOf(QStringLiteral("K2")).edges[3], QStringLiteral("thin"));
        EXPECT_EQ(book.cell(QStringLiteral("E1"))->text, tns::ui::workbook_texts::kTitle);
    }
}

TEST_F(StandIn, LoggerTextsKeepTheirOwnForm)
{
    const QStringList row1 = {QStringLiteral("15.12.2026 14:00"), QStringLiteral("24,1"), QStringLiteral("22,7"),
                              QStringLiteral("45,5"), QStringLiteral("23,5"), QStringLiteral("30"),
                              QStringLiteral("17,2"), QStringLiteral("—"), QStringLiteral("41,3"),
                              QStringLiteral("0")};
    ctx.logger.rowCount = [] { return 3; };
    ctx.logger.cell = [row1](int c, int r) { return r == 1 ? row1[c] : QString(); };
    StandInServer server(desktop);
    exportPage(server, 1);

    ASSERT_EQ(opened.size(), 1u);
    const xlsx::Book book = xlsx::read(opened[0]);
    ASSERT_TRUE(book.ok);
    EXPECT_EQ(book.cell(QStringLiteral("A3"))->type, xlsx::Cell::Text);
    EXPECT_EQ(book.cell(QStringLiteral("A3"))->text, row1[0]);
    EXPECT_EQ(book.cell(QStringLiteral("B3"))->type, xlsx::Cell::Number);
    EXPECT_EQ(book.cell(QStringLiteral("H3"))->type, xlsx::Cell::Text);
    // The framed block ends with sheet row R = 3; the empty table row below has no cells.
    EXPECT_EQ(book.styleOf(QStringLiteral("K3")).edges[3], QStringLiteral("thin"));
    EXPECT_EQ(book.lastRow(), 3);
}

// Every export is a new file; nothing that is there already is touched.
TEST_F(StandIn, NewFileEachTimeAndNoneOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile mine(QDir(folder).filePath(kFirstName));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    StandInServer server(desktop);
    exportPage(server, 0);
    const auto firstApp = refs.ExcelApp;
    exportPage(server, 0);
    ASSERT_TRUE(boxes.empty());

    // The second export found the running stand-in and added its workbook there.
    EXPECT_EQ(refs.ExcelApp, firstApp);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Протокол измерений 2026-12-15 14-05-09 (2).xlsx"),
                                    QStringLiteral("Протокол измерений 2026-12-15 14-05-09 (3).xlsx"), kFirstName}));
    QFile mine(QDir(folder).filePath(kFirstName));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(xlsx::read(opened[0]).ok);
    EXPECT_TRUE(xlsx::read(opened[1]).ok);
}

TEST_F(StandIn, UserLearnsWhereTheFileIsWhenNothingOpensIt)
{
    canOpen = false;
    StandInServer server(desktop);
    exportPage(server, 0);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(opened[0])));
    EXPECT_TRUE(QFile::exists(opened[0]));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StandIn, NoPlaceForAnyWorkbookGivesTheFirstBox)
{
    // The documents folder cannot be made: a file stands where a folder should be.
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    folder = tmp.filePath(QStringLiteral("blocker/Документы"));
    StandInServer server(desktop);
    exportPage(server, 0);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, tns::ui::workbook_texts::kErrorCaption);
    EXPECT_EQ(boxes[0].text, tns::ui::workbook_texts::kCannotOpenExcel);
    // Beneath it, the real reason: which folder, and what the system said.
    EXPECT_TRUE(boxes[0].reason.contains(QDir::toNativeSeparators(blocker.fileName()))) << boxes[0].reason.toStdString();
    EXPECT_TRUE(boxes[0].reason.contains(qt_error_string(ENOTDIR))) << boxes[0].reason.toStdString();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(refs.ExcelApp);
}

TEST_F(StandIn, RunningStandInThatCannotAddGivesTheSecondBox)
{
    StandInServer server(desktop);
    exportPage(server, 0);
    ASSERT_TRUE(boxes.empty());
    // The folder goes away and a file takes its name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    exportPage(server, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, tns::ui::workbook_texts::kErrorCaption);
    EXPECT_EQ(boxes[0].text, tns::ui::workbook_texts::kCannotOpenBook);
    EXPECT_TRUE(boxes[0].reason.contains(QDir::toNativeSeparators(folder))) << boxes[0].reason.toStdString();
    EXPECT_TRUE(boxes[0].reason.contains(qt_error_string(ENOTDIR))) << boxes[0].reason.toStdString();
    EXPECT_EQ(opened.size(), 1u);
}

// Showing fails when the file cannot be written: the error's own text, no
// file, nothing opened; the workbook is written at the next showing.
TEST_F(StandIn, WorkbookThatCannotBeWrittenIsKeptForTheNextShowing)
{
    live.append(measurement(QTime(14, 5, 9), {24.1, 22.7, 45.5, 23.5, 30, 17.2, 11.3, 41.3, 0}));
    const QString blocked = tmp.filePath(QStringLiteral("blocker/Документы"));
    QFile blocker(tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // start and add find the folder; by the time of showing it cannot be reached.
    folderFor = [this, blocked](int call) { return call <= 2 ? folder : blocked; };
    StandInServer server(desktop);
    exportPage(server, 0);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].caption, tns::ui::workbook_texts::kErrorCaption);
    EXPECT_TRUE(boxes[0].text.contains(blocked)) << boxes[0].text.toStdString();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(files().isEmpty());

    folderFor = [this](int) { return folder; };
    now = kNow.addSecs(60);
    boxes.clear();
    exportPage(server, 0);
    ASSERT_TRUE(boxes.empty());
    EXPECT_EQ(files(), (QStringList{kFirstName, QStringLiteral("Протокол измерений 2026-12-15 14-06-09.xlsx")}));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(xlsx::read(opened[0]).cell(QStringLiteral("B3"))->text.toDouble(), 24.1);
}

// ---- Folders that take no file --------------------------------------

// A small file system of its own, mounted over a folder for one test. Only
// root may mount; elsewhere the test that needs it is skipped.
class Mount {
public:
    Mount(const QString& where, unsigned long flags, const char* options) : where_(QFile::encodeName(where))
    {
        mounted_ = QDir().mkpath(where) && ::mount("tmpfs", where_.constData(), "tmpfs", flags, options) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~Mount()
    {
        if (mounted_)
            ::umount2(where_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString error() const { return qt_error_string(error_); }

private:
    QByteArray where_;
    bool mounted_ = false;
    int error_ = 0;
};

// Files left in a folder, hidden ones too.
QStringList leftIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A documents folder that takes no new file: the first box, and beneath it
// the folder and the system's reason; nothing is left there.
TEST_F(StandIn, ReadOnlyFolderGivesTheFirstBoxWithTheReason)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    std::unique_ptr<Mount> readOnly;
    int expected = EACCES;
    if (::geteuid() == 0) {
        // Root writes into any folder whatever its mode: a read-only file system then.
        readOnly = std::make_unique<Mount>(folder, MS_RDONLY, "size=64k");
        if (!readOnly->mounted())
            GTEST_SKIP() << "no read-only file system to try: " << readOnly->error().toStdString();
        expected = EROFS;
    } else {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    live.append(measurement(QTime(14, 5, 9), {24.1, 22.7, 45.5, 23.5, 30, 17.2, 11.3, 41.3, 0}));
    StandInServer server(desktop);
    exportPage(server, 0);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, tns::ui::workbook_texts::kErrorCaption);
    EXPECT_EQ(boxes[0].text, tns::ui::workbook_texts::kCannotOpenExcel);
    EXPECT_TRUE(boxes[0].reason.contains(QDir::toNativeSeparators(folder))) << boxes[0].reason.toStdString();
    EXPECT_TRUE(boxes[0].reason.contains(qt_error_string(expected))) << boxes[0].reason.toStdString();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(failed.empty());
    EXPECT_TRUE(leftIn(folder).isEmpty()) << leftIn(folder).join(u' ').toStdString();
}

// A disk that fills up while the workbook is written: an error box that
// names the file, the folder and the system's reason; no file, whole or
// half, and no draft is left; what was on the disk before is untouched.
TEST_F(StandIn, FullDiskLeavesNothingBehindAndSaysSo)
{
    Mount tiny(folder, 0, "size=1m");
    if (!tiny.mounted())
        GTEST_SKIP() << "no small file system to fill: " << tiny.error().toStdString();
    // Everything but a few blocks goes to a file of somebody else's.
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    ASSERT_TRUE(filler.resize(filler.size() - 2 * 4096));
    const qint64 fillerSize = filler.size();

    // More than the blocks left can hold.
    for (int i = 0; i < 3000; ++i)
        live.append(measurement(QTime(0, 0, 0).addSecs(3 * i), {0.1 * i, 22.7, 45.5, 23.5, 30, 17.2, 11.3, 41.3, double(i)}));
    StandInServer server(desktop);
    exportPage(server, 0);

    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].contains(QDir::toNativeSeparators(folder))) << failed[0].toStdString();
    EXPECT_TRUE(failed[0].contains(kFirstName)) << failed[0].toStdString();
    EXPECT_TRUE(failed[0].contains(qt_error_string(ENOSPC))) << failed[0].toStdString();
    EXPECT_EQ(leftIn(folder), QStringList{QStringLiteral("filler")});
    EXPECT_EQ(QFileInfo(filler.fileName()).size(), fillerSize);

    // With room again, the workbook kept for it goes out at the next showing.
    ASSERT_TRUE(filler.remove());
    failed.clear();
    refs.ExcelApp->put(QStringLiteral("Visible"), true);
    waitForWriting();
    EXPECT_TRUE(failed.empty());
    ASSERT_EQ(opened.size(), 1u);
    const xlsx::Book book = xlsx::read(opened[0]);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    EXPECT_EQ(book.lastRow(), 3002);
}

// The workbook appears under its name only when it is whole: while it is
// written no file of that kind is to be seen, and a file that takes the name
// meanwhile is left alone.
TEST(WorkbookFile, AppearsWholeAndTakesNoNameFromAnyone)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    tns::ui::standin::SheetModel sheet;
    for (int r = 1; r <= 2000; ++r)
        ASSERT_TRUE(sheet.setText(r, 1, QString::number(r)));
    const QString base = QStringLiteral("Протокол");
    const QString taken = QDir(tmp.path()).filePath(base + QStringLiteral(".xlsx"));
    int calls = 0;
    QStringList seenWhileWriting;
    const tns::ui::standin::WrittenFile file =
        tns::ui::standin::writeWorkbook(sheet, QStringLiteral("Лист1"), tmp.path(), base, [&](int percent) {
            if (percent >= 100)
                return;
            seenWhileWriting += QDir(tmp.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
            if (++calls == 1) {
                QFile other(taken);
                ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::NewOnly));
                other.write("somebody else's");
            }
        });
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_GT(calls, 1);
    seenWhileWriting.removeAll(base + QStringLiteral(".xlsx")); // the other one
    EXPECT_TRUE(seenWhileWriting.isEmpty()) << seenWhileWriting.join(u' ').toStdString();
    EXPECT_EQ(file.path, QDir(tmp.path()).filePath(base + QStringLiteral(" (2).xlsx")));
    QFile other(taken);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("somebody else's"));
    EXPECT_TRUE(xlsx::read(file.path).ok);
    EXPECT_EQ(leftIn(tmp.path()), (QStringList{base + QStringLiteral(" (2).xlsx"), base + QStringLiteral(".xlsx")}));
}

// ---- The stand-in driven by hand ---------------------------------------

class StandInCalls : public StandIn {
protected:
    std::shared_ptr<Object> startBook(StandInServer& server)
    {
        auto app = server.start();
        app->get(QStringLiteral("workbooks"))->call(QStringLiteral("ADD")); // names in any case
        return app;
    }
};

// A text becomes a number cell exactly when it reads as a number in the
// user's locale; everything else stays the text it was.
TEST_F(StandInCalls, NumberOrTextByTheUsersLocale)
{
    struct Case {
        QLocale locale;
        const char16_t* text;
        xlsx::Cell::Type type;
        double number;
    };
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {ru, u"23,5", xlsx::Cell::Number, 23.5},  {ru, u"-0,5", xlsx::Cell::Number, -0.5},
        {ru, u"0", xlsx::Cell::Number, 0},        {ru, u"110", xlsx::Cell::Number, 110},
        {ru, u"23.5", xlsx::Cell::Text, 0},       {ru, u"14:05:09", xlsx::Cell::Text, 0},
        {ru, u"—", xlsx::Cell::Text, 0},          {ru, u"1\u00a0234", xlsx::Cell::Text, 0},
        {ru, u"15.12.2026", xlsx::Cell::Text, 0}, {ru, u"nan", xlsx::Cell::Text, 0},
        {ru, u"inf", xlsx::Cell::Text, 0},        {ru, u"1,5 °C", xlsx::Cell::Text, 0},
        {ru, u"2,5e3", xlsx::Cell::Number, 2500}, {ru, u" 23,5 ", xlsx::Cell::Number, 23.5},
        {ru, u"\u22123", xlsx::Cell::Number, -3},
        {en, u"23.5", xlsx::Cell::Number, 23.5},  {en, u"23,5", xlsx::Cell::Text, 0},
        {en, u"1,234", xlsx::Cell::Text, 0},      {de, u"1.234", xlsx::Cell::Text, 0},
        {de, u"-3,2", xlsx::Cell::Number, -3.2},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE((c.locale.name() + QLatin1Char(' ') + text).toStdString());
        QLocale::setDefault(c.locale);
        QDir(folder).removeRecursively();
        opened.clear();
        StandInServer server(desktop);
        auto app = startBook(server);
        auto sheet = app->get(QStringLiteral("WorkSheets"), {1});
        sheet->get(QStringLiteral("Cells"), {3, 2})->put(QStringLiteral("Value"), text);
        app->put(QStringLiteral("Visible"), true);
        waitForWriting();

        ASSERT_EQ(opened.size(), 1u);
        const xlsx::Book book = xlsx::read(opened[0]);
        ASSERT_TRUE(book.ok);
        const xlsx::Cell* cell = book.cell(QStringLiteral("B3"));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->type, c.type);
        if (c.type == xlsx::Cell::Number)
            EXPECT_DOUBLE_EQ(cell->text.toDouble(), c.number);
        else
            EXPECT_EQ(cell->text, text);
    }
}

// Calls beyond what the stand-in knows are refused with a text, as the
// spreadsheet program refuses them.
TEST_F(StandInCalls, RefusesWhatItDoesNotKnow)
{
    StandInServer server(desktop);
    auto app = startBook(server);
    auto sheet = app->get(QStringLiteral("WorkSheets"), {1});
    auto range = sheet->get(QStringLiteral("Range"), {QStringLiteral("A2:K2")});

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"unknown member", [&] { app->get(QStringLiteral("ActiveChart")); }},
        {"second worksheet", [&] { app->get(QStringLiteral("WorkSheets"), {2}); }},
        {"colour index outside the palette", [&] { range->get(QStringLiteral("Interior"))->put(QStringLiteral("ColorIndex"), 57); }},
        {"border item 5", [&] { range->get(QStringLiteral("Borders"))->get(QStringLiteral("Item"), {5}); }},
        {"line style 2", [&] { range->get(QStringLiteral("Borders"))->get(QStringLiteral("Item"), {1})->put(QStringLiteral("LineStyle"), 2); }},
        {"alignment 99", [&] { range->put(QStringLiteral("HorizontalAlignment"), 99); }},
        {"bad address", [&] { sheet->get(QStringLiteral("Range"), {QStringLiteral("2A:K2")}); }},
        {"column beyond the sheet", [&] { sheet->get(QStringLiteral("Range"), {QStringLiteral("A1:XFE1")}); }},
        {"row 0", [&] { sheet->get(QStringLiteral("Cells"), {0, 1}); }},
        {"width 256", [&] { sheet->get(QStringLiteral("Columns"))->get(QStringLiteral("Item"), {1})->put(QStringLiteral("ColumnWidth"), 256); }},
        {"number for a text", [&] { sheet->get(QStringLiteral("Cells"), {1, 1})->put(QStringLiteral("Value"), 5); }},
        {"text too long for a cell", [&] { sheet->get(QStringLiteral("Cells"), {1, 1})->put(QStringLiteral("Value"), QString(32768, u'x')); }},
        {"put on a get member", [&] { range->put(QStringLiteral("Interior"), 1); }},
        {"visible with a number", [&] { app->put(QStringLiteral("Visible"), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
    // Nothing of that reached the workbook.
    app->put(QStringLiteral("Visible"), true);
    waitForWriting();
    ASSERT_EQ(opened.size(), 1u);
    const xlsx::Book book = xlsx::read(opened[0]);
    ASSERT_TRUE(book.ok);
    EXPECT_TRUE(book.cells.empty());
    EXPECT_TRUE(book.columns.empty());
}

// A later call over the same cells wins, as in a spreadsheet program.
TEST_F(StandInCalls, LaterFormattingWins)
{
    StandInServer server(desktop);
    auto app = startBook(server);
    auto sheet = app->get(QStringLiteral("WorkSheets"), {1});
    sheet->get(QStringLiteral("Range"), {QStringLiteral("A1:C3")})->get(QStringLiteral("Interior"))->put(QStringLiteral("ColorIndex"), 3);
    sheet->get(QStringLiteral("Range"), {QStringLiteral("B2")})->get(QStringLiteral("Interior"))->put(QStringLiteral("ColorIndex"), -4142);
    auto c3 = sheet->get(QStringLiteral("Range"), {QStringLiteral("$C$3:$A$1")})->get(QStringLiteral("Borders"));
    c3->get(QStringLiteral("Item"), {4})->put(QStringLiteral("LineStyle"), 1);
    sheet->get(QStringLiteral("Range"), {QStringLiteral("A3:C3")})->get(QStringLiteral("Borders"))->get(QStringLiteral("Item"), {4})->put(QStringLiteral("LineStyle"), -4142);
    app->put(QStringLiteral("Visible"), true);
    waitForWriting();

    ASSERT_EQ(opened.size(), 1u);
    const xlsx::Book book = xlsx::read(opened[0]);
    ASSERT_TRUE(book.ok);
    EXPECT_EQ(book.styleOf(QStringLiteral("A1")).fillRgb, 0xFF0000);
    EXPECT_EQ(book.styleOf(QStringLiteral("B2")).fillRgb, -1);
    EXPECT_EQ(book.styleOf(QStringLiteral("A2")).edges[3], QStringLiteral("thin"));
    EXPECT_EQ(book.styleOf(QStringLiteral("A3")).edges[3], QString());
    EXPECT_EQ(book.lastRow(), 3);
}

TEST(RangeAddress, ReadsAsASpreadsheetDoes)
{
    using tns::ui::standin::CellRange;
    using tns::ui::standin::parseRangeAddress;
    struct Case {
        const char* text;
        std::optional<CellRange> range;
    };
    const Case cases[] = {
        {"A2:K2", CellRange{2, 1, 2, 11}},
        {"A1:J65536", CellRange{1, 1, 65536, 10}},
        {"E1", CellRange{1, 5, 1, 5}},
        {"k5:a2", CellRange{2, 1, 5, 11}},
        {"$A$1:$B$2", CellRange{1, 1, 2, 2}},
        {"XFD1048576", CellRange{1048576, 16384, 1048576, 16384}},
        {"A2:K28802", CellRange{2, 1, 28802, 11}},
        {"XFE1", std::nullopt},
        {"A0", std::nullopt},
        {"A1048577", std::nullopt},
        {"", std::nullopt},
        {"A1:", std::nullopt},
        {"1A", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"A-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRangeAddress(QString::fromLatin1(c.text)), c.range);
    }
}

} // namespace
