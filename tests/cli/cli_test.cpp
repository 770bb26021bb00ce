// tns-cli run as a user runs it, against the simulated meter.

#include "archive/database.h"
#include "support/line_holder.h"
#include "support/sim_harness.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// measure and download archive what they read: every run of this suite
// writes to an archive of its own, never to the user's.
class OwnArchive : public ::testing::Environment {
public:
    void SetUp() override { qputenv("TNS_ARCHIVE", QFile::encodeName(dir_.filePath("suite.sqlite"))); }
    void TearDown() override { qunsetenv("TNS_ARCHIVE"); }

private:
    QTemporaryDir dir_;
};
auto* const kOwnArchive = ::testing::AddGlobalTestEnvironment(new OwnArchive);

struct CliRun {
    int exitCode = -1;
    QString out, err;
    QStringList lines() const { return out.split("\r\n", Qt::SkipEmptyParts); }
};

CliRun runCli(const QStringList& args, int timeoutMs = 30000, const QProcessEnvironment& env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(TNS_CLI_PATH, args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Where standard output goes, and what else the child meets.
enum class Sink { Read, DevFull, ClosedPipe };
struct Launch {
    Sink sink = Sink::Read;
    long fileSizeLimit = -1; // bytes a file may grow to (a disk that fills)
    bool asNobody = false;   // run as user 65534
};

CliRun runCliWith(const QStringList& args, const Launch& how, int timeoutMs = 30000)
{
    QProcess p;
    int fds[2] = {-1, -1};
    if (how.sink == Sink::DevFull)
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
    if (how.sink == Sink::ClosedPipe) {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]); // nobody will ever read
    }
    const int writeEnd = fds[1];
    const long limit = how.fileSizeLimit;
    const bool nobody = how.asNobody;
    // The system's reasons ("No space left on device") are compared as the C
    // locale words them, whatever language this machine speaks.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([writeEnd, limit, nobody] {
        if (writeEnd >= 0)
            ::dup2(writeEnd, STDOUT_FILENO);
        if (limit >= 0) {
            const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        if (nobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
    });
    p.start(TNS_CLI_PATH, args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    if (writeEnd >= 0)
        ::close(writeEnd);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a signal: " << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Starts tns-cli and reads what it prints until it has printed `lines`
// lines (or has been quiet for 5 s); nothing when it did not start.
std::optional<QByteArray> startCliUntilLines(QProcess& p, const QStringList& args, int lines)
{
    p.start(TNS_CLI_PATH, args);
    if (!p.waitForStarted())
        return std::nullopt;
    QByteArray out;
    while (out.count("\r\n") < lines && p.waitForReadyRead(5000))
        out += p.readAllStandardOutput();
    return out;
}

using tns::test::LineHolder;

const char* kHeader = "Время,\"THC,*C\",\"WBGT,*C\",\"RH,%\",\"tв.,*C\",\"tш.,*C\",\"tвт.,*C\",\"tтр.,*C\","
                      "\"tрад.,*C\",\"W,Вт/м2\"";

const QByteArray kScenario = R"({
  "port": "COM3", "silentPorts": ["COM1"], "type": 65, "config": 1,
  "readings": [[500, 250, 300], [0, 200, 200]],
  "logger": {"records": [
    {"rh": 500, "tv": 250, "tsh": 300, "minute": 5, "hour": 23, "day": 7, "month": 4, "year": 10},
    {"rh": 500, "tv": 250, "tsh": 200, "minute": 15, "hour": 0, "day": 8, "month": 4, "year": 10},
    {"rh": 0, "tv": 200, "tsh": 200, "minute": 25, "hour": 0, "day": 8, "month": 4, "year": 10},
    {"rh": 500, "tv": 250, "tsh": 300, "minute": 35, "hour": 2, "day": 8, "month": 4, "year": 10}
  ]}
})";

TEST(CliTest, CommandsAgainstTheSimulatedMeter)
{
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();

    const CliRun scan = runCli({"scan"});
    EXPECT_EQ(scan.exitCode, 0);
    const QStringList ports = scan.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(ports.size(), 8);
    EXPECT_TRUE(ports[0].startsWith("COM1 ") && ports[0].endsWith(" silent")) << ports[0].toStdString();
    EXPECT_TRUE(ports[1].endsWith(" absent"));
    EXPECT_EQ(ports[2], "COM3 " + sim.comDir() + "/COM3 answers");

    const CliRun info = runCli({"info"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.out,
              "порт: COM3 (" + sim.comDir()
                  + "/COM3)\nтип прибора: 65\nконфигурация: 1 (гол.2)\n"
                    "измерения: невозможны: прибор другого типа\nархив: "
                  + qEnvironmentVariable("TNS_ARCHIVE") + "\n");

    // Two readings: the worked example, then RH 0 with its empty dew point.
    const CliRun measure = runCli({"--port", "COM3", "measure", "--count", "2", "--interval", "0"});
    EXPECT_EQ(measure.exitCode, 0) << measure.err.toStdString();
    const QStringList rows = measure.lines();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], kHeader);
    EXPECT_TRUE(rows[1].endsWith(",22,21.5,50,25,30,18.5,13.9,33.2,51.2")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(",10.8,10.8,0,20,20,6.8,,20,0")) << rows[2].toStdString();
    // ISO 8601 local date and time, today's.
    EXPECT_TRUE(rows[1].startsWith(QDate::currentDate().toString(Qt::ISODate) + "T")
                || rows[1].startsWith(QDate::currentDate().addDays(-1).toString(Qt::ISODate) + "T"))
        << rows[1].toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,").match(rows[1]).hasMatch());

    // The download stops at the hour that jumps from 0 to 2.
    const CliRun download = runCli({"download"});
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    const QStringList records = download.lines();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[1], "2010-04-07T23:05:00,22,21.5,50,25,30,18.5,13.9,33.2,51.2");
    EXPECT_EQ(records[2], "2010-04-08T00:15:00,19,19.5,50,25,25,18.5,13.9,25,0");
    EXPECT_EQ(records[3], "2010-04-08T00:25:00,10.8,10.8,0,20,20,6.8,,20,0");

    const CliRun clock = runCli({"set-clock", "--time", "2100-04-14 09:05"});
    EXPECT_EQ(clock.exitCode, 0) << clock.err.toStdString();
    EXPECT_TRUE(clock.out.startsWith("отправлено: 175 5 9 14 4 100")) << clock.out.toStdString();
    ASSERT_EQ(sim->clockSettings().size(), 1u);

    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(CliTest, UsageErrorsExitTwo)
{
    // The reason comes first and names what is wrong; the usage follows.
    const std::pair<QStringList, const char*> cases[] = {
        {{}, "tns-cli: не задана команда\n"},
        {{"measure", "--count", "0"}, "tns-cli: --count: нужно целое число"},
        {{"measure", "--interval", "soon"}, "tns-cli: --interval: нужно число секунд"},
        {{"--port", "COM9", "info"}, "tns-cli: --port: нужен порт от COM1 до COM8, а не COM9"},
        {{"download", "--count", "2"}, "tns-cli: неизвестный параметр --count\n"},
        {{"measure", "--count"}, "tns-cli: --count: нет значения\n"},
        {{"measure", "--no-archive=yes"}, "tns-cli: --no-archive: значение не принимается\n"},
        {{"-x", "scan"}, "tns-cli: неизвестный параметр -x\n"},
        {{"set-clock", "--time", "yesterday"}, "tns-cli: --time \"yesterday\": нужна форма ГГГГ-ММ-ДД ЧЧ:ММ"},
        {{"set-clock", "--time", "2026-13-01 10:00"}, "tns-cli: --time \"2026-13-01 10:00\": нет месяца 13"},
        {{"set-clock", "--time", "2026-00-01 10:00"}, "нет месяца 00"},
        {{"set-clock", "--time", "2010-02-30 10:00"}, "в 2010-02 нет дня 30"},
        {{"set-clock", "--time", "2012-02-29 24:00"}, "нет часа 24"},
        {{"set-clock", "--time", "2012-02-29 23:60"}, "нет минуты 60"},
        {{"set-clock", "--time", "2008-12-31 10:00"}, "годы от 2009 до 2100, а не 2008"},
        {{"fly"}, "tns-cli: неизвестная команда fly\n"},
    };
    for (const auto& [args, reason] : cases) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("tns-cli: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(reason)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Использование: tns-cli")) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, "");
    }
    const CliRun help = runCli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Использование: tns-cli [--port COMn | --device ПУТЬ] download"));
    EXPECT_TRUE(help.out.contains("\nПараметры:\n")) << help.out.toStdString();
    // Where the archive comes from when no option names it.
    const CliRun main = runCli({"--help"});
    EXPECT_EQ(main.exitCode, 0);
    EXPECT_TRUE(main.out.contains("в группе [archive] файла настроек\n~/.config/tns-monitor/tns-monitor.conf"))
        << main.out.toStdString();
}

