/*
 * Declares the program's options on a QCommandLineParser, including its own help and version
 * options with Russian text, and answers a parsed command line on the standard streams.
 * asksForInfoOnly looks for the help and version flags in the raw arguments without using a
 * parser. answerCommandLine expects the parser to have been filled by describeCommandLine first.
 * It returns 0 after help or version, 2 after a usage error, and nothing when the program should
 * go on to start.
 */
#include "app/command_line.h"

#include "tns_version.h"

#include <cstdio>
#include <optional>

namespace tns::app {

namespace {

void print(std::FILE* to, const QString& text)
{
    // Text goes out in the local 8-bit encoding and is flushed at once, not left in the stream's
    // buffer.
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

void describeCommandLine(QCommandLineParser& parser)
{
    // Help and version are options of our own: the parser's own ones speak English.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Показать эту справку и выйти.")));
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Показать номер версии и выйти.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("archive"),
        QStringLiteral("Архив измерений: файл SQLite или postgresql://пользователь@сервер[:порт]/база для "
                       "общего сервера (пароль из ~/.pgpass или PGPASSWORD). По умолчанию archive.sqlite в "
                       "папке данных пользователя."),
        QStringLiteral("ПУТЬ|URL")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("start"),
        QStringLiteral("Нажать \"Старт\" самой, как только найден измеряющий прибор: для наблюдения, "
                       "при котором у экрана никого нет.")));
    parser.addOption(
        QCommandLineOption(QStringLiteral("download"),
                           QStringLiteral("Нажать \"Загрузить\" самой, как только найден прибор: память регистратора "
                                          "читается в архив.")));
}

namespace {

QString commandLineHelp(const QCommandLineParser& parser)
{
    const QString all = parser.helpText();
    // The parser's help starts with English usage lines, so only its option list after this
    // heading is kept.
    const qsizetype from = all.indexOf(QStringLiteral("Options:\n"));
    // The heading "Options:\n" is 9 characters, so mid(from + 8) starts at its newline and the
    // list begins on its own line under "Параметры:". If the heading is missing, no options are
    // listed.
    const QString options = from < 0 ? QString() : all.mid(from + 8);
    return QStringLiteral("Использование: tns-monitor [параметры]\n"
                          "Программа для переносного измерителя микроклимата: находит прибор на COM1...COM8,\n"
                          "наблюдает за ним, загружает память регистратора, устанавливает его часы, ведёт\n"
                          "архив измерений, оценивает сеансы архива по нормам и записывает протокол.\n"
                          "\n"
                          "Параметры:")
        + options
        + QStringLiteral("\n"
                         "Обычные параметры программ Qt (-platform, -style, ...) также принимаются.\n"
                         "Окружение: TNS_COM_DIR=ПАПКА делает COMn записью ПАПКА/COMn (ссылкой на tty);\n"
                         "TNS_ARCHIVE=ПУТЬ или TNS_ARCHIVE=postgresql://пользователь@сервер/база выбирает\n"
                         "архив (иначе location= в группе [archive] файла\n"
                         "~/.config/tns-monitor/tns-monitor.conf).\n");
}

} // namespace

bool asksForInfoOnly(const QStringList& arguments)
{
    // Index 0 is the program name. Any later position counts, so "--archive x -h" is info-only.
    // Only these exact spellings match.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-v")
            || a == QLatin1String("--version"))
            return true;
    }
    return false;
}

std::optional<int> answerCommandLine(QCommandLineParser& parser, const QStringList& arguments)
{
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString why = unknown.isEmpty()
            ? QStringLiteral("ошибка в командной строке (%1)").arg(parser.errorText())
            : QStringLiteral("неизвестный параметр %1%2")
                  .arg(unknown.first().size() > 1 ? QStringLiteral("--") : QStringLiteral("-"), unknown.first());
        print(stderr, QStringLiteral("tns-monitor: %1\nСправка: tns-monitor --help\n").arg(why));
        return 2;
    }
    // Help is checked before version, so giving both prints only the help.
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, commandLineHelp(parser));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, QStringLiteral("tns-monitor " TNS_VERSION "\n"));
        return 0;
    }
    // Stray arguments are refused only after help and version, so "tns-monitor -h extra" still
    // prints the help.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr,
              QStringLiteral("tns-monitor: лишний аргумент %1\nСправка: tns-monitor --help\n")
                  .arg(parser.positionalArguments().first()));
        return 2;
    }
    return std::nullopt;
}

} // namespace tns::app
