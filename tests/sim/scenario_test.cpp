// Scenario files and the meter's memory, without a pty.

#include "instrument-sim/meter.h"
#include "instrument-sim/scenario.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace tns::sim;

namespace {

// On a parse failure the expectation prints the parser's error text, and a default Scenario comes
// back so the calling test can go on checking fields instead of stopping on an empty optional.
Scenario parse(const char* json)
{
    QString error;
    auto s = parseScenario(json, &error);
    EXPECT_TRUE(s.has_value()) << error.toStdString();
    return s.value_or(Scenario{});
}

// The download's rule: same hour, one more, or 23 then 0.
bool continues(int previous, int hour)
{
    // Examples: 14 then 14 or 15 continues, and 23 then 0 continues; 14 then 16 does not, and
    // neither does 255 then 0, because only 23 wraps.
    return hour == previous || hour == previous + 1 || (previous == 23 && hour == 0);
}

} // namespace

// Each case must be refused, and its error must contain the expected text; the match is on a
// substring, so the parser may add context around it.
TEST(ScenarioParse, RefusesWhatWouldSilentlyMisbehave)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // A misspelt key ("from" where faults take "fromByte", "prot" for "port") is refused, not
    // ignored. A reading above 65535 does not fit a word. A count of 7000 is refused while a later
    // test accepts 3000.
    const Case cases[] = {
        {R"({"port": "COM3", "faults": [{"kind": "silence", "command": 163, "from": 3}]})", "unknown key \"from\""},
        {R"({"prot": "COM3"})", "unknown key \"prot\""},
        {R"({"port": "../etc/x"})", "port: a port name"},
        {R"({"port": "COM3", "silentPorts": ["COM3"]})", "listed twice"},
        {R"({"type": 256})", "scenario.type: a whole number from 0 to 255"},
        {R"({"readings": [[500, 250]]})", "readings[0]: [RH, tv, tsh]"},
        {R"({"readings": [[500, 250, 70000]]})", "readings[0][2]"},
        {R"({"faults": [{"kind": "silence", "command": 99}]})", "faults[0].command"},
        {R"({"faults": [{"kind": "delay", "command": 55}]})", "faults[0].ms is missing"},
        {R"({"faults": [{"kind": "melt"}]})", "faults[0].kind"},
        {R"({"logger": {"records": [{"bytes": [1, 2, 3]}]}})", "sixteen bytes"},
        {R"({"logger": {"generate": {"count": 10, "start": "yesterday"}}})", "logger.generate.start"},
        {R"({"logger": {"generate": {"count": 7000}}})", "logger.generate.count"},
        {R"({"port": "COM3",)", "JSON error"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(parseScenario(c.json, &error).has_value()) << c.json;
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.json << " -> " << error.toStdString();
    }
}

TEST(ScenarioParse, DefaultsAndFields)
{
    // Every field is set away from its default, so a field the parser dropped would show up as a
    // default value.
    const Scenario s = parse(R"({"port": "COM3", "silentPorts": ["COM1", "COM2"], "type": 65, "config": 1,
                                 "probeAnswer": 0, "answer": 6, "pace": true, "exchangeTimeoutMs": 500,
                                 "faults": [{"kind": "delay", "command": 55, "exchange": 2, "byte": 1, "ms": 600},
                                            {"kind": "unplug", "afterExchanges": 9}]})");
    EXPECT_EQ(s.livePort, "COM3");
    EXPECT_EQ(s.silentPorts, QStringList({"COM1", "COM2"}));
    EXPECT_EQ(s.type, 65);
    EXPECT_EQ(s.config, 1);
    EXPECT_EQ(s.probeAnswer, 0);
    EXPECT_EQ(s.answer, std::optional<std::uint8_t>(6));
    EXPECT_TRUE(s.pace);
    EXPECT_EQ(s.exchangeTimeoutMs, 500);
    ASSERT_EQ(s.faults.size(), 2u);
    EXPECT_EQ(s.faults[0].kind, FaultKind::Delay);
    EXPECT_EQ(s.faults[0].exchange, 2);
    EXPECT_EQ(s.faults[0].delayMs, 600);
    EXPECT_EQ(s.faults[1].kind, FaultKind::Unplug);
    EXPECT_EQ(s.faults[1].afterExchanges, 9);

    // An empty object gives the defaults: no live port, type 24, probe answer 0x37, no fixed
    // answer, and a first tv reading of 250.
    const Scenario d = parse("{}");
    EXPECT_TRUE(d.livePort.isEmpty());
    EXPECT_EQ(d.type, 24);
    EXPECT_EQ(d.probeAnswer, 0x37);
    EXPECT_FALSE(d.answer.has_value());
    EXPECT_EQ(d.readings.tv.at(0), 250);
}

