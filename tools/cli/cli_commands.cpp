#include "cli_commands.h"

#include "cli_archive.h"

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
#include <QRegularExpression>
#include <QThread>

#include <chrono>
#include <algorithm>
#include <optional>

namespace tns::cli {

std::atomic<bool> interrupted{false};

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
        return refuse(QStringLiteral("the form is YYYY-MM-DD HH:MM"));
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt(),
              hour = m.captured(4).toInt(), minute = m.captured(5).toInt();
    if (month < 1 || month > 12)
        return refuse(QStringLiteral("there is no month %1 (01 to 12)").arg(m.captured(2)));
    if (year < 2009 || year > 2100)
        return refuse(QStringLiteral("the meter's clock takes the years 2009 to 2100, not %1").arg(year));
    const int days = QDate(year, month, 1).daysInMonth();
    if (day < 1 || day > days)
        return refuse(QStringLiteral("there is no day %1 in %2-%3 (01 to %4)")
                          .arg(m.captured(3), m.captured(1), m.captured(2))
                          .arg(days));
    if (hour > 23)
        return refuse(QStringLiteral("there is no hour %1 (00 to 23)").arg(m.captured(4)));
    if (minute > 59)
        return refuse(QStringLiteral("there is no minute %1 (00 to 59)").arg(m.captured(5)));
    const QDateTime t(QDate(year, month, day), QTime(hour, minute));
    link::ClockSetting c;
    c.minute = minute;
    c.hour = hour;
    c.day = day;
    c.month = month;
    c.year = year;
    if (!t.isValid() || !link::clockSettingValid(c))
        return refuse(QStringLiteral("the meter's clock cannot take it"));
    return t;
}

QString message(const QString& text)
{
    return QStringLiteral("tns-cli: ") + text + QLatin1Char('\n');
}

