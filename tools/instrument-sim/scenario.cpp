/*
 * Turns scenario JSON into a Scenario. parseScenario() hands the bytes to a Parser, whose
 * scenario() checks the top-level keys and calls one method per section (ports, readings, logger,
 * faults); each fills its part or returns false. Every check goes through fail(), which keeps the
 * first message, so the error names the first problem with a path such as "faults[2].ms". Absent
 * keys keep their defaults, while unknown keys, wrong types and out-of-range numbers are refused.
 * WordSeries::at gives the nth value of a series, both when records are generated here and when
 * the meter answers a readings query. makeRecord packs the sixteen bytes of a record.
 */
#include "instrument-sim/scenario.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tns::sim {

std::uint16_t WordSeries::at(std::size_t i) const
{
    // A list cycles: values {1, 2, 3} give 1 for i = 3.
    if (!values.empty())
        return values[i % values.size()];
    // Otherwise the value is a line plus an optional sine. With base 500, step 2, amplitude 10 and
    // period 4, i = 1 gives 500 + 2 + 10·sin(π/2) = 512.
    double v = base + step * static_cast<double>(i);
    if (period > 0)
        v += amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period);
    // Rounded to the nearest integer and clamped, so a falling series stops at 0 and a rising one
    // at 65535 instead of wrapping.
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

RecordBytes makeRecord(const RecordFields& f)
{
    // Each word is split high byte first.
    auto hi = [](std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); };
    auto lo = [](std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); };
    // word0 fills bytes 0 and 1, rh bytes 2–3, tv 4–5 and tsh 6–7. Then come byte8, minute, hour
    // (byte 10), year, month and day, with word14 in bytes 14–15. Year comes before month and day
    // here.
    return {hi(f.word0), lo(f.word0), hi(f.rh), lo(f.rh), hi(f.tv), lo(f.tv), hi(f.tsh), lo(f.tsh),
            f.byte8, f.minute, f.hour, f.year, f.month, f.day, hi(f.word14), lo(f.word14)};
}

namespace {

// Addresses are 16-bit and start at 10 in steps of 10.
constexpr int kMaxRecords = 6552;

struct Parser {
    QString error;

    // Returns false so callers can write return fail(...). Only the first message is kept; later
    // ones from callers unwinding are dropped.
    bool fail(const QString& text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }

    // Unknown keys are refused so that a misspelt fault does not pass unnoticed.
    bool onlyKeys(const QJsonObject& o, const QStringList& allowed, const QString& where)
    {
        for (const QString& k : o.keys())
            if (!allowed.contains(k))
                return fail(QStringLiteral("%1: unknown key \"%2\"").arg(where, k));
        return true;
    }

    bool integer(const QJsonValue& v, long lo, long hi, long* out, const QString& where)
    {
        // JSON numbers arrive as doubles, so a string "5" or true is refused here.
        if (!v.isDouble())
            return fail(QStringLiteral("%1: a number is expected").arg(where));
        const double d = v.toDouble();
        // The number must be whole and within [lo, hi]. For a byte, 255 passes while 255.5 and 256
        // fail.
        if (d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
            return fail(QStringLiteral("%1: a whole number from %2 to %3 is expected")
                            .arg(where).arg(lo).arg(hi));
        *out = static_cast<long>(d);
        return true;
    }

    template <typename T>
    bool field(const QJsonObject& o, const char* key, long lo, long hi, T* out, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // An absent key is no error and leaves *out at its default. A present key must pass the
        // range check.
        if (v.isUndefined())
            return true;
        long n = 0;
        if (!integer(v, lo, hi, &n, where + QLatin1Char('.') + QLatin1String(key)))
            return false;
        *out = static_cast<T>(n);
        return true;
    }

    bool wordSeries(const QJsonValue& v, WordSeries* out, const QString& where)
    {
        *out = WordSeries{};
        // A single number becomes a one-element list, which makes the series constant.
        if (v.isDouble()) {
            long n = 0;
            if (!integer(v, 0, 65535, &n, where))
                return false;
            out->values = {static_cast<std::uint16_t>(n)};
            return true;
        }
        if (v.isArray()) {
            const QJsonArray a = v.toArray();
            if (a.isEmpty())
                return fail(where + QStringLiteral(": the list is empty"));
            for (int i = 0; i < a.size(); ++i) {
                long n = 0;
                if (!integer(a[i], 0, 65535, &n, QStringLiteral("%1[%2]").arg(where).arg(i)))
                    return false;
                out->values.push_back(static_cast<std::uint16_t>(n));
            }
            return true;
        }
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (!onlyKeys(o, {"base", "step", "amplitude", "period"}, where))
                return false;
            // Each of the four keys is optional. A missing key keeps the value from WordSeries{}.
            for (const char* key : {"base", "step", "amplitude", "period"}) {
                const QJsonValue x = o.value(QLatin1String(key));
                if (x.isUndefined())
                    continue;
                if (!x.isDouble())
                    return fail(QStringLiteral("%1.%2: a number is expected").arg(where, key));
                const double d = x.toDouble();
                // Matched by name, so each key sets only its own member.
                if (std::string_view(key) == "base") out->base = d;
                if (std::string_view(key) == "step") out->step = d;
                if (std::string_view(key) == "amplitude") out->amplitude = d;
                if (std::string_view(key) == "period") out->period = d;
            }
            // A period of 0 leaves out the sine term in at(); a negative period is refused.
            if (out->period < 0)
                return fail(where + QStringLiteral(".period: must not be negative"));
            return true;
        }
        return fail(where + QStringLiteral(": a number, a list or {base, step, amplitude, period} is expected"));
    }

