// The simulated meter, driven byte by byte from the program's end of the pty.

#include "program_side.h"
#include "support/sim_harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <thread>
#include <vector>

using tns::testing::SimHarness;
using Bytes = std::vector<std::optional<std::uint8_t>>;

namespace {

// Wraps a value so that expected byte sequences compare directly with reads, where nullopt means
// no byte arrived.
std::optional<std::uint8_t> byte(int v)
{
    return static_cast<std::uint8_t>(v);
}

// The simulator runs on its own thread: give it a moment to catch up.
template <typename Pred>
bool eventually(Pred pred)
{
    // Polls every 5 ms for up to two seconds. On a timeout it returns false rather than failing,
    // so each caller chooses ASSERT or EXPECT.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A byte that never arrives is stored as nullopt and still counts, so the result always holds n
// entries and a short answer shows up as missing bytes.
Bytes readEchoed(ProgramSide& line, int n)
{
    Bytes got;
    for (int i = 0; i < n; ++i)
        got.push_back(line.echo());
    return got;
}

} // namespace

TEST(SimulatorPorts, PublishesLiveAndSilentPortsAndRemovesThemOnStop)
{
    // The harness lives in an inner scope so that its destructor has run before the environment
    // variable is checked at the end.
    QString dir;
    {
        SimHarness sim(R"({"port": "COM3", "silentPorts": ["COM1", "COM2"]})");
        ASSERT_TRUE(sim.ok()) << sim.error();
        dir = sim.comDir();
        EXPECT_EQ(qgetenv("TNS_COM_DIR"), QFile::encodeName(dir));
        for (const char* name : {"COM1", "COM2", "COM3"}) {
            const QFileInfo link(QDir(dir).filePath(name));
            EXPECT_TRUE(link.isSymLink()) << name;
            EXPECT_EQ(link.symLinkTarget(), sim->devicePath(name)) << name;
        }
        // Only ports named in the scenario are published.
        EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath("COM4")));

        // A silent port takes the probe and never answers.
        ProgramSide silent(sim.linkPath("COM1"));
        ASSERT_TRUE(silent.isOpen());
        EXPECT_EQ(silent.command(55, 200), std::nullopt);
        // The byte 55 is the ASCII character '7', so the log shows the probe arrived even though
        // nothing answered it.
        EXPECT_EQ(sim->bytesFromProgram("COM1"), QByteArray("7"));

        // Stopping alone removes the links; unsetting the variable is checked only after
        // destruction.
        sim->stop();
        EXPECT_FALSE(QFileInfo(QDir(dir).filePath("COM3")).isSymLink());
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("TNS_COM_DIR"));
}

TEST(SimulatorProbe, AnswerValueIsTheScenarios)
{
    for (int answer : {0x37, 0}) {
        SimHarness sim(QStringLiteral(R"({"port": "COM2", "probeAnswer": %1})").arg(answer).toUtf8());
        ASSERT_TRUE(sim.ok()) << sim.error();
        ProgramSide line(sim.linkPath("COM2"));
        EXPECT_EQ(line.command(55), byte(answer));
        EXPECT_EQ(sim->exchangeCount(55), 1);
        EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
    }
}

TEST(SimulatorProbe, ReopeningThePortBetweenExchangesKeepsTheLineWorking)
{
    // Each loop pass opens a fresh descriptor, and it closes at the end of that pass.
    SimHarness sim(R"({"port": "COM1"})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    for (int i = 0; i < 3; ++i) {
        ProgramSide line(sim.linkPath("COM1"));
        ASSERT_TRUE(line.isOpen());
        EXPECT_EQ(line.command(55), byte(0x37)) << "exchange " << i;
    }
    EXPECT_EQ(sim->exchangeCount(55), 3);
}

TEST(SimulatorReadings, SixEchoedBytesHighFirstCycledPerMeasurement)
{
    // Each reading goes out high byte first: 500 = 0x01F4, 250 = 0x00FA, 300 = 0x012C, and 258 =
    // 0x0102. The third exchange wraps round to the first row.
    SimHarness sim(R"({"port": "COM1", "answer": 6, "readings": [[500, 250, 300], [65535, 0, 258]]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const Bytes expected[] = {
        {byte(1), byte(0xF4), byte(0), byte(0xFA), byte(1), byte(0x2C)},
        {byte(0xFF), byte(0xFF), byte(0), byte(0), byte(1), byte(2)},
        {byte(1), byte(0xF4), byte(0), byte(0xFA), byte(1), byte(0x2C)},
    };
    for (const Bytes& want : expected) {
        ProgramSide line(sim.linkPath("COM1"));
        ASSERT_EQ(line.command(55), byte(0x37));
        // The configured answer 6 replaces the default answer to 163.
        EXPECT_EQ(line.command(163), byte(6));
        EXPECT_EQ(readEchoed(line, 6), want);
    }
    EXPECT_EQ(sim->exchangeCount(163), 3);
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(SimulatorReadings, NextByteWaitsForTheEcho)
{
    SimHarness sim(R"({"port": "COM1"})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM1"));
    line.command(55);
    line.command(163);
    // Data byte 1 is read but not echoed, so the 150 ms read must stay empty. Only the echo
    // written next releases 0xF4.
    EXPECT_EQ(line.read(), byte(1));
    EXPECT_EQ(line.read(150), std::nullopt) << "sent before the echo";
    line.write(1);
    EXPECT_EQ(line.read(), byte(0xF4));
}

