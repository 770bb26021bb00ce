// The link against the simulated meter over real pseudo-terminals: the
// system serial port, COMn resolution through TNS_COM_DIR, the search, the
// exchanges on the wire and the port released on every way out.

#include "link/exchanges.h"
#include "link/link_thread.h"
#include "link/meter_client.h"
#include "link/port_names.h"
#include "support/line_holder.h"
#include "support/sim_harness.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tns::link::test {
namespace {

using tns::testing::SimHarness;

// Builds a link over the operating system's serial port and sets its COM number. Unlike FakeLink
// it passes no path resolver, so turning COMn into a path is left to Link itself, which is what
// these tests exercise.
std::unique_ptr<Link> systemLink(int portNumber)
{
    auto link = std::make_unique<Link>(makeSystemSerialPort());
    link->PortNumber = static_cast<std::int8_t>(portNumber);
    return link;
}

using tns::test::LineHolder;

// Compares the flags, every control character and both speeds rather than the whole struct, since
// termios may carry other fields. The speeds go through cfgetispeed and cfgetospeed because where
// a speed is stored differs between platforms.
bool sameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
           && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc))
           && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal of our own: its controlling side, and the path of the
// terminal side in `path`; -1 when none can be made.
int openTerminal(QString* path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    // grantpt and unlockpt must both succeed before the terminal side can be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        // The controlling side is closed only if it was opened, so a failure in grantpt or
        // unlockpt leaks no descriptor.
        if (master >= 0)
            ::close(master);
        return -1;
    }
    *path = QString::fromLocal8Bit(::ptsname(master));
    // The caller owns this descriptor and must close it.
    return master;
}

TEST(LinkSim, ClosingAPortGivesBackTheTerminalSettingsItFound)
{
    // A terminal in the state a shell leaves it: cooked, echoing, 38400 baud.
    QString path;
    const int master = openTerminal(&path);
    ASSERT_GE(master, 0);
    const int slave = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Sets up the state that closing the port must give back. Any other leftover flags stay as the
    // terminal had them.
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= ICRNL | IXON;
    before.c_oflag |= OPOST | ONLCR;
    cfsetispeed(&before, B38400);
    cfsetospeed(&before, B38400);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
    // Reading the settings back makes `before` what the terminal really holds, because tcsetattr
    // can report success after applying only part of a request.
    ASSERT_EQ(::tcgetattr(slave, &before), 0);

    auto port = makeSystemSerialPort();
    // Two rounds on one port object show that the second open again finds and restores the
    // settings, not just the first.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(port->open(path), OpenResult::Opened);
        termios during{};
        ASSERT_EQ(::tcgetattr(slave, &during), 0);
        // While the port is open the line runs at 9600 baud with canonical mode and echo off, so
        // single bytes pass unchanged.
        EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B9600));
        EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
        // 0x37 is ASCII '7', which the controlling side must receive at 282.
        EXPECT_TRUE(port->writeByte(0x37));
        port->close();
        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_TRUE(sameSettings(before, after)) << "round " << round;
        // The line works between the rounds: the byte came through.
        pollfd p{master, POLLIN, 0};
        // The byte is read only after the close has put output processing back. It still arrives
        // as '7' because ONLCR maps only newlines. The 2000 ms timeout keeps a lost byte from
        // hanging the test.
        ASSERT_EQ(::poll(&p, 1, 2000), 1);
        char got = 0;
        EXPECT_EQ(::read(master, &got, 1), 1);
        EXPECT_EQ(got, '7');
    }
    ::close(slave);
    ::close(master);
}

