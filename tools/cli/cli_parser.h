#pragma once
// The command line of tns-cli: global options, then a sub-command with its
// own options. Every sub-command is one entry of the table in
// cli_parser.cpp: its name, help, options, how it reads them, and the
// function that runs it.

#include "cli_commands.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tns::cli {

struct SubCommand {
    QString name;
    QString synopsis;    // after "tns-cli [--port COMn | --device PATH] "
    QString summary;     // one line of the overall help
    QString description; // 'tns-cli NAME --help'
    bool usesPort = true;       // takes --port / --device
    bool takesArguments = false; // positional arguments after the name
    QList<QCommandLineOption> options;
    // Reads this command's options (and arguments) into o; the reason they
    // are refused, or an empty text.
    std::function<QString(const QCommandLineParser&, Options&)> read;
    std::function<int(Context&)> run;
    bool usesArchive = false; // takes --archive
};

const std::vector<SubCommand>& subCommands();

struct Invocation {
    enum Action { Run, Help, Version, Usage } action = Usage;
    Options options;
    const SubCommand* command = nullptr;
    QString text; // the help or version text; for Usage the reason and the usage
};

// arguments[0] is the program.
Invocation parseCommandLine(const QStringList& arguments);

} // namespace tns::cli
