#pragma once
// archive assess and archive report: the hygienist's assessment of one
// archived session as CSV, and its protocol as PDF.

#include "cli_commands.h"

#include "archive/archive_types.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

namespace tns::archive {
class Database;
}

namespace tns::cli {

QList<QCommandLineOption> assessmentOptions();
QString assessmentHelp();
bool assessmentOptionGiven(const QCommandLineParser& p);
// Reads --category, --from, --to and, for report, --output and the texts.
QString readAssessmentOptions(const QCommandLineParser& p, Options& o);

// The archive is open and the session found.
int runAssessment(Context& c, archive::Database& db, const archive::SessionRow& row);

// The program draws a document (archive report): it then needs fonts, and
// so a GUI application, on the offscreen platform.
bool drawsDocument(int argc, char** argv);

} // namespace tns::cli
