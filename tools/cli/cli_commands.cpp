#include "cli_commands.h"

#include "cli_archive.h"

#include "archive/location.h"

#include "core/csv.h"

#include "core/detection_texts.h"
#include "link/exchanges.h"
#include "link/link.h"
#include "link/logger_download.h"
#include "link/port_names.h"
#include "core/status_texts.h"
#include "core/record.h"
#include "core/measurement.h"
#include "core/number_text.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>

#include <sys/stat.h>

namespace tns::cli {

std::atomic<bool> interrupted{false};
std::atomic<int> interruptedBy{0};

QDateTime parseClockTime(const QString& text, QString* why)
{
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return QDateTime();
    };
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return refuse(QStringLiteral("нужна форма ГГГГ-ММ-ДД ЧЧ:ММ"));
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt(),
              hour = m.captured(4).toInt(), minute = m.captured(5).toInt();
    if (month < 1 || month > 12)
        return refuse(QStringLiteral("нет месяца %1 (01..12)").arg(m.captured(2)));
    if (year < 2009 || year > 2100)
        return refuse(QStringLiteral("часы прибора принимают годы от 2009 до 2100, а не %1").arg(year));
    const int days = QDate(year, month, 1).daysInMonth();
    if (day < 1 || day > days)
        return refuse(
            QStringLiteral("в %2-%3 нет дня %1 (01..%4)").arg(m.captured(3), m.captured(1), m.captured(2)).arg(days));
    if (hour > 23)
        return refuse(QStringLiteral("нет часа %1 (00..23)").arg(m.captured(4)));
    if (minute > 59)
        return refuse(QStringLiteral("нет минуты %1 (00..59)").arg(m.captured(5)));
    const QDateTime t(QDate(year, month, day), QTime(hour, minute));
    link::ClockSetting c;
    c.minute = minute;
    c.hour = hour;
    c.day = day;
    c.month = month;
    c.year = year;
    if (!t.isValid() || !link::clockSettingValid(c))
        return refuse(QStringLiteral("часы прибора не принимают это время"));
    return t;
}

QString message(const QString& text)
{
    return QStringLiteral("tns-cli: ") + text + QLatin1Char('\n');
}

namespace {

const QString kDialoutHint =
    message(QStringLiteral("чтобы работать с последовательным портом без прав root, добавьте себя в группу,\n"
                           "tns-cli: которой принадлежит порт (в Debian: sudo adduser $USER dialout),\n"
                           "tns-cli: затем войдите в систему заново."));

// The word `scan` prints for a port.
QString stateWord(link::PortState s)
{
    switch (s) {
    case link::PortState::Answers: return QStringLiteral("answers");
    case link::PortState::Silent: return QStringLiteral("silent");
    case link::PortState::Absent: return QStringLiteral("absent");
    case link::PortState::Busy: return QStringLiteral("busy");
    case link::PortState::NotTerminal: return QStringLiteral("not-a-terminal");
    case link::PortState::NoPermission: return QStringLiteral("no-permission");
    case link::PortState::Failed: return QStringLiteral("failed");
    case link::PortState::NotProbed: break;
    }
    return QStringLiteral("not-probed");
}

// What stands at a path that is no serial port, in the words a user expects
// ("/dev/null" is a device, just not a serial one).
QString notSerialText(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("это папка, а не последовательный порт");
        if (S_ISREG(st.st_mode))
            return QStringLiteral("это обычный файл, а не последовательный порт");
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("это именованный канал (FIFO), а не последовательный порт");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return QStringLiteral("это устройство, но не последовательный порт");
    }
    return QStringLiteral("это не последовательный порт");
}

// Why a port could not be used, for a message.
QString openProblem(link::OpenResult r, const QString& path)
{
    switch (r) {
    case link::OpenResult::Opened: break;
    case link::OpenResult::Absent: return QStringLiteral("нет такого устройства");
    case link::OpenResult::Busy: return QStringLiteral("порт занят другой программой");
    case link::OpenResult::NotTerminal: return notSerialText(path);
    case link::OpenResult::NoPermission: return QStringLiteral("нет права открыть порт");
    case link::OpenResult::Failed: return QStringLiteral("порт не открывается");
    }
    return {};
}

// The device behind a port, or the path given with --device.
QString devicePathOf(const Context& c, int n)
{
    return c.o.device.isEmpty() ? link::devicePath(n) : c.o.device;
}

// "COM3 (/dev/ttyUSB2)", or the path given with --device.
QString portLabel(const Context& c, int n)
{
    if (!c.o.device.isEmpty())
        return c.o.device;
    return link::portName(n) + QStringLiteral(" (") + link::devicePath(n) + QLatin1Char(')');
}