TEST(ScenarioReadings, SineGeneratorStaysInRangeAndMoves)
{
    // The rh sine (base 500, amplitude 100, period 20) is at its peak at index 5 (600) and its
    // trough at index 15 (400). The tv trough at index 6 would be 10 - 50 = -40, so it is clamped
    // to 0. The list for tsh cycles, so index 3 takes its second entry, 310.
    const Scenario s = parse(R"({"readings": {"rh": {"base": 500, "amplitude": 100, "period": 20},
                                              "tv": {"base": 10, "amplitude": 50, "period": 8},
                                              "tsh": [300, 310]}})");
    EXPECT_EQ(s.readings.rh.at(0), 500);
    EXPECT_EQ(s.readings.rh.at(5), 600);
    EXPECT_EQ(s.readings.rh.at(15), 400);
    EXPECT_EQ(s.readings.tv.at(6), 0) << "clamped: a word has no sign";
    EXPECT_EQ(s.readings.tsh.at(3), 310);
}

TEST(ScenarioLogger, FullMemoryKeepsTheHoursContinuousAcrossDays)
{
    // Records start at 22:50 on 31 December 2010, ten minutes apart, so record 7 falls at 00:00 on
    // 1 January 2011, which gives a day of 1 and a year of 11. The rh value rises by one per
    // record, so the last one is 400 + 2999.
    const Scenario s = parse(R"({"logger": {"generate": {"count": 3000, "start": "2010-12-31 22:50",
                                                         "stepMinutes": 10, "rh": {"base": 400, "step": 1}}}})");
    ASSERT_EQ(s.records.size(), 3000u);
    const RecordBytes& first = s.records.front();
    EXPECT_EQ(first[9], 50);  // minute
    EXPECT_EQ(first[10], 22); // hour
    EXPECT_EQ(first[13], 31); // day, printed first
    EXPECT_EQ(first[12], 12); // month
    EXPECT_EQ(first[11], 10); // year - 2000, printed last
    EXPECT_EQ(s.records[7][13], 1) << "past midnight: 1 January";
    EXPECT_EQ(s.records[7][11], 11);
    // rh sits in bytes 2 and 3, high byte first.
    EXPECT_EQ(s.records[2999][2] * 256 + s.records[2999][3], 400 + 2999);
    // Three thousand records ten minutes apart cover about 500 hours and several midnights, and
    // each step must keep the hour continuous.
    for (std::size_t i = 1; i < s.records.size(); ++i)
        ASSERT_TRUE(continues(s.records[i - 1][10], s.records[i][10])) << "record " << i;
}

TEST(MeterMemory, BeyondTheStoredRecordsTheHourBreaks)
{
    // The last stored hour is varied over a midnight (23), the top of the byte range (253 to 255)
    // and ordinary values. The record at address 10 is the stored one, while address 20 lies
    // beyond it and must break the hour rule whatever that hour was.
    for (int lastHour : {0, 22, 23, 253, 254, 255}) {
        Scenario s;
        RecordFields f;
        f.hour = static_cast<std::uint8_t>(lastHour);
        s.records = {makeRecord(f)};
        const Meter meter(s);
        EXPECT_EQ(meter.recordAt(10), s.records[0]);
        EXPECT_FALSE(continues(lastHour, meter.recordAt(20)[10])) << "after hour " << lastHour;
    }
}

TEST(ScenarioParse, ExampleFilesParse)
{
    // The directory comes from the build as a macro. An empty listing fails the test, so a wrong
    // path cannot pass with zero files checked.
    const QDir dir(QStringLiteral(TNS_SIM_SCENARIO_DIR));
    const QStringList files = dir.entryList({"*.json"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << TNS_SIM_SCENARIO_DIR;
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        QString error;
        EXPECT_TRUE(parseScenario(f.readAll(), &error).has_value()) << name.toStdString() << ": " << error.toStdString();
    }
}
