#include "core/assessor.h"

#include "core/derived.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>

namespace tns {

namespace {

constexpr qint64 kHourMs = 3'600'000, kDayMs = 24 * kHourMs;
// The typical interval is the median of up to this many on each side.
constexpr std::size_t kAround = 5;

qint64 floorTo(qint64 ms, qint64 unit)
{
    return ms >= 0 ? ms / unit * unit : -((-ms + unit - 1) / unit) * unit;
}

// Sums of one row while the readings pass.
struct Sums {
    AssessRow row;
    double weighted = 0, plain = 0; // Σ value·time, Σ value
    qint64 values = 0; // values that touched the row
    qint64 aboveMs = 0;
    bool any = false;

    void add(double value, qint64 from, qint64 to, bool taken, bool above)
    {
        if (!any) {
            row.fromMs = from;
            row.thcMin = row.thcMax = value;
            any = true;
        }
        row.toMs = to;
        row.thcMin = std::min(row.thcMin, value);
        row.thcMax = std::max(row.thcMax, value);
        const qint64 w = to - from;
        row.weightMs += w;
        weighted += value * double(w);
        plain += value;
        ++values;
        if (taken)
            ++row.count;
        if (above)
            aboveMs += w;
    }

    AssessRow finish() const
    {
        AssessRow r = row;
        // Time-weighted; a row without time (one reading) takes its plain mean.
        r.thcMean = r.weightMs > 0 ? weighted / double(r.weightMs) : (values ? plain / double(values) : 0.0);
        r.minutesAbove = double(aboveMs) / 60000.0;
        return r;
    }
};

// Rows by a unit of the clock (hours, days): a reading's time is split at
// the unit's boundaries, and it counts in the row where it was taken.
struct Rows {
    qint64 unit;
    std::vector<Sums> sums;

    void add(double v, qint64 from, qint64 to, bool taken, bool above)
    {
        const qint64 start = floorTo(from, unit);
        if (sums.empty() || sums.back().row.hourMs != start) {
            sums.emplace_back();
            sums.back().row.hourMs = start;
        }
        sums.back().add(v, from, to, taken, above);
    }
    std::vector<AssessRow> finish() const
    {
        std::vector<AssessRow> rows;
        rows.reserve(sums.size());
        for (const Sums& s : sums)
            rows.push_back(s.finish());
        return rows;
    }
};

struct SpreadSums {
    double weighted = 0, plain = 0, min = std::numeric_limits<double>::infinity(),
           max = -std::numeric_limits<double>::infinity();
    qint64 weight = 0, values = 0;