    bool readings(const QJsonValue& v, Readings* out)
    {
        if (v.isArray()) {
            // A list of [RH, tв, tш] triples, one per measurement, cycled.
            const QJsonArray a = v.toArray();
            if (a.isEmpty())
                return fail(QStringLiteral("readings: the list is empty"));
            *out = Readings{};
            for (int i = 0; i < a.size(); ++i) {
                const QString where = QStringLiteral("readings[%1]").arg(i);
                const QJsonArray t = a[i].toArray();
                // toArray() of a non-array is empty, so isArray is what tells a wrong type apart
                // from a wrong size.
                if (!a[i].isArray() || t.size() != 3)
                    return fail(where + QStringLiteral(": [RH, tv, tsh] is expected"));
                long w[3] = {};
                for (int j = 0; j < 3; ++j)
                    if (!integer(t[j], 0, 65535, &w[j], QStringLiteral("%1[%2]").arg(where).arg(j)))
                        return false;
                out->rh.values.push_back(static_cast<std::uint16_t>(w[0]));
                out->tv.values.push_back(static_cast<std::uint16_t>(w[1]));
                out->tsh.values.push_back(static_cast<std::uint16_t>(w[2]));
            }
            return true;
        }
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (!onlyKeys(o, {"rh", "tv", "tsh"}, QStringLiteral("readings")))
                return false;
            // The object form needs all three series.
            for (const char* key : {"rh", "tv", "tsh"})
                if (!o.contains(QLatin1String(key)))
                    return fail(QStringLiteral("readings.%1 is missing").arg(key));
            return wordSeries(o.value("rh"), &out->rh, QStringLiteral("readings.rh"))
                && wordSeries(o.value("tv"), &out->tv, QStringLiteral("readings.tv"))
                && wordSeries(o.value("tsh"), &out->tsh, QStringLiteral("readings.tsh"));
        }
        return fail(QStringLiteral("readings: a list of triples or {rh, tv, tsh} is expected"));
    }

