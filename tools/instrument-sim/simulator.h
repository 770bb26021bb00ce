#pragma once
// A simulated meter on pseudo-terminals. Each port of the scenario becomes a
// pty published as a symbolic link COMn in a directory (point TNS_COM_DIR at
// it); the live port plays the meter, the silent ports read and never answer.
// The ports run on a thread of their own; every accessor is thread-safe.
//
//   auto scenario = tns::sim::parseScenario(json, &error);
//   tns::sim::Simulator sim(*scenario, dir);
//   if (!sim.start(&error)) ...
//   ... the program talks to dir/COM3 ...
//   sim.protocolErrors(), sim.byteLog(), sim.clockSettings(), sim.exchangeCount(163)

#include "instrument-sim/meter.h"
#include "instrument-sim/scenario.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace tns::sim {

struct LoggedByte {
    enum class Direction { FromProgram, ToProgram };
    QString port;        // "COM3"
    Direction direction;
    std::uint8_t value;
    qint64 timeUs;       // since the simulator started
};

class Simulator {
public:
    Simulator(Scenario scenario, QString dir);
    ~Simulator(); // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Also write every byte and every protocol error to this file as it happens.
    // Call before start().
    void setByteLogFile(const QString& path);
    // Keep the byte log in memory for byteLog() and bytesFromProgram() (the
    // default). A long demo run turns it off so that memory stays flat.
    void setKeepByteLog(bool keep);
    // Also print each protocol error to stderr as it is found.
    void setErrorsToStderr(bool on);

    // Creates the ptys and the links (the directory is made if missing) and
    // starts the port thread. False, with a reason, when anything fails; a
    // link of the same name already in the directory is replaced only when it
    // is a symbolic link.
    bool start(QString* error);
    // Stops the thread, closes the ptys and removes the links it made.
    void stop();

    QString dir() const;
    QStringList ports() const;                      // published names, live port first
    QString devicePath(const QString& comName) const; // "/dev/pts/5", or empty
    QString linkPath(const QString& comName) const;   // dir + "/COM3", or empty

    QStringList protocolErrors() const;
    std::vector<LoggedByte> byteLog() const;
    // The bytes the program wrote to one port, in order (silent ports too).
    QByteArray bytesFromProgram(const QString& comName) const;
    std::vector<ClockSetting> clockSettings() const;
    int exchangeCount(std::uint8_t command) const;

    // Pull the cable (true) or plug it back in (false) while running.
    void setUnplugged(bool unplugged);

private:
    struct State;
    std::unique_ptr<State> d_;
};

} // namespace tns::sim
