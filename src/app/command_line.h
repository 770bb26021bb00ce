#pragma once
// tns-monitor's command line: --help and --version, and the options of a start.

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

namespace tns::app {

// Every option of tns-monitor, with --help and --version.
void describeCommandLine(QCommandLineParser& parser);

// True when the arguments ask only for help or the version: those are
// answered before any window or screen is needed.
bool asksForInfoOnly(const QStringList& arguments);

// Parses the arguments (the program name first). Help, the version and a
// usage error are answered here, on the standard streams; the result is then
// the exit status. Without a result the program starts.
std::optional<int> answerCommandLine(QCommandLineParser& parser, const QStringList& arguments);

} // namespace tns::app
