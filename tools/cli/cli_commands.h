#pragma once
// The commands of tns-cli. Each writes its result to `out`, messages to
// `err`, and returns the exit status.

#include <QDateTime>
#include <QString>
#include <QTextStream>

#include <atomic>

namespace tns::link {
class Link;
}

namespace tns::cli {

enum ExitCode { ExitDone = 0, ExitUsage = 2, ExitNoMeter = 3, ExitInterrupted = 130 };

struct Options {
    QString command;
    int port = 0;          // 1..8 from --port; 0: search
    QString device;        // --device PATH
    int count = 1;         // measure
    double intervalS = 3;  // measure
    QString output;        // download
    QString time;          // set-clock
};

// "YYYY-MM-DD HH:MM" with a year the meter's clock takes (2009..2100); invalid otherwise.
QDateTime parseClockTime(const QString& text);

// Set from the SIGINT handler.
extern std::atomic<bool> interrupted;

int runScan(link::Link& link, QTextStream& out);
int runInfo(link::Link& link, const Options& o, QTextStream& out, QTextStream& err);
int runMeasure(link::Link& link, const Options& o, QTextStream& out, QTextStream& err);
int runDownload(link::Link& link, const Options& o, QTextStream& out, QTextStream& err, bool progress);
int runSetClock(link::Link& link, const Options& o, QTextStream& out, QTextStream& err);

} // namespace tns::cli