namespace {

const QString kDialoutHint =
    message(QStringLiteral("to use a serial port without root, add your user to the group that owns it\n"
                           "tns-cli: (on Debian: sudo adduser $USER dialout), then log in again."));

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

// Why a port could not be used, for a message.
QString openProblem(link::OpenResult r)
{
    switch (r) {
    case link::OpenResult::Opened: break;
    case link::OpenResult::Absent: return QStringLiteral("no such device");
    case link::OpenResult::Busy: return QStringLiteral("the port is held by another program");
    case link::OpenResult::NotTerminal: return QStringLiteral("not a serial port (a file, a directory or a FIFO)");
    case link::OpenResult::NoPermission: return QStringLiteral("no permission to open the port");
    case link::OpenResult::Failed: return QStringLiteral("the port cannot be opened");
    }
    return {};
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
        c.err.write(message(portLabel(c, c.link.PortNumber) + QStringLiteral(": ") + openProblem(r)));
        hint = r == link::OpenResult::NoPermission;
    } else {
        c.err.write(message(status_texts::noAnswer()));
        for (const auto& [n, why] : c.unusable) {
            c.err.write(message(portLabel(c, n) + QStringLiteral(": ") + openProblem(why)));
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
    const QString port = link::portName(c.link.PortNumber);
    QString text;
    text += QStringLiteral("port: ") + port + QLatin1Char('\n');
    text += QStringLiteral("type: %1\n").arg(answer->configCode);
    text += QStringLiteral("configuration: ")
            + (answer->configSubCode ? QString::number(*answer->configSubCode) : QStringLiteral("-")) + QLatin1Char('\n');
    // The four panels of the status bar after the detection.
    text += QStringLiteral("panel 0: ") + port + QLatin1Char('\n');
    text += QStringLiteral("panel 1: ") + link::typeText(answer->configCode) + QLatin1Char('\n');
    text += QStringLiteral("panel 2: ") + link::configText(answer->configSubCode) + QLatin1Char('\n');
    text += QStringLiteral("panel 3: ") + status_texts::pressStart() + QLatin1Char('\n');
    text += QStringLiteral("start: ") + (answer->configCode == link::kTypeMeasuring ? "enabled" : "disabled")
            + QLatin1Char('\n');
    c.out.write(text);
    return ExitDone;
}

namespace {

// The meter's type and configuration for the archive's session, asked when
// there is an archive to tell; false when the meter did not answer.
bool meterTypeForArchive(Context& c, const ArchiveFeed& feed, int* type, int* config)
{
    *type = *config = -1;
    if (!feed.on())
        return true;
    const auto answer = link::typeQuery(c.link);
    if (!answer)
        return false;
    *type = answer->configCode;
    *config = answer->configSubCode ? *answer->configSubCode : -1;
    return true;
}

// The meter found and, when there is an archive to tell, its type asked;
// false when no meter answered.
bool meterForRun(Context& c, const ArchiveFeed& feed, int* type, int* config)
{
    return locateMeter(c) && meterTypeForArchive(c, feed, type, config);
}

} // namespace

int runMeasure(Context& c)
{
    ArchiveFeed feed(c);
    int type = -1, config = -1;
    if (!meterForRun(c, feed, &type, &config))
        return noMeter(c);
    if (!c.out.write(csvHeaderRow()))
        return ExitOutput;
    feed.begin(archive::SessionKind::Live, type, config);
    for (int i = 0; i < c.o.count; ++i) {
        if (interrupted.load())
            return ExitInterrupted;
        const auto bytes = link::readCurrent(c.link);
        if (!bytes)
            return noMeter(c);
        const QDateTime now = QDateTime::currentDateTime();
        const Words words = decodeReadings(*bytes);
        // The archive keeps the words and this moment, from which its export
        // makes this same row again.
        feed.add(archive::LiveSample{archive::Moment::of(now), words});
        if (!c.out.write(csvMeasureRow(now, makeMeasurement(words, now.time()))))
            return ExitOutput;
        if (i + 1 < c.o.count)
            pause(c.o.intervalS);
    }
    return interrupted.load() ? ExitInterrupted : ExitDone;
}

int runDownload(Context& c)
{
    // With --output the file is replaced only when records came; until then
    // (and for ever, when none come) it keeps what it had.
    std::optional<ReplacingFileOutput> file;
    Output* out = &c.out;
    if (!c.o.output.isEmpty()) {
        file.emplace(c.o.output);
        if (!file->open()) {
            c.err.write(message(file->error()));
            return ExitOutput;
        }
        out = &*file;
    }
    ArchiveFeed feed(c);
    int type = -1, config = -1;
    if (!meterForRun(c, feed, &type, &config))
        return noMeter(c);
    out->write(csvHeaderRow());
    // A download is a session of its own; each accepted record is archived as
    // it comes, so a download cut short keeps what was accepted.
    feed.begin(archive::SessionKind::Logger, type, config);

    int rows = 0;
    // An interruption ends the download at the next record boundary, so the
    // meter is never left in the middle of a record.
    const auto end = link::downloadLogger(
        c.link,
        [&](const link::AcceptedRecord& accepted) {
            feed.add(archive::RecordSample{accepted.address, accepted.bytes});
            if (!out->write(csvRecordRow(accepted.record)))
                return false; // nowhere to put the rest
            ++rows;
            if (c.progress)
                c.err.write(QStringLiteral("\rtns-cli: records: %1").arg(rows));
            return true;
        },
        &interrupted);
    if (c.progress)
        c.err.write(QStringLiteral("\n"));
    feed.finish();
    if (file) {
        // A download cut short keeps the rows it accepted.
        file->finish(rows > 0);
        if (file->failed()) {
            c.err.write(message(file->error()));
            return ExitOutput;
        }
        if (rows == 0 && end == link::DownloadEnd::Finished)
            c.err.write(
                message(QStringLiteral("no records read; ") + c.o.output + QStringLiteral(" is left as it was")));
    }
    if (out->failed())
        return ExitOutput;
    switch (end) {
    case link::DownloadEnd::Finished: return ExitDone;
    case link::DownloadEnd::Cancelled: return ExitInterrupted;
    case link::DownloadEnd::NoAnswer: break;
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
    QString text = QStringLiteral("sent: %1").arg(int(link::Command::SetClock));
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
