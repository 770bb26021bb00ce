#pragma once
// Quantities derived from one set of readings (relative humidity, air and
// globe temperature). Shared by the live cycle, the logger download and the
// command-line tool, so that every path computes a value the same way.

#include <cstdint>
#include <optional>

namespace tns {

// A reply word counts tenths; the reading is the float nearest to word / 10.
float decodeTenths(std::uint16_t word);

struct Derived {
    float wetBulb = 0;             // tвт, already a multiple of 0.1
    std::optional<float> dewPoint; // tтр; empty when RH is 0 (no logarithm)
    float thc = 0;                 // ТНС
    float wbgt = 0;                // WBGT
    float radiant = 0;             // tрад
    float flux = 0;                // W, W/m²
};

// Each formula runs in double from the float inputs and is stored as float.
Derived computeDerived(float rh, float tAir, float tGlobe);

// The meter's wet bulb and ТНС alone, as computeDerived gives them, for a
// pass over many readings that needs nothing else.
struct MeterThc {
    float wetBulb = 0;
    float thc = 0;
};
MeterThc computeMeterThc(float rh, float tAir, float tGlobe);

} // namespace tns