TEST(SimulatorChecks, WrongEchoAndMisplacedCommandsAreProtocolErrors)
{
    SimHarness sim(R"({"port": "COM1", "type": 24})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM1"));
    line.command(55);
    line.command(163);
    line.echo();
    line.echo();
    // The third data byte of the first reading is the high byte of 250, which is 0. Sending 0x13
    // back instead is logged, and the exchange still runs to its end.
    line.echo(0x13); // data byte 3 is 0x00
    readEchoed(line, 3);
    // This 163 comes with no probe in front, and it is still served in full. That is why six more
    // bytes are read after it.
    line.command(163); // no probe in front
    readEchoed(line, 6);
    line.command(167);
    line.echo();
    line.command(171); // type 24 has no configuration
    line.echo();
    line.write(0x42); // not a command

    // The check waits for all four errors, because the simulator thread may still be handling the
    // last byte. It then demands exactly four.
    EXPECT_TRUE(eventually([&] { return sim->protocolErrors().size() >= 4; }));
    const QStringList errors = sim->protocolErrors();
    ASSERT_EQ(errors.size(), 4) << sim.errorsText();
    EXPECT_EQ(errors[0], "163 #1: data byte 3 was 0x00 but came back as 0x13");
    EXPECT_EQ(errors[1], "163 #2: not preceded by a probe");
    EXPECT_EQ(errors[2], "171 #1: asked although the type is 24");
    EXPECT_EQ(errors[3], "byte 0x42 where a command was expected");
}

TEST(SimulatorChecks, ProgramQuietMidExchangeIsReportedAndTheMeterStartsOver)
{
    // With a 100 ms exchange timeout, a first data byte left unechoed ends the exchange with an
    // error. The meter then waits for a command again, so the next probe is answered.
    SimHarness sim(R"({"port": "COM1", "exchangeTimeoutMs": 100})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM1"));
    line.command(55);
    line.command(163);
    line.read(); // data byte 1, never echoed
    ASSERT_TRUE(eventually([&] { return !sim->protocolErrors().isEmpty(); }));
    EXPECT_EQ(line.command(55), byte(0x37));
    ASSERT_EQ(sim->protocolErrors().size(), 1);
    EXPECT_EQ(sim->protocolErrors()[0], "163 #1: abandoned while waiting for the echo of data byte 1");
}

