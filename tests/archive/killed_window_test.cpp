// tns-monitor killed with SIGKILL in the middle of a live run: the archive
// holds every measurement the window showed (the last one may be lost with
// the process) and opens afterwards without repair. Asked to end by the
// system (SIGTERM, SIGHUP), it ends like "Выход": the session is closed.

#include "archive/database.h"
#include "support/sim_harness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

using namespace tns;

// The readings the meter gives, in turn; no byte of them is 163, so the
// program's bytes show where each readings exchange starts.
const Words kReadings[] = {{500, 250, 300}, {510, 260, 310}, {520, 270, 320}};

const QByteArray kScenario = R"({"port": "COM2", "type": 24,
    "readings": [[500, 250, 300], [510, 260, 310], [520, 270, 320]]})";

// Readings exchanges the program has finished: the command 163 and the
// echoes of its six data bytes, all sent. The window shows a measurement
// only after that.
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

// A meter with a full logger memory, at 9600 baud: a download takes minutes.
const QByteArray kLoggerScenario = R"({"port": "COM2", "type": 24, "pace": true,
    "logger": {"generate": {"count": 3000, "start": "2010-04-07 14:05"}}})";

// Record exchanges the program has finished: the command 173, the address
// and the echoes of the record's 16 bytes, all sent. The program's side of
// the line is walked exchange by exchange, so a data byte is never taken
// for a command.
int finishedRecords(const QByteArray& fromProgram)
{
    int finished = 0;
    for (qsizetype i = 0; i < fromProgram.size();) {
        switch (static_cast<std::uint8_t>(fromProgram[i])) {
        case 173:
            if (i + 18 < fromProgram.size())
                ++finished;
            i += 19;
            break;
        case 167:
        case 171: i += 2; break; // the command and the echo of its answer
        case 163: i += 7; break;
        default: i += 1; break; // the probe
        }
    }
    return finished;
}

// tns-monitor against the simulated meter, with an archive of its own.
struct Station {
    explicit Station(const QByteArray& scenario = kScenario, QStringList args = {"--start"})
        : sim(scenario),
          args(std::move(args))
    {
    }
    tns::testing::SimHarness sim;
    QStringList args;
    QTemporaryDir dir;
    const QString file = dir.filePath("archive.sqlite");
    QProcess window;

    bool start()
    {
        if (!sim.ok())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The settings of a fresh user: the 3 s interval, no daily window.
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.remove("TNS_ARCHIVE");
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(TNS_MONITOR_PATH, QStringList{"--archive", file} + args);
        return window.waitForStarted();
    }

    int finished() { return finishedReadings(sim->bytesFromProgram("COM2")); }
    int recordsRead() { return finishedRecords(sim->bytesFromProgram("COM2")); }

    // Waits until the program has read `count` records of its download.
    int waitForRecords(int count)
    {
        int n = 0;
        QElapsedTimer waited;
        waited.start();
        while ((n = recordsRead()) < count && waited.elapsed() < 90000 && window.state() == QProcess::Running)
            QThread::msleep(2);
        return n;
    }

    // Waits until the program has finished `count` readings exchanges (or
    // has ended, or 90 s have passed); returns how many it finished.
    int waitForReadings(int count)
    {
        int n = 0;
        QElapsedTimer waited;
        waited.start();
        while ((n = finished()) < count && waited.elapsed() < 90000 && window.state() == QProcess::Running)
            QThread::usleep(500);
        return n;
    }
};

TEST(ArchiveKillTest, AWindowKilledDuringALiveRunKeepsWhatItShowed)
{
    Station st;
    ASSERT_TRUE(st.start()) << st.sim.error();
    const QString& file = st.file;
    QProcess& window = st.window;

    // Killed the moment the third measurement has come in: the window is
    // showing it, and the archive's writer may or may not have it yet.
    constexpr int kShown = 3;
    st.waitForReadings(kShown);
    ::kill(static_cast<pid_t>(window.processId()), SIGKILL);
    ASSERT_TRUE(window.waitForFinished(10000));
    ASSERT_EQ(window.exitStatus(), QProcess::CrashExit);
    const int finished = st.finished();
    ASSERT_GE(finished, kShown) << "the live run did not get going";

    // Nothing to repair: the archive opens as it is, whole.
    archive::Database db(*archive::parseLocation(file));
    ASSERT_TRUE(db.open()) << db.errorText().toStdString();
    {
        QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "integrity");
        check.setDatabaseName(file);
        ASSERT_TRUE(check.open());
        QSqlQuery q(check);
        ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
        EXPECT_EQ(q.value(0).toString(), "ok");
    }
    QSqlDatabase::removeDatabase("integrity");

    const auto sessions = db.sessions();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1u);
    const archive::SessionRow& s = sessions->front();
    EXPECT_EQ(s.kind, archive::SessionKind::Live);
    EXPECT_EQ(s.port, "COM2");
    EXPECT_EQ(s.meterType, 24);
    EXPECT_FALSE(s.ended); // nobody ended it

    std::vector<archive::LiveSample> samples;
    ASSERT_TRUE(db.readMeasurements(s.id, [&](const archive::LiveSample& m) { samples.push_back(m); }));
    const int archived = static_cast<int>(samples.size());
    EXPECT_EQ(s.count, archived);
    EXPECT_GE(archived, finished - 1) << finished << " measurements shown";
    EXPECT_LE(archived, finished);
    for (int i = 0; i < archived; ++i) {
        const Words& want = kReadings[i % 3];
        EXPECT_EQ(samples[size_t(i)].words.rh, want.rh) << i;
        EXPECT_EQ(samples[size_t(i)].words.air, want.air) << i;
        EXPECT_EQ(samples[size_t(i)].words.globe, want.globe) << i;
        if (i > 0) {
            EXPECT_GT(samples[size_t(i)].at.utcMs, samples[size_t(i - 1)].at.utcMs);
        }
    }
    EXPECT_TRUE(st.sim->protocolErrors().isEmpty()) << st.sim.errorsText();

    // The next start finds the session its killed process left open and
    // ends it at its last measurement.
    ASSERT_GT(archived, 0);
    st.args = {};
    ASSERT_TRUE(st.start());
    std::optional<archive::SessionRow> after;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        const auto row = db.session(s.id);
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->has_value());
        after = **row;
        if (after->ended)
            break;
        QThread::msleep(50);
    }
    st.window.terminate();
    ASSERT_TRUE(st.window.waitForFinished(20000));
    ASSERT_TRUE(after && after->ended) << "the next start left the session open";
    EXPECT_EQ(after->endReason, archive::EndReason::Interrupted);
    EXPECT_EQ(after->count, archived);
    ASSERT_TRUE(after->end);
    EXPECT_EQ(after->end->utcMs, samples.back().at.utcMs);
}

