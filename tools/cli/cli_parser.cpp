#include "cli_parser.h"

#include "cli_assess.h"

#include "link/protocol.h"

#include <QCoreApplication>

#include <cmath>

namespace tns::cli {

namespace {

const QString kPortSynopsis = QStringLiteral("[--port COMn | --device PATH] ");

const char* kFooter = "Without --port or --device the meter is searched on COM1..COM8. COMn is the\n"
                      "entry COMn of $TNS_COM_DIR when that is set, else a fixed device (see README).\n"
                      "CSV output: RFC 4180, UTF-8, decimal point, ISO 8601 local time\n"
                      "(2010-04-14T09:05:00), an empty field where no value exists.\n"
                      "measure and download also write what they read to the measurement archive\n"
                      "that tns-monitor keeps (unless --no-archive): --archive, else $TNS_ARCHIVE,\n"
                      "else location=PATH|URL in the [archive] group of the settings file\n"
                      "~/.config/tns-monitor/tns-monitor.conf (tns-monitor's own), else\n"
                      "archive.sqlite in the user's data folder. An archive that cannot be\n"
                      "written is a warning on standard error; measuring goes on.\n"
                      "Exit status: 0 done, 2 usage error (also an unknown archive session), 3 no\n"
                      "answer from the meter (or the port cannot be used), 4 output error (standard\n"
                      "output or the file cannot be written: full disk, closed pipe), 5 the archive\n"
                      "cannot be read, 130 interrupted.\n"
                      "'tns-cli COMMAND --help' describes one command.\n";

// The parser's own help option would also bring --help-all, which has
// nothing to add here.
QCommandLineOption helpOption()
{
    return {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
}

QCommandLineOption portOption()
{
    return {QStringLiteral("port"), QStringLiteral("The meter on COMn, COM1 to COM8."), QStringLiteral("COMn")};
}

QCommandLineOption deviceOption()
{
    return {QStringLiteral("device"), QStringLiteral("The meter on the serial device PATH."), QStringLiteral("PATH")};
}

QCommandLineOption archiveOption()
{
    return {QStringLiteral("archive"),
            QStringLiteral("The measurement archive: an SQLite file, or postgresql://user@host[:port]/db."),
            QStringLiteral("PATH|URL")};
}

QCommandLineOption noArchiveOption()
{
    return {QStringLiteral("no-archive"), QStringLiteral("Write nothing to the measurement archive.")};
}

QString readMeasure(const QCommandLineParser& p, Options& o)
{
    o.noArchive = p.isSet(QStringLiteral("no-archive"));
    if (p.isSet(QStringLiteral("count"))) {
        const QString v = p.value(QStringLiteral("count"));
        bool ok = false;
        o.count = v.toInt(&ok);
        if (!ok || o.count < 1 || o.count > kMaxCount)
            return QStringLiteral("--count wants a whole number from 1 to %1, not %2").arg(kMaxCount).arg(v);
    }
    if (p.isSet(QStringLiteral("interval"))) {
        const QString v = p.value(QStringLiteral("interval"));
        bool ok = false;
        o.intervalS = v.toDouble(&ok);
        // inf and nan convert "fine"; neither is a time to wait.
        if (!ok || !std::isfinite(o.intervalS) || o.intervalS < 0 || o.intervalS > kMaxIntervalS)
            return QStringLiteral("--interval wants a number of seconds from 0 to %1, not %2")
                .arg(kMaxIntervalS)
                .arg(v);
    }
    return {};
}

QString readDownload(const QCommandLineParser& p, Options& o)
{
    o.noArchive = p.isSet(QStringLiteral("no-archive"));
    if (p.isSet(QStringLiteral("output"))) {
        o.output = p.value(QStringLiteral("output"));
        if (o.output.isEmpty())
            return QStringLiteral("--output needs a file name");
    }
    return {};
}

QString readSetClock(const QCommandLineParser& p, Options& o)
{
    if (p.isSet(QStringLiteral("time"))) {
        o.time = p.value(QStringLiteral("time"));
        QString why;
        if (!parseClockTime(o.time, &why).isValid())
            return QStringLiteral("--time \"%1\": %2").arg(o.time, why);
    }
    return {};
}

QString readArchive(const QCommandLineParser& p, Options& o)
{
    const QStringList args = p.positionalArguments();
    const QString action = args.value(0);
    if (action == QLatin1String("list")) {
        if (args.size() > 1)
            return QStringLiteral("archive list takes no further argument, not ") + args[1];
        o.archiveAction = Options::ArchiveAction::List;
        return {};
    }
    const bool assessing = action == QLatin1String("assess") || action == QLatin1String("report");
    if (!assessing && assessmentOptionGiven(p))
        return QStringLiteral("--category, --from, --to, --output, --place, --workplace and --operator belong to "
                              "archive assess and archive report");
    if (action == QLatin1String("export") || assessing) {
        if (args.size() != 2)
            return QStringLiteral("archive %1 wants one session: its id or latest").arg(action);
        o.archiveAction = action == QLatin1String("export") ? Options::ArchiveAction::Export
            : action == QLatin1String("assess")             ? Options::ArchiveAction::Assess
                                                            : Options::ArchiveAction::Report;
        if (assessing) {
            const QString why = readAssessmentOptions(p, o);
            if (!why.isEmpty())
                return why;
        }
        if (args[1] == QLatin1String("latest"))
            return {};
        bool ok = false;
        o.sessionId = args[1].toLongLong(&ok);
        if (!ok || o.sessionId < 1)
            return QStringLiteral("a session id is a whole number from 1 on (see archive list), not ") + args[1];
        return {};
    }
    return action.isEmpty() ? QStringLiteral("archive wants list, export, assess or report")
                            : QStringLiteral("archive wants list, export, assess or report, not ") + action;
}

// "Options:" and the lines under it, as the parser writes them.
QString optionsBlock(const QCommandLineParser& p)
{
    const QString all = p.helpText();
    const qsizetype from = all.indexOf(QStringLiteral("Options:\n"));
    if (from < 0)
        return {};
    const qsizetype to = all.indexOf(QStringLiteral("\n\n"), from);
    return all.mid(from, to < 0 ? -1 : to - from + 1);
}

QString usageLine(const SubCommand& c)
{
    return QStringLiteral("Usage: tns-cli ") + (c.usesPort ? kPortSynopsis : QString()) + c.synopsis
           + QLatin1Char('\n');
}

// The parser of one sub-command; its help option is returned in *help.
void setUp(QCommandLineParser& p, const SubCommand& c, QCommandLineOption* help)
{
    *help = helpOption();
    p.addOption(*help);
    if (c.usesPort) {
        p.addOption(portOption());
        p.addOption(deviceOption());
    }
    if (c.usesArchive)
        p.addOption(archiveOption());
    p.addOptions(c.options);
}

QString commandHelp(const SubCommand& c)
{
    QCommandLineParser p;
    QCommandLineOption help(QStringLiteral("h"));
    setUp(p, c, &help);
    return usageLine(c) + c.description + QLatin1Char('\n') + optionsBlock(p);
}

void setUpGlobal(QCommandLineParser& p, QCommandLineOption* help, QCommandLineOption* version)
{
    *help = helpOption();
    p.addOption(*help);
    *version = QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                  QStringLiteral("Show the version number and exit."));
    p.addOption(*version);
    p.addOption(portOption());
    p.addOption(deviceOption());
    p.addOption(archiveOption());
    // Everything from the command on belongs to the command's own parser.
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

QString mainHelp()
{
    QString text = QStringLiteral("Usage: tns-cli ") + kPortSynopsis + QStringLiteral("COMMAND [OPTIONS]\n\nCommands:\n");
    for (const SubCommand& c : subCommands()) {
        const QString head = QStringLiteral("  ") + c.synopsis;
        if (head.size() < 28)
            text += head.leftJustified(28) + c.summary + QLatin1Char('\n');
        else
            text += head + QLatin1Char('\n') + QString(28, QLatin1Char(' ')) + c.summary + QLatin1Char('\n');
    }
    QCommandLineParser p;
    QCommandLineOption help(QStringLiteral("h")), version(QStringLiteral("v"));
    setUpGlobal(p, &help, &version);
    return text + QLatin1Char('\n') + optionsBlock(p) + QLatin1Char('\n') + QString::fromLatin1(kFooter);
}

Invocation usage(const QString& reason, const SubCommand* c = nullptr)
{
    Invocation inv;
    inv.action = Invocation::Usage;
    inv.command = c;
    inv.text = QStringLiteral("tns-cli: ") + reason + QStringLiteral("\n\n") + (c ? commandHelp(*c) : mainHelp());
    return inv;
}

} // namespace

const std::vector<SubCommand>& subCommands()
{
    // One command per entry, laid out by hand.
    // clang-format off
    static const std::vector<SubCommand> table = {
        {QStringLiteral("scan"), QStringLiteral("scan"), QStringLiteral("probe COM1..COM8 once; one line per port"),
         QStringLiteral("Probes COM1..COM8 once and prints per port: name, device path, and\n"
                        "\"answers\", \"silent\" (exists, no answer), \"absent\" (no device), \"busy\"\n"
                        "(held by another program), \"no-permission\", \"not-a-terminal\" (a file,\n"
                        "a directory or a FIFO) or \"failed\" (cannot be opened). Ctrl-C stops it.\n"),
         false, false, {}, {}, runScan},
        {QStringLiteral("info"), QStringLiteral("info"), QStringLiteral("the meter's type and probe configuration"),
         QStringLiteral("Asks the meter for its type (and, for type 65, its probe configuration) and\n"
                        "prints the codes and the texts the program's status bar would show.\n"),
         true, false, {}, {}, runInfo},
        {QStringLiteral("measure"), QStringLiteral("measure [--count N] [--interval S]"),
         QStringLiteral("N measurements (default 1), S seconds apart (default 3)"),
         QStringLiteral("Takes N measurements (default 1, at most %1), S seconds apart (default 3,\n"
                        "0 to %2) and prints CSV: the ten column headers, then one row per\n"
                        "measurement. Ctrl-C ends it with the rows printed so far. The\n"
                        "measurements are also a live session of the archive.\n")
             .arg(kMaxCount)
             .arg(kMaxIntervalS),
         true, false,
         {{QStringLiteral("count"), QStringLiteral("Number of measurements."), QStringLiteral("N")},
          {QStringLiteral("interval"), QStringLiteral("Seconds between measurements."), QStringLiteral("S")},
          noArchiveOption()},
         readMeasure, runMeasure, true},
        {QStringLiteral("download"), QStringLiteral("download [--output FILE]"),
         QStringLiteral("the logger memory as CSV"),
         QStringLiteral("Reads the logger memory record by record until the time sequence breaks or\n"
                        "the last address; prints CSV (to FILE if given). FILE is replaced when the\n"
                        "download ends and keeps the rows read when it is cut short; with no rows\n"
                        "at all it is left as it was. Progress goes to standard error when that is\n"
                        "a terminal. Ctrl-C ends it with the rows read so far. The records are\n"
                        "also a download session of the archive, each as it is read.\n"),
         true, false,
         {{QStringLiteral("output"), QStringLiteral("Write the CSV to FILE."), QStringLiteral("FILE")},
          noArchiveOption()},
         readDownload, runDownload, true},
        {QStringLiteral("set-clock"), QStringLiteral("set-clock [--time \"YYYY-MM-DD HH:MM\"]"),
         QStringLiteral("set the meter's clock (default: this computer's time)"),
         QStringLiteral("Sets the meter's clock to the given time or this computer's time (years\n"
                        "2009..2100) and prints the bytes sent.\n"),
         true, false,
         {{QStringLiteral("time"), QStringLiteral("The time to set."), QStringLiteral("YYYY-MM-DD HH:MM")}},
         readSetClock, runSetClock},
        {QStringLiteral("archive"), QStringLiteral("archive list | export ID|latest | assess ID|latest | report ID|latest"),
         QStringLiteral("the archive's sessions, one session as CSV, its assessment or protocol"),
         QStringLiteral("archive list prints the sessions of the measurement archive, newest first,\n"
                        "as CSV: id,kind,start,end,count,port,type,computer,records_first,records_last\n"
                        "(kind live or logger; end the time of the last item while a session is\n"
                        "still being written; type the meter's type, with its configuration as in\n"
                        "65/1; records_first and records_last the meter's own clock of a download's\n"
                        "earliest and latest record, empty where none has a real time). archive export\n"
                        "prints one session, by its id or the latest, as the same CSV as measure\n"
                        "or download printed it. An unknown session exits with 2.\n")
             + assessmentHelp(),
         false, true, assessmentOptions(), readArchive, runArchive, true},
    };
    // clang-format on
    return table;
}

Invocation parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser global;
    QCommandLineOption help(QStringLiteral("h")), version(QStringLiteral("v"));
    setUpGlobal(global, &help, &version);
    if (!global.parse(arguments))
        return usage(global.errorText());

