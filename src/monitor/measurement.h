#pragma once
// One live measurement: its time of day and the nine values, each already
// rounded to a tenth. A missing dew point (RH 0) is NaN.

#include "monitor/quantities.h"

#include <array>
#include <cstdint>
#include <QTime>

namespace tns {

struct Words {
    std::uint16_t rh = 0, air = 0, globe = 0;
};

struct Measurement {
    std::int32_t msecOfDay = 0;
    std::array<double, kValueCount> values{}; // index = column - 1

    double value(int column) const { return values[static_cast<std::size_t>(column - 1)]; }
    QTime time() const { return QTime::fromMSecsSinceStartOfDay(msecOfDay); }
};

// Decodes the three reply words, derives the rest and rounds every value.
Measurement makeMeasurement(Words words, QTime at);

} // namespace tns
