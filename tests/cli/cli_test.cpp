// tns-cli run as a user runs it, against the simulated meter.

#include "support/sim_harness.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out, err;
    QStringList lines() const { return out.split("\r\n", Qt::SkipEmptyParts); }
};

CliRun runCli(const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    p.start(TNS_CLI_PATH, args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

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
    EXPECT_TRUE(info.out.contains("type: 65\nconfiguration: 1\n")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("panel 2: гол.2\n"));
    EXPECT_TRUE(info.out.contains("start: disabled"));

    // Two readings: the worked example, then RH 0 with its empty dew point.
    const CliRun measure = runCli({"--port", "COM3", "measure", "--count", "2", "--interval", "0"});
    EXPECT_EQ(measure.exitCode, 0) << measure.err.toStdString();
    const QStringList rows = measure.lines();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], kHeader);
    EXPECT_TRUE(rows[1].endsWith(",22,21.5,50,25,30,18.5,13.9,33.2,51.2")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(",10.8,10.8,0,20,20,6.8,,20,0")) << rows[2].toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d,").match(rows[1]).hasMatch());

    // The download stops at the hour that jumps from 0 to 2.
    const CliRun download = runCli({"download"});
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    const QStringList records = download.lines();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[1], "23:5 7.4.10,22,21.5,50,25,30,18.5,13.9,33.2,51.2");
    EXPECT_EQ(records[2], "0:15 8.4.10,19,19.5,50,25,25,18.5,13.9,25,0");
    EXPECT_EQ(records[3], "0:25 8.4.10,10.8,10.8,0,20,20,6.8,,20,0");

    const CliRun clock = runCli({"set-clock", "--time", "2100-04-14 09:05"});
    EXPECT_EQ(clock.exitCode, 0) << clock.err.toStdString();
    EXPECT_TRUE(clock.out.startsWith("sent: 175 5 9 14 4 100")) << clock.out.toStdString();
    ASSERT_EQ(sim->clockSettings().size(), 1u);

    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(CliTest, UsageErrorsExitTwo)
{
    const QStringList cases[] = {
        {},
        {"measure", "--count", "0"},
        {"measure", "--interval", "soon"},
        {"--port", "COM9", "info"},
        {"download", "--count", "2"},
        {"set-clock", "--time", "yesterday"},
        {"fly"},
    };
    for (const QStringList& args : cases) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("tns-cli: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Usage: tns-cli")) << args.join(' ').toStdString();
    }
    const CliRun help = runCli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: tns-cli [--port COMn | --device PATH] download"));
}

TEST(CliTest, SilentMeterExitsThree)
{
    tns::testing::SimHarness sim(R"({"port": "COM2", "faults": [{"kind": "dead"}]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    for (const QStringList& args : {QStringList{"info"}, QStringList{"--port", "COM2", "measure"},
                                    QStringList{"--device", sim.comDir() + "/COM2", "set-clock"}}) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.exitCode, 3) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.trimmed(), "Нет отклика от прибора");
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
    p.start(TNS_CLI_PATH, {"--port", "COM1", "measure", "--count", "100", "--interval", "0.5"});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    while (out.count("\r\n") < 3 && p.waitForReadyRead(5000))
        out += p.readAllStandardOutput();
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_GE(out.count("\r\n"), 3);
    EXPECT_LT(out.count("\r\n"), 101);
    // The port was closed: another exchange gets it at once.
    EXPECT_EQ(runCli({"--port", "COM1", "info"}).exitCode, 0);
}

} // namespace