// Misuses as they happen in scripts, cron jobs and pipelines: the exit
// status, and on standard error one line in the user's language or nothing.
TEST(CliTest, MisusesEndWithTheirStatusAndOneLanguage)
{
    tns::testing::SimHarness sim(R"({"port": "COM1", "silentPorts": ["COM2"]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    const QString archive = dir.filePath("archive.sqlite");
    // A laboratory for the protocol, in a settings file of the test's own.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config/tns-monitor")));
    QFile conf(dir.filePath("config/tns-monitor/tns-monitor.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[laboratory]\nname=ИЛ\n");
    conf.close();
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config);
    });
    struct Case {
        const char* name;
        QStringList args;
        Sink sink;
        int exitCode;
        QString errStart; // standard error starts so; empty: standard error stays empty
        bool cron = false; // run without XDG_RUNTIME_DIR, as from cron or ssh
    };
    const Case cases[] = {
        {"unknown command", {"fly"}, Sink::Read, 2, "tns-cli: неизвестная команда fly\n\nИспользование: tns-cli "},
        {"unknown option",
         {"measure", "--bogus"},
         Sink::Read,
         2,
         "tns-cli: неизвестный параметр --bogus\n\nИспользование: tns-cli "},
        {"closed pipe, measure",
         {"--port", "COM1", "measure", "--count", "3", "--interval", "0", "--archive", archive},
         Sink::ClosedPipe,
         141,
         {}},
        {"closed pipe, help", {"--help"}, Sink::ClosedPipe, 141, {}},
        {"no meter", {"--port", "COM2", "measure"}, Sink::Read, 3, "tns-cli: Нет отклика от прибора\n"},
        {"from cron, measure", {"--port", "COM1", "measure", "--interval", "0"}, Sink::Read, 0, {}, true},
        {"from cron, list", {"archive", "list", "--archive", archive}, Sink::Read, 0, {}, true},
        {"from cron, report",
         {"archive", "report", "latest", "--category", "III", "--archive", archive, "--output", dir.filePath("p.pdf"),
          "--workplace", "Плавильщик", "--operator", "Иванова А. П."},
         Sink::Read,
         0,
         // The session the closed pipe cut short, and the protocol says so.
         "tns-cli: предупреждение: измерения прерваны: ошибка записи вывода\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (c.cron)
            qunsetenv("XDG_RUNTIME_DIR");
        const CliRun r = runCliWith(c.args, {c.sink});
        if (c.cron && !runtime.isEmpty())
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.errStart.isEmpty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_TRUE(r.err.startsWith(c.errStart)) << r.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_EQ(r.out, ""); // no header without a row
        }
    }
    // The measuring cut by the closed pipe ended its session and kept the row it had read.
    tns::archive::Database db(*tns::archive::parseLocation(archive));
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    const auto sessions = db.sessions();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1u);
    EXPECT_EQ(sessions->front().count, 1);
    EXPECT_TRUE(sessions->front().ended);
}

TEST(CliTest, SilentMeterExitsThree)
{
    tns::testing::SimHarness sim(R"({"port": "COM2", "faults": [{"kind": "dead"}]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    for (const QStringList& args : {QStringList{"info"}, QStringList{"--port", "COM2", "measure"},
                                    QStringList{"--device", sim.comDir() + "/COM2", "set-clock"}}) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.exitCode, 3) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.trimmed(), "tns-cli: Нет отклика от прибора");
    }
}