// A byte that came in with the one read is held back and told, so that the
// link sees a byte nobody asked for without asking the device every time.
TEST(LinkSim, TheSystemPortTellsOfAByteThatCameWithTheOneRead)
{
    QString path;
    const int master = openTerminal(&path);
    ASSERT_GE(master, 0);
    auto port = makeSystemSerialPort();
    ASSERT_EQ(port->open(path), OpenResult::Opened);
    const auto send = [master](std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            ASSERT_EQ(::write(master, &b, 1), 1);
        // The pause lets both bytes reach the terminal side before the first readByte, so one read
        // of the device picks them up together.
        QThread::msleep(50); // through the terminal
    };
    std::uint8_t b = 0;
    send({0xA1, 0xA2});
    // The read returns 0xA1 and keeps 0xA2 back. The port reports the held byte both through
    // moreCameWithLastByte and through inputWaiting.
    ASSERT_TRUE(port->readByte(b, 1000));
    EXPECT_EQ(b, 0xA1);
    EXPECT_TRUE(port->moreCameWithLastByte());
    EXPECT_TRUE(port->inputWaiting());
    // The held byte is handed out without touching the device, and after it nothing is left.
    ASSERT_TRUE(port->readByte(b, 1000));
    EXPECT_EQ(b, 0xA2);
    EXPECT_FALSE(port->moreCameWithLastByte());
    EXPECT_FALSE(port->inputWaiting());

    // A byte that arrives alone sets no "more came" flag.
    send({0xB1});
    ASSERT_TRUE(port->readByte(b, 1000));
    EXPECT_EQ(b, 0xB1);
    EXPECT_FALSE(port->moreCameWithLastByte());
    // A byte held back is not carried over to the next open.
    send({0xC1, 0xC2});
    // This read takes 0xC1 and holds back 0xC2. The close and reopen must discard it, so the 50 ms
    // read at 323 finds nothing.
    ASSERT_TRUE(port->readByte(b, 1000));
    port->close();
    ASSERT_EQ(port->open(path), OpenResult::Opened);
    EXPECT_FALSE(port->inputWaiting());
    EXPECT_FALSE(port->readByte(b, 50));
    port->close();
    ::close(master);
}

