// tns-cli: the meter from scripts and headless machines. Same port mapping,
// probe, exchanges and formulas as the desktop program.

#include "cli_commands.h"

#include "link/link.h"
#include "link/port_names.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

using namespace tns::cli;

tns::link::Link* g_link = nullptr;

extern "C" void onInterrupt(int)
{
    interrupted.store(true);
    if (g_link)
        g_link->cancel(); // an atomic store: safe in a signal handler
}

const char* kUsage =
    "Usage: tns-cli [--port COMn | --device PATH] COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  scan                      probe COM1..COM8 once; one line per port\n"
    "  info                      the meter's type and probe configuration\n"
    "  measure [--count N] [--interval S]\n"
    "                            N measurements (default 1), S seconds apart (default 3)\n"
    "  download [--output FILE]  the logger memory as CSV\n"
    "  set-clock [--time \"YYYY-MM-DD HH:MM\"]\n"
    "                            set the meter's clock (default: this computer's time)\n"
    "\n"
    "Without --port or --device the meter is searched on COM1..COM8. COMn is the\n"
    "entry COMn of $TNS_COM_DIR when that is set, else a fixed device (see README).\n"
    "CSV output: RFC 4180, UTF-8, decimal point, an empty field where no value exists.\n"
    "Exit status: 0 done, 2 usage error, 3 no answer from the meter, 130 interrupted.\n"
    "'tns-cli COMMAND --help' describes one command.\n";

const char* commandHelp(const QString& c)
{
    if (c == "scan")
        return "Usage: tns-cli scan\n"
               "Probes COM1..COM8 once and prints per port: name, device path, and\n"
               "\"answers\", \"silent\" (exists, no answer) or \"absent\" (no device).\n";
    if (c == "info")
        return "Usage: tns-cli [--port COMn | --device PATH] info\n"
               "Asks the meter for its type (and, for type 65, its probe configuration) and\n"
               "prints the codes and the texts the program's status bar would show.\n";
    if (c == "measure")
        return "Usage: tns-cli [--port COMn | --device PATH] measure [--count N] [--interval S]\n"
               "Takes N measurements (default 1), S seconds apart (default 3; 0 allowed) and\n"
               "prints CSV: the ten column headers, then one row per measurement.\n"
               "Ctrl-C ends it with the rows printed so far.\n";
    if (c == "download")
        return "Usage: tns-cli [--port COMn | --device PATH] download [--output FILE]\n"
               "Reads the logger memory record by record until the time sequence breaks or\n"
               "the last address; prints CSV (to FILE if given). Progress goes to standard\n"
               "error when that is a terminal. Ctrl-C ends it with the rows read so far.\n";
    if (c == "set-clock")
        return "Usage: tns-cli [--port COMn | --device PATH] set-clock [--time \"YYYY-MM-DD HH:MM\"]\n"
               "Sets the meter's clock to the given time or this computer's time (years\n"
               "2009..2100) and prints the bytes sent.\n";
    return nullptr;
}

int usageError(QTextStream& err, const QString& reason)
{
    err << "tns-cli: " << reason << "\n\n" << kUsage;
    err.flush();
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    Options o;
    bool help = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        QString v;
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--port") {
            if (!value(&v))
                return usageError(err, "--port needs a port name");
            bool okNumber = false;
            const int n = v.startsWith("COM", Qt::CaseInsensitive) ? v.mid(3).toInt(&okNumber) : 0;
            if (!okNumber || n < 1 || n > tns::link::kPortCount)
                return usageError(err, "--port wants COM1 to COM8, not " + v);
            o.port = n;
        } else if (a == "--device") {
            if (!value(&o.device) || o.device.isEmpty())
                return usageError(err, "--device needs a path");
        } else if (a == "--count") {
            bool okNumber = false;
            if (!value(&v) || (o.count = v.toInt(&okNumber), !okNumber) || o.count < 1)
                return usageError(err, "--count wants a whole number of at least 1");
        } else if (a == "--interval") {
            bool okNumber = false;
            if (!value(&v) || (o.intervalS = v.toDouble(&okNumber), !okNumber) || o.intervalS < 0)
                return usageError(err, "--interval wants a number of seconds, 0 or more");
        } else if (a == "--output") {
            if (!value(&o.output) || o.output.isEmpty())
                return usageError(err, "--output needs a file name");
        } else if (a == "--time") {
            if (!value(&o.time) || !parseClockTime(o.time).isValid())
                return usageError(err, "--time wants \"YYYY-MM-DD HH:MM\" with a year from 2009 to 2100");
        } else if (a.startsWith("-")) {
            return usageError(err, "unknown option " + a);
        } else if (o.command.isEmpty()) {
            o.command = a;
        } else {
            return usageError(err, "unexpected argument " + a);
        }
    }

    if (help) {
        const char* text = o.command.isEmpty() ? kUsage : commandHelp(o.command);
        if (!text)
            return usageError(err, "unknown command " + o.command);
        out << text;
        return ExitDone;
    }
    if (o.command.isEmpty())
        return usageError(err, "no command given");
    if (!commandHelp(o.command))
        return usageError(err, "unknown command " + o.command);
    if (!o.device.isEmpty() && o.port != 0)
        return usageError(err, "give --port or --device, not both");
    const bool isMeasure = o.command == "measure";
    const bool isDownload = o.command == "download";
    const bool isClock = o.command == "set-clock";
    if (!isMeasure && (args.contains("--count") || args.contains("--interval")))
        return usageError(err, "--count and --interval belong to measure");
    if (!isDownload && args.contains("--output"))
        return usageError(err, "--output belongs to download");
    if (!isClock && args.contains("--time"))
        return usageError(err, "--time belongs to set-clock");
    if (o.command == "scan" && (o.port != 0 || !o.device.isEmpty()))
        return usageError(err, "scan probes every port; it takes no --port or --device");

    tns::link::Link::Resolver resolve = tns::link::Link::resolvePortDefault();
    if (!o.device.isEmpty()) {
        const QString path = o.device;
        resolve = [path](int) { return QFileInfo::exists(path) ? path : QString(); };
    }
    tns::link::Link link(tns::link::makeSystemSerialPort(), resolve);
    g_link = &link;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    if (o.command == "scan")
        return runScan(link, out);
    if (o.command == "info")
        return runInfo(link, o, out, err);
    if (isMeasure)
        return runMeasure(link, o, out, err);
    if (isDownload)
        return runDownload(link, o, out, err, isatty(fileno(stderr)) != 0);
    return runSetClock(link, o, out, err);
}