TEST(CliTest, DownloadCutBySilenceKeepsTheRowsBefore)
{
    // The third record request goes silent after the record's fourth byte.
    tns::testing::SimHarness sim(R"({"port": "COM1",
        "logger": {"generate": {"count": 10, "start": "2010-04-14 09:05", "stepMinutes": 10}},
        "faults": [{"kind": "silence", "command": 173, "exchange": 3, "fromByte": 8}]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const CliRun r = runCli({"--port", "COM1", "download"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.lines().size(), 3); // header + two records
    EXPECT_TRUE(r.err.contains("Нет отклика от прибора"));
}

TEST(CliTest, InterruptEndsWithTheRowsItHas)
{
    tns::testing::SimHarness sim(R"({"port": "COM1"})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QProcess p;
    const auto started = startCliUntilLines(p, {"--port", "COM1", "measure", "--count", "100", "--interval", "0.5"}, 3);
    ASSERT_TRUE(started);
    QByteArray out = *started;
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_GE(out.count("\r\n"), 3);
    EXPECT_LT(out.count("\r\n"), 101);
    // The port was closed: another exchange gets it at once.
    EXPECT_EQ(runCli({"--port", "COM1", "info"}).exitCode, 0);
}

TEST(CliTest, OutputsThatCannotBeWrittenOrWouldLoseAFile)
{
    const char* meter = R"({"port": "COM1",
        "logger": {"generate": {"count": 5, "start": "2010-04-14 09:05", "stepMinutes": 10}}})";
    // Silent after the fourth byte of the third record, or of the first.
    const char* cutAtThird = R"({"port": "COM1",
        "logger": {"generate": {"count": 5, "start": "2010-04-14 09:05", "stepMinutes": 10}},
        "faults": [{"kind": "silence", "command": 173, "exchange": 3, "fromByte": 8}]})";
    const char* cutAtFirst = R"({"port": "COM1",
        "logger": {"generate": {"count": 5, "start": "2010-04-14 09:05", "stepMinutes": 10}},
        "faults": [{"kind": "silence", "command": 173, "exchange": 1, "fromByte": 8}]})";
    const char* noMeter = R"({"port": null})";
    const QStringList toFile{"--port", "COM1", "download", "--output", "FILE"};
    const QByteArray yesterday = "yesterday's download\r\n";

    struct Case {
        const char* name;
        const char* scenario;
        QStringList args; // FILE stands for the output file
        Launch how;
        bool fileBefore;  // FILE holds `yesterday` before the run
        int exitCode;
        const char* errHas;
        int linesAfter;   // CSV lines in FILE after the run; -1: FILE as it was before
    };
    const Case cases[] = {
        {"measure onto a full device",
         meter,
         {"--port", "COM1", "measure"},
         {Sink::DevFull},
         false,
         4,
         "не удалось записать стандартный вывод: No space left on device",
         -1},
        {"download onto a full device",
         meter,
         {"--port", "COM1", "download"},
         {Sink::DevFull},
         false,
         4,
         "No space left on device",
         -1},
        {"help onto a full device", noMeter, {"--help"}, {Sink::DevFull}, false, 4, "No space left on device", -1},

        {"download replaces the file", meter, toFile, {}, true, 0, "", 6},
        {"no meter leaves the file alone",
         noMeter,
         {"download", "--output", "FILE"},
         {},
         true,
         3,
         "Нет отклика от прибора",
         -1},
        {"a cut download keeps its rows", cutAtThird, toFile, {}, true, 3, "Нет отклика от прибора", 3},
        {"a download cut before any row leaves the file alone",
         cutAtFirst,
         toFile,
         {},
         true,
         3,
         "Нет отклика от прибора",
         -1},
        {"a disk that fills leaves the file alone",
         meter,
         toFile,
         {Sink::Read, 300},
         true,
         4,
         "не удалось записать",
         -1},
        {"a disk that fills, no file before", meter, toFile, {Sink::Read, 300}, false, 4, "не удалось записать", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tns::testing::SimHarness sim(c.scenario);
        ASSERT_TRUE(sim.ok()) << sim.error();
        QTemporaryDir dir;
        const QString file = dir.filePath("out.csv");
        if (c.fileBefore) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(yesterday);
        }
        QStringList args = c.args;
        args.replaceInStrings(QRegularExpression("^FILE$"), file);

        const CliRun r = runCliWith(args, c.how);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errHas))) << r.err.toStdString();
        if (c.linesAfter < 0) {
            if (c.fileBefore)
                EXPECT_EQ(readFile(file), yesterday);
            else
                EXPECT_FALSE(QFile::exists(file));
        } else {
            const QStringList lines = QString::fromUtf8(readFile(file)).split("\r\n", Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), c.linesAfter);
            EXPECT_EQ(lines[0], kHeader);
            EXPECT_TRUE(lines[1].startsWith("2010-04-14T09:05:00,")) << lines[1].toStdString();
        }
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                  QFile::exists(file) ? QStringList{"out.csv"} : QStringList{});
        EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
    }
}

// Only a regular file, or nothing, is written: whatever else stands at the
// path (a device, a FIFO, a folder, a link to one of them or to nowhere) is
// refused before the meter is asked, and left as it was.
TEST(CliTest, OutputTargetsOtherThanAFileAreLeftAlone)
{
    tns::testing::SimHarness sim(R"({"port": "COM1",
        "logger": {"generate": {"count": 5, "start": "2010-04-14 09:05", "stepMinutes": 10}}})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const auto make = [](const QString& path, const char* what) {
        const QByteArray p = QFile::encodeName(path);
        if (std::strcmp(what, "fifo") == 0)
            return ::mkfifo(p.constData(), 0600) == 0;
        if (std::strcmp(what, "device") == 0) // a null device of our own, not the system's
            return ::mknod(p.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        if (std::strcmp(what, "folder") == 0)
            return ::mkdir(p.constData(), 0700) == 0;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("yesterday\n") == 10;
    };
    ASSERT_TRUE(make(at("fifo"), "fifo") && make(at("folder"), "folder") && make(at("file"), "file"));
    const bool device = make(at("null"), "device"); // needs root
    const auto link = [&](const char* name, const char* to) {
        return ::symlink(QFile::encodeName(at(to)).constData(), QFile::encodeName(at(name)).constData()) == 0;
    };
    ASSERT_TRUE(link("to-fifo", "fifo") && link("to-folder", "folder") && link("to-nothing", "nothing")
                && link("to-file", "file"));

    struct Case {
        const char* target;
        int exitCode;
        const char* errHas;
    };
    const Case cases[] = {
        {"null", 2, ": это устройство, а не файл; туда ничего не записано\n"},
        {"fifo", 2, ": это именованный канал (FIFO), а не файл; туда ничего не записано\n"},
        {"folder", 2, ": это папка, а не файл; туда ничего не записано\n"},
        {"to-fifo", 2, ": это ссылка на именованный канал (FIFO), а не на файл; туда ничего не записано\n"},
        {"to-folder", 2, ": это ссылка на папку, а не на файл; туда ничего не записано\n"},
        {"to-nothing", 2, ": это ссылка, которая никуда не ведёт; туда ничего не записано\n"},
        {"to-file", 0, ""}, // the file it leads to is replaced, the link stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        if (!device && std::strcmp(c.target, "null") == 0)
            continue;
        const QString target = at(c.target);
        for (const QStringList& args :
             {QStringList{"--port", "COM1", "download", "--output", target},
              QStringList{"archive", "report", "latest", "--category", "III", "--output", target}}) {
            if (c.exitCode == 0 && args.contains("report"))
                continue; // the protocol's own test writes one
            const CliRun r = runCli(args);
            EXPECT_EQ(r.exitCode, c.exitCode) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
            EXPECT_EQ(r.err, c.exitCode == 0 ? QString() : "tns-cli: " + target + QString::fromUtf8(c.errHas));
            EXPECT_EQ(r.out, "");
            // Refused before the meter is asked for anything.
            if (c.exitCode != 0) {
                EXPECT_EQ(sim->exchangeCount(173), 0);
            }
        }
    }
    // All stand as they were.
    const auto kind = [&](const char* name) {
        struct stat st {};
        return ::lstat(QFile::encodeName(at(name)).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0u;
    };
    EXPECT_EQ(kind("fifo"), S_IFIFO);
    EXPECT_EQ(kind("folder"), S_IFDIR);
    EXPECT_EQ(QDir(at("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    if (device) {
        EXPECT_EQ(kind("null"), S_IFCHR);
    }
    for (const char* l : {"to-fifo", "to-folder", "to-nothing", "to-file"})
        EXPECT_EQ(kind(l), S_IFLNK) << l;
    EXPECT_FALSE(QFileInfo::exists(at("nothing")));
    const QStringList written = QString::fromUtf8(readFile(at("file"))).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(written.size(), 6);
    EXPECT_EQ(written[0], kHeader);

    // "-" is standard output.
    const CliRun toStdout = runCli({"--port", "COM1", "download", "--output", "-"});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    EXPECT_EQ(toStdout.lines().size(), 6);
    EXPECT_FALSE(QFileInfo::exists("-"));
}

TEST(CliTest, NumbersMustBeFiniteAndBounded)
{
    const std::pair<QStringList, const char*> cases[] = {
        {{"measure", "--interval", "inf"}, "--interval"},   {{"measure", "--interval", "nan"}, "--interval"},
        {{"measure", "--interval", "1e300"}, "--interval"}, {{"measure", "--interval", "86401"}, "--interval"},
        {{"measure", "--interval", "-1"}, "--interval"},    {{"measure", "--count", "1000001"}, "--count"},
        {{"measure", "--count", "1e3"}, "--count"},
    };
    for (const auto& [args, option] : cases) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("tns-cli: ") + option)) << r.err.toStdString();
    }
}

