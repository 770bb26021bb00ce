#pragma once
// SimHarness: a simulated meter for tests, in one line.
//
// Link the CMake target `tns_test_support` and write
//
//   #include "support/sim_harness.h"
//
//   tns::testing::SimHarness sim(R"({"port": "COM3", "readings": [[500, 250, 300]]})");
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   // TNS_COM_DIR now names sim.comDir(), so the program's COM3 is the simulated
//   // meter, COM1..COM8 not in the scenario resolve to nothing.
//   ... run the code under test against COM3 ...
//   EXPECT_TRUE(sim->protocolErrors().isEmpty()) << sim.errorsText();
//   EXPECT_EQ(sim->exchangeCount(163), 1);
//
// The harness makes a temporary directory, starts a tns::sim::Simulator from
// the JSON scenario (format: tools/instrument-sim/README.md), sets
// TNS_COM_DIR for its lifetime (pass SetComDir::No to leave the environment
// alone) and on destruction stops the simulator, removes the directory and
// restores TNS_COM_DIR. XDG_CACHE_HOME goes with it, so that the marks a
// program leaves on a line (a meter left in the middle of an exchange) stay
// with this simulator and never reach a later test's. `sim->` reaches the Simulator: byteLog(),
// bytesFromProgram("COM1"), clockSettings(), setUnplugged(true), ...
//
// Give the scenario a "silentPorts" list to have ports that exist but never
// answer, and "faults" for a meter that falls silent, answers late or is unplugged.

#include "instrument-sim/scenario.h"
#include "instrument-sim/simulator.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace tns::testing {

class SimHarness {
public:
    enum class SetComDir { Yes, No };

    explicit SimHarness(const QByteArray& scenarioJson, SetComDir setEnv = SetComDir::Yes)
    {
        QString err;
        auto scenario = tns::sim::parseScenario(scenarioJson, &err);
        if (!scenario) {
            error_ = "scenario: " + err.toStdString();
            return;
        }
        start(std::move(*scenario), setEnv);
    }

    explicit SimHarness(tns::sim::Scenario scenario, SetComDir setEnv = SetComDir::Yes)
    {
        start(std::move(scenario), setEnv);
    }

    ~SimHarness()
    {
        if (sim_)
            sim_->stop();
        if (envSet_) {
            restore("TNS_COM_DIR", oldEnv_);
            restore("XDG_CACHE_HOME", oldCache_);
        }
    }

    SimHarness(const SimHarness&) = delete;
    SimHarness& operator=(const SimHarness&) = delete;

    bool ok() const { return sim_ != nullptr; }
    const std::string& error() const { return error_; }

    // The directory holding the COMn links.
    QString comDir() const { return dir_.path(); }
    // dir/COMn, the path the program opens for that port.
    QString linkPath(const QString& comName) const { return sim_->linkPath(comName); }

    tns::sim::Simulator& simulator() { return *sim_; }
    tns::sim::Simulator* operator->() { return sim_.get(); }
    const tns::sim::Simulator* operator->() const { return sim_.get(); }

    // True when the meter sent a byte on comName after the program's first
    // `fromProgram` bytes there and before the program's next one: a late
    // answer that arrived before the program spoke again.
    bool meterSpokeAfter(const QString& comName, qsizetype fromProgram) const
    {
        qsizetype seen = 0;
        for (const tns::sim::LoggedByte& b : sim_->byteLog()) {
            if (b.port != comName)
                continue;
            if (b.direction == tns::sim::LoggedByte::Direction::FromProgram) {
                if (seen++ == fromProgram)
                    return false;
            } else if (seen == fromProgram) {
                return true;
            }
        }
        return false;
    }

    // The protocol errors, one per line, for a test's failure message.
    std::string errorsText() const
    {
        return sim_ ? sim_->protocolErrors().join(QLatin1Char('\n')).toStdString() : error_;
    }

private:
    void start(tns::sim::Scenario scenario, SetComDir setEnv)
    {
        if (!dir_.isValid()) {
            error_ = "cannot make a temporary directory";
            return;
        }
        auto sim = std::make_unique<tns::sim::Simulator>(std::move(scenario), dir_.path());
        QString err;
        if (!sim->start(&err)) {
            error_ = "simulator: " + err.toStdString();
            return;
        }
        sim_ = std::move(sim);
        if (setEnv == SetComDir::Yes) {
            if (qEnvironmentVariableIsSet("TNS_COM_DIR"))
                oldEnv_ = qgetenv("TNS_COM_DIR");
            if (qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
                oldCache_ = qgetenv("XDG_CACHE_HOME");
            qputenv("TNS_COM_DIR", QFile::encodeName(dir_.path()));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("cache"))));
            envSet_ = true;
        }
    }

    static void restore(const char* name, const std::optional<QByteArray>& old)
    {
        if (old)
            qputenv(name, *old);
        else
            qunsetenv(name);
    }

    QTemporaryDir dir_;
    std::unique_ptr<tns::sim::Simulator> sim_;
    std::string error_;
    std::optional<QByteArray> oldEnv_;
    std::optional<QByteArray> oldCache_;
    bool envSet_ = false;
};

} // namespace tns::testing
