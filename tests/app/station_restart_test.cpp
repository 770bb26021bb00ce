// tns-monitor ended (SIGTERM) while the meter's answer to its probe is late
// and kept by the adapter, then started again with --start: the new process
// settles the line the first one left and is measuring within seconds, with
// the meter's own type; the meter never takes one of its bytes for another.

#include "support/sim_harness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

// Readings exchanges finished: the command and the echoes of its six bytes.
int finishedReadings(const QByteArray& fromProgram)
{
    int finished = 0;
    for (qsizetype i = 0; i < fromProgram.size(); ++i)
        if (static_cast<std::uint8_t>(fromProgram[i]) == 163 && i + 6 < fromProgram.size()) {
            ++finished;
            i += 6;
        }
    return finished;
}

void startWindow(QProcess& window, const QTemporaryDir& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.remove("TNS_ARCHIVE");
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(TNS_MONITOR_PATH, {"--archive", dir.filePath("archive.sqlite"), "--start"});
}

TEST(StationRestartTest, AStationRestartedAfterAHeldProbeAnswerIsMeasuringWithinSeconds)
{
    for (const char* kept : {"true", R"("untilSend")"}) {
        SCOPED_TRACE(kept);
        // The search's first probe is answered 700 ms after the window gave up on it.
        tns::testing::SimHarness sim(QStringLiteral(R"({"port": "COM2", "type": 24, "readings": [[1000, 200, 300]],
            "faults": [{"kind": "delay", "command": 55, "exchange": 1, "byte": 1, "ms": 1140, "kept": %1}]})")
                                         .arg(QLatin1String(kept))
                                         .toUtf8());
        ASSERT_TRUE(sim.ok()) << sim.error();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess first;
        startWindow(first, dir);
        ASSERT_TRUE(first.waitForStarted());
        QThread::msleep(1500);
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        ASSERT_TRUE(first.waitForFinished(20000));

        QProcess second;
        QElapsedTimer took;
        took.start();
        startWindow(second, dir);
        ASSERT_TRUE(second.waitForStarted());
        const qsizetype before = sim->bytesFromProgram("COM2").size();
        while (finishedReadings(sim->bytesFromProgram("COM2").mid(before)) < 1 && took.elapsed() < 30000
               && second.state() == QProcess::Running)
            QThread::msleep(5);
        const qint64 ms = took.elapsed();
        const int finished = finishedReadings(sim->bytesFromProgram("COM2").mid(before));
        ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
        second.waitForFinished(20000);
        ASSERT_GE(finished, 1) << "not measuring 30 s after the restart";
        // Start, then the first cycle one 3 s interval later.
        std::printf("[ figures  ] kept %s: first measurement %lld ms after the restart\n", kept,
                    static_cast<long long>(ms));
        EXPECT_LT(ms, 15000);
        EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
    }
}

} // namespace
