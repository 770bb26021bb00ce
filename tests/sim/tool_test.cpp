// The stand-alone tool: publishes its ports, serves them, and cleans up on SIGTERM.

#include "program_side.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// Runs the built tool as a child process: it prints one line per port, answers on the link it
// made, and on SIGTERM removes its links and leaves the byte log behind.
TEST(SimulatorTool, PrintsItsPortsServesThemAndRemovesThemOnSigterm)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString scenario = tmp.filePath("s.json");
    {
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // COM3 answers the probe with 0; COM1 gets a link but never answers.
        f.write(R"({"port": "COM3", "silentPorts": ["COM1"], "probeAnswer": 0})");
    }
    const QString dir = tmp.filePath("com");
    const QString log = tmp.filePath("bytes.log");

    QProcess tool;
    tool.start(QStringLiteral(TNS_SIM_TOOL),
               {"--scenario", scenario, "--dir", dir, "--log", log});
    ASSERT_TRUE(tool.waitForStarted());
    QStringList lines;
    // Each wait gives the tool up to 5 s for more output; a wait that times out ends the loop, so
    // the assert below prints the tool's stderr instead of hanging.
    while (lines.size() < 2 && tool.waitForReadyRead(5000))
        while (tool.canReadLine())
            lines << QString::fromLocal8Bit(tool.readLine()).trimmed();
    ASSERT_EQ(lines.size(), 2) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(lines[0].startsWith("COM3 -> /dev/pts/")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("COM1 -> /dev/pts/")) << lines[1].toStdString();

    {
        // Scoped, so the program side closes its line before the tool is stopped.
        ProgramSide line(QDir(dir).filePath("COM3"));
        EXPECT_EQ(line.command(55), std::optional<std::uint8_t>(0));
    }

    ::kill(static_cast<pid_t>(tool.processId()), SIGTERM);
    // NormalExit with code 0 means the tool handled SIGTERM and exited by itself; being killed by
    // the signal would count as a crash exit.
    ASSERT_TRUE(tool.waitForFinished(5000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(QDir(dir).filePath("COM3")).isSymLink());
    EXPECT_FALSE(QFileInfo(QDir(dir).filePath("COM1")).isSymLink());

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    // The command 55 sent above is 0x37 in the log, and 0x00 is the scenario's probeAnswer coming
    // back.
    EXPECT_TRUE(text.contains("COM3 in  0x37")) << text.toStdString();
    EXPECT_TRUE(text.contains("COM3 out 0x00")) << text.toStdString();
}

// A misspelled key must stop the tool before it makes any link, and stderr must name that key.
TEST(SimulatorTool, RefusesABadScenarioWithTheReason)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString scenario = tmp.filePath("s.json");
    {
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"port": "COM3", "tpye": 24})");
    }
    QProcess tool;
    tool.start(QStringLiteral(TNS_SIM_TOOL), {"--scenario", scenario, "--dir", tmp.filePath("com")});
    ASSERT_TRUE(tool.waitForFinished(5000));
    EXPECT_NE(tool.exitCode(), 0);
    EXPECT_TRUE(tool.readAllStandardError().contains("unknown key \"tpye\""));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("com/COM3")));
}
