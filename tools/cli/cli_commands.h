#pragma once
// The commands of tns-cli. Each writes its result to the context's output,
// messages to its error output, and returns the exit status.

#include "output.h"

#include "core/assessment.h"

#include "link/serial_port.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace tns::link {
class Link;
}

namespace tns::cli {

enum ExitCode {
    ExitDone = 0,
    ExitUsage = 2,
    ExitNoMeter = 3,
    ExitOutput = 4,
    ExitArchive = 5, // the archive cannot be opened or read (archive list / export)
    ExitInterrupted = 130,
    ExitReaderGone = 141, // 128 + SIGPIPE, as a shell tells a tool a closed pipe ended
};

// Bounds of the numbers on the command line: a day between measurements,
// and a million of them (twelve days at the shortest interval).
inline constexpr double kMaxIntervalS = 86400;
inline constexpr int kMaxCount = 1000000;

struct Options {
    QString command;
    int port = 0;          // 1..8 from --port; 0: search
    QString device;        // --device PATH
    int count = 1;         // measure
    double intervalS = 3;  // measure
    QString output;        // download
    QString time;          // set-clock
    QString archive;       // --archive PATH|URL; empty: TNS_ARCHIVE or the default file
    bool noArchive = false; // measure, download: --no-archive
    enum class ArchiveAction { List, Export, Assess, Report, Instruments } archiveAction = ArchiveAction::List;
    qint64 sessionId = 0; // archive export, assess, report; 0: the latest session
    // archive assess and report (cli_assess.cpp)
    QString category;
    std::optional<qint64> fromMs, toMs; // local time, counted as if UTC
    QString place, workplace, operatorName;
    std::optional<WetBulbMethod> wetBulb; // given; else as kept with the session
    std::optional<double> pressureHpa; // given; else as kept with the session
    bool pressureInMmHg = false;
    bool conditionsConfirmed = false; // given; else as kept with the session
    // archive report: the protocol's details of the session, kept with it; unset: as kept
    std::optional<QString> customer, operatorPosition, checkedBy, checkedPosition;
    std::optional<double> heightM, outsideAirC;
    std::optional<int> season; // archive::Season
    std::optional<qint64> instrumentId;
    bool newEdition = false;
    // archive instruments (cli_instruments.cpp)
    enum class InstrumentAction { List, Add, Edit } instrumentAction = InstrumentAction::List;
    qint64 instrumentRow = 0; // edit: the registry's id
    std::optional<QString> instrumentName, instrumentSerial, instrumentCertificate, instrumentError;
    std::optional<QDate> instrumentValidUntil; // an invalid date: cleared
    bool everyHour = false; // report: the table by hours however long the period
};

struct Context {
    link::Link& link;
    const Options& o;
    Output& out;   // the result
    Output& err;   // messages; a failure there has nowhere to be told
    bool progress; // standard error is a terminal
    // Ports the search passed over because they could not be used, and why.
    std::vector<std::pair<int, link::OpenResult>> unusable = {};
};

// "YYYY-MM-DD HH:MM" with a year the meter's clock takes (2009..2100);
// invalid otherwise, and *why names the part that is wrong ("there is no
// month 13").
QDateTime parseClockTime(const QString& text, QString* why = nullptr);

// A message for standard error: "tns-cli: " before the text, a line end after.
QString message(const QString& text);

// Set by the first SIGINT, SIGTERM or SIGHUP: the exchange under way runs to its end
// (a download to the end of its record), then the command ends.
extern std::atomic<bool> interrupted;
// The signal that set it: SIGINT is the user's stop (Ctrl-C); SIGTERM and
// SIGHUP end the archive's session as ended by a signal.
extern std::atomic<int> interruptedBy;

int runScan(Context& c);
int runInfo(Context& c);
int runMeasure(Context& c);
int runDownload(Context& c);
int runSetClock(Context& c);
int runArchive(Context& c); // cli_archive.cpp

} // namespace tns::cli