TEST(CliTest, InterruptStopsAScan)
{
    tns::testing::SimHarness sim(R"({"port": "COM5", "silentPorts": ["COM1", "COM2", "COM3", "COM4"]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QProcess p;
    p.start(TNS_CLI_PATH, {"scan"});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    while (!out.contains('\n') && p.waitForReadyRead(5000))
        out += p.readAllStandardOutput();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 130);
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    EXPECT_LT(lines.size(), 4) << out.toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(" silent") && line < "COM5") << line.toStdString();
}

TEST(CliTest, SaysWhyAPortCannotBeUsed)
{
    tns::testing::SimHarness sim(R"({"port": "COM5", "silentPorts": ["COM1"]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const QString dir = sim.comDir();
    LineHolder other(sim.linkPath("COM1"));
    ASSERT_TRUE(other.holds());
    QFile file(dir + "/COM2");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir(dir).mkdir("COM3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/COM4").constData(), 0600), 0);

    const CliRun scan = runCli({"scan"});
    EXPECT_EQ(scan.exitCode, 0);
    const QStringList words = {"busy", "not-a-terminal", "not-a-terminal", "not-a-terminal", "answers",
                               "absent", "absent", "absent"};
    const QStringList lines = scan.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 8) << scan.out.toStdString();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lines[i].section(' ', 2), words[i]) << lines[i].toStdString();

    const std::pair<QStringList, QString> cases[] = {
        {{"--port", "COM1", "info"}, "COM1 (" + dir + "/COM1): порт занят другой программой"},
        {{"--port", "COM2", "measure"}, "COM2 (" + dir + "/COM2): это обычный файл, а не последовательный порт"},
        {{"--device", dir + "/COM3", "download"}, dir + "/COM3: это папка, а не последовательный порт"},
        {{"--port", "COM4", "set-clock"}, "это именованный канал (FIFO), а не последовательный порт"},
        {{"--device", "/dev/null", "info"}, "/dev/null: это устройство, но не последовательный порт"},
        {{"--port", "COM6", "info"}, "COM6 (" + dir + "/COM6): нет такого устройства"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.exitCode, 3) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(message)) << r.err.toStdString();
    }
    // The search names what it passed over when nothing answered.
    QFile::remove(sim.linkPath("COM5"));
    const CliRun search = runCli({"info"});
    EXPECT_EQ(search.exitCode, 3);
    EXPECT_TRUE(search.err.startsWith("tns-cli: Нет отклика от прибора\n")) << search.err.toStdString();
    for (const QString& line : search.err.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("tns-cli: ")) << line.toStdString();
    EXPECT_TRUE(search.err.contains("COM1 (" + dir + "/COM1): порт занят другой программой"));
    EXPECT_TRUE(search.err.contains("COM3 (" + dir + "/COM3): это папка, а не последовательный порт"));
    EXPECT_TRUE(sim->bytesFromProgram("COM1").isEmpty());
}

TEST(CliTest, NoPermissionSaysHowToGetIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs tns-cli as another user, which needs root";
    tns::testing::SimHarness sim(R"({"port": "COM1"})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const QString tty = sim->devicePath("COM1");
    ASSERT_EQ(::chmod(QFile::encodeName(tty).constData(), 0600), 0);
    const CliRun r = runCliWith({"--device", tty, "info"}, {Sink::Read, -1, true});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(tty + ": нет права открыть порт")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("dialout")) << r.err.toStdString();
}