TEST(SimulatorTypeQuery, TypeAndConfigurationAreEchoedData)
{
    SimHarness sim(R"({"port": "COM4", "type": 65, "config": 2})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM4"));
    // Neither query needs a probe in front: each command is answered with itself and followed by
    // one data byte that the program echoes.
    EXPECT_EQ(line.command(167), byte(167));
    EXPECT_EQ(line.echo(), byte(65));
    EXPECT_EQ(line.command(171), byte(171));
    EXPECT_EQ(line.echo(), byte(2));
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(SimulatorFaults, SilenceFromByteKOfTheNthExchange)
{
    // Bytes the meter sends for 163: 1 the answer, 2..7 the data.
    SimHarness sim(R"({"port": "COM1",
                       "faults": [{"kind": "silence", "command": 163, "exchange": 2, "fromByte": 3}]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM1"));
    line.command(55);
    line.command(163);
    EXPECT_EQ(readEchoed(line, 6).back(), byte(0x2C)) << "first exchange complete";

    line.command(55);
    EXPECT_EQ(line.command(163), byte(163));
    EXPECT_EQ(line.echo(), byte(1));
    EXPECT_EQ(line.read(300), std::nullopt);

    // After the program gives up, the next exchange is served again.
    EXPECT_EQ(line.command(55), byte(0x37));
    line.command(163);
    EXPECT_EQ(readEchoed(line, 6).size(), 6u);
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(SimulatorFaults, NthProbeUnansweredDeadMeterAndUnplug)
{
    struct Case {
        const char* faults;
        std::vector<bool> answered; // per successive probe
    };
    // Silence from byte 1 of the second probe leaves only that probe unanswered. A dead meter
    // answers nothing. An unplug after two exchanges answers the first two probes and nothing
    // later.
    const Case cases[] = {
        {R"([{"kind": "silence", "command": 55, "exchange": 2, "fromByte": 1}])", {true, false, true}},
        {R"([{"kind": "dead"}])", {false, false}},
        {R"([{"kind": "unplug", "afterExchanges": 2}])", {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SimHarness sim(QStringLiteral(R"({"port": "COM1", "faults": %1})").arg(c.faults).toUtf8());
        ASSERT_TRUE(sim.ok()) << sim.error();
        ProgramSide line(sim.linkPath("COM1"));
        for (std::size_t i = 0; i < c.answered.size(); ++i) {
            // A short wait where silence is expected keeps the test fast, and the long default
            // where an answer is expected avoids false failures.
            const int waitMs = c.answered[i] ? ProgramSide::kWaitMs : 200;
            EXPECT_EQ(line.command(55, waitMs).has_value(), c.answered[i]) << c.faults << " probe " << i + 1;
        }
    }
}

TEST(SimulatorFaults, DelayedAnswerComesAfterTheDelay)
{
    SimHarness sim(R"({"port": "COM1", "faults": [{"kind": "delay", "command": 55, "exchange": 1, "byte": 1, "ms": 600}]})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM1"));
    // The answer is held back 600 ms, so a 440 ms wait sees nothing. The default wait in the next
    // read then catches it.
    EXPECT_EQ(line.command(55, 440), std::nullopt) << "eleven 40 ms attempts see nothing";
    EXPECT_EQ(line.read(), byte(0x37));
    EXPECT_EQ(line.command(55), byte(0x37)) << "only the first probe is late";
}

TEST(SimulatorRecords, StoredRecordsThenOneThatBreaksTheHours)
{
    // The fields land as in the expected bytes below: word0 258 becomes 1, 2; minute and hour go
    // in bytes 9 and 10; year, month and day go in bytes 11 to 13; and word14 772 = 3 * 256 + 4.
    SimHarness sim(R"({"port": "COM1", "logger": {"records": [
        {"word0": 258, "rh": 500, "tv": 250, "tsh": 300, "byte8": 3, "minute": 5, "hour": 14,
         "day": 7, "month": 4, "year": 10, "word14": 772},
        {"bytes": [0, 3, 13, 17, 19, 127, 255, 0, 0, 6, 15, 10, 4, 7, 0, 0]}]}})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The pty is raw from the start: no echo, no translation, no flow control.
    ProgramSide line(sim.linkPath("COM1"), ProgramSide::LineSettings::Leave);
    line.command(55);
    // Each request sends 173 and then the address high byte and low byte, each answered by its own
    // value, and finally reads 16 echoed data bytes.
    auto request = [&](int address) {
        EXPECT_EQ(line.command(173), byte(173));
        EXPECT_EQ(line.command(address >> 8), byte(address >> 8));
        EXPECT_EQ(line.command(address & 0xFF), byte(address & 0xFF));
        return readEchoed(line, 16);
    };
    EXPECT_EQ(request(10), (Bytes{byte(1), byte(2), byte(1), byte(0xF4), byte(0), byte(0xFA), byte(1),
                                  byte(0x2C), byte(3), byte(5), byte(14), byte(10), byte(4), byte(7),
                                  byte(3), byte(4)}));
    // Bytes that a cooked terminal would swallow or translate pass unchanged.
    EXPECT_EQ(request(20), (Bytes{byte(0), byte(3), byte(13), byte(17), byte(19), byte(127), byte(255),
                                  byte(0), byte(0), byte(6), byte(15), byte(10), byte(4), byte(7),
                                  byte(0), byte(0)}));
    // Address 30 lies past the two stored records. Its hour must not continue from the second
    // record's hour of 15.
    const Bytes beyond = request(30);
    ASSERT_EQ(beyond.size(), 16u);
    ASSERT_TRUE(beyond[10].has_value());
    const int hour = *beyond[10];
    EXPECT_TRUE(hour != 15 && hour != 16) << "hour " << hour << " would continue after 15";
    EXPECT_EQ(sim->exchangeCount(173), 3);
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(SimulatorClock, SettingIsRecordedAndEveryParameterAnswered)
{
    SimHarness sim(R"({"port": "COM1"})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM1"));
    line.command(55);
    // After the probe, 175 is followed by five parameter bytes, each answered by itself. The five
    // are recorded in order as one clock setting.
    for (int b : {175, 5, 9, 14, 4, 10})
        EXPECT_EQ(line.command(b), byte(b));
    ASSERT_EQ(sim->clockSettings().size(), 1u);
    EXPECT_EQ(sim->clockSettings()[0], (tns::sim::ClockSetting{5, 9, 14, 4, 10}));
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}

TEST(SimulatorPacing, PacedTransferIsNoFasterThanTheWire)
{
    // 3 records of 3 answered bytes and 16 echoed bytes: 114 bytes on the wire.
    SimHarness sim(R"({"port": "COM1", "pace": true, "logger": {"generate": {"count": 3}}})");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramSide line(sim.linkPath("COM1"));
    line.command(55);
    const auto t0 = std::chrono::steady_clock::now();
    for (int address : {10, 20, 30}) {
        line.command(173);
        line.command(0);
        line.command(address);
        readEchoed(line, 16);
    }
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(elapsed, std::chrono::milliseconds(90));
    // The log also counts the probe and its answer, which gives 116.
    EXPECT_TRUE(eventually([&] { return sim->byteLog().size() == 116u; })) << sim->byteLog().size();
    EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
}
