#include "core/derived.h"

#include "core/number_text.h"

#include <cmath>

namespace tns {

namespace {
constexpr double kKelvin = 273.2;
constexpr double kMagnusB = 241.2;
constexpr double kMagnusA = 17.5043;
constexpr double kConvection = 4.8e7;

double fourthPower(double x) { return std::pow(x, 4); }
// Roots are taken as square roots of square roots, which keeps them exact
// where a general pow() might not be.
double fourthRoot(double x) { return std::sqrt(std::sqrt(x)); }
} // namespace

float decodeTenths(std::uint16_t word)
{
    // Dividing in double and rounding once to float gives the nearest float.
    return static_cast<float>(static_cast<double>(word) / 10.0);
}

MeterThc computeMeterThc(float rhF, float tAirF, float tGlobeF)
{
    const double rh = rhF;
    const double tAir = tAirF;
    const double humid = 0.01 * rh - 0.5;
    const double x = (0.00381 * rh + 0.636) * tAir + 0.0546 * rh - 4.0 * (humid * humid) - 4.94;
    MeterThc m;
    // The wet-bulb value enters ТНС and WBGT already rounded to a tenth.
    m.wetBulb = static_cast<float>(roundToTenth(x));
    const double wet = m.wetBulb;
    m.thc = static_cast<float>(0.1 * (7.0 * wet + 3.0 * double(tGlobeF)));
    return m;
}

Derived computeDerived(float rhF, float tAirF, float tGlobeF)
{
    const double rh = rhF;
    const double tAir = tAirF;
    const double tGlobe = tGlobeF;
    Derived d;

    const MeterThc m = computeMeterThc(rhF, tAirF, tGlobeF);
    d.wetBulb = m.wetBulb;
    d.thc = m.thc;

    if (rhF != 0.0f) {
        const double g = std::log(0.01 * rh) * (1.0 / kMagnusA) + tAir / (kMagnusB + tAir);
        d.dewPoint = static_cast<float>(kMagnusB * g / (1.0 - g));
    }

    const double wet = d.wetBulb;
    d.wbgt = static_cast<float>(0.1 * (7.0 * wet + 2.0 * tGlobe + tAir));

    // A globe reading below the air temperature is taken as the air temperature.
    const double tg = tGlobe >= tAir ? tGlobe : tAir;
    const double delta = tg - tAir;
    const double delta125 = fourthRoot(std::pow(delta, 5));
    d.radiant = static_cast<float>(fourthRoot(fourthPower(tg + kKelvin) + kConvection * delta125) - kKelvin);

    const double radiant = d.radiant;
    const double diff = fourthPower(radiant + kKelvin) - fourthPower(tAir + kKelvin);
    d.flux = static_cast<float>(diff * 0.01 * 567 * 1e-8);
    return d;
}

} // namespace tns