TEST(CliTest, InterruptedDownloadEndsAtARecordBoundary)
{
    // Paced like a real line; the meter's patience is longer than a record
    // takes, so a record left half-read shows up as an error.
    tns::testing::SimHarness sim(R"({"port": "COM1", "pace": true, "exchangeTimeoutMs": 200,
        "logger": {"generate": {"count": 60, "start": "2010-04-14 09:05", "stepMinutes": 1}}})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QProcess p;
    const auto started = startCliUntilLines(p, {"--port", "COM1", "download"}, 6);
    ASSERT_TRUE(started);
    QByteArray out = *started;
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 130);
    const int rows = static_cast<int>(out.count("\r\n")) - 1;
    EXPECT_GE(rows, 5);
    EXPECT_LT(rows, 60);
    // The record under way was read to its end and printed.
    EXPECT_EQ(sim->exchangeCount(173), rows);

    // At once a whole download: the meter is in step.
    const CliRun again = runCli({"--port", "COM1", "download"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.lines().size(), 61);
    QThread::msleep(400); // longer than the meter's patience: an abandoned exchange would be reported
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

// A second request to stop cuts the record under way: the meter is left
// waiting for the echo it is owed. The next run lets the meter give the
// exchange up before it speaks (the first run left a mark on the line), so
// the meter never takes its bytes for the echo.
TEST(CliTest, ARunAfterARecordCutShortWaitsForTheMeterToStartOver)
{
    // The third record's seventh data byte comes 800 ms late: the cut comes while it is awaited.
    tns::testing::SimHarness sim(R"({"port": "COM1", "readings": [[1000, 200, 300]],
        "logger": {"generate": {"count": 5}},
        "faults": [{"kind": "delay", "command": 173, "exchange": 3, "byte": 10, "ms": 800}]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QProcess p;
    const auto started = startCliUntilLines(p, {"--port", "COM1", "download"}, 3);
    ASSERT_TRUE(started);
    QByteArray out = *started;
    for (int i = 0; i < 200 && sim->exchangeCount(173) < 3; ++i)
        QThread::msleep(10);
    ASSERT_EQ(sim->exchangeCount(173), 3);
    QThread::msleep(100);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QThread::msleep(50);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 130);
    out += p.readAllStandardOutput();
    EXPECT_EQ(out.count("\r\n"), 3) << "header and two records";
    // The late byte goes out while nobody has the port open, and is lost:
    // only the mark tells the next run that the meter waits for its echo.
    QThread::msleep(1000);

    const CliRun next = runCli({"--port", "COM1", "measure"});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const QStringList rows = next.lines();
    ASSERT_EQ(rows.size(), 2) << next.out.toStdString();
    EXPECT_EQ(rows[1].split(',').mid(3, 3), (QStringList{"100", "20", "30"})) << rows[1].toStdString();
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

// ---- The archive -----------------------------------------------------------

TEST(CliArchiveTest, WhatWasMeasuredOrDownloadedComesBackAsTheSameCsv)
{
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    const QString file = dir.filePath("a/archive.sqlite"); // the folder is made too
    const QStringList archive{"--archive", file};

    const CliRun measure = runCli(QStringList{"--port", "COM3", "measure", "--count", "3", "--interval", "0"} + archive);
    ASSERT_EQ(measure.exitCode, 0) << measure.err.toStdString();
    EXPECT_EQ(measure.err, "");
    ASSERT_EQ(measure.lines().size(), 4);
    const CliRun download = runCli(QStringList{"--port", "COM3", "download"} + archive);
    ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();
    ASSERT_EQ(download.lines().size(), 4);

    const CliRun list = runCli(QStringList{"archive", "list"} + archive);
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList sessions = list.lines();
    ASSERT_EQ(sessions.size(), 3) << list.out.toStdString();
    EXPECT_EQ(sessions[0], "id,kind,start,end,count,port,type,computer,records_first,records_last,end_reason");
    // Newest first: the download, then the measurements.
    const QRegularExpression row(
        "^(\\d+),(live|logger),(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d),"
        "(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d),(\\d+),COM3,65/1,([^,]*),([^,]*),([^,]*),завершён$");
    const auto logger = row.match(sessions[1]);
    const auto live = row.match(sessions[2]);
    ASSERT_TRUE(logger.hasMatch()) << sessions[1].toStdString();
    ASSERT_TRUE(live.hasMatch()) << sessions[2].toStdString();
    EXPECT_EQ(logger.captured(2), "logger");
    EXPECT_EQ(logger.captured(5), "3");
    EXPECT_EQ(live.captured(2), "live");
    EXPECT_EQ(live.captured(5), "3");
    EXPECT_EQ(live.captured(6), QSysInfo::machineHostName());
    EXPECT_LE(live.captured(3), live.captured(4));
    EXPECT_LE(live.captured(4), logger.captured(3));
    // A download also names the meter's clock of its earliest and latest record.
    QStringList recordTimes;
    for (const QString& line : download.lines().mid(1))
        recordTimes << line.section(',', 0, 0);
    std::sort(recordTimes.begin(), recordTimes.end());
    ASSERT_FALSE(recordTimes.first().isEmpty()) << download.out.toStdString();
    EXPECT_EQ(logger.captured(7), recordTimes.first());
    EXPECT_EQ(logger.captured(8), recordTimes.last());
    EXPECT_EQ(live.captured(7), "");
    EXPECT_EQ(live.captured(8), "");

    // Byte for byte what measure and download printed.
    const std::pair<QString, const CliRun*> exports[] = {
        {"latest", &download}, {logger.captured(1), &download}, {live.captured(1), &measure}};
    for (const auto& [which, printed] : exports) {
        const CliRun r = runCli(QStringList{"archive", "export", which} + archive);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, printed->out) << which.toStdString();
    }
    // TNS_ARCHIVE chooses it as well.
    qputenv("TNS_ARCHIVE", QFile::encodeName(file));
    const CliRun fromEnvironment = runCli({"archive", "export", live.captured(1)});
    kOwnArchive->SetUp();
    EXPECT_EQ(fromEnvironment.out, measure.out);
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(CliArchiveTest, UnknownOrMalformedSessionsExitTwo)
{
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    const QString file = dir.filePath("archive.sqlite");
    const QString none = dir.filePath("none.sqlite");
    ASSERT_EQ(runCli({"--port", "COM3", "measure", "--interval", "0", "--archive", file}).exitCode, 0);

    struct Case {
        QStringList args;
        const char* errHas;
        bool usage; // the usage text follows the reason
    };
    const Case cases[] = {
        {{"archive", "export", "999", "--archive", file}, "нет сеанса 999 в архиве ", false},
        {{"archive", "export", "abc", "--archive", file}, "номер сеанса — целое число", true},
        {{"archive", "export", "0", "--archive", file}, "номер сеанса — целое число", true},
        {{"archive", "export", "99999999999999999999", "--archive", file}, "номер сеанса — целое число", true},
        {{"archive", "export", "--archive", file}, "archive export: нужен один сеанс", true},
        {{"archive", "export", "1", "2", "--archive", file}, "archive export: нужен один сеанс", true},
        {{"archive", "--archive", file}, "archive: нужно list, export, assess, report или instruments", true},
        {{"archive", "drop", "--archive", file},
         "archive: нужно list, export, assess, report или instruments, а не drop",
         true},
        {{"archive", "list", "1", "--archive", file}, "archive list не принимает других аргументов", true},
        {{"archive", "list", "--port", "COM3"}, "неизвестный параметр --port", true},
        {{"--archive", file, "scan"}, "scan не работает с архивом", true},
        {{"measure", "--archive", file, "--no-archive"}, "но не оба", true},
        {{"archive", "list", "--archive", "postgresql://host/db?evil=1"}, "evil", false},
        // Passwords with a '?', '#' or '/' left unencoded: nothing of them is
        // quoted, nor taken for a port or a parameter.
        {{"archive", "list", "--archive", "postgresql://bob:5432?sslmode=s3cr3t@localhost/db"}, "%3F", false},
        {{"archive", "list", "--archive", "postgresql://bob:5432#s3cr3t@localhost/db"}, "%23", false},
        {{"archive", "list", "--archive", "postgresql://bob:5432/s3cr3t@localhost/db"}, "%2F", false},
        {{"archive", "list", "--archive", "postgresql://bob:s3cr3t@5432@localhost/db"}, "адрес", false},
    };
    for (const Case& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("tns-cli: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errHas)) << r.err.toStdString();
        EXPECT_EQ(r.err.contains("Использование: tns-cli"), c.usage) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("s3cr3t") || r.err.contains("5432")) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(QFile::exists(none));
}

// The archive as named (--archive, TNS_ARCHIVE, the settings file) must be
// there and be an archive; the default one may not exist yet. Reading never
// makes or changes a file.
TEST(CliArchiveTest, ReadingNeedsTheNamedArchiveAndMakesNone)
{
    QTemporaryDir dir;
    const QString none = dir.filePath("none.sqlite");
    const QString text = dir.filePath("notes.txt");
    const QString empty = dir.filePath("empty.sqlite");
    const QByteArray notes = "not an archive\n";
    {
        QFile t(text), e(empty);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly) && e.open(QIODevice::WriteOnly));
        t.write(notes);
    }
    // A home of its own: no settings file, no default archive yet.
    const QString home = dir.filePath("home");
    const QString settings = dir.filePath("config/tns-monitor/tns-monitor.conf");
    const auto environment = [&](const QString& archive, bool settingsFile) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TNS_ARCHIVE");
        if (!archive.isEmpty())
            env.insert("TNS_ARCHIVE", archive);
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CONFIG_HOME", settingsFile ? dir.filePath("config") : home + "/config");
        return env;
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[archive]\nlocation=" + QFile::encodeName(none) + "\n");
    }
    const QString header = "id,kind,start,end,count,port,type,computer,records_first,records_last,end_reason\r\n";
    struct Case {
        const char* name;
        QStringList args;
        QString environmentArchive;
        bool settingsFile;
        int exitCode;
        QString errHas; // empty: nothing on standard error
        QString out;
    };
    const Case cases[] = {
        {"named, missing", {"archive", "list", "--archive", none}, {}, false, 5, "архива " + none + " нет", {}},
        {"named, missing, export", {"archive", "export", "latest", "--archive", none}, {}, false, 5, none, {}},
        {"from the environment, missing", {"archive", "list"}, none, false, 5, none, {}},
        {"from the settings file, missing", {"archive", "list"}, {}, true, 5, none, {}},
        {"a text file", {"archive", "list", "--archive", text}, {}, false, 5, text, {}},
        {"an empty file", {"archive", "list", "--archive", empty}, {}, false, 5, empty, {}},
        {"a folder", {"archive", "list", "--archive", dir.path()}, {}, false, 5, dir.path(), {}},
        {"the default, not made yet", {"archive", "list"}, {}, false, 0, {}, header},
        {"the default, not made yet, export", {"archive", "export", "latest"}, {}, false, 2, "нет сеанса latest", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(c.args, 30000, environment(c.environmentArchive, c.settingsFile));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        if (c.errHas.isEmpty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(r.err.startsWith("tns-cli: ")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.errHas)) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("Использование:")) << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_FALSE(QFileInfo::exists(home + "/data"));
    EXPECT_EQ(readFile(text), notes);
    EXPECT_EQ(readFile(empty), QByteArray());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"empty.sqlite", "notes.txt"}));
}