    void add(double v, qint64 w)
    {
        weighted += v * double(w);
        plain += v;
        weight += w;
        ++values;
        min = std::min(min, v);
        max = std::max(max, v);
    }
    Spread finish() const
    {
        if (values == 0)
            return {};
        return {weight > 0 ? weighted / double(weight) : plain / double(values), min, max};
    }
};

// The median of a few values; of an even count the mean of the middle two,
// rounded down.
qint64 median(std::vector<qint64>& v)
{
    if (v.empty())
        return 0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(mid), v.end());
    const qint64 upper = v[mid];
    if (v.size() % 2)
        return upper;
    const qint64 lower = *std::max_element(v.begin(), v.begin() + std::ptrdiff_t(mid));
    return (lower + upper) / 2;
}

// The median of every interval, counted by length: the lengths a session's
// intervals take are few (the rate and its jitter), whatever its length.
class MedianOfAll {
public:
    void add(qint64 d)
    {
        if (d == lastKey_ && lastCount_) {
            ++*lastCount_;
        } else {
            lastCount_ = &counts_[d];
            ++*lastCount_;
            lastKey_ = d;
        }
        ++n_;
    }
    qint64 median() const
    {
        if (n_ == 0)
            return 0;
        std::vector<std::pair<qint64, qint64>> sorted(counts_.begin(), counts_.end());
        std::sort(sorted.begin(), sorted.end());
        // The value at a rank (from 0) of the sorted intervals.
        const auto at = [&](qint64 rank) {
            for (const auto& [value, count] : sorted) {
                if (rank < count)
                    return value;
                rank -= count;
            }
            return sorted.back().first;
        };
        const qint64 mid = n_ / 2;
        return n_ % 2 ? at(mid) : (at(mid - 1) + at(mid)) / 2;
    }

private:
    std::unordered_map<qint64, qint64> counts_;
    qint64 n_ = 0;
    qint64 lastKey_ = 0;
    qint64* lastCount_ = nullptr; // stable: nodes of an unordered_map stay put
};

// The ТНС of each reading by the psychrometric formula repeats for the same
// tв and RH (tenths from the meter): each pair is solved once.
class ThcCache {
public:
    explicit ThcCache(const AssessMethod& m) : m_(m) {}
    // The ТНС of a reading whose wet bulb is known already.
    double ofWet(const AssessSample& s, double wetBulb) const
    {
        if (m_.wetBulb == WetBulbMethod::Meter)
            return s.meterThc;
        return 0.7 * wetBulb + 0.3 * double(s.globe);
    }
    double wet(const AssessSample& s)
    {
        if (m_.wetBulb == WetBulbMethod::Meter)
            return computeMeterThc(s.rh, s.air, s.globe).wetBulb;
        // The same two floats find the answer in front of the memo.
        const quint64 bits = (quint64(std::bit_cast<quint32>(s.rh)) << 32) | std::bit_cast<quint32>(s.air);
        Seen& seen = seen_[std::size_t((bits * 0x9E3779B97F4A7C15ull) >> 50)];
        if (seen.filled && seen.bits == bits)
            return seen.wet;
        const qint64 key = (qint64(std::llround(double(s.rh) * 10)) << 32) ^ qint64(std::llround(double(s.air) * 10));
        const auto [it, fresh] = memo_.try_emplace(key, 0.0);
        if (fresh)
            it->second = psychrometricWetBulb(s.rh, s.air, m_.pressureHpa);
        seen = {bits, it->second, true};
        return it->second;
    }

private:
    struct Seen {
        quint64 bits = 0;
        double wet = 0;
        bool filled = false;
    };
    AssessMethod m_;
    std::unordered_map<qint64, double> memo_;
    std::vector<Seen> seen_ = std::vector<Seen>(1 << 14);
};

// Whether each third of the period holds a covered reading, known only when
// the period's end is. A third is told by min(2, 3·(t − start) / period),
// which grows with t: the first and the last covered reading settle the
// outer thirds, and the middle one is empty only when two covered readings
// in a row jump from the first third to the last. Such a pair spans more
// than a third of the period, so only pairs longer than a third of what has
// been seen so far are kept: two or three at most.
class Thirds {
public:
    void add(qint64 start, qint64 t)
    {
        if (!any_) {
            first_ = t;
            any_ = true;
        } else {
            if (3 * (t - last_) > t - start)
                long_.emplace_back(last_, t);
            std::erase_if(long_, [&](const auto& p) { return 3 * (p.second - p.first) <= t - start; });
        }
        last_ = t;
    }
    std::array<bool, 3> finish(qint64 start, qint64 period) const
    {
        std::array<bool, 3> thirds{};
        if (!any_ || period <= 0)
            return thirds;
        const auto third = [&](qint64 t) { return std::size_t(std::min<qint64>(2, 3 * (t - start) / period)); };
        thirds[third(first_)] = true;
        thirds[third(last_)] = true;
        if (third(first_) == 0 && third(last_) == 2)
            thirds[1] = std::none_of(long_.begin(), long_.end(),
                                     [&](const auto& p) { return third(p.first) == 0 && third(p.second) == 2; });
        return thirds;
    }

private:
    bool any_ = false;
    qint64 first_ = 0, last_ = 0;
    std::vector<std::pair<qint64, qint64>> long_;
};

} // namespace