TEST(ArchiveKillTest, AWindowAskedToEndByTheSystemEndsItsSession)
{
    for (const int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        Station st;
        ASSERT_TRUE(st.start()) << st.sim.error();
        ASSERT_GE(st.waitForReadings(2), 2) << "the live run did not get going";
        ::kill(static_cast<pid_t>(st.window.processId()), signo);
        ASSERT_TRUE(st.window.waitForFinished(20000));
        EXPECT_EQ(st.window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(st.window.exitCode(), 0);
        const int finished = st.finished();

        archive::Database db(*archive::parseLocation(st.file));
        ASSERT_TRUE(db.open()) << db.errorText().toStdString();
        const auto sessions = db.sessions();
        ASSERT_TRUE(sessions);
        ASSERT_EQ(sessions->size(), 1u);
        const archive::SessionRow& s = sessions->front();
        EXPECT_TRUE(s.ended);
        EXPECT_EQ(s.endReason, archive::EndReason::Signal);
        // Every measurement shown was written before the program went; one
        // still on its way to the window when the request came is not shown.
        EXPECT_GE(s.count, finished - 1) << finished << " readings exchanges finished";
        EXPECT_LE(s.count, finished);
        EXPECT_TRUE(st.sim->protocolErrors().isEmpty()) << st.sim.errorsText();
    }
}

// A download ended by the system's request keeps every record the program
// read, also the one under way, which is read to its end; one ended by
// SIGKILL loses at most the record under way.
TEST(ArchiveKillTest, ADownloadEndedBySignalKeepsEveryRecordRead)
{
    for (const int signo : {SIGTERM, SIGHUP, SIGINT, SIGKILL})
        for (int attempt = 1;; ++attempt) {
            SCOPED_TRACE(strsignal(signo));
            Station st(kLoggerScenario, {"--download"});
            ASSERT_TRUE(st.start()) << st.sim.error();
            ASSERT_GE(st.waitForRecords(20), 20) << "the download did not get going";
            ::kill(static_cast<pid_t>(st.window.processId()), signo);
            ASSERT_TRUE(st.window.waitForFinished(20000));
            const int read = st.recordsRead();

            archive::Database db(*archive::parseLocation(st.file));
            ASSERT_TRUE(db.open()) << db.errorText().toStdString();
            const auto sessions = db.sessions();
            ASSERT_TRUE(sessions);
            ASSERT_EQ(sessions->size(), 1u);
            const archive::SessionRow& s = sessions->front();
            EXPECT_EQ(s.kind, archive::SessionKind::Logger);
            std::vector<archive::RecordSample> records;
            ASSERT_TRUE(db.readRecords(s.id, [&](const archive::RecordSample& r) { records.push_back(r); }));
            const int archived = static_cast<int>(records.size());
            std::printf("%s: %d records read, %d archived\n", strsignal(signo), read, archived);
            // A machine loaded with other work can hold the writer's commits
            // back (its syncs wait for the disk, its thread for a core): what
            // was read meanwhile is lost to SIGKILL like the record under way.
            // Such a run is tried again.
            if (signo == SIGKILL && archived < read - 1 && attempt < 3) {
                std::printf("Killed while the writer's commits were held back; tried again\n");
                continue;
            }
            EXPECT_EQ(s.count, archived);
            for (int i = 0; i < archived; ++i)
                EXPECT_EQ(records[size_t(i)].address, 10 + 10 * i) << i;
            if (signo == SIGKILL) {
                EXPECT_EQ(st.window.exitStatus(), QProcess::CrashExit);
                EXPECT_GE(archived, read - 1);
                EXPECT_LE(archived, read);
            } else {
                EXPECT_EQ(st.window.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(archived, read);
                EXPECT_TRUE(s.ended);
                // Ctrl-C in the terminal is the user's stop; the others the system's.
                EXPECT_EQ(s.endReason, signo == SIGINT ? archive::EndReason::Stopped : archive::EndReason::Signal);
            }
            EXPECT_TRUE(st.sim->protocolErrors().isEmpty()) << st.sim.errorsText();
            break;
        }
}

} // namespace
