#include "ui/live/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tns::ui {

std::vector<std::int16_t> toneSamples(int sampleRate, int frequencyHz, int durationMs)
{
    if (sampleRate <= 0 || durationMs <= 0)
        return {};
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(sampleRate) * durationMs / 1000);
    std::vector<std::int16_t> samples(count);
    // A 5 ms ramp at each end: long enough to remove the click, short
    // enough not to change the tone's length as heard.
    const double ramp = std::max(1.0, sampleRate * 0.005);
    constexpr double kAmplitude = 0.5 * 32767.0;
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (std::size_t i = 0; i < count; ++i) {
        const double fromEdge = static_cast<double>(std::min(i, count - 1 - i));
        const double gain = std::min(1.0, fromEdge / ramp);
        samples[i] = static_cast<std::int16_t>(std::lround(kAmplitude * gain * std::sin(step * static_cast<double>(i))));
    }
    return samples;
}

} // namespace tns::ui
