#include "ui/live/tone.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tns::ui {
namespace {

// Sign changes, skipping exact zeros (the faded ends start at zero).
int zeroCrossings(const std::vector<std::int16_t>& s)
{
    int crossings = 0;
    int lastSign = 0;
    for (std::int16_t v : s) {
        const int sign = (v > 0) - (v < 0);
        if (sign == 0)
            continue;
        if (lastSign != 0 && sign != lastSign)
            ++crossings;
        lastSign = sign;
    }
    return crossings;
}

TEST(ToneTest, SamplesHaveTheToneFrequencyAndLength)
{
    for (int rate : {8000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const auto s = toneSamples(rate, kToneFrequencyHz, kToneDurationMs);
        EXPECT_EQ(s.size(), static_cast<std::size_t>(rate / 2));
        // 500 periods of 1000 Hz: two crossings each, less the one at the start.
        const int crossings = zeroCrossings(s);
        EXPECT_GE(crossings, 997);
        EXPECT_LE(crossings, 1000);
        // Audible but without clipping, and quiet at both ends.
        const int peak = std::abs(*std::max_element(s.begin(), s.end(), [](int a, int b) { return std::abs(a) < std::abs(b); }));
        EXPECT_GT(peak, 8000);
        EXPECT_LT(peak, 32767);
        EXPECT_EQ(s.front(), 0);
        EXPECT_LT(std::abs(s.back()), 200);
    }
    EXPECT_TRUE(toneSamples(0, 1000, 500).empty());
}

TEST(ToneTest, QueueNeverBlocksAndKeepsAtMostThree)
{
    Tone tone;
    if (QMediaDevices::audioOutputs().isEmpty()) {
        // No output: nothing sounds, nothing waits, nothing queues up.
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(tone.queue());
        EXPECT_EQ(tone.pending(), 0);
        return;
    }
    int accepted = 0;
    for (int i = 0; i < 5; ++i)
        accepted += tone.queue() ? 1 : 0;
    EXPECT_LE(accepted, kToneQueueLimit);
    EXPECT_LE(tone.pending(), kToneQueueLimit);
}

} // namespace
} // namespace tns::ui
