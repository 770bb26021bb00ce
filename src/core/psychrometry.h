#pragma once
// The wet-bulb temperature as an aspirated psychrometer reads it, computed
// from the air temperature and the relative humidity by the psychrometric
// formula (WMO-No. 8, Guide to Instruments and Methods of Observation,
// annex 4.B): the saturation vapour pressure over water, its enhancement
// in moist air, and the Assmann psychrometer's coefficient. Temperatures
// in °C, pressures in hPa, humidity in %.

namespace tns {

inline constexpr double kStandardPressureHpa = 1013.25;
inline constexpr double kHpaPerMmHg = 1.33322;

// e_w(t) = 6.112 · exp(17.62·t / (243.12 + t)).
double saturationVapourPressure(double t);
// f(p) = 1.0016 + 3.15·10⁻⁶·p − 0.074/p.
double enhancementFactor(double p);

// The t_w that solves RH/100 · f(p)·e_w(t) = f(p)·e_w(t_w) − 6.53·10⁻⁴ · (1 + 0.000944·t_w) · p · (t − t_w).
// RH in [0, 100]; the answer lies between the dew point and t.
double psychrometricWetBulb(double rh, double t, double p);

} // namespace tns
