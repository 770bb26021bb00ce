// tns-instrument-sim: plays the meter on pseudo-terminals until interrupted.

#include "instrument-sim/scenario.h"
#include "instrument-sim/simulator.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

const char kUsage[] =
    "usage: tns-instrument-sim --scenario FILE --dir DIR [--pace] [--log FILE]\n"
    "\n"
    "Publishes each port of the scenario as a symbolic link DIR/COMn to a\n"
    "pseudo-terminal and plays the meter on it until SIGINT or SIGTERM.\n"
    "Start the program with TNS_COM_DIR=DIR to have it find the meter there.\n"
    "\n"
    "  --scenario FILE  the meter, its readings, memory and faults (JSON)\n"
    "  --dir DIR        where the COMn links go (made if missing)\n"
    "  --pace           9600 baud timing: every byte takes about 1.04 ms\n"
    "  --log FILE       write every byte and protocol error to FILE as it happens\n";

int usage(const char* problem)
{
    if (problem)
        std::fprintf(stderr, "tns-instrument-sim: %s\n\n", problem);
    std::fputs(kUsage, problem ? stderr : stdout);
    return problem ? 2 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QString scenarioPath, dir, logPath;
    bool pace = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&](QString* out) {
            if (i + 1 >= argc)
                return false;
            *out = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        if (!std::strcmp(a, "--scenario")) {
            if (!value(&scenarioPath))
                return usage("--scenario needs a file");
        } else if (!std::strcmp(a, "--dir")) {
            if (!value(&dir))
                return usage("--dir needs a directory");
        } else if (!std::strcmp(a, "--log")) {
            if (!value(&logPath))
                return usage("--log needs a file");
        } else if (!std::strcmp(a, "--pace")) {
            pace = true;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            return usage(nullptr);
        } else {
            return usage((std::string("unknown argument ") + a).c_str());
        }
    }
    if (scenarioPath.isEmpty() || dir.isEmpty())
        return usage("--scenario and --dir are required");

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
    if (pace)
        scenario->pace = true;

    // The port thread inherits the mask, so only sigwait below sees these.
    sigset_t stopSignals;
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
    if (!sim.start(&error)) {
        std::fprintf(stderr, "tns-instrument-sim: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString& name : sim.ports())
        std::printf("%s -> %s\n", qPrintable(name), qPrintable(sim.devicePath(name)));
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    const auto errors = sim.protocolErrors().size();
    sim.stop();
    if (errors > 0)
        std::fprintf(stderr, "tns-instrument-sim: %lld protocol error(s)\n", static_cast<long long>(errors));
    return 0;
}