// Points PortNumber at the meter: the given port or device, or the first of
// COM1..COM8 that answers the probe, as the program's search does.
bool locateMeter(Context& c)
{
    if (!c.o.device.isEmpty()) {
        c.link.PortNumber = 1;
        return true;
    }
    if (c.o.port != 0) {
        c.link.PortNumber = static_cast<std::int8_t>(c.o.port);
        return true;
    }
    for (int n = 1; n <= link::kPortCount && !interrupted.load(); ++n) {
        c.link.PortNumber = static_cast<std::int8_t>(n);
        if (link::presenceCheck(c.link))
            return true;
        const link::OpenResult r = c.link.lastOpen();
        if (r != link::OpenResult::Opened && r != link::OpenResult::Absent)
            c.unusable.emplace_back(n, r);
    }
    return false;
}

// The meter did not answer: says why, as far as the port tells.
int noMeter(Context& c)
{
    if (interrupted.load())
        return ExitInterrupted;
    const bool named = !c.o.device.isEmpty() || c.o.port != 0;
    const link::OpenResult r = c.link.lastOpen();
    bool hint = false;
    if (named && r != link::OpenResult::Opened) {
        c.err.write(message(portLabel(c, c.link.PortNumber) + QStringLiteral(": ")
                            + openProblem(r, devicePathOf(c, c.link.PortNumber))));
        hint = r == link::OpenResult::NoPermission;
    } else {
        c.err.write(message(status_texts::noAnswer()));
        for (const auto& [n, why] : c.unusable) {
            c.err.write(message(portLabel(c, n) + QStringLiteral(": ") + openProblem(why, devicePathOf(c, n))));
            hint = hint || why == link::OpenResult::NoPermission;
        }
    }
    if (hint)
        c.err.write(kDialoutHint);
    return ExitNoMeter;
}

// Sleeps in short slices so Ctrl-C is not kept waiting.
void pause(double seconds)
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (!interrupted.load() && steady_clock::now() < until)
        QThread::msleep(20);
}

} // namespace

int runScan(Context& c)
{
    bool noPermission = false;
    link::scanPorts(c.link, [&](int n, link::PortState state) {
        noPermission = noPermission || state == link::PortState::NoPermission;
        // Nobody reads the rest, or the user asked to stop: no further port.
        if (!c.out.write(link::portName(n) + QLatin1Char(' ') + link::devicePath(n) + QLatin1Char(' ')
                         + stateWord(state) + QLatin1Char('\n'))
            || interrupted.load())
            c.link.cancel();
    });
    if (noPermission)
        c.err.write(kDialoutHint);
    return interrupted.load() ? ExitInterrupted : ExitDone;
}

int runInfo(Context& c)
{
    if (!locateMeter(c))
        return noMeter(c);
    const auto answer = link::typeQuery(c.link);
    if (!answer)
        return noMeter(c);
    const auto withText = [](int code, const QString& text) {
        return text.isEmpty() ? QString::number(code) : QStringLiteral("%1 (%2)").arg(code).arg(text);
    };
    QString text;
    text += QStringLiteral("порт: ") + portLabel(c, c.link.PortNumber) + QLatin1Char('\n');
    text += QStringLiteral("тип прибора: ") + withText(answer->configCode, typeText(answer->configCode))
        + QLatin1Char('\n');
    text += QStringLiteral("конфигурация: ")
        + (answer->configSubCode ? withText(*answer->configSubCode, configText(answer->configSubCode))
                                 : QStringLiteral("-"))
        + QLatin1Char('\n');
    text += QStringLiteral("измерения: ")
        + (answer->configCode == link::kTypeMeasuring ? QStringLiteral("возможны")
                                                      : QStringLiteral("невозможны: прибор другого типа"))
        + QLatin1Char('\n');
    QString why;
    const auto location = archive::chooseLocation(c.o.archive, &why);
    text += QStringLiteral("архив: ") + (location ? location->displayName() : why) + QLatin1Char('\n');
    c.out.write(text);
    return ExitDone;
}

namespace {

// The meter's type and configuration for the archive's session, asked when
// there is an archive to tell; false when the meter did not answer.
bool meterTypeForArchive(Context& c, const ArchiveFeed& feed, std::optional<link::TypeAnswer>* type)
{
    type->reset();
    if (!feed.on())
        return true;
    *type = link::typeQuery(c.link);
    return type->has_value();
}

// The meter found and, when there is an archive to tell, its type asked;
// false when no meter answered.
bool meterForRun(Context& c, const ArchiveFeed& feed, std::optional<link::TypeAnswer>* type)
{
    return locateMeter(c) && meterTypeForArchive(c, feed, type);
}

// How the user or the system ended a command.
archive::EndReason interruptedReason()
{
    return interruptedBy.load() == SIGINT ? archive::EndReason::Stopped : archive::EndReason::Signal;
}

archive::EndReason downloadEndReason(link::LoggerReadEnd end, bool outputFailed)
{
    if (outputFailed)
        return archive::EndReason::OutputError; // the rows had nowhere to go
    switch (end) {
    case link::LoggerReadEnd::Finished: return archive::EndReason::Completed;
    case link::LoggerReadEnd::Cancelled: return interruptedReason();
    case link::LoggerReadEnd::NoAnswer: break;
    }
    return archive::EndReason::MeterLost;
}

} // namespace

