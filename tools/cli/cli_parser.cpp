/*
 * Turns the tns-cli argument list into an Invocation. A global parser reads --help, --version,
 * --port, --device and --archive up to the command name and passes everything after it on as
 * positional arguments. A second parser, built from the matching SubCommand entry, reads the rest.
 * Port, device and archive values from both parsers are merged and checked for being given once,
 * and then the entry's read function fills the command's own Options fields. Each refusal becomes
 * a Usage invocation carrying the reason, and help texts are built by running the same parser
 * setup again, so help always lists the options that are actually parsed.
 */
#include "cli_parser.h"

#include "cli_assess.h"
#include "cli_instruments.h"

#include "core/output_target.h"
#include "link/command_set.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace tns::cli {

namespace {

// Put before the synopsis only in the main help and in usage lines of commands whose usesPort is
// set.
const QString kPortSynopsis = QStringLiteral("[--port COMn | --device ПУТЬ] ");

// Shown only at the end of the main help, after the options block; mainHelp reads it with
// QString::fromUtf8.
const char* kFooter = "Без --port и --device прибор ищется на COM1..COM8. COMn — запись COMn в папке\n"
                      "$TNS_COM_DIR, если она задана, иначе постоянное устройство (см. README).\n"
                      "CSV: RFC 4180, UTF-8, десятичная точка, местное время ISO 8601\n"
                      "(2010-04-14T09:05:00), пустое поле там, где значения нет.\n"
                      "measure и download записывают прочитанное и в архив измерений, который\n"
                      "ведёт tns-monitor (если не задан --no-archive): --archive, иначе $TNS_ARCHIVE,\n"
                      "иначе location=ПУТЬ|URL в группе [archive] файла настроек\n"
                      "~/.config/tns-monitor/tns-monitor.conf (файла tns-monitor; относительный путь\n"
                      "отсчитывается от его папки), иначе archive.sqlite в папке данных пользователя.\n"
                      "Архив, в который нельзя записать, — предупреждение; измерения продолжаются.\n"
                      "Вывод в файл (--output) пишется только в обычный файл или на место, где\n"
                      "ничего нет; \"-\" — стандартный вывод.\n"
                      "Код завершения: 0 выполнено, 2 ошибка в командной строке (также неизвестный\n"
                      "сеанс архива или вывод не в обычный файл), 3 нет ответа от прибора (или порт\n"
                      "нельзя использовать), 4 ошибка вывода (стандартный вывод или файл нельзя\n"
                      "записать: диск полон), 5 архив нельзя прочитать, 130 прервано, 141 читатель\n"
                      "стандартного вывода закрыл канал (как у других программ конвейера).\n"
                      "'tns-cli КОМАНДА --help' описывает одну команду.\n";

// The parser's own help option would also bring --help-all, which has
// nothing to add here.
QCommandLineOption helpOption()
{
    // Both -h and --help name this one option; callers keep the returned object so that isSet can
    // test it later.
    return {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Показать эту справку и выйти.")};
}

QCommandLineOption portOption()
{
    // The value is only text here; parseCommandLine checks it for the COM prefix and a number from
    // 1 to link::kPortCount.
    return {QStringLiteral("port"), QStringLiteral("Прибор на порту COMn, от COM1 до COM8."), QStringLiteral("COMn")};
}

QCommandLineOption deviceOption()
{
    // The path is kept as given; parseCommandLine refuses only an empty value.
    return {QStringLiteral("device"), QStringLiteral("Прибор на последовательном устройстве ПУТЬ."),
            QStringLiteral("ПУТЬ")};
}

QCommandLineOption archiveOption()
{
    // The value is not checked here; parseCommandLine refuses an empty one, or one given both
    // before and after the command.
    return {QStringLiteral("archive"),
            QStringLiteral("Архив измерений: файл SQLite или postgresql://пользователь@сервер[:порт]/база."),
            QStringLiteral("ПУТЬ|URL")};
}

QCommandLineOption noArchiveOption()
{
    // A flag without a value, offered by measure and download; their read functions copy it into
    // Options, and parseCommandLine refuses it alongside --archive.
    return {QStringLiteral("no-archive"), QStringLiteral("Ничего не записывать в архив измерений.")};
}

// An option that is not given leaves its Options field at its initial value; the first bad value
// ends the reading with its reason, e.g. "--count 0" converts fine but fails the lower bound, and
// the refusal quotes "0".
QString readMeasure(const QCommandLineParser& p, Options& o)
{
    o.noArchive = p.isSet(QStringLiteral("no-archive"));
    if (p.isSet(QStringLiteral("count"))) {
        const QString v = p.value(QStringLiteral("count"));
        bool ok = false;
        // toInt also fails on "3.5" or "abc", which leaves ok false and gives the same refusal as
        // a number out of range.
        o.count = v.toInt(&ok);
        if (!ok || o.count < 1 || o.count > kMaxCount)
            return QStringLiteral("--count: нужно целое число от 1 до %1, а не %2").arg(kMaxCount).arg(v);
    }
    if (p.isSet(QStringLiteral("interval"))) {
        const QString v = p.value(QStringLiteral("interval"));
        bool ok = false;
        // An interval of 0 is inside the accepted range; only negative, non-finite or overly large
        // values are refused.
        o.intervalS = v.toDouble(&ok);
        // inf and nan convert "fine"; neither is a time to wait.
        if (!ok || !std::isfinite(o.intervalS) || o.intervalS < 0 || o.intervalS > kMaxIntervalS)
            return QStringLiteral("--interval: нужно число секунд от 0 до %1, а не %2").arg(kMaxIntervalS).arg(v);
    }
    return {};
}

// An empty --output is refused here, and "-" passes as standard output. Any other path is checked
// later in parseCommandLine by outputTargetProblem, before the command runs.
QString readDownload(const QCommandLineParser& p, Options& o)
{
    o.noArchive = p.isSet(QStringLiteral("no-archive"));
    if (p.isSet(QStringLiteral("output"))) {
        o.output = p.value(QStringLiteral("output"));
        if (o.output.isEmpty())
            return QStringLiteral("--output: нужно имя файла");
    }
    return {};
}

// The text is stored before it is checked so that the refusal can quote it; parseClockTime puts
// its reason into why when the result is invalid.
QString readSetClock(const QCommandLineParser& p, Options& o)
{
    if (p.isSet(QStringLiteral("time"))) {
        o.time = p.value(QStringLiteral("time"));
        QString why;
        if (!parseClockTime(o.time, &why).isValid())
            return QStringLiteral("--time \"%1\": %2").arg(o.time, why);
    }
    return {};
}

// The first positional argument picks the action. Instrument options are refused for every action
// except instruments, and assessment options for every action except assess and report. For
// example, "archive export 7" gives Export with sessionId 7, while "archive export 0" is refused.
QString readArchive(const QCommandLineParser& p, Options& o)
{
    const QStringList args = p.positionalArguments();
    const QString action = args.value(0);
    if (action != QLatin1String("instruments") && instrumentOptionGiven(p))
        return QStringLiteral("--name, --serial, --certificate, --valid-until и --error относятся к "
                              "archive instruments add и edit");
    // Further arguments after "instruments" (list, add, edit ID) are left to
    // readInstrumentOptions.
    if (action == QLatin1String("instruments")) {
        if (assessmentOptionGiven(p))
            return QStringLiteral("archive instruments не принимает параметров оценки и протокола");
        o.archiveAction = Options::ArchiveAction::Instruments;
        return readInstrumentOptions(p, o);
    }
    if (action == QLatin1String("list")) {
        // "archive list" accepts nothing after it; only the first extra argument is named in the
        // refusal.
        if (args.size() > 1)
            return QStringLiteral("archive list не принимает других аргументов, а дано ") + args[1];
        o.archiveAction = Options::ArchiveAction::List;
        return {};
    }
    // export shares the one-session branch below with assess and report but takes no assessment
    // options.
    const bool assessing = action == QLatin1String("assess") || action == QLatin1String("report");
    if (!assessing && assessmentOptionGiven(p))
        return QStringLiteral("параметры оценки и протокола (--category, --from, --output, --operator ...) относятся "
                              "к archive assess и archive report");
    if (action == QLatin1String("export") || assessing) {
        // Exactly one argument must follow the action: a session number or "latest".
        if (args.size() != 2)
            return QStringLiteral("archive %1: нужен один сеанс, его номер или latest").arg(action);
        o.archiveAction = action == QLatin1String("export") ? Options::ArchiveAction::Export
            : action == QLatin1String("assess")             ? Options::ArchiveAction::Assess
                                                            : Options::ArchiveAction::Report;
        // Assessment options are read before the session argument, so a bad option is reported
        // even when the session argument is also bad.
        if (assessing) {
            const QString why = readAssessmentOptions(p, o);
            if (!why.isEmpty())
                return why;
        }
        // "latest" returns without setting sessionId, which keeps its initial value.
        if (args[1] == QLatin1String("latest"))
            return {};
        bool ok = false;
        // toLongLong fails on "7a" or an empty text; "-3" converts but is refused by the lower
        // bound.
        o.sessionId = args[1].toLongLong(&ok);
        if (!ok || o.sessionId < 1)
            return QStringLiteral("номер сеанса — целое число от 1 (см. archive list), а не ") + args[1];
        return {};
    }
    // Reached with no action or an unknown one; the reason names the unknown word when there is
    // one.
    return action.isEmpty()
        ? QStringLiteral("archive: нужно list, export, assess, report или instruments")
        : QStringLiteral("archive: нужно list, export, assess, report или instruments, а не ") + action;
}

// "Options:" and the lines under it, as the parser writes them.
QString optionsBlock(const QCommandLineParser& p)
{
    // The help text is the parser's own, with an English "Options:" heading that is swapped for a
    // Russian one.
    const QString all = p.helpText();
    const qsizetype from = all.indexOf(QStringLiteral("Options:\n"));
    // Without the heading, no block is added to the help.
    if (from < 0)
        return {};
    // For example, "Options:\n  -h  Help\n\nX" gives from 0 and to 19, and mid(8, 12) is "\n  -h
    // Help\n", so the result is "Параметры:\n  -h  Help\n". If there is no blank line, mid takes
    // everything to the end.
    const qsizetype to = all.indexOf(QStringLiteral("\n\n"), from);
    // The parser's one word of its own.
    return QStringLiteral("Параметры:") + all.mid(from + 8, to < 0 ? -1 : to - from - 8 + 1);
}

// The parser's reasons are in English; these are the ones it gives.
QString parserError(const QCommandLineParser& p)
{
    // Unknown options come first, and only the first is named; a one-letter name gets one dash, so
    // "x" becomes "-x" and "foo" becomes "--foo".
    const QStringList unknown = p.unknownOptionNames();
    const auto dashed = [](const QString& name) {
        return (name.size() > 1 ? QStringLiteral("--") : QStringLiteral("-")) + name;
    };
    if (!unknown.isEmpty())
        return QStringLiteral("неизвестный параметр ") + dashed(unknown.first());
    // Each pattern captures the option exactly as the parser quoted it, so the reason names it in
    // the same form.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    const QString text = p.errorText();
    if (const auto m = missing.match(text); m.hasMatch())
        return m.captured(1) + QStringLiteral(": нет значения");
    if (const auto m = unexpected.match(text); m.hasMatch())
        return m.captured(1) + QStringLiteral(": значение не принимается");
    // Any other parser message is passed on unchanged in parentheses.
    return QStringLiteral("ошибка в командной строке (%1)").arg(text);
}

QString usageLine(const SubCommand& c)
{
    // For a command without usesPort, such as scan, the line reads only "Использование: tns-cli
    // scan".
    return QStringLiteral("Использование: tns-cli ") + (c.usesPort ? kPortSynopsis : QString()) + c.synopsis
        + QLatin1Char('\n');
}

// The parser of one sub-command; its help option is returned in *help.
void setUp(QCommandLineParser& p, const SubCommand& c, QCommandLineOption* help)
{
    *help = helpOption();
    p.addOption(*help);
    if (c.usesPort) {
        p.addOption(portOption());
        p.addOption(deviceOption());
    }
    if (c.usesArchive)
        p.addOption(archiveOption());
    // The command's own options are added last, so in its help they follow the shared ones.
    p.addOptions(c.options);
}

QString commandHelp(const SubCommand& c)
{
    QCommandLineParser p;
    // A placeholder only; setUp overwrites it with the real help option.
    QCommandLineOption help(QStringLiteral("h"));
    setUp(p, c, &help);
    return usageLine(c) + c.description + QLatin1Char('\n') + optionsBlock(p);
}

void setUpGlobal(QCommandLineParser& p, QCommandLineOption* help, QCommandLineOption* version)
{
    *help = helpOption();
    // --version exists only on the global parser, so "tns-cli measure --version" is an unknown
    // option of measure.
    p.addOption(*help);
    *version = QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                  QStringLiteral("Показать номер версии и выйти."));
    p.addOption(*version);
    p.addOption(portOption());
    p.addOption(deviceOption());
    // Port, device and archive are accepted here as well, so they may stand before the command
    // name; parseCommandLine merges them with the command parser's values.
    p.addOption(archiveOption());
    // Everything from the command on belongs to the command's own parser.
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

QString mainHelp()
{
    QString text =
        QStringLiteral("Использование: tns-cli ") + kPortSynopsis + QStringLiteral("КОМАНДА [ПАРАМЕТРЫ]\n\nКоманды:\n");
    for (const SubCommand& c : subCommands()) {
        const QString head = QStringLiteral("  ") + c.synopsis;
        // Synopses up to 27 characters with their indent share a line with the summary, padded to
        // column 28. A longer one, such as measure's, takes its own line, with the summary below
        // it indented by 28 spaces.
        if (head.size() < 28)
            text += head.leftJustified(28) + c.summary + QLatin1Char('\n');
        else
            text += head + QLatin1Char('\n') + QString(28, QLatin1Char(' ')) + c.summary + QLatin1Char('\n');
    }
    QCommandLineParser p;
    QCommandLineOption help(QStringLiteral("h")), version(QStringLiteral("v"));
    // A throwaway parser is set up exactly as the real one, only to get the global options block.
    setUpGlobal(p, &help, &version);
    return text + QLatin1Char('\n') + optionsBlock(p) + QLatin1Char('\n') + QString::fromUtf8(kFooter);
}

// A refusal that the command's help would not explain.
Invocation refusal(const QString& reason)
{
    // Unlike usage, no help text is added and command stays null: the help would not explain the
    // reason.
    Invocation inv;
    inv.action = Invocation::Usage;
    inv.text = QStringLiteral("tns-cli: ") + reason + QLatin1Char('\n');
    return inv;
}

Invocation usage(const QString& reason, const SubCommand* c = nullptr)
{
    Invocation inv;
    inv.action = Invocation::Usage;
    inv.command = c;
    // With a command, that command's help follows the reason; without one, the main help does.
    inv.text = QStringLiteral("tns-cli: ") + reason + QStringLiteral("\n\n") + (c ? commandHelp(*c) : mainHelp());
    return inv;
}

} // namespace

// The table is static and built on the first call, so pointers into it, such as
// Invocation::command, stay valid while the program runs. Each entry follows SubCommand's field
// order: name, synopsis, summary, description, usesPort, takesArguments, options, read, run,
// usesArchive. Only archive takes positional arguments; scan and archive are the only entries
// without a port; info, measure, download and archive take --archive; scan and info have no read
// function.
const std::vector<SubCommand>& subCommands()
{
    // One command per entry, laid out by hand.
    // clang-format off
    static const std::vector<SubCommand> table = {
        {QStringLiteral("scan"), QStringLiteral("scan"), QStringLiteral("опросить COM1..COM8 один раз; строка на порт"),
         QStringLiteral("Опрашивает COM1..COM8 один раз и выводит для каждого порта имя, путь устройства\n"
                        "и одно слово: \"answers\" (прибор отвечает), \"silent\" (порт есть, ответа нет),\n"
                        "\"absent\" (устройства нет), \"busy\" (занят другой программой), \"no-permission\"\n"
                        "(нет права), \"not-a-terminal\" (не последовательный порт: файл, папка, FIFO или\n"
                        "другое устройство) или \"failed\" (не открывается). Ctrl-C прерывает опрос.\n"),
         false, false, {}, {}, runScan},
        {QStringLiteral("info"), QStringLiteral("info"), QStringLiteral("порт, тип прибора, его конфигурация и архив"),
         QStringLiteral("Находит прибор, спрашивает его тип (и для типа 65 конфигурацию зондов) и выводит\n"
                        "порт, тип прибора, конфигурацию, может ли программа с ним измерять и архив,\n"
                        "в который measure и download записали бы измерения.\n"),
         true, false, {}, {}, runInfo, true},
        {QStringLiteral("measure"), QStringLiteral("measure [--count N] [--interval S]"),
         QStringLiteral("N измерений (по умолчанию 1) через S секунд (по умолчанию 3)"),
         QStringLiteral("Делает N измерений (по умолчанию 1, не более %1) через S секунд (по умолчанию 3,\n"
                        "от 0 до %2) и выводит CSV: заголовки десяти столбцов, затем строку на\n"
                        "измерение; заголовок выводится, только когда прибор найден. Ctrl-C завершает\n"
                        "команду с уже выведенными строками. Измерения — также сеанс архива.\n")
             .arg(kMaxCount)
             .arg(kMaxIntervalS),
         true, false,
         {{QStringLiteral("count"), QStringLiteral("Число измерений."), QStringLiteral("N")},
          {QStringLiteral("interval"), QStringLiteral("Секунд между измерениями."), QStringLiteral("S")},
          noArchiveOption()},
         readMeasure, runMeasure, true},
        {QStringLiteral("download"), QStringLiteral("download [--output ФАЙЛ]"),
         QStringLiteral("память регистратора в CSV"),
         QStringLiteral("Читает память регистратора запись за записью, пока не прервётся\n"
                        "последовательность времени или не кончатся адреса; выводит CSV (в ФАЙЛ, если\n"
                        "он задан; \"-\" — стандартный вывод). ФАЙЛ заменяется, когда чтение кончилось,\n"
                        "и хранит прочитанные строки, когда оно прервано; без единой строки остаётся\n"
                        "как был. Устройство, FIFO, папка или ссылка на них не записываются. Ход чтения\n"
                        "выводится в стандартный поток ошибок, когда это терминал. Ctrl-C завершает\n"
                        "команду с уже прочитанными строками. Записи — также сеанс архива, каждая\n"
                        "записывается, как только прочитана.\n"),
         true, false,
         {{QStringLiteral("output"), QStringLiteral("Записать CSV в ФАЙЛ."), QStringLiteral("ФАЙЛ")},
          noArchiveOption()},
         readDownload, runDownload, true},
        {QStringLiteral("set-clock"), QStringLiteral("set-clock [--time \"ГГГГ-ММ-ДД ЧЧ:ММ\"]"),
         QStringLiteral("установить часы прибора (по умолчанию — время компьютера)"),
         QStringLiteral("Устанавливает часы прибора на заданное время или время этого компьютера\n"
                        "(годы 2009..2100) и выводит отправленные байты.\n"),
         true, false,
         {{QStringLiteral("time"), QStringLiteral("Время, которое установить."), QStringLiteral("ГГГГ-ММ-ДД ЧЧ:ММ")}},
         readSetClock, runSetClock},
        {QStringLiteral("archive"), QStringLiteral("archive list | export ID|latest | assess ID|latest | report ID|latest | instruments [list|add|edit ID]"),
         QStringLiteral("сеансы архива, один сеанс в CSV, его оценка или протокол; реестр приборов"),
         QStringLiteral("archive list выводит сеансы архива измерений, новые первыми, в CSV:\n"
                        "id,kind,start,end,count,port,type,computer,records_first,records_last\n"
                        "(kind — live или logger; end — время последнего измерения, пока сеанс ещё\n"
                        "пишется; type — тип прибора с конфигурацией, как 65/1; records_first и\n"
                        "records_last — время первой и последней записи скачивания по часам прибора,\n"
                        "пусто, если ни у одной нет настоящего времени). archive export выводит один\n"
                        "сеанс, по номеру или последний (latest), тем же CSV, что вывели measure или\n"
                        "download. Неизвестный сеанс — код 2. Архив, который нельзя записать,\n"
                        "читается как есть.\n")
             + assessmentHelp() + instrumentsHelp(),
         false, true, assessmentOptions() + instrumentOptions(), readArchive, runArchive, true},
    };
    // clang-format on
    return table;
}

Invocation parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser global;
    QCommandLineOption help(QStringLiteral("h")), version(QStringLiteral("v"));
    setUpGlobal(global, &help, &version);
    // A failure in the global parse means there is no known command yet, so the main help follows
    // the reason.
    if (!global.parse(arguments))
        return usage(parserError(global));