TEST(CliArchiveTest, NoArchiveWritesNothing)
{
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    qputenv("TNS_ARCHIVE", QFile::encodeName(dir.filePath("archive.sqlite")));
    const CliRun measure = runCli({"--port", "COM3", "measure", "--interval", "0", "--no-archive"});
    const CliRun download = runCli({"--port", "COM3", "download", "--no-archive"});
    kOwnArchive->SetUp();
    EXPECT_EQ(measure.exitCode, 0) << measure.err.toStdString();
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    EXPECT_EQ(measure.lines().size(), 2);
    EXPECT_EQ(download.lines().size(), 4);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    // Not even the type is asked: the line sees what it saw before archives.
    EXPECT_EQ(sim->exchangeCount(167), 0);
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(CliArchiveTest, EndedByTheSystemTheSessionIsEnded)
{
    // A shutdown (SIGTERM) or the end of the terminal's session (SIGHUP)
    // ends the measuring like Ctrl-C: the session is closed in the archive.
    for (const int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        tns::testing::SimHarness sim(kScenario);
        ASSERT_TRUE(sim.ok()) << sim.error();
        QTemporaryDir dir;
        const QString file = dir.filePath("archive.sqlite");
        QProcess p;
        const auto started = startCliUntilLines(
            p, {"--port", "COM3", "measure", "--count", "100", "--interval", "0.2", "--archive", file}, 3);
        ASSERT_TRUE(started);
        QByteArray out = *started;
        ::kill(static_cast<pid_t>(p.processId()), signo);
        ASSERT_TRUE(p.waitForFinished(10000));
        out += p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130);

        tns::archive::Database db(*tns::archive::parseLocation(file));
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        const auto sessions = db.sessions();
        ASSERT_TRUE(sessions);
        ASSERT_EQ(sessions->size(), 1u);
        EXPECT_TRUE(sessions->front().ended);
        EXPECT_EQ(sessions->front().count, out.count("\r\n") - 1); // every row printed, none more
    }
}

// Each way a run ends, and what `archive list` then says of its session: the
// reason in its last column, the items archived in its count. A run that
// archived nothing leaves no session; one killed outright is found by the
// next start and ended at its last item.
TEST(CliArchiveTest, EachWayASessionEndsIsListed)
{
    const char* measuring = R"({"port": "COM1", "readings": [[500, 250, 300], [510, 260, 310]],
        "logger": {"generate": {"count": 10}}})";
    const char* silentThird = R"({"port": "COM1", "logger": {"generate": {"count": 10}},
        "faults": [{"kind": "silence", "command": 163, "exchange": 3, "fromByte": 1},
                   {"kind": "silence", "command": 173, "exchange": 4, "fromByte": 1}]})";
    const char* paced = R"({"port": "COM1", "pace": true, "logger": {"generate": {"count": 300}}})";
    const char* none = R"({"port": "COM2", "silentPorts": ["COM1"]})";
    const QStringList measure{"--port", "COM1", "measure", "--interval", "0.2", "--count", "100"};
    const QStringList measureThree{"--port", "COM1", "measure", "--count", "3", "--interval", "0"};
    const QStringList measureFive{"--port", "COM1", "measure", "--count", "5", "--interval", "0"};
    const QStringList download{"--port", "COM1", "download"};
    struct Case {
        const char* name;
        const char* scenario;
        QStringList args;
        Sink sink;
        int signo; // sent once `lines` lines are out; 0: none
        int exitCode; // -1: killed
        const char* listed; // the reason's words; nullptr: no session
        int count; // -1: every record or measurement printed
    };
    const Case cases[] = {
        {"measured to its count", measuring, measureThree, Sink::Read, 0, 0, "завершён", 3},
        {"downloaded to its end", measuring, download, Sink::Read, 0, 0, "завершён", 10},
        {"Ctrl-C in a measurement", measuring, measure, Sink::Read, SIGINT, 130, "остановлен пользователем", -1},
        {"Ctrl-C in a download", paced, download, Sink::Read, SIGINT, 130, "остановлен пользователем", -1},
        {"SIGTERM", measuring, measure, Sink::Read, SIGTERM, 130, "программа остановлена сигналом", -1},
        {"SIGHUP", paced, download, Sink::Read, SIGHUP, 130, "программа остановлена сигналом", -1},
        {"the meter fell silent, measuring", silentThird, measureFive, Sink::Read, 0, 3, "прибор перестал отвечать", 2},
        {"the meter fell silent, downloading", silentThird, download, Sink::Read, 0, 3, "прибор перестал отвечать", 3},
        {"a full disk", measuring, measure, Sink::DevFull, 0, 4, "ошибка записи вывода", 1},
        {"a closed pipe", paced, download, Sink::ClosedPipe, 0, 141, "ошибка записи вывода", 1},
        {"killed", paced, download, Sink::Read, SIGKILL, -1, "прерван: программа не закрыла сеанс", -1},
        {"no meter", none, {"--port", "COM1", "measure"}, Sink::Read, 0, 3, nullptr, 0},
        {"no meter at the download", none, {"--port", "COM1", "download"}, Sink::Read, 0, 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tns::testing::SimHarness sim(c.scenario);
        ASSERT_TRUE(sim.ok()) << sim.error();
        QTemporaryDir dir;
        const QStringList archive{"--archive", dir.filePath("archive.sqlite")};
        int printed = 0;
        if (c.signo != 0) {
            QProcess p;
            const auto started = startCliUntilLines(p, c.args + archive, 4);
            ASSERT_TRUE(started);
            QByteArray out = *started;
            ::kill(static_cast<pid_t>(p.processId()), c.signo);
            ASSERT_TRUE(p.waitForFinished(10000));
            out += p.readAllStandardOutput();
            if (c.exitCode >= 0) {
                EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(p.exitCode(), c.exitCode);
            } else {
                EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
            }
            printed = static_cast<int>(out.count("\r\n")) - 1;
            EXPECT_GE(printed, 3);
        } else {
            const CliRun r = c.sink == Sink::Read ? runCli(c.args + archive) : runCliWith(c.args + archive, {c.sink});
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            printed = std::max<int>(0, r.lines().size() - 1);
        }

        const CliRun list = runCli(QStringList{"archive", "list"} + archive);
        ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
        const QStringList rows = list.lines();
        if (!c.listed) {
            EXPECT_EQ(rows.size(), 1) << list.out.toStdString();
            // Nothing to export: no bare header, and a status that says so.
            const CliRun latest = runCli(QStringList{"archive", "export", "latest"} + archive);
            EXPECT_EQ(latest.out, "");
            EXPECT_EQ(latest.exitCode, 2) << latest.err.toStdString();
            continue;
        }
        ASSERT_EQ(rows.size(), 2) << list.out.toStdString();
        const QStringList f = rows[1].split(',');
        ASSERT_EQ(f.size(), 11) << rows[1].toStdString();
        EXPECT_EQ(f[10], QString::fromUtf8(c.listed));
        const int count = f[4].toInt();
        if (c.count >= 0)
            EXPECT_EQ(count, c.count);
        else if (c.exitCode >= 0)
            EXPECT_EQ(count, printed); // every row printed, none more
        else
            EXPECT_TRUE(count > 0 && count <= printed + 1) << count << " archived, " << printed << " printed";
        EXPECT_FALSE(f[3].isEmpty());
        EXPECT_LE(f[2], f[3]);
    }
}

