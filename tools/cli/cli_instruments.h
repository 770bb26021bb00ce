#pragma once
// tns-cli archive instruments: the laboratory's registry of instruments kept
// in the archive, listed, added to and edited.

#include "cli_commands.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

namespace tns::cli {

QList<QCommandLineOption> instrumentOptions();
QString instrumentsHelp();
bool instrumentOptionGiven(const QCommandLineParser& p);
// Reads "instruments [list | add | edit ID]" and its options; the reason
// they are refused, or an empty text.
QString readInstrumentOptions(const QCommandLineParser& p, Options& o);
int runInstruments(Context& c);

} // namespace tns::cli