TEST(LinkSim, ResolvesOnlyThePublishedPorts)
{
    // The simulator publishes the meter on COM5 and a silent line on COM2. Every other COM number
    // has no path, so resolvePort returns an empty string for it.
    SimHarness sim(R"({"port": "COM5", "silentPorts": ["COM2"]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    EXPECT_EQ(resolvePort(5), sim.linkPath("COM5"));
    EXPECT_EQ(resolvePort(2), sim.linkPath("COM2"));
    for (int n : {1, 3, 4, 6, 7, 8})
        EXPECT_TRUE(resolvePort(n).isEmpty()) << n;
}

TEST(LinkSim, ScanProbesEachPortOnceAndFindsTheMeterBehindSilentOnes)
{
    // Four silent lines come before the meter on COM5. Entries six to eight are Absent because
    // nothing is published there.
    SimHarness sim(R"({"port": "COM5", "silentPorts": ["COM1", "COM2", "COM3", "COM4"]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto link = systemLink(1);
    using S = PortState;
    EXPECT_EQ(scanPorts(*link),
              (PortStates{S::Silent, S::Silent, S::Silent, S::Silent, S::Answers, S::Absent, S::Absent, S::Absent}));
    // Each port got exactly one byte, "7" (55, the probe command), which shows that a silent port
    // is not probed a second time.
    for (const char* silent : {"COM1", "COM2", "COM3", "COM4"})
        EXPECT_EQ(sim->bytesFromProgram(silent), QByteArray("7")) << silent;
    EXPECT_EQ(sim->bytesFromProgram("COM5"), QByteArray("7"));
    // The scan closes whatever port it last opened.
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

// COM1 held by another program, COM2 a file, COM3 a directory, COM4 a FIFO,
// COM5 the meter, COM6 a link to nothing.
struct UnusablePorts {
    // The meter sits on COM5, and COM1 is a silent line so that it exists as a terminal for the
    // holder to lock.
    SimHarness sim{R"({"port": "COM5", "silentPorts": ["COM1"]})"};
    std::optional<LineHolder> other;

    bool make()
    {
        if (!sim.ok())
            return false;
        // The holder keeps COM1 open, so the link's open of it reports Busy.
        other.emplace(sim.linkPath("COM1"));
        const QString dir = sim.comDir();
        // Opening for writing creates COM2 as an empty regular file. The file stays on disk after
        // the QFile closes at the end of make.
        QFile file(dir + "/COM2");
        // The && chain stops at the first step that fails. COM6 is a symbolic link to "gone",
        // which is never created, so the link dangles.
        return other->holds() && file.open(QIODevice::WriteOnly) && QDir(dir).mkdir("COM3")
               && ::mkfifo(QFile::encodeName(dir + "/COM4").constData(), 0600) == 0
               && QFile::link(dir + "/gone", dir + "/COM6");
    }
};

TEST(LinkSim, ScanTellsWhyAPortCannotBeUsed)
{
    UnusablePorts ports;
    ASSERT_TRUE(ports.make()) << ports.sim.error();
    auto link = systemLink(1);
    using S = PortState;
    // The file, the directory and the FIFO all count as NotTerminal. The dangling link on COM6
    // counts as Absent, like the unpublished COM7 and COM8.
    EXPECT_EQ(scanPorts(*link),
              (PortStates{S::Busy, S::NotTerminal, S::NotTerminal, S::NotTerminal, S::Answers, S::Absent, S::Absent, S::Absent}));
    // An exchange on such a port says why nobody answered.
    const std::pair<int, OpenResult> cases[] = {
        {1, OpenResult::Busy}, {2, OpenResult::NotTerminal}, {3, OpenResult::NotTerminal},
        {4, OpenResult::NotTerminal}, {6, OpenResult::Absent}, {5, OpenResult::Opened}};
    // presenceCheck succeeds only on COM5. lastOpen keeps the outcome of the open each check made,
    // so a failed exchange can say why.
    for (const auto& [n, result] : cases) {
        link->PortNumber = static_cast<std::int8_t>(n);
        EXPECT_EQ(presenceCheck(*link), n == 5) << n;
        EXPECT_EQ(link->lastOpen(), result) << n;
    }
    // COM1 was held throughout, so not even the probe byte reached it.
    EXPECT_TRUE(ports.sim->bytesFromProgram("COM1").isEmpty());
    EXPECT_TRUE(ports.sim->protocolErrors().isEmpty()) << ports.sim.errorsText();
}

TEST(LinkSim, TheSearchNamesAnUnusablePortOnceUntilItsReasonChanges)
{
    UnusablePorts ports;
    ASSERT_TRUE(ports.make()) << ports.sim.error();
    // With the meter's path removed, no port answers and the search keeps going round the ports.
    QFile::remove(ports.sim.linkPath("COM5")); // no meter: the search goes round
    QObject receiver;
    QList<std::pair<int, OpenResult>> problems;
    int searching = 0;
    LinkThread thread(std::make_unique<Link>(makeSystemSerialPort()));
    QObject::connect(&thread, &LinkThread::portProblem, &receiver,
                     [&](int port, OpenResult why) { problems << std::pair(port, why); });
    QObject::connect(&thread, &LinkThread::searchStep, &receiver, [&](SearchStep) { ++searching; });
    thread.start();
    // Three passes over the ports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return searching >= 3 * kPortCount; }, 20000));
    using P = std::pair<int, OpenResult>;
    // Three passes met the same four problems, yet each was named once. COM6 and the unpublished
    // ports are Absent and are never named.
    EXPECT_EQ(problems,
              (QList<P>{P(1, OpenResult::Busy), P(2, OpenResult::NotTerminal), P(3, OpenResult::NotTerminal),
                        P(4, OpenResult::NotTerminal)}));
    // Freed, and held again: named again.
    ports.other.reset();
    const int seen = searching;
    ASSERT_TRUE(QTest::qWaitFor([&] { return searching >= seen + 2 * kPortCount; }, 20000));
    // The search itself holds COM1 while it probes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ports.other.emplace(ports.sim.linkPath("COM1")).holds(); }, 5000));
    // The fifth problem is COM1, Busy again: its reason went from Busy to something else and back,
    // so it is named anew.
    ASSERT_TRUE(QTest::qWaitFor([&] { return problems.size() == 5; }, 20000));
    EXPECT_EQ(problems.last(), P(1, OpenResult::Busy));
}

TEST(LinkSim, APortHeldByAnotherProgramDoesNotAnswerAndGetsNoByte)
{
    SimHarness sim(R"({"port": "COM2"})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto link = systemLink(2);
    {
        LineHolder other(sim.linkPath("COM2"));
        ASSERT_TRUE(other.holds());
        EXPECT_FALSE(presenceCheck(*link));
        // Index 1 is COM2, because the states run from COM1.
        EXPECT_EQ(scanPorts(*link)[1], PortState::Busy);
        EXPECT_TRUE(sim->bytesFromProgram("COM2").isEmpty());
    }
    EXPECT_TRUE(presenceCheck(*link));
    // While the link holds the port, nobody else gets it.
    link->OpenPort(2);
    ASSERT_TRUE(link->isOpen());
    EXPECT_FALSE(LineHolder(sim.linkPath("COM2")).holds());
    link->ClosePort();
    EXPECT_TRUE(LineHolder(sim.linkPath("COM2")).holds());
}

TEST(LinkSim, ExchangesOnTheWire)
{
    SimHarness sim(R"({"port": "COM3", "readings": [[500, 250, 300], [65535, 0, 258]],
                       "logger": {"records": [
        {"word0": 258, "rh": 500, "tv": 250, "tsh": 300, "byte8": 3, "minute": 5, "hour": 14,
         "day": 7, "month": 4, "year": 10, "word14": 772},
        {"bytes": [0, 3, 13, 17, 19, 127, 255, 0, 0, 6, 15, 10, 4, 7, 0, 0]}]}})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto link = systemLink(3);

    using Six = std::array<std::uint8_t, kReadingsBytes>;
    // Each reading goes out as a big-endian pair of bytes: 500 = 1*256+244 gives {1, 244}, 250
    // gives {0, 250}, and 300 gives {1, 44}. For the second reading, 65535 gives {255, 255} and
    // 258 gives {1, 2}.
    EXPECT_EQ(readCurrent(*link), (Six{1, 244, 0, 250, 1, 44}));
    EXPECT_EQ(readCurrent(*link), (Six{255, 255, 0, 0, 1, 2}));

    std::vector<std::array<std::uint8_t, kRecordBytes>> records;
    // The callback's bool decides whether the download goes on; here it would stop at an address
    // of 20 or more.
    EXPECT_EQ(downloadRecords(*link,
                              [&](std::uint16_t address, const auto& bytes) {
                                  records.push_back(bytes);
                                  return address < 20;
                              }),
              LoggerReadEnd::Finished);
    ASSERT_EQ(records.size(), 2u);
    using Sixteen = std::array<std::uint8_t, kRecordBytes>;
    // Traced from the first record: word0 258 gives 1, 2; rh, tv and tsh give the pairs shown;
    // then byte8 3, minute 5 and hour 14. Next come year 10, month 4 and day 7 in that order, and
    // word14 772 = 3*256+4 gives 3, 4.
    EXPECT_EQ(records[0], (Sixteen{1, 2, 1, 0xF4, 0, 0xFA, 1, 0x2C, 3, 5, 14, 10, 4, 7, 3, 4}));
    EXPECT_EQ(records[1], (Sixteen{0, 3, 13, 17, 19, 127, 255, 0, 0, 6, 15, 10, 4, 7, 0, 0}));
    // One exchange of command 173 is made per record.
    EXPECT_EQ(sim->exchangeCount(173), 2);

    EXPECT_TRUE(setClock(*link, {5, 9, 14, 4, 2010}));
    ASSERT_EQ(sim->clockSettings().size(), 1u);
    // Of the clock value only the year changes on the wire, going out as 2010 - 2000 = 10.
    EXPECT_EQ(sim->clockSettings()[0], (tns::sim::ClockSetting{5, 9, 14, 4, 10}));

    EXPECT_TRUE(presenceCheck(*link));
    // Each exchange opens the port and closes it again when done.
    EXPECT_FALSE(link->isOpen());
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(LinkSim, TypeQueryAsksForTheConfigurationOnlyForType65)
{
    struct Case {
        int type, config;
        std::optional<std::uint8_t> sub;
    };
    // Only type 65 leads to the configuration query (command 171), and its sub code equals the
    // configured value. Types 24 and 7 get no sub code whatever their config.
    for (const Case& c : {Case{24, 2, std::nullopt}, Case{65, 1, 1}, Case{65, 2, 2}, Case{7, 1, std::nullopt}}) {
        SCOPED_TRACE(c.type);
        SimHarness sim(QStringLiteral(R"({"port": "COM1", "type": %1, "config": %2})").arg(c.type).arg(c.config).toUtf8());
        ASSERT_TRUE(sim.ok()) << sim.error();
        auto link = systemLink(1);
        const auto answer = typeQuery(*link);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->configCode, c.type);
        EXPECT_EQ(answer->configSubCode, c.sub);
        // A type query sends no probe (command 55) of its own.
        EXPECT_EQ(sim->exchangeCount(55), 0);
        EXPECT_EQ(sim->exchangeCount(171), c.sub ? 1 : 0);
        EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
    }
}

TEST(LinkSim, AMeterFallingSilentHalfWayEndsTheExchangeAndFreesThePort)
{
    struct Case {
        const char* name;
        int command, exchange, fromByte;
        std::function<bool(Link&)> exchangeSucceeds;
    };
    const auto download = [](Link& l) {
        return downloadRecords(l, [](auto, const auto&) { return true; }) == LoggerReadEnd::Finished;
    };
    // fromByte counts the meter's bytes within one exchange. For readings (163), byte 1 is the
    // command answer and bytes 2 to 7 are the six data bytes, so 7 is the last. For a record, byte
    // 13 follows the answer, the two address answers and nine record bytes.
    const Case cases[] = {
        {"measurement, command answer", 163, 1, 1, [](Link& l) { return readCurrent(l).has_value(); }},
        {"measurement, last data byte", 163, 1, 7, [](Link& l) { return readCurrent(l).has_value(); }},
        {"type, data byte", 167, 1, 2, [](Link& l) { return typeQuery(l).has_value(); }},
        {"configuration, command answer", 171, 1, 1, [](Link& l) { return typeQuery(l).has_value(); }},
        {"download, second record's address answer", 173, 2, 3, download},
        {"download, a record's tenth byte", 173, 1, 13, download},
        {"clock, year byte's answer", 175, 1, 6, [](Link& l) { return setClock(l, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHarness sim(QStringLiteral(R"({"port": "COM1", "type": 65, "logger": {"generate": {"count": 5}},
                                          "faults": [{"kind": "silence", "command": %1, "exchange": %2, "fromByte": %3}]})")
                           .arg(c.command).arg(c.exchange).arg(c.fromByte).toUtf8());
        ASSERT_TRUE(sim.ok()) << sim.error();
        auto link = systemLink(1);
        // Each exchange must fail, leave the port closed and free for another holder, and not
        // retry. The count of exchanges stays at the faulted one; for example, silence in the
        // second record leaves 173 at 2.
        EXPECT_FALSE(c.exchangeSucceeds(*link));
        EXPECT_FALSE(link->isOpen());
        EXPECT_TRUE(LineHolder(sim.linkPath("COM1")).holds()) << "the port is still held";
        EXPECT_EQ(sim->exchangeCount(static_cast<std::uint8_t>(c.command)), c.exchange);
    }
}

TEST(LinkSim, ALateProbeAnswerDoesNotShiftTheNextExchange)
{
    SimHarness sim(R"({"port": "COM1", "readings": [[500, 250, 300]],
                       "faults": [{"kind": "delay", "command": 55, "exchange": 1, "byte": 1, "ms": 600}]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto link = systemLink(1);
    // The probe answer is delayed 600 ms, so the presence check gives up before it arrives.
    EXPECT_FALSE(presenceCheck(*link));
    // The wait lasts until the meter's log holds the probe and its late answer, so that the late
    // byte is on the line before the next exchange.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->byteLog().size() >= 2u; }, 5000)) << "the late answer went out";
    // The late answer must not be read as the readings command's answer, which would shift every
    // following byte.
    EXPECT_EQ(readCurrent(*link), (std::array<std::uint8_t, kReadingsBytes>{1, 244, 0, 250, 1, 44}));
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

// A meter answers one byte 700 ms after the link gave up on it, and a USB
// adapter keeps that byte across the close for the next open. Whether the
// next exchange comes at once (the byte arrives while it waits) or after the
// byte fell due (it comes just after the open), it waits until the meter has
// given up the exchange it was left in, and gets the meter's values; the
// meter never takes one of its bytes for one it was owed.
TEST(LinkSim, AByteLateAfterATimeOutNeverLandsInTheNextExchange)
{
    using Six = std::array<std::uint8_t, kReadingsBytes>;
    // Each value splits into big-endian bytes: 1000 = 3*256+232 gives {3, 232}.
    const Six right{3, 232, 0, 200, 1, 44}; // 100.0, 20.0, 30.0
    const auto download = [](Link& l) {
        return downloadRecords(l, [](auto, const auto&) { return true; }) == LoggerReadEnd::Finished;
    };
    // The link gives up on a probe after 11 attempts of 40 ms, on any other
    // byte after ReadByte's 25: the late byte comes 700 ms after that.
    constexpr int kProbeLateMs = kProbeAttempts * kReadAttemptMs + 700;
    constexpr int kByteLateMs = kReadByteAttempts * kReadAttemptMs + 700;
    struct Case {
        const char* name;
        int command, byte, ms;
        std::function<bool(Link&)> timesOut;
    };
    // The byte positions count the meter's bytes. The readings' third data byte follows the
    // command answer, so it is byte 4. The record's eighth byte follows the command answer and two
    // address answers, so it is byte 11.
    const Case cases[] = {
        {"probe answer", 55, 1, kProbeLateMs, [](Link& l) { return !presenceCheck(l); }},
        {"readings, third data byte", 163, 4, kByteLateMs, [](Link& l) { return !readCurrent(l); }},
        {"record, address answer", 173, 2, kByteLateMs, [&](Link& l) { return !download(l); }},
        {"record, eighth byte", 173, 11, kByteLateMs, [&](Link& l) { return !download(l); }},
        {"clock, month's answer", 175, 5, kByteLateMs,
         [](Link& l) {
             return !setClock(l, {5, 9, 14, 4, 2010});
         }},
    };
    for (const bool atOnce : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name)
                         + (atOnce ? ", next exchange at once" : ", next one after the byte fell due"));
            SimHarness sim(QStringLiteral(R"({"port": "COM1", "readings": [[1000, 200, 300]],
                "logger": {"generate": {"count": 3}},
                "faults": [{"kind": "delay", "command": %1, "exchange": 1, "byte": %2, "ms": %3, "kept": true}]})")
                               .arg(c.command)
                               .arg(c.byte)
                               .arg(c.ms)
                               .toUtf8());
            ASSERT_TRUE(sim.ok()) << sim.error();
            auto link = systemLink(1);
            ASSERT_TRUE(c.timesOut(*link));
            // After the timeout the link marks COM1 as out of step, so the next exchange there
            // waits before it talks.
            EXPECT_TRUE(link->outOfStep(1));
            // spoken is how many bytes the program has sent so far, the mark against which
            // meterSpokeAfter checks the meter's later output.
            const qsizetype spoken = sim->bytesFromProgram("COM1").size();
            if (!atOnce) {
                // The wait is the fault's delay minus the link's own waiting, which is the 700 ms,
                // plus 300 ms of margin. By then the byte is due, and the port is closed.
                QTest::qWait(c.ms - (c.command == 55 ? kProbeAttempts : kReadByteAttempts) * kReadAttemptMs + 300);
                EXPECT_FALSE(sim.meterSpokeAfter("COM1", spoken))
                    << "the adapter handed the byte over while the port was closed";
            }
            EXPECT_EQ(readCurrent(*link), right);
            EXPECT_TRUE(sim.meterSpokeAfter("COM1", spoken)) << "the late byte did not come before the next exchange";
            EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
        }
    }
}

// A client that goes in the middle of a download (the window closes) lets
// the record under way end: the meter is left waiting for a command, never
// for an echo, and has nothing to complain of once its patience is over.
TEST(LinkSim, AClientThatGoesMidDownloadLeavesTheMeterBetweenRecords)
{
    // pace slows the meter to a real rate, and its patience is 200 ms. With 300 records the
    // download cannot finish before the client goes.
    SimHarness sim(R"({"port": "COM1", "pace": true, "exchangeTimeoutMs": 200,
                       "logger": {"generate": {"count": 300}}})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto client =
        std::make_unique<MeterClient>(std::make_unique<LinkThread>(std::make_unique<Link>(makeSystemSerialPort())));
    client->startSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->instrumentFound(); }, 10000));
    client->takeOver();
    client->queryType();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->ready(); }, 10000));
    client->download();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim->exchangeCount(173) >= 5; }, 10000));
    // After at least five records, 17 ms more lands the client's end inside a record rather than
    // between two.
    QTest::qWait(17); // somewhere inside a record
    client.reset();
    const int records = sim->exchangeCount(173);
    EXPECT_LT(records, 300);
    // The wait outlasts the meter's 200 ms patience, so an abandoned echo or command would show as
    // a protocol error.
    QTest::qWait(400); // longer than the meter's patience
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
    // No record was started after the client went.
    EXPECT_EQ(sim->exchangeCount(173), records);
}