// An archive this user may only read (a colleague's, one on a read-only
// share) is listed and exported as it is; one he may not read is said to be
// unreadable, not unwritable.
TEST(CliArchiveTest, ReadOnlyArchivesAreReadAsTheyAre)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs tns-cli as another user, which needs root";
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    const QString file = dir.filePath("archive.sqlite");
    const CliRun measure = runCli({"--port", "COM3", "measure", "--count", "2", "--interval", "0", "--archive", file});
    ASSERT_EQ(measure.exitCode, 0) << measure.err.toStdString();
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    const QByteArray bytes = readFile(file);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // nobody may look, not write
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);

    const CliRun list = runCliWith({"archive", "list", "--archive", file}, {Sink::Read, -1, true});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.lines().size(), 2) << list.out.toStdString();
    const CliRun exported = runCliWith({"archive", "export", "latest", "--archive", file}, {Sink::Read, -1, true});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, measure.out);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    EXPECT_EQ(readFile(file), bytes);

    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    const CliRun unreadable = runCliWith({"archive", "list", "--archive", file}, {Sink::Read, -1, true});
    EXPECT_EQ(unreadable.exitCode, 5);
    EXPECT_EQ(unreadable.err, "tns-cli: Архив " + file + ": нет права чтения\n");
}

// A relative location in the settings file is beside that file, wherever
// the program is started from.
TEST(CliArchiveTest, ARelativeLocationIsBesideTheSettingsFile)
{
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config/tns-monitor")) && QDir().mkpath(dir.filePath("elsewhere")));
    {
        QFile f(dir.filePath("config/tns-monitor/tns-monitor.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[archive]\nlocation=lab/archive.sqlite\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TNS_ARCHIVE");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.filePath("elsewhere"));
    p.start(TNS_CLI_PATH, {"--port", "COM3", "measure", "--interval", "0"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("config/tns-monitor/lab/archive.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("elsewhere/lab")));
}

TEST(CliArchiveTest, AnArchiveThatCannotBeWrittenDoesNotStopTheMeasuring)
{
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.sqlite");
    const QByteArray junk(4096, 'x');
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    const QString out = dir.filePath("out.csv");
    struct Case {
        QStringList args;
        QString archive;
        const char* errHas;
        int csvLines;
    };
    const Case cases[] = {
        // Refused for the run, left as it was.
        {{"--port", "COM3", "measure", "--count", "2", "--interval", "0"}, damaged, "повреждён", 3},
        {{"--port", "COM3", "download", "--output", out}, damaged, "повреждён", 4},
        // A folder that cannot be made: the data waits, the end says it was not written.
        // The count is of measurements and records only.
        {{"--port", "COM3", "measure", "--count", "2", "--interval", "0"},
         "/dev/null/archive.sqlite",
         "не записано в архив измерений этого запуска: 2\n",
         3},
        {{"--port", "COM3", "download", "--output", out},
         "/dev/null/archive.sqlite",
         "не записано в архив измерений этого запуска: 3\n",
         4},
        // An address that is no address: nothing is archived.
        {{"--port", "COM3", "measure", "--interval", "0"},
         "postgresql://host/db?evil=1",
         "предупреждение: архив не ведётся",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString() + " " + c.archive.toStdString());
        QFile::remove(out);
        const CliRun r = runCli(c.args + QStringList{"--archive", c.archive});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errHas)) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("tns-cli: ")) << r.err.toStdString();
        const QString csv = c.args.contains("--output") ? QString::fromUtf8(readFile(out)) : r.out;
        EXPECT_EQ(csv.split("\r\n", Qt::SkipEmptyParts).size(), c.csvLines) << csv.toStdString();
    }
    EXPECT_EQ(readFile(damaged), junk);
    const CliRun list = runCli({"archive", "list", "--archive", damaged});
    EXPECT_EQ(list.exitCode, 5);
    EXPECT_TRUE(list.err.contains(damaged)) << list.err.toStdString();
    EXPECT_EQ(readFile(damaged), junk);
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

// A meter answers one byte 700 ms after tns-cli gave up on it, and the
// adapter keeps that byte for the next open. The next run, at once or after
// the byte fell due, lets the meter give up the exchange it was left in and
// prints (and archives) the meter's values; the meter never takes one of its
// bytes for one it was owed.
TEST(CliTest, ALateByteNeverShiftsTheNextRun)
{
    // The link gives up on a probe after 11 attempts of 40 ms, on any other byte after 25.
    constexpr int kProbeLateMs = 11 * 40 + 700, kByteLateMs = 25 * 40 + 700;
    struct Case {
        const char* name;
        int command, byte, ms;
        QStringList firstRun;
    } cases[] = {
        {"probe answer", 55, 1, kProbeLateMs, {"measure"}},
        {"readings, third data byte", 163, 4, kByteLateMs, {"measure"}},
        {"record, address answer", 173, 2, kByteLateMs, {"download"}},
        {"record, eighth byte", 173, 11, kByteLateMs, {"download"}},
        {"clock, month's answer", 175, 5, kByteLateMs, {"set-clock", "--time", "2010-04-14 09:05"}},
    };
    for (const Case& c : cases) {
        for (const bool atOnce : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (atOnce ? ", next run at once" : ", next run after the byte fell due"));
            tns::testing::SimHarness sim(QStringLiteral(R"({"port": "COM1", "type": 24, "readings": [[1000, 200, 300]],
                    "logger": {"generate": {"count": 3}},
                    "faults": [{"kind": "delay", "command": %1, "exchange": 1, "byte": %2, "ms": %3, "kept": true}]})")
                                             .arg(c.command)
                                             .arg(c.byte)
                                             .arg(c.ms)
                                             .toUtf8());
            ASSERT_TRUE(sim.ok()) << sim.error();
            QTemporaryDir dir;
            const QStringList archive{"--archive", dir.filePath("a.sqlite")};
            const bool keepsArchive = c.firstRun.first() != "set-clock";
            const CliRun first =
                runCli(QStringList{"--port", "COM1"} + c.firstRun + (keepsArchive ? archive : QStringList{}));
            EXPECT_NE(first.exitCode, 0) << first.out.toStdString();
            EXPECT_EQ(first.err.trimmed(), "tns-cli: Нет отклика от прибора");
            const qsizetype spoken = sim->bytesFromProgram("COM1").size();
            if (!atOnce)
                QThread::msleep(1000);
            const CliRun second = runCli(QStringList{"--port", "COM1", "measure"} + archive);
            EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
            const QStringList rows = second.lines();
            ASSERT_EQ(rows.size(), 2) << second.out.toStdString();
            const QStringList f = rows[1].split(',');
            ASSERT_EQ(f.size(), 10);
            EXPECT_EQ(f.mid(3, 3), (QStringList{"100", "20", "30"})) << rows[1].toStdString();
            // Whatever the archive got, the meter's type came with it, not a byte of an exchange.
            const CliRun list = runCli(QStringList{"archive", "list"} + archive);
            for (const QString& row : list.lines().mid(1))
                EXPECT_TRUE(row.contains(",COM1,24,")) << row.toStdString() << "\n" << first.err.toStdString();
            EXPECT_TRUE(sim.meterSpokeAfter("COM1", spoken)) << "the late byte did not come before the next run spoke";
            EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
        }
    }
}

