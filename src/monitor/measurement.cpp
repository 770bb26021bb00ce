/*
 * Turns the three raw reply words into one Measurement. Each word is decoded to a value in tenths,
 * the other quantities are derived from humidity, air and globe temperature, and every value is
 * rounded to a tenth and stored by column number. tableHeaders gives the titles, with the header
 * index equal to the column number and index 0 for the time.
 */
#include "monitor/measurement.h"

#include "monitor/derived.h"
#include "monitor/number_text.h"

#include <limits>

namespace tns {

const std::array<QString, kColumnCount>& tableHeaders()
{
    // A function-local static, built once on the first call and shared by every caller after that.
    static const std::array<QString, kColumnCount> headers = {
        QStringLiteral("Время"),   QStringLiteral("THC,*C"),   QStringLiteral("WBGT,*C"),
        QStringLiteral("RH,%"),    QStringLiteral("tв.,*C"),   QStringLiteral("tш.,*C"),
        QStringLiteral("tвт.,*C"), QStringLiteral("tтр.,*C"), QStringLiteral("tрад.,*C"),
        QStringLiteral("W,Вт/м2"),
    };
    return headers;
}

Measurement makeMeasurement(Words words, QTime at)
{
    const float rh = decodeTenths(words.rh);
    const float air = decodeTenths(words.air);
    const float globe = decodeTenths(words.globe);
    const Derived d = computeDerived(rh, air, globe);

    Measurement m;
    m.msecOfDay = at.msecsSinceStartOfDay();
    // Columns count from 1 because the time has header 0 but no slot in values, so column c is
    // stored at values[c - 1].
    auto set = [&m](int column, double v) { m.values[static_cast<std::size_t>(column - 1)] = v; };
    set(ColThc, roundToTenth(d.thc));
    set(ColWbgt, roundToTenth(d.wbgt));
    set(ColRh, roundToTenth(rh));
    set(ColAir, roundToTenth(air));
    set(ColGlobe, roundToTenth(globe));
    set(ColWetBulb, roundToTenth(d.wetBulb));
    set(ColDewPoint, d.dewPoint ? roundToTenth(*d.dewPoint) : std::numeric_limits<double>::quiet_NaN());
    set(ColRadiant, roundToTenth(d.radiant));
    set(ColFlux, roundToTenth(d.flux));
    return m;
}

} // namespace tns
