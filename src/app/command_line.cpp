#include "app/command_line.h"

#include "tns_version.h"

#include <cstdio>
#include <optional>

namespace tns {

namespace {

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

void describeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Desktop companion of the portable thermal-environment meter: finds the meter on\n"
        "COM1...COM8, monitors it live, downloads its logger memory, sets its clock and\n"
        "exports a measurement protocol.\n"
        "\n"
        "Environment: TNS_COM_DIR=DIR makes COMn the entry DIR/COMn (a link to a tty);\n"
        "TNS_ARCHIVE=PATH or TNS_ARCHIVE=postgresql://user@host/db chooses the archive\n"
        "(else location= in the [archive] group of ~/.config/tns-monitor/tns-monitor.conf)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("archive"),
        QStringLiteral("The measurement archive: an SQLite file, or postgresql://user@host[:port]/db for a "
                       "shared server (password from ~/.pgpass or PGPASSWORD). Default: archive.sqlite in "
                       "the user's data folder."),
        QStringLiteral("PATH|URL")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("start"),
        QStringLiteral("Press \"Старт\" by itself once a measuring meter is found, for monitoring that "
                       "needs nobody at the screen.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("download"),
        QStringLiteral("Press \"Загрузить\" by itself once the meter is found: its logger memory is read "
                       "into the archive.")));
}

bool asksForInfoOnly(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-?")
            || a == QLatin1String("--help-all") || a == QLatin1String("-v") || a == QLatin1String("--version"))
            return true;
    }
    return false;
}

std::optional<int> answerCommandLine(QCommandLineParser& parser, const QStringList& arguments)
{
    if (!parser.parse(arguments)) {
        print(stderr, QStringLiteral("tns-monitor: %1\nTry 'tns-monitor --help'.\n").arg(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, QStringLiteral("tns-monitor " TNS_VERSION "\n"));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("tns-monitor: unexpected argument '%1'\nTry 'tns-monitor --help'.\n")
                          .arg(parser.positionalArguments().first()));
        return 2;
    }
    return std::nullopt;
}

} // namespace tns