    Invocation inv;
    // --version is checked before the command is looked up, so it wins even over an unknown
    // command name.
    if (global.isSet(version)) {
        inv.action = Invocation::Version;
        inv.text = QStringLiteral("tns-cli ") + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return inv;
    }
    const QStringList rest = global.positionalArguments();
    const SubCommand* c = nullptr;
    if (!rest.isEmpty()) {
        // The command is matched by exact name; no abbreviations are accepted.
        for (const SubCommand& s : subCommands())
            if (s.name == rest.first())
                c = &s;
        if (!c)
            return usage(QStringLiteral("неизвестная команда ") + rest.first());
    }
    const bool wantsHelp = global.isSet(help);
    // --help before the command gives that command's help, or the main help when there is no
    // command, and it is checked before a missing command is refused.
    if (wantsHelp) {
        inv.action = Invocation::Help;
        inv.command = c;
        inv.text = c ? commandHelp(*c) : mainHelp();
        return inv;
    }
    if (!c)
        return usage(QStringLiteral("не задана команда"));

    QCommandLineParser p;
    QCommandLineOption commandHelpOption(QStringLiteral("h"));
    setUp(p, *c, &commandHelpOption);
    // The command parser sees the program name followed by everything after the command name, so
    // "tns-cli measure --count 3" is parsed as the program, --count and 3.
    if (!p.parse(QStringList{arguments.value(0)} + rest.mid(1)))
        return usage(parserError(p), c);
    // --help after the command gives the same text as --help before it.
    if (p.isSet(commandHelpOption)) {
        inv.action = Invocation::Help;
        inv.command = c;
        inv.text = commandHelp(*c);
        return inv;
    }
    // For a command without takesArguments, any positional argument is refused, and the first one
    // is named.
    if (!c->takesArguments && !p.positionalArguments().isEmpty())
        return usage(QStringLiteral("лишний аргумент ") + p.positionalArguments().first(), c);