void ThcTrace::add(qint64 t, double v)
{
    if (s_.empty())
        originMs_ = t;
    qint64 key = (t - originMs_) / widthMs_;
    // Twice as wide while there are too many: neighbours merge.
    while (s_.size() >= kMaxStretches && s_.back().key != key) {
        widthMs_ *= 2;
        std::vector<Stretch> merged;
        merged.reserve(s_.size());
        for (Stretch b : s_) {
            b.key /= 2;
            if (!merged.empty() && merged.back().key == b.key) {
                Stretch& m = merged.back();
                m.toMs = b.toMs;
                m.min = std::min(m.min, b.min);
                m.max = std::max(m.max, b.max);
            } else {
                merged.push_back(b);
            }
        }
        s_ = std::move(merged);
        key = (t - originMs_) / widthMs_;
    }
    if (!s_.empty() && s_.back().key == key) {
        Stretch& b = s_.back();
        b.toMs = t;
        b.min = std::min(b.min, v);
        b.max = std::max(b.max, v);
        return;
    }
    s_.push_back({t, t, v, v, key});
}

struct Assessor::State {
    Assessment a;
    std::optional<qint64> fromMs, toMs;
    qint64 upper = 0;
    ThcCache thc;

    // Readings not yet weighed (the first is the next to be), and the
    // intervals before it.
    std::deque<AssessSample> ahead;
    std::deque<qint64> before;
    std::vector<qint64> around; // scratch for the medians
    MedianOfAll intervals;
    std::optional<qint64> lastTime;

    Sums all;
    Rows hours{kHourMs, {}}, days{kDayMs, {}};
    SpreadSums rh, air, globe, wet, wbgt, meter;
    Thirds thirds;

    State(const WorkCategory& c, const AssessMethod& m, std::optional<qint64> from, std::optional<qint64> to)
        : fromMs(from),
          toMs(to),
          upper(tenths(c.upper)),
          thc(m)
    {
        a.category = c;
        a.method = m;
    }

    bool inPeriod(qint64 t) const { return (!fromMs || t >= *fromMs) && (!toMs || t < *toMs); }

    // Weighs ahead.front() and lets it go; `last` when no reading follows.
    void weighNext(bool last)
    {
        const AssessSample& s = ahead.front();
        const qint64 t = s.localMs;
        const qint64 d = last ? 0 : ahead[1].localMs - t;
        if (inPeriod(t))
            weigh(s, d, last);
        before.push_back(d);
        if (before.size() > kAround)
            before.pop_front();
        ahead.pop_front();
    }

    // Intervals of no time (a logger keeps minutes, so a fast rate repeats a
    // time) say nothing of the rate and are passed over.
    // Whether d is longer than three typical intervals, and the typical one
    // when it is. Most are not, as the shortest interval around says.
    bool gap(qint64 d, qint64* usual)
    {
        qint64 shortest = std::numeric_limits<qint64>::max();
        for (qint64 b : before)
            if (b > 0)
                shortest = std::min(shortest, b);
        for (std::size_t k = 1; k + 1 < ahead.size() && k <= kAround; ++k)
            if (const qint64 next = ahead[k + 1].localMs - ahead[k].localMs; next > 0)
                shortest = std::min(shortest, next);
        if (shortest == std::numeric_limits<qint64>::max() || d <= 3 * shortest)
            return false; // the median is no shorter than the shortest
        *usual = typical(d);
        return d > 3 * *usual;
    }
    qint64 typical(qint64 d)
    {
        around.clear();
        for (qint64 b : before)
            if (b > 0)
                around.push_back(b);
        for (std::size_t k = 1; k + 1 < ahead.size() && k <= kAround; ++k)
            if (const qint64 next = ahead[k + 1].localMs - ahead[k].localMs; next > 0)
                around.push_back(next);
        return around.empty() ? d : median(around);
    }
    // Around the last reading: the median of up to five intervals before it.
    qint64 lastTypical()
    {
        around.clear();
        for (qint64 b : before)
            if (b > 0)
                around.push_back(b);
        return median(around);
    }