    bool record(const QJsonValue& v, RecordBytes* out, const QString& where)
    {
        if (!v.isObject())
            return fail(where + QStringLiteral(": an object is expected"));
        const QJsonObject o = v.toObject();
        // The raw form takes exactly sixteen bytes and no other key, so raw bytes cannot be mixed
        // with named fields.
        if (o.contains("bytes")) {
            if (!onlyKeys(o, {"bytes"}, where))
                return false;
            const QJsonArray a = o.value("bytes").toArray();
            if (a.size() != 16)
                return fail(where + QStringLiteral(".bytes: sixteen bytes are expected"));
            for (int i = 0; i < 16; ++i) {
                long n = 0;
                if (!integer(a[i], 0, 255, &n, QStringLiteral("%1.bytes[%2]").arg(where).arg(i)))
                    return false;
                (*out)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n);
            }
            return true;
        }
        if (!onlyKeys(o, {"word0", "rh", "tv", "tsh", "byte8", "minute", "hour", "day", "month",
                          "year", "word14"}, where))
            return false;
        // Named fields that are absent keep the RecordFields defaults.
        RecordFields f;
        // The chain stops at the first bad field, and that field's message is the one kept.
        if (!(field(o, "word0", 0, 65535, &f.word0, where) && field(o, "rh", 0, 65535, &f.rh, where)
              && field(o, "tv", 0, 65535, &f.tv, where) && field(o, "tsh", 0, 65535, &f.tsh, where)
              && field(o, "byte8", 0, 255, &f.byte8, where) && field(o, "minute", 0, 255, &f.minute, where)
              && field(o, "hour", 0, 255, &f.hour, where) && field(o, "day", 0, 255, &f.day, where)
              && field(o, "month", 0, 255, &f.month, where) && field(o, "year", 0, 255, &f.year, where)
              && field(o, "word14", 0, 65535, &f.word14, where)))
            return false;
        *out = makeRecord(f);
        return true;
    }

    bool generate(const QJsonObject& o, std::vector<RecordBytes>* out)
    {
        const QString where = QStringLiteral("logger.generate");
        if (!onlyKeys(o, {"count", "start", "stepMinutes", "rh", "tv", "tsh"}, where))
            return false;
        int count = 0;
        // One minute between records by default. A stepMinutes of 0 gives every record the same
        // time.
        int stepMinutes = 1;
        if (!o.contains("count"))
            return fail(where + QStringLiteral(".count is missing"));
        // count is required but may be 0, which produces no records.
        if (!field(o, "count", 0, kMaxRecords, &count, where)
            || !field(o, "stepMinutes", 0, 24 * 60, &stepMinutes, where))
            return false;
        // UTC, so that no daylight-saving jump breaks the run of hours.
        QDateTime t(QDate(2010, 4, 14), QTime(9, 5), Qt::UTC);
        if (o.contains("start")) {
            QString s = o.value("start").toString();
            // A space is accepted in place of 'T': "2010-04-14 09:05" becomes "2010-04-14T09:05".
            // The parsed clock time is then taken as UTC.
            s.replace(QLatin1Char(' '), QLatin1Char('T'));
            t = QDateTime::fromString(s, Qt::ISODate);
            if (!t.isValid())
                return fail(where + QStringLiteral(".start: a date and time like \"2010-04-14 09:05\" is expected"));
            t.setTimeSpec(Qt::UTC);
        }
        // By default each series is constant: 500, 250 and 300, the same as the scenario's
        // readings defaults.
        WordSeries rh, tv, tsh;
        rh.values = {500};
        tv.values = {250};
        tsh.values = {300};
        if ((o.contains("rh") && !wordSeries(o.value("rh"), &rh, where + QStringLiteral(".rh")))
            || (o.contains("tv") && !wordSeries(o.value("tv"), &tv, where + QStringLiteral(".tv")))
            || (o.contains("tsh") && !wordSeries(o.value("tsh"), &tsh, where + QStringLiteral(".tsh"))))
            return false;
        for (int i = 0; i < count; ++i) {
            // Each time is computed from the start. With stepMinutes 30 and the default start, i =
            // 2 gives 09:05 + 60 minutes = 10:05.
            const QDateTime at = t.addSecs(static_cast<qint64>(i) * stepMinutes * 60);
            RecordFields f;
            const auto idx = static_cast<std::size_t>(i);
            // word0 holds 10, 20, 30 and so on: 10 + 10·i, the address at which Meter::recordAt
            // serves record i.
            f.word0 = static_cast<std::uint16_t>(10 + 10 * i);
            f.rh = rh.at(idx);
            f.tv = tv.at(idx);
            f.tsh = tsh.at(idx);
            f.minute = static_cast<std::uint8_t>(at.time().minute());
            f.hour = static_cast<std::uint8_t>(at.time().hour());
            f.day = static_cast<std::uint8_t>(at.date().day());
            f.month = static_cast<std::uint8_t>(at.date().month());
            // The year is stored as a code: 2010 gives 10, masked to one byte.
            f.year = static_cast<std::uint8_t>((at.date().year() - 2000) & 0xFF);
            out->push_back(makeRecord(f));
        }
        return true;
    }

    bool logger(const QJsonValue& v, std::vector<RecordBytes>* out)
    {
        if (!v.isObject())
            return fail(QStringLiteral("logger: an object is expected"));
        const QJsonObject o = v.toObject();
        if (!onlyKeys(o, {"records", "generate"}, QStringLiteral("logger")))
            return false;
        if (o.contains("records")) {
            // toArray() of a non-array is empty; the type is checked right after.
            const QJsonArray a = o.value("records").toArray();
            if (!o.value("records").isArray())
                return fail(QStringLiteral("logger.records: a list is expected"));
            for (int i = 0; i < a.size(); ++i) {
                RecordBytes r{};
                if (!record(a[i], &r, QStringLiteral("logger.records[%1]").arg(i)))
                    return false;
                out->push_back(r);
            }
        }
        // Generated records are appended after the listed ones.
        if (o.contains("generate")) {
            if (!o.value("generate").isObject())
                return fail(QStringLiteral("logger.generate: an object is expected"));
            if (!generate(o.value("generate").toObject(), out))
                return false;
        }
        // The limit applies to listed and generated records together.
        if (out->size() > static_cast<std::size_t>(kMaxRecords))
            return fail(QStringLiteral("logger: more than %1 records do not fit 16-bit addresses").arg(kMaxRecords));
        return true;
    }

    bool fault(const QJsonValue& v, std::vector<Fault>* out, const QString& where)
    {
        if (!v.isObject())
            return fail(where + QStringLiteral(": an object is expected"));
        const QJsonObject o = v.toObject();
        const QString kind = o.value("kind").toString();
        Fault f;
        // "dead" is an unplug after 0 exchanges with no time set, so the cable is out from the
        // first command byte on.
        if (kind == QLatin1String("dead")) {
            if (!onlyKeys(o, {"kind"}, where))
                return false;
            f.kind = FaultKind::Unplug;
            f.afterExchanges = 0;
            out->push_back(f);
            return true;
        }
        if (kind == QLatin1String("unplug")) {
            if (!onlyKeys(o, {"kind", "afterExchanges", "forMs"}, where))
                return false;
            f.kind = FaultKind::Unplug;
            if (!o.contains("afterExchanges"))
                return fail(where + QStringLiteral(".afterExchanges is missing"));
            // afterExchanges is required. forMs, up to an hour, is optional and gives the time
            // until the cable goes back in.
            if (!field(o, "afterExchanges", 0, 1L << 30, &f.afterExchanges, where)
                || !field(o, "forMs", 0, 3600000, &f.forMs, where))
                return false;
            out->push_back(f);
            return true;
        }
        if (kind != QLatin1String("silence") && kind != QLatin1String("delay"))
            return fail(where + QStringLiteral(".kind: one of silence, delay, unplug, dead is expected"));
        const bool silence = kind == QLatin1String("silence");
        f.kind = silence ? FaultKind::Silence : FaultKind::Delay;
        // A silence names its first silenced byte "fromByte", a delay names its single byte
        // "byte". Both count from 1, as Meter::send does, with the command's own answer as byte 1.
        const char* byteKey = silence ? "fromByte" : "byte";
        QStringList keys{"kind", "command", "exchange", byteKey};
        if (!silence)
            keys << QStringLiteral("ms") << QStringLiteral("kept");
        if (!onlyKeys(o, keys, where))
            return false;
        if (!o.contains("command"))
            return fail(where + QStringLiteral(".command is missing"));
        // An exchange that is absent or 0 matches every exchange of the command.
        if (!field(o, "command", 0, 255, &f.command, where)
            || !field(o, "exchange", 0, 1L << 30, &f.exchange, where)
            || !field(o, byteKey, 1, 64, &f.byte, where))
            return false;
        // These are the same six values that Meter::receive accepts as a command.
        static const QSet<int> known{55, 163, 167, 171, 173, 175};
        if (!known.contains(f.command))
            return fail(where + QStringLiteral(".command: one of 55, 163, 167, 171, 173, 175 is expected"));
        if (!silence) {
            if (!o.contains("ms"))
                return fail(where + QStringLiteral(".ms is missing"));
            if (!field(o, "ms", 0, 600000, &f.delayMs, where))
                return false;
            const QJsonValue kept = o.value("kept");
            // kept absent or false sets neither flag; true sets keptUntilOpen; "untilSend" sets
            // both. Any other value is refused.
            const bool untilSend = kept.toString() == QLatin1String("untilSend");
            if (!kept.isUndefined() && !kept.isBool() && !untilSend)
                return fail(where + QStringLiteral(".kept: true, false or \"untilSend\" is expected"));
            f.keptUntilOpen = kept.toBool(false) || untilSend;
            f.keptUntilSend = untilSend;
        }
        out->push_back(f);
        return true;
    }

    bool port(const QJsonValue& v, QString* out, const QString& where)
    {
        // The name becomes a file name in the published directory: nothing but COMn.
        static const QRegularExpression re(QStringLiteral("^COM[1-9][0-9]?$"));
        const QString s = v.toString();
        if (!v.isString() || !re.match(s).hasMatch())
            return fail(where + QStringLiteral(": a port name COM1..COM99 is expected"));
        *out = s;
        return true;
    }

    std::optional<Scenario> scenario(const QByteArray& json)
    {
        QJsonParseError pe{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
        if (pe.error != QJsonParseError::NoError) {
            fail(QStringLiteral("JSON error at offset %1: %2").arg(pe.offset).arg(pe.errorString()));
            return std::nullopt;
        }
        if (!doc.isObject()) {
            fail(QStringLiteral("the scenario must be a JSON object"));
            return std::nullopt;
        }
        const QJsonObject o = doc.object();
        if (!onlyKeys(o, {"port", "silentPorts", "type", "config", "probeAnswer", "answer", "readings",
                          "logger", "faults", "pace", "exchangeTimeoutMs"},
                      QStringLiteral("scenario")))
            return std::nullopt;
        Scenario s;
        // These readings apply when the key is absent: constant 500, 250 and 300.
        s.readings.rh.values = {500};
        s.readings.tv.values = {250};
        s.readings.tsh.values = {300};
        const QString top = QStringLiteral("scenario");
        // If port is absent or null, livePort keeps its Scenario default.
        if (o.contains("port") && !o.value("port").isNull() && !port(o.value("port"), &s.livePort, "port"))
            return std::nullopt;
        if (o.contains("silentPorts")) {
            const QJsonArray a = o.value("silentPorts").toArray();
            if (!o.value("silentPorts").isArray())
                return fail("silentPorts: a list is expected"), std::nullopt;
            for (int i = 0; i < a.size(); ++i) {
                QString name;
                if (!port(a[i], &name, QStringLiteral("silentPorts[%1]").arg(i)))
                    return std::nullopt;
                // A silent port may repeat neither the live port nor another silent port.
                if (name == s.livePort || s.silentPorts.contains(name))
                    return fail(QStringLiteral("silentPorts: %1 is listed twice").arg(name)), std::nullopt;
                s.silentPorts << name;
            }
        }
        // Absent keys keep the Scenario defaults; exchangeTimeoutMs must be at least 1.
        if (!field(o, "type", 0, 255, &s.type, top) || !field(o, "config", 0, 255, &s.config, top)
            || !field(o, "probeAnswer", 0, 255, &s.probeAnswer, top)
            || !field(o, "exchangeTimeoutMs", 1, 3600000, &s.exchangeTimeoutMs, top))
            return std::nullopt;
        // If answer is absent or null the optional stays empty and the meter echoes every byte; a
        // number fixes every answer to that value.
        if (o.contains("answer") && !o.value("answer").isNull()) {
            std::uint8_t a = 0;
            if (!field(o, "answer", 0, 255, &a, top))
                return std::nullopt;
            s.answer = a;
        }
        if (o.contains("pace")) {
            if (!o.value("pace").isBool())
                return fail("scenario.pace: true or false is expected"), std::nullopt;
            s.pace = o.value("pace").toBool();
        }
        if (o.contains("readings") && !readings(o.value("readings"), &s.readings))
            return std::nullopt;
        // Logger records are appended to s.records.
        if (o.contains("logger") && !logger(o.value("logger"), &s.records))
            return std::nullopt;
        if (o.contains("faults")) {
            if (!o.value("faults").isArray())
                return fail("faults: a list is expected"), std::nullopt;
            const QJsonArray a = o.value("faults").toArray();
            // Faults keep their listed order, the order in which Meter checks them.
            for (int i = 0; i < a.size(); ++i)
                if (!fault(a[i], &s.faults, QStringLiteral("faults[%1]").arg(i)))
                    return std::nullopt;
        }
        return s;
    }
};

} // namespace

std::optional<Scenario> parseScenario(const QByteArray& json, QString* error)
{
    Parser p;
    auto s = p.scenario(json);
    // error may be null. On failure it receives the first message, and the empty optional is
    // returned.
    if (!s && error)
        *error = p.error;
    return s;
}

} // namespace tns::sim