TEST(LinkSim, LinkThreadFindsTheMeterAndServesAJobAfterTheTakeOver)
{
    SimHarness sim(R"({"port": "COM5", "silentPorts": ["COM1", "COM2", "COM3", "COM4"],
                       "readings": [[500, 250, 300]]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    QObject receiver;
    QList<SearchStep> steps;
    bool found = false;
    LinkThread thread(std::make_unique<Link>(makeSystemSerialPort()));
    QObject::connect(&thread, &LinkThread::searchStep, &receiver, [&](SearchStep s) { steps << s; });
    QObject::connect(&thread, &LinkThread::instrumentFoundChanged, &receiver, [&](bool f) { found = f; });
    thread.start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return found; }, 15000));
    const SearchStep passed = SearchStep::PortPassed;
    // Each silent port yields one PortPassed step, and the search ends with Found on COM5.
    EXPECT_EQ(steps, (QList<SearchStep>{passed, passed, passed, passed, SearchStep::Found}));
    EXPECT_EQ(thread.PortNumber(), 5);
    EXPECT_EQ(thread.PortCaption(), QStringLiteral("COM5"));
    for (const char* silent : {"COM1", "COM2", "COM3", "COM4"})
        EXPECT_EQ(sim->bytesFromProgram(silent), QByteArray("7")) << silent;

    // takeOver comes before the job is posted, since the job talks to the meter itself.
    thread.takeOver();
    std::optional<std::array<std::uint8_t, kReadingsBytes>> reading;
    bool delivered = false;
    // The job runs on the link thread. Its result is copied into the queued call so that reading
    // and delivered are set on the receiver's thread, after the job's local has gone.
    thread.post([&](Link& link) {
        auto r = readCurrent(link);
        QMetaObject::invokeMethod(&receiver, [&, r] {
            reading = r;
            delivered = true;
        }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered; }, 5000));
    EXPECT_EQ(reading, (std::array<std::uint8_t, kReadingsBytes>{1, 244, 0, 250, 1, 44}));
    // The job made exactly one readings exchange.
    EXPECT_EQ(sim->exchangeCount(163), 1);
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

} // namespace
} // namespace tns::link::test