// After each fault a tns-cli run measures as soon as the line allows: a
// late probe answer costs the next run only the byte's lateness, whether the
// adapter hands the kept byte over at the open or only with the first byte
// sent (the probe then settles and asks once more); a meter that was silent
// costs nothing once it answers again. The figures (time to the measurement
// line) are printed; the simulator has no complaint.
TEST(CliTest, ARunAfterAFaultMeasuresAsSoonAsTheLineAllows)
{
    constexpr int kProbeLateMs = 11 * 40 + 700;
    struct Case {
        const char* name;
        QString fault;
        int waitMs; // before the next run
    };
    const Case cases[] = {
        {"silence in the middle of the readings",
         R"({"kind": "silence", "command": 163, "exchange": 1, "fromByte": 4})", 0},
        // The next run after the byte fell due: the adapter holds it for that run.
        {"late probe answer held at the open",
         QStringLiteral(R"({"kind": "delay", "command": 55, "exchange": 1, "byte": 1, "ms": %1, "kept": true})")
             .arg(kProbeLateMs),
         1500},
        {"late probe answer held until the next send",
         QStringLiteral(R"({"kind": "delay", "command": 55, "exchange": 1, "byte": 1, "ms": %1, "kept": "untilSend"})")
             .arg(kProbeLateMs),
         1500},
        {"8 s of silence", R"({"kind": "unplug", "afterExchanges": 0, "forMs": 8000})", 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tns::testing::SimHarness sim(
            QStringLiteral(R"({"port": "COM1", "type": 24, "readings": [[1000, 200, 300]], "faults": [%1]})")
                .arg(c.fault)
                .toUtf8());
        ASSERT_TRUE(sim.ok()) << sim.error();
        const CliRun first = runCli({"--port", "COM1", "measure", "--count", "1"});
        EXPECT_NE(first.exitCode, 0) << first.out.toStdString();
        QThread::msleep(static_cast<unsigned long>(c.waitMs));
        QElapsedTimer took;
        took.start();
        const CliRun second = runCli({"--port", "COM1", "measure", "--count", "1"});
        const qint64 ms = took.elapsed();
        EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
        const QStringList rows = second.lines();
        ASSERT_EQ(rows.size(), 2) << second.out.toStdString();
        EXPECT_EQ(rows[1].split(',').mid(3, 3), (QStringList{"100", "20", "30"})) << rows[1].toStdString();
        std::printf("[ figures  ] %s: the next run took %lld ms\n", c.name, static_cast<long long>(ms));
        EXPECT_LT(ms, 10000);
        EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
    }
}

// Records whose bytes make no moment (the hours 254 and 255 the meter writes,
// erased memory) get an empty time, in the download as in the archive's export.
TEST(CliArchiveTest, ARecordWithoutARealTimeGetsAnEmptyTime)
{
    tns::testing::SimHarness sim(R"({"port": "COM1", "logger": {"records": [
        {"rh": 500, "tv": 250, "tsh": 300, "minute": 50, "hour": 254, "day": 27, "month": 2, "year": 24},
        {"rh": 500, "tv": 250, "tsh": 300, "minute": 255, "hour": 255, "day": 255, "month": 255, "year": 255},
        {"bytes": [255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255]}]}})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QTemporaryDir dir;
    const QStringList archive{"--archive", dir.filePath("a.sqlite")};
    const CliRun download = runCli(QStringList{"--port", "COM1", "download"} + archive);
    ASSERT_EQ(download.exitCode, 0) << download.err.toStdString();
    const QStringList rows = download.lines();
    ASSERT_EQ(rows.size(), 4) << download.out.toStdString();
    EXPECT_EQ(rows[1], ",22,21.5,50,25,30,18.5,13.9,33.2,51.2");
    EXPECT_EQ(rows[2], ",22,21.5,50,25,30,18.5,13.9,33.2,51.2");
    EXPECT_TRUE(rows[3].startsWith(",")) << rows[3].toStdString();
    const CliRun exported = runCli(QStringList{"archive", "export", "latest"} + archive);
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, download.out);
}

// Run on a Russian desktop, every number tns-cli writes (measure, download,
// the archive's export) still has a decimal point.
TEST(CliArchiveTest, NumbersIgnoreTheUsersLocale)
{
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
        GTEST_SKIP() << "the locale ru_RU.UTF-8 is not on this machine (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8)";
    std::setlocale(LC_NUMERIC, "C");
    tns::testing::SimHarness sim(kScenario);
    ASSERT_TRUE(sim.ok()) << sim.error();
    QProcessEnvironment russian = QProcessEnvironment::systemEnvironment(); // with the simulator's TNS_COM_DIR
    russian.insert("LANG", "ru_RU.UTF-8");
    russian.insert("LC_ALL", "ru_RU.UTF-8");
    QTemporaryDir dir;
    const QStringList archive{"--archive", dir.filePath("a.sqlite")};
    const QRegularExpression number("^(-?[0-9]+(\\.[0-9]+)?)?$");
    for (const QStringList& args :
         {QStringList{"--port", "COM3", "measure", "--count", "2", "--interval", "0.5"},
          QStringList{"--port", "COM3", "download"}, QStringList{"archive", "export", "latest"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = runCli(args + archive, 30000, russian);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList rows = r.lines();
        ASSERT_GE(rows.size(), 3);
        int numbers = 0;
        for (const QString& row : rows.mid(1)) {
            const QStringList fields = row.split(',');
            ASSERT_EQ(fields.size(), 10) << row.toStdString();
            for (const QString& v : fields.mid(1)) {
                EXPECT_TRUE(number.match(v).hasMatch()) << row.toStdString();
                numbers += v.contains('.');
            }
        }
        EXPECT_GT(numbers, 0) << "no fractional value to show a separator";
    }
}

} // namespace
