/*
 * Turns the three reply words into read values, and those into the nine rounded column values. The
 * Words entry points only decode and delegate, so both paths round alike. A live measurement keeps
 * its time as milliseconds since midnight.
 */
#include "core/measurement.h"

#include "core/derived.h"
#include "core/number_text.h"

#include <limits>

namespace tns {

ReadValues readValues(Words words)
{
    return {decodeTenths(words.rh), decodeTenths(words.air), decodeTenths(words.globe)};
}

std::array<double, kValueCount> roundedValues(Words words, GlobeShown globeShown)
{
    return roundedValuesOf(readValues(words), globeShown);
}

std::array<double, kValueCount> roundedValuesOf(const ReadValues& read, GlobeShown globeShown)
{
    const float rh = read.rh;
    const float air = read.air;
    const float globe = read.globe;
    // Derived values come from the unrounded readings and the globe as read, so rounding happens
    // once, at the end.
    const Derived d = computeDerived(rh, air, globe);
    // The substitute is the one the radiant formula uses.
    const float shownGlobe = globeShown == GlobeShown::NotBelowAir && globe < air ? air : globe;

    std::array<double, kValueCount> v{};
    auto set = [&v](int column, double x) { v[static_cast<std::size_t>(column - 1)] = x; };
    set(ColThc, roundToTenth(d.thc));
    set(ColWbgt, roundToTenth(d.wbgt));
    set(ColRh, roundToTenth(rh));
    set(ColAir, roundToTenth(air));
    set(ColGlobe, roundToTenth(shownGlobe));
    set(ColWetBulb, roundToTenth(d.wetBulb));
    set(ColDewPoint, d.dewPoint ? roundToTenth(*d.dewPoint) : std::numeric_limits<double>::quiet_NaN());
    set(ColRadiant, roundToTenth(d.radiant));
    set(ColFlux, roundToTenth(d.flux));
    return v;
}

Measurement makeMeasurement(Words words, QTime at)
{
    return measurementOf(readValues(words), at);
}

Measurement measurementOf(const ReadValues& read, QTime at)
{
    Measurement m;
    m.msecOfDay = at.msecsSinceStartOfDay();
    // The default GlobeShown::AsRead applies: a live measurement shows the globe even when it
    // reads below the air.
    m.values = roundedValuesOf(read);
    return m;
}

} // namespace tns
