// tns-instrument-sim: plays the meter on pseudo-terminals until interrupted.

#include "instrument-sim/scenario.h"
#include "instrument-sim/simulator.h"

#include "tns_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// Converts to the local 8-bit encoding and writes with no check of the result; used for the help,
// version and usage texts.
void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

// Usage mistakes exit with 2. The exit status is 1 when the scenario cannot be read or parsed, or
// when the simulator fails to start.
int usageError(const QString& problem)
{
    print(stderr, QStringLiteral("tns-instrument-sim: %1\nTry 'tns-instrument-sim --help'.\n").arg(problem));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TNS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the meter on pseudo-terminals until SIGINT or SIGTERM: publishes each port\n"
        "of the scenario as a symbolic link DIR/COMn to a pseudo-terminal. Start the\n"
        "program with TNS_COM_DIR=DIR to have it find the meter there."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("The meter, its readings, memory and faults (JSON)."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Where the COMn links go (made if missing)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption paceOption(QStringLiteral("pace"),
                                        QStringLiteral("9600 baud timing: every byte takes about 1.04 ms."));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Write every byte and protocol error to FILE as it happens."),
                                       QStringLiteral("FILE"));
    parser.addOptions({scenarioOption, dirOption, paceOption, logOption});

    // parse() only records --help and --version, so both are handled by hand below. An unknown
    // option or a missing option value comes back here through errorText().
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, QStringLiteral("tns-instrument-sim " TNS_VERSION "\n"));
        return 0;
    }
    // Any positional argument is refused, and the message names the first one.
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    const QString scenarioPath = parser.value(scenarioOption);
    const QString dir = parser.value(dirOption);
    const QString logPath = parser.value(logOption);
    const bool pace = parser.isSet(paceOption);
    // Checked after help and version so that those two work without the required options.
    if (scenarioPath.isEmpty() || dir.isEmpty())
        return usageError(QStringLiteral("--scenario and --dir are required"));

    QFile f(scenarioPath);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tns-instrument-sim: cannot read %s\n", qPrintable(scenarioPath));
        return 1;
    }
    QString error;
    auto scenario = tns::sim::parseScenario(f.readAll(), &error);
    if (!scenario) {
        std::fprintf(stderr, "tns-instrument-sim: %s: %s\n", qPrintable(scenarioPath), qPrintable(error));
        return 1;
    }
    // The command line can only switch pacing on. A scenario with "pace": true stays paced without
    // --pace.
    if (pace)
        scenario->pace = true;

    // The port thread inherits the mask, so only sigwait below sees these.
    sigset_t stopSignals;
    // SIGHUP is blocked along with SIGINT and SIGTERM, so a closed terminal ends the program
    // through the same sigwait and stop() as an interrupt.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tns::sim::Simulator sim(*scenario, dir);
    if (!logPath.isEmpty())
        sim.setByteLogFile(logPath);
    sim.setKeepByteLog(false);
    sim.setErrorsToStderr(true);
    // On failure start() fills error, and stdout stays empty.
    if (!sim.start(&error)) {
        std::fprintf(stderr, "tns-instrument-sim: %s\n", qPrintable(error));
        return 1;
    }
    // Prints one "name -> device path" line per port. The flush makes the mapping reach a reader
    // at the other end of a pipe before the program starts waiting.
    for (const QString& name : sim.ports())
        std::printf("%s -> %s\n", qPrintable(name), qPrintable(sim.devicePath(name)));
    std::fflush(stdout);

    int sig = 0;
    // Returns once any of the three blocked signals is pending. Which signal it was does not
    // change what follows.
    sigwait(&stopSignals, &sig);
    // Counted before stop(). Protocol errors are reported on stderr only, and the exit status
    // stays 0.
    const auto errors = sim.protocolErrors().size();
    sim.stop();
    if (errors > 0)
        std::fprintf(stderr, "tns-instrument-sim: %lld protocol error(s)\n", static_cast<long long>(errors));
    return 0;
}
