// How long `tns-cli --port COM3 measure --count 1` takes to its first
// measurement line against the simulated meter: on a clean line (the last
// run ended its exchanges cleanly), and on a line that a killed run left in
// the middle of an exchange (its mark makes the next run settle the line
// first). Prints the median and the worst of each, with the whole process
// time beside, and the simulator's complaints after the killed runs (the
// killed run itself leaves one: the meter abandons the record it was in).
//
//   bench_cli_first_line [clean runs, default 10] [runs after a kill, default 3]

#include "support/sim_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

struct Timing {
    double headerMs = -1;
    double firstLineMs = -1;
    double processMs = -1;
    bool ok = false;
};

Timing measureOnce()
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(TNS_CLI_PATH), {"--port", "COM3", "measure", "--count", "1"});
    Timing r;
    QByteArray out;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(5);
        out += p.readAllStandardOutput();
        // The header, then the measurement.
        if (r.headerMs < 0 && out.count('\n') >= 1)
            r.headerMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (r.firstLineMs < 0 && out.count('\n') >= 2)
            r.firstLineMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (t.elapsed() > 30000)
            break;
    }
    p.waitForFinished(30000);
    r.processMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && r.firstLineMs >= 0;
    return r;
}

// A download at 9600 baud killed 300 ms in: certainly in the middle of a record.
void killedDownload()
{
    QProcess p;
    p.start(QStringLiteral(TNS_CLI_PATH), {"--port", "COM3", "download"});
    p.waitForStarted();
    QThread::msleep(300);
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished(10000);
}

void report(const char* what, std::vector<Timing> runs)
{
    int failed = 0;
    std::vector<double> header, first, whole;
    for (const Timing& r : runs) {
        if (!r.ok) {
            ++failed;
            continue;
        }
        header.push_back(r.headerMs);
        first.push_back(r.firstLineMs);
        whole.push_back(r.processMs);
    }
    std::sort(header.begin(), header.end());
    std::sort(first.begin(), first.end());
    std::sort(whole.begin(), whole.end());
    if (first.empty()) {
        std::printf("%s: every run failed\n", what);
        return;
    }
    std::printf("%s: %zu runs; header line median %.0f ms, worst %.0f ms; measurement line median %.0f ms, worst "
                "%.0f ms; whole process median %.0f ms, worst %.0f ms; %d failed\n",
                what, first.size(), header[header.size() / 2], header.back(), first[first.size() / 2], first.back(),
                whole[whole.size() / 2], whole.back(), failed);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int clean = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int afterKill = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    {
        tns::testing::SimHarness sim(R"({"port": "COM3", "silentPorts": ["COM1"], "readings": [[500, 250, 300]]})");
        if (!sim.ok()) {
            std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
            return 1;
        }
        std::vector<Timing> runs;
        for (int i = 0; i < clean; ++i)
            runs.push_back(measureOnce());
        report("clean line", runs);
    }
    {
        tns::testing::SimHarness sim(R"({"port": "COM3", "pace": true, "readings": [[500, 250, 300]],
            "logger": {"generate": {"count": 3000}}})");
        if (!sim.ok()) {
            std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
            return 1;
        }
        std::vector<Timing> runs;
        for (int i = 0; i < afterKill; ++i) {
            killedDownload();
            runs.push_back(measureOnce());
        }
        report("after a killed download", runs);
        std::printf("simulator complaints after %d killed downloads: %lld\n", afterKill,
                    static_cast<long long>(sim->protocolErrors().size()));
        for (const QString& e : sim->protocolErrors())
            std::printf("  %s\n", qPrintable(e));
    }
    return 0;
}
