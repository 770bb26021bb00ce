#include "core/psychrometry.h"

#include <cmath>

namespace tns {

double saturationVapourPressure(double t)
{
    return 6.112 * std::exp(17.62 * t / (243.12 + t));
}

double enhancementFactor(double p)
{
    return 1.0016 + 3.15e-6 * p - 0.074 / p;
}

double psychrometricWetBulb(double rh, double t, double p)
{
    const double f = enhancementFactor(p);
    const double e = rh / 100.0 * f * saturationVapourPressure(t);
    // g rises with t_w: the saturation pressure grows and the psychrometric
    // term shrinks. g(t) = e'_w(t) − e ≥ 0, so the root is at or below t.
    const auto g = [&](double tw) {
        return f * saturationVapourPressure(tw) - 6.53e-4 * (1.0 + 0.000944 * tw) * p * (t - tw) - e;
    };
    const auto slope = [&](double tw) {
        const double ew = saturationVapourPressure(tw);
        const double dew = ew * 17.62 * 243.12 / ((243.12 + tw) * (243.12 + tw));
        return f * dew + 6.53e-4 * p * (1.0 + 0.000944 * tw) - 6.53e-4 * 0.000944 * p * (t - tw);
    };
    // Newton from t, kept inside a bracket [lo, hi] that always holds the root.
    double hi = t, lo = t - 10.0;
    while (g(lo) > 0 && lo > -273.0)
        lo -= 10.0;
    double tw = t;
    for (int i = 0; i < 60; ++i) {
        const double v = g(tw);
        if (std::fabs(v) < 1e-10)
            break;
        if (v > 0)
            hi = tw;
        else
            lo = tw;
        double next = tw - v / slope(tw);
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - tw) < 1e-9) {
            tw = next;
            break;
        }
        tw = next;
    }
    return tw;
}

} // namespace tns