    void weigh(const AssessSample& s, qint64 d, bool last)
    {
        const qint64 t = s.localMs;
        qint64 w = 0, gapEnd = 0;
        if (!last) {
            w = d;
            if (qint64 usual = 0; gap(d, &usual)) {
                gapEnd = t + w;
                w = usual;
            }
        } else {
            w = lastTypical();
        }
        qint64 end = t + w;
        if (toMs)
            end = std::min(end, *toMs);
        if (gapEnd > end && (!toMs || end < *toMs))
            a.gaps.push_back({end, toMs ? std::min(gapEnd, *toMs) : gapEnd});
        const double tw = thc.wet(s);
        const double v = thc.ofWet(s, tw);
        const bool above = tenths(v) > upper;
        all.add(v, t, end, true, above);
        if (end > t)
            thirds.add(all.row.fromMs, t);
        a.trace.add(t, v);
        const qint64 weight = end - t;
        rh.add(s.rh, weight);
        air.add(s.air, weight);
        globe.add(s.globe, weight);
        wet.add(tw, weight);
        wbgt.add(0.7 * tw + 0.2 * double(s.globe) + 0.1 * double(s.air), weight);
        meter.add(s.meterThc, weight);
        // Split at the hour boundaries; the reading counts in its own hour.
        qint64 from = t;
        bool first = true;
        do {
            const qint64 to = std::min(end, floorTo(from, kHourMs) + kHourMs);
            hours.add(v, from, to, first, above);
            days.add(v, from, to, first, above);
            first = false;
            from = to;
        } while (from < end);
    }
};

Assessor::Assessor(const WorkCategory& category, const AssessMethod& method, std::optional<qint64> fromMs,
                   std::optional<qint64> toMs)
    : s_(std::make_unique<State>(category, method, fromMs, toMs))
{
}

Assessor::~Assessor() = default;

bool Assessor::add(const AssessSample& x)
{
    State& s = *s_;
    if (!plausible(x, s.a.method.plausible)) {
        if (s.inPeriod(x.localMs))
            ++s.a.leftOut;
        return true;
    }
    if (s.lastTime) {
        if (x.localMs < *s.lastTime)
            return false;
        s.intervals.add(x.localMs - *s.lastTime);
    }
    s.lastTime = x.localMs;
    s.ahead.push_back(x);
    // The reading in front is weighed once the five intervals after its own are known.
    if (s.ahead.size() > kAround + 1)
        s.weighNext(false);
    return true;
}

Assessment Assessor::finish()
{
    State& s = *s_;
    while (!s.ahead.empty())
        s.weighNext(s.ahead.size() == 1);
    Assessment& a = s.a;
    a.medianGapMs = s.intervals.median();
    if (!s.all.any)
        return std::move(a);
    a.all = s.all.finish();
    a.all.hourMs = a.all.fromMs;
    a.periodMs = a.all.toMs - a.all.fromMs;
    a.hours = s.hours.finish();
    a.days = s.days.finish();
    a.rh = s.rh.finish();
    a.air = s.air.finish();
    a.globe = s.globe.finish();
    a.wetBulb = s.wet.finish();
    a.wbgt = s.wbgt.finish();
    a.meterThcMean = s.meter.finish().mean;

    a.thirds = s.thirds.finish(a.all.fromMs, a.periodMs);
    if (!(a.thirds[0] && a.thirds[1] && a.thirds[2])) {
        a.verdict = Verdict::Insufficient;
        return std::move(a);
    }
    a.verdict = verdictOf(a.all.thcMean, a.category);
    const qint64 mean = tenths(a.all.thcMean);
    for (const ClassBand& b : a.category.classes)
        if (tenths(b.from) <= mean && mean <= tenths(b.to)) {
            a.workClass = b.name;
            break;
        }
    return std::move(a);
}

} // namespace tns
