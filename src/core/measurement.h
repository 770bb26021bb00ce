#pragma once
// One live measurement: its time of day and the nine values, each already
// rounded to a tenth. A missing dew point (RH 0) is NaN.

#include "core/quantities.h"
#include "core/reply_layout.h"

#include <array>
#include <cstdint>
#include <QTime>

namespace tns {

struct Words {
    std::uint16_t rh = 0, air = 0, globe = 0;
};

// Words travel high byte first.
inline std::uint16_t wordFrom(std::uint8_t high, std::uint8_t low)
{
    return static_cast<std::uint16_t>(high << 8 | low);
}

// The six data bytes of a readings reply: RH, tв, tш.
inline Words decodeReadings(const ReadingsBytes& reply)
{
    return {wordFrom(reply[0], reply[1]), wordFrom(reply[2], reply[3]), wordFrom(reply[4], reply[5])};
}

// The three values as read (RH in %, temperatures in °C), before anything
// is derived or rounded; what the critical levels are compared with.
struct ReadValues {
    float rh = 0, air = 0, globe = 0;
};
ReadValues readValues(Words words);

// What the globe column shows: the live cycle shows the globe as read; a
// logger record shows the air temperature where the globe reads lower.
enum class GlobeShown { AsRead, NotBelowAir };

// The nine values of one set of readings (index = column - 1), derived and
// each rounded to a tenth; a missing dew point (RH 0) is NaN. ТНС and WBGT
// always take the globe as read.
std::array<double, kValueCount> roundedValues(Words words, GlobeShown globe = GlobeShown::AsRead);
// The same from values already read.
std::array<double, kValueCount> roundedValuesOf(const ReadValues& read, GlobeShown globe = GlobeShown::AsRead);

struct Measurement {
    std::int32_t msecOfDay = 0;
    std::array<double, kValueCount> values{}; // index = column - 1

    double value(int column) const { return values[static_cast<std::size_t>(column - 1)]; }
    QTime time() const { return QTime::fromMSecsSinceStartOfDay(msecOfDay); }
};

// Decodes the three reply words, derives the rest and rounds every value.
Measurement makeMeasurement(Words words, QTime at);
// The same from values already read.
Measurement measurementOf(const ReadValues& read, QTime at);

} // namespace tns