    Options& o = inv.options;
    o.command = c->name;
    // --port and --device may stand before the command or after it, once.
    QStringList ports = global.values(QStringLiteral("port"));
    QStringList devices = global.values(QStringLiteral("device"));
    // For a command without a port, such as scan, --port or --device is refused even when it
    // stands before the command name.
    if (c->usesPort) {
        ports += p.values(QStringLiteral("port"));
        devices += p.values(QStringLiteral("device"));
    } else if (!ports.isEmpty() || !devices.isEmpty()) {
        return usage(c->name + QStringLiteral(" опрашивает все порты; --port и --device ей не нужны"), c);
    }
    QStringList archives = global.values(QStringLiteral("archive"));
    if (c->usesArchive)
        archives += p.values(QStringLiteral("archive"));
    else if (!archives.isEmpty())
        return usage(c->name + QStringLiteral(" не работает с архивом; --archive ей не нужен"), c);
    // The count covers both parsers, so --archive given once before and once after the command
    // name is refused.
    if (archives.size() > 1)
        return usage(QStringLiteral("--archive задаётся один раз"), c);
    if (!archives.isEmpty()) {
        o.archive = archives.first();
        if (o.archive.isEmpty())
            return usage(QStringLiteral("--archive: нужен файл или адрес"), c);
    }
    // As with --archive, a value given once on each side of the command name counts twice.
    if (ports.size() > 1 || devices.size() > 1)
        return usage(QStringLiteral("--port или --device задаётся один раз"), c);
    if (!ports.isEmpty() && !devices.isEmpty())
        return usage(QStringLiteral("задайте --port или --device, но не оба"), c);
    if (!ports.isEmpty()) {
        const QString& v = ports.first();
        bool ok = false;
        // The prefix is case-insensitive, so "com3" gives 3; "COM0" converts but fails the lower
        // bound, and "ttyS0" leaves ok false.
        const int n = v.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) ? v.mid(3).toInt(&ok) : 0;
        if (!ok || n < 1 || n > link::kPortCount)
            return usage(QStringLiteral("--port: нужен порт от COM1 до COM8, а не ") + v, c);
        o.port = n;
    }
    if (!devices.isEmpty()) {
        o.device = devices.first();
        if (o.device.isEmpty())
            return usage(QStringLiteral("--device: нужен путь"), c);
    }
    // Commands without a read function, such as scan and info, skip this step.
    if (c->read) {
        const QString why = c->read(p, o);
        if (!why.isEmpty())
            return usage(why, c);
    }
    // Checked only after the read step, because only the read functions set noArchive.
    if (o.noArchive && !o.archive.isEmpty())
        return usage(QStringLiteral("задайте --archive или --no-archive, но не оба"), c);
    // For archive, standard output as the output target is refused without help text.
    if (o.output == QLatin1String("-") && o.command == QLatin1String("archive"))
        return refusal(QStringLiteral("протокол (PDF) не выводится в стандартный вывод; задайте файл"));
    // An output path is checked now, before any exchange with the meter or the archive begins; "-"
    // is never checked.
    if (!o.output.isEmpty() && o.output != QLatin1String("-")) {
        const QString why = outputTargetProblem(o.output);
        if (!why.isEmpty())
            return refusal(why);
    }
    inv.action = Invocation::Run;
    inv.command = c;
    return inv;
}

} // namespace tns::cli