    Invocation inv;
    if (global.isSet(version)) {
        inv.action = Invocation::Version;
        inv.text = QStringLiteral("tns-cli ") + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return inv;
    }
    const QStringList rest = global.positionalArguments();
    const SubCommand* c = nullptr;
    if (!rest.isEmpty()) {
        for (const SubCommand& s : subCommands())
            if (s.name == rest.first())
                c = &s;
        if (!c)
            return usage(QStringLiteral("unknown command ") + rest.first());
    }
    const bool wantsHelp = global.isSet(help);
    if (wantsHelp) {
        inv.action = Invocation::Help;
        inv.command = c;
        inv.text = c ? commandHelp(*c) : mainHelp();
        return inv;
    }
    if (!c)
        return usage(QStringLiteral("no command given"));

    QCommandLineParser p;
    QCommandLineOption commandHelpOption(QStringLiteral("h"));
    setUp(p, *c, &commandHelpOption);
    if (!p.parse(QStringList{arguments.value(0)} + rest.mid(1)))
        return usage(p.errorText(), c);
    if (p.isSet(commandHelpOption)) {
        inv.action = Invocation::Help;
        inv.command = c;
        inv.text = commandHelp(*c);
        return inv;
    }
    if (!c->takesArguments && !p.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument ") + p.positionalArguments().first(), c);

    Options& o = inv.options;
    o.command = c->name;
    // --port and --device may stand before the command or after it, once.
    QStringList ports = global.values(QStringLiteral("port"));
    QStringList devices = global.values(QStringLiteral("device"));
    if (c->usesPort) {
        ports += p.values(QStringLiteral("port"));
        devices += p.values(QStringLiteral("device"));
    } else if (!ports.isEmpty() || !devices.isEmpty()) {
        return usage(c->name + QStringLiteral(" probes every port; it takes no --port or --device"), c);
    }
    QStringList archives = global.values(QStringLiteral("archive"));
    if (c->usesArchive)
        archives += p.values(QStringLiteral("archive"));
    else if (!archives.isEmpty())
        return usage(c->name + QStringLiteral(" keeps no archive; it takes no --archive"), c);
    if (archives.size() > 1)
        return usage(QStringLiteral("give --archive once"), c);
    if (!archives.isEmpty()) {
        o.archive = archives.first();
        if (o.archive.isEmpty())
            return usage(QStringLiteral("--archive needs a file or an address"), c);
    }
    if (ports.size() > 1 || devices.size() > 1)
        return usage(QStringLiteral("give --port or --device once"), c);
    if (!ports.isEmpty() && !devices.isEmpty())
        return usage(QStringLiteral("give --port or --device, not both"), c);
    if (!ports.isEmpty()) {
        const QString& v = ports.first();
        bool ok = false;
        const int n = v.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) ? v.mid(3).toInt(&ok) : 0;
        if (!ok || n < 1 || n > link::kPortCount)
            return usage(QStringLiteral("--port wants COM1 to COM8, not ") + v, c);
        o.port = n;
    }
    if (!devices.isEmpty()) {
        o.device = devices.first();
        if (o.device.isEmpty())
            return usage(QStringLiteral("--device needs a path"), c);
    }
    if (c->read) {
        const QString why = c->read(p, o);
        if (!why.isEmpty())
            return usage(why, c);
    }
    if (o.noArchive && !o.archive.isEmpty())
        return usage(QStringLiteral("give --archive or --no-archive, not both"), c);
    inv.action = Invocation::Run;
    inv.command = c;
    return inv;
}

} // namespace tns::cli
