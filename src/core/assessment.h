#pragma once
// The hygienist's assessment of a session: how long the ТНС index stood at
// which value, per clock hour and over the session or a part of it, and
// whether its time-weighted mean lies in the admissible range of a category
// of work.
//
// Weighting: a measurement stands for the time until the next one, but for
// at most twice the session's median gap (a pause is not exposure); the
// last one stands for the median gap. A measurement's time is split at the
// hour boundaries it crosses, so that every hour holds the time it really
// had. A session of one measurement has no gap: its value is the mean and
// it weighs no time.

#include "core/measurement.h"
#include "core/norms.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tns {

// One measurement as the assessment sees it. localMs is the local date and
// time at which it was taken, in milliseconds counted as if the local clock
// were UTC (hours are the local clock's).
struct AssessSample {
    qint64 localMs = 0;
    float thc = 0; // the program's single-precision ТНС, before text rounding
    float wbgt = 0;
    float rh = 0, air = 0, globe = 0; // as measured
};

// The readings of a live measurement or a logger record, and when.
AssessSample assessSampleOf(qint64 localMs, Words words);

// Minimum, maximum and time-weighted mean of one quantity.
struct Spread {
    double mean = 0, min = 0, max = 0;
};

struct AssessRow {
    qint64 hourMs = 0; // the clock hour's start (local); for the whole: its first moment
    qint64 fromMs = 0, toMs = 0; // the span of the time it holds
    qint64 count = 0; // measurements taken in it
    qint64 weightMs = 0; // time it holds
    double thcMean = 0, thcMin = 0, thcMax = 0;
    double minutesAbove = 0; // time above the upper admissible value
};

enum class Verdict { Admissible, Above, Below };

struct Assessment {
    std::vector<AssessRow> hours; // clock hours in order, only those that hold time or measurements
    AssessRow all; // the session or the chosen period
    qint64 medianGapMs = 0;
    Spread rh, air, globe, wbgt; // over the same measurements as `all`
    WorkCategory category;
    Verdict verdict = Verdict::Admissible;
    std::optional<QString> workClass; // the class band of the mean, when the norms have one
    bool empty() const { return all.count == 0; }
};

// A value compared with a limit: both as hundredths of a degree, as the mean
// is reported, so that a printed 26.40 is never "above" 26.4.
qint64 hundredths(double v);
Verdict verdictOf(double mean, const WorkCategory& c);

// samples in any order (sorted by time here when they are not); the period
// [fromMs, toMs) keeps the measurements taken in it, and a kept
// measurement's time ends at toMs.
Assessment assess(const std::vector<AssessSample>& samples, const WorkCategory& category,
                  std::optional<qint64> fromMs = std::nullopt, std::optional<qint64> toMs = std::nullopt);

// "соответствует", "превышает допустимую величину", "ниже допустимой величины".
QString verdictText(Verdict v);
// The class of working conditions, or the sentence why there is none.
QString workClassText(const Assessment& a);

} // namespace tns
