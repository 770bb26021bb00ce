#pragma once
// The hygienist's assessment of a session: how long the ТНС index stood at
// which value, per clock hour and over the session or a part of it, and
// whether its time-weighted mean lies in the admissible range of a category
// of work.
//
// ТНС = 0.7·tвл + 0.3·tш, with tвл the wet bulb of an aspirated
// psychrometer computed from tв and RH (or, when a lab chooses so, the
// meter's own wet-bulb formula). Readings no workplace can hold are left
// out and counted.
//
// Weighting: a reading stands until the next one. An interval longer than
// three times the typical interval around it (the median of up to five
// intervals before it and five after it) is a gap: the reading before it
// stands for one typical interval and the rest is not covered. The last
// reading stands for one typical interval, and the assessed period ends
// there. A reading's time is split at the hour boundaries it crosses, so
// that every hour holds the time it really had.
//
// A verdict is given only when each third of the assessed period holds a
// covered reading (a mean of measurements at the start, the middle and the
// end). Means are compared with the limits as they are printed, to a tenth.

#include "core/measurement.h"
#include "core/norms.h"
#include "core/psychrometry.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tns {

// One measurement as the assessment sees it. localMs is the local date and
// time at which it was taken, in milliseconds counted as if the local clock
// were UTC (hours are the local clock's).
struct AssessSample {
    qint64 localMs = 0;
    float rh = 0, air = 0, globe = 0; // as measured
    float meterThc = 0; // by the meter's own formulas, as the window shows it
};

// The readings of a live measurement or a logger record, and when.
AssessSample assessSampleOf(qint64 localMs, Words words);

// The same for a stream of them: the meter's ТНС of words seen before is
// not worked out again (a session's readings repeat; its memory is capped).
class AssessSampleMaker {
public:
    AssessSampleMaker();
    AssessSample operator()(qint64 localMs, Words words);

private:
    struct Known {
        quint64 key = ~quint64(0); // the three words; none yet
        float meterThc = 0;
    };
    std::vector<Known> known_; // by a hash of the words, the last one there
};

enum class WetBulbMethod { Psychrometric, Meter };

// How the readings are taken.
struct AssessMethod {
    WetBulbMethod wetBulb = WetBulbMethod::Psychrometric;
    double pressureHpa = kStandardPressureHpa; // for the psychrometric formula
    PlausibleRange plausible; // tв and tш outside it are left out
};

// Minimum, maximum and time-weighted mean of one quantity.
struct Spread {
    double mean = 0, min = 0, max = 0;
};

struct AssessRow {
    qint64 hourMs = 0; // the clock hour's start (local); for the whole: its first moment
    qint64 fromMs = 0, toMs = 0; // the span of the time it holds
    qint64 count = 0; // measurements taken in it
    qint64 weightMs = 0; // covered time it holds
    double thcMean = 0, thcMin = 0, thcMax = 0;
    double minutesAbove = 0; // time above the upper admissible value
};

// A span of the period that no reading covers.
struct Gap {
    qint64 fromMs = 0, toMs = 0;
    bool operator==(const Gap&) const = default;
};

enum class Verdict {
    Admissible,
    Above,
    NotHeating, // below the range: the ТНС criterion does not apply
    Insufficient, // not every third of the period holds a reading
};

// The ТНС of the assessed readings for a chart: the lowest and the highest
// value in each stretch of time. The stretches start a millisecond wide and
// double when there are too many, so a year keeps a few thousand of them
// and a short session every reading's time as it was.
class ThcTrace {
public:
    struct Stretch {
        qint64 fromMs = 0, toMs = 0; // the first and the last reading in it
        double min = 0, max = 0;
        qint64 key = 0; // (fromMs - origin) / width
    };
    static constexpr std::size_t kMaxStretches = 8192;

    void add(qint64 t, double v);
    const std::vector<Stretch>& stretches() const { return s_; }

private:
    qint64 originMs_ = 0, widthMs_ = 1;
    std::vector<Stretch> s_;
};

struct Assessment {
    std::vector<AssessRow> hours; // clock hours in order, only those that hold time or measurements
    std::vector<AssessRow> days; // the same by calendar day (hourMs: the day's start)
    AssessRow all; // the session or the chosen period; weightMs is the covered time
    qint64 periodMs = 0; // from the first reading taken to the period's end
    std::vector<Gap> gaps;
    std::array<bool, 3> thirds{}; // which thirds of the period hold a covered reading
    qint64 leftOut = 0; // readings in the period no workplace can hold
    qint64 medianGapMs = 0; // the median interval, for drawing
    double meterThcMean = 0; // the same weights over the meter's own ТНС
    Spread rh, air, globe, wetBulb, wbgt; // over the same readings as `all`
    ThcTrace trace; // the plausible readings of the period, for a chart
    WorkCategory category;
    AssessMethod method;
    Verdict verdict = Verdict::Insufficient;
    std::optional<QString> workClass; // the class band of the mean, when the norms have one and there is a verdict
    bool empty() const { return all.count == 0; }
};

// A value as printed: tenths of a degree, half away from zero.
qint64 tenths(double v);
// A mean against the range, compared as printed (Admissible, Above or NotHeating).
Verdict verdictOf(double mean, const WorkCategory& c);

// The reading's ТНС by the method.
double thcOf(const AssessSample& s, const AssessMethod& m);
bool plausible(const AssessSample& s, const PlausibleRange& r);

// samples in any order (sorted by time here when they are not; see Assessor
// for readings that come one by one); the period
// [fromMs, toMs) keeps the measurements taken in it, and a kept
// measurement's time ends at toMs.
Assessment assess(const std::vector<AssessSample>& samples, const WorkCategory& category,
                  const AssessMethod& method = {}, std::optional<qint64> fromMs = std::nullopt,
                  std::optional<qint64> toMs = std::nullopt);

// "соответствует", "превышает допустимую величину", ...
QString verdictText(Verdict v);
// Why there is no verdict: which thirds of the period hold no reading.
QString insufficiencyText(const Assessment& a);
// The class of working conditions, or the sentence why there is none.
QString workClassText(const Assessment& a);

} // namespace tns