int runMeasure(Context& c)
{
    ArchiveFeed feed(c);
    std::optional<link::TypeAnswer> type;
    if (!meterForRun(c, feed, &type))
        return noMeter(c);
    feed.begin(archive::SessionKind::Live, type);
    for (int i = 0; i < c.o.count; ++i) {
        if (interrupted.load()) {
            feed.finish(interruptedReason());
            return ExitInterrupted;
        }
        const auto bytes = link::readCurrent(c.link);
        if (!bytes) {
            feed.finish(interrupted.load() ? interruptedReason() : archive::EndReason::MeterLost);
            return noMeter(c);
        }
        const QDateTime now = QDateTime::currentDateTime();
        const Words words = decodeReadings(*bytes);
        // The archive keeps the words and this moment, from which its export
        // makes this same row again.
        feed.add(archive::LiveSample{archive::Moment::of(now), words});
        // The header comes with the first row: a meter that does not
        // answer leaves standard output empty.
        if ((i == 0 && !c.out.write(csvHeaderRow()))
            || !c.out.write(csvMeasureRow(now, makeMeasurement(words, now.time())))) {
            feed.finish(archive::EndReason::OutputError);
            return ExitOutput;
        }
        if (i + 1 < c.o.count)
            pause(c.o.intervalS);
    }
    // The last measurement was taken: a request to stop that came after it
    // cut nothing short.
    feed.finish(archive::EndReason::Completed);
    return interrupted.load() ? ExitInterrupted : ExitDone;
}

int runDownload(Context& c)
{
    // With --output the file is replaced only when records came; until then
    // (and for ever, when none come) it keeps what it had.
    std::optional<ReplacingFileOutput> file;
    Output* out = &c.out;
    if (!c.o.output.isEmpty() && c.o.output != QLatin1String("-")) {
        file.emplace(c.o.output);
        if (!file->open()) {
            c.err.write(message(file->error()));
            return ExitOutput;
        }
        out = &*file;
    }
    ArchiveFeed feed(c);
    std::optional<link::TypeAnswer> type;
    if (!meterForRun(c, feed, &type))
        return noMeter(c);
    // A download is a session of its own; each accepted record is archived as
    // it comes, so a download cut short keeps what was accepted.
    feed.begin(archive::SessionKind::Logger, type);

    int rows = 0;
    // An interruption ends the download at the next record boundary, so the
    // meter is never left in the middle of a record.
    const auto end = link::downloadLogger(
        c.link,
        [&](const link::AcceptedRecord& accepted) {
            feed.add(archive::RecordSample{accepted.address, accepted.bytes, recordTimeText(accepted.record)});
            if ((rows == 0 && !out->write(csvHeaderRow())) || !out->write(csvRecordRow(accepted.record)))
                return false; // nowhere to put the rest
            ++rows;
            if (c.progress)
                c.err.write(QStringLiteral("\rtns-cli: записей: %1").arg(rows));
            return true;
        },
        &interrupted);
    if (c.progress)
        c.err.write(QStringLiteral("\n"));
    feed.finish(downloadEndReason(end, out->failed()));
    if (file) {
        // A download cut short keeps the rows it accepted.
        file->finish(rows > 0);
        if (file->failed()) {
            c.err.write(message(file->error()));
            return ExitOutput;
        }
        if (rows == 0 && end == link::LoggerReadEnd::Finished)
            c.err.write(message(QStringLiteral("не прочитано ни одной записи; ") + c.o.output
                                + QStringLiteral(" оставлен как был")));
    }
    if (out->failed())
        return ExitOutput;
    switch (end) {
    case link::LoggerReadEnd::Finished: return ExitDone;
    case link::LoggerReadEnd::Cancelled: return ExitInterrupted;
    case link::LoggerReadEnd::NoAnswer: break;
    }
    return noMeter(c);
}

int runSetClock(Context& c)
{
    QDateTime when = QDateTime::currentDateTime();
    if (!c.o.time.isEmpty())
        when = parseClockTime(c.o.time); // checked by the caller
    link::ClockSetting s;
    s.minute = when.time().minute();
    s.hour = when.time().hour();
    s.day = when.date().day();
    s.month = when.date().month();
    // The clock panel holds years 2009..2100; the computer's clock is held to
    // that range the same way.
    s.year = std::clamp(when.date().year(), 2009, 2100);
    if (!locateMeter(c))
        return noMeter(c);
    if (!link::setClock(c.link, s))
        return noMeter(c);
    QString text = QStringLiteral("отправлено: %1").arg(int(link::Command::SetClock));
    for (auto b : link::clockBytes(s))
        text += QStringLiteral(" %1").arg(b);
    text += QStringLiteral("  (%1-%2-%3 %4:%5)\n")
                .arg(s.year)
                .arg(s.month, 2, 10, QLatin1Char('0'))
                .arg(s.day, 2, 10, QLatin1Char('0'))
                .arg(s.hour, 2, 10, QLatin1Char('0'))
                .arg(s.minute, 2, 10, QLatin1Char('0'));
    c.out.write(text);
    return ExitDone;
}

} // namespace tns::cli
