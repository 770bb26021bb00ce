#include "cli_commands.h"

#include "csv.h"

#include "link/detection_texts.h"
#include "link/exchanges.h"
#include "link/link.h"
#include "link/port_names.h"
#include "logger/record.h"
#include "monitor/measurement.h"
#include "monitor/number_text.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

#include <chrono>
#include <algorithm>
#include <cmath>

namespace tns::cli {

std::atomic<bool> interrupted{false};

QDateTime parseClockTime(const QString& text)
{
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!t.isValid() || t.date().year() < 2009 || t.date().year() > 2100)
        return {};
    return t;
}

namespace {

const QString kNoAnswer = QStringLiteral("Нет отклика от прибора");

QStringList headerFields()
{
    QStringList h;
    for (const QString& t : tableHeaders())
        h << t;
    return h;
}

QStringList valueFields(const double* values)
{
    QStringList f;
    for (int i = 0; i < kValueCount; ++i)
        f << valueTextC(values[i]);
    return f;
}

// Points PortNumber at the meter: the given port or device, or the first of
// COM1..COM8 that answers the probe, as the program's search does.
bool locateMeter(link::Link& link, const Options& o)
{
    if (!o.device.isEmpty()) {
        link.PortNumber = 1;
        return true;
    }
    if (o.port != 0) {
        link.PortNumber = static_cast<std::int8_t>(o.port);
        return true;
    }
    for (int n = 1; n <= link::kPortCount && !interrupted.load(); ++n) {
        link.PortNumber = static_cast<std::int8_t>(n);
        if (link::presenceCheck(link))
            return true;
    }
    return false;
}

int noMeter(QTextStream& err)
{
    if (interrupted.load())
        return ExitInterrupted;
    err << kNoAnswer << '\n';
    err.flush();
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

int runScan(link::Link& link, QTextStream& out)
{
    link::scanPorts(link, [&](int n, link::PortState state) {
        const char* word = state == link::PortState::Answers ? "answers"
                           : state == link::PortState::Silent ? "silent"
                                                              : "absent";
        out << link::portName(n) << ' ' << link::devicePath(n) << ' ' << word << '\n';
        out.flush();
    });
    return interrupted.load() ? ExitInterrupted : ExitDone;
}

int runInfo(link::Link& link, const Options& o, QTextStream& out, QTextStream& err)
{
    if (!locateMeter(link, o))
        return noMeter(err);
    const auto answer = link::typeQuery(link);
    if (!answer)
        return noMeter(err);
    out << "port: " << link::portName(link.PortNumber) << '\n';
    out << "type: " << answer->configCode << '\n';
    out << "configuration: ";
    if (answer->configSubCode)
        out << *answer->configSubCode;
    else
        out << "-";
    out << '\n';
    // The four panels of the status bar after the detection.
    out << "panel 0: " << link::portName(link.PortNumber) << '\n';
    out << "panel 1: " << link::typeText(answer->configCode) << '\n';
    out << "panel 2: " << link::configText(answer->configSubCode) << '\n';
    out << "panel 3: " << QStringLiteral("Для начала работы нажмите старт") << '\n';
    out << "start: " << (answer->configCode == link::kTypeMeasuring ? "enabled" : "disabled") << '\n';
    return ExitDone;
}

int runMeasure(link::Link& link, const Options& o, QTextStream& out, QTextStream& err)
{
    if (!locateMeter(link, o))
        return noMeter(err);
    out << csvRow(headerFields());
    out.flush();
    for (int i = 0; i < o.count; ++i) {
        if (interrupted.load())
            return ExitInterrupted;
        const auto bytes = link::readCurrent(link);
        if (!bytes)
            return noMeter(err);
        const Measurement m = makeMeasurement(decodeReadings(*bytes), QTime::currentTime());
        QStringList fields;
        fields << m.time().toString(QStringLiteral("HH:mm:ss"));
        fields << valueFields(m.values.data());
        out << csvRow(fields);
        out.flush();
        if (i + 1 < o.count)
            pause(o.intervalS);
    }
    return interrupted.load() ? ExitInterrupted : ExitDone;
}

int runDownload(link::Link& link, const Options& o, QTextStream& stdOut, QTextStream& err, bool progress)
{
    QFile file;
    QTextStream fileOut;
    QTextStream* out = &stdOut;
    if (!o.output.isEmpty()) {
        file.setFileName(o.output);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            err << "tns-cli: cannot write " << o.output << ": " << file.errorString() << '\n';
            return ExitUsage;
        }
        fileOut.setDevice(&file);
        out = &fileOut;
    }
    if (!locateMeter(link, o))
        return noMeter(err);
    *out << csvRow(headerFields());
    out->flush();

    RecordSequence sequence;
    int rows = 0;
    const auto end = link::downloadRecords(link, [&](std::uint16_t, const RecordBytes& bytes) {
        const LoggerRecord r = decodeRecord(bytes);
        if (!sequence.accept(r.hour))
            return false;
        const auto values = recordValues(r);
        QStringList fields;
        fields << recordTimeText(r) << valueFields(values.data());
        *out << csvRow(fields);
        out->flush();
        ++rows;
        if (progress) {
            err << "\rrecords: " << rows;
            err.flush();
        }
        return true;
    });
    if (progress) {
        err << '\n';
        err.flush();
    }
    switch (end) {
    case link::DownloadEnd::Finished: return ExitDone;
    case link::DownloadEnd::Cancelled: return ExitInterrupted;
    case link::DownloadEnd::NoAnswer: break;
    }
    return noMeter(err);
}

int runSetClock(link::Link& link, const Options& o, QTextStream& out, QTextStream& err)
{
    QDateTime when = QDateTime::currentDateTime();
    if (!o.time.isEmpty())
        when = parseClockTime(o.time); // checked by the caller
    link::ClockSetting c;
    c.minute = when.time().minute();
    c.hour = when.time().hour();
    c.day = when.date().day();
    c.month = when.date().month();
    // The clock panel holds years 2009..2100; the computer's clock is held to
    // that range the same way.
    c.year = std::clamp(when.date().year(), 2009, 2100);
    if (!locateMeter(link, o))
        return noMeter(err);
    if (!link::setClock(link, c))
        return noMeter(err);
    const auto bytes = link::clockBytes(c);
    out << "sent: " << int(link::Command::SetClock);
    for (auto b : bytes)
        out << ' ' << b;
    out << "  (" << QStringLiteral("%1-%2-%3 %4:%5")
                        .arg(c.year)
                        .arg(c.month, 2, 10, QLatin1Char('0'))
                        .arg(c.day, 2, 10, QLatin1Char('0'))
                        .arg(c.hour, 2, 10, QLatin1Char('0'))
                        .arg(c.minute, 2, 10, QLatin1Char('0'))
        << ")\n";
    return ExitDone;
}

} // namespace tns::cli
