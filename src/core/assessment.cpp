#include "core/assessment.h"

#include "core/derived.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tns {

AssessSample assessSampleOf(qint64 localMs, Words words)
{
    AssessSample s;
    s.localMs = localMs;
    s.rh = decodeTenths(words.rh);
    s.air = decodeTenths(words.air);
    s.globe = decodeTenths(words.globe);
    s.meterThc = computeDerived(s.rh, s.air, s.globe).thc;
    return s;
}

qint64 tenths(double v)
{
    // As numberText rounds it for print.
    return std::llround(v * 10.0);
}

Verdict verdictOf(double mean, const WorkCategory& c)
{
    const qint64 m = tenths(mean);
    if (m > tenths(c.upper))
        return Verdict::Above;
    if (m < tenths(c.lower))
        return Verdict::NotHeating;
    return Verdict::Admissible;
}

QString verdictText(Verdict v)
{
    switch (v) {
    case Verdict::Admissible: return QStringLiteral("соответствует");
    case Verdict::Above: return QStringLiteral("превышает допустимую величину");
    case Verdict::NotHeating:
        return QStringLiteral("ниже диапазона допустимых величин: микроклимат не нагревающий, критерий ТНС-индекса "
                              "не применяется (охлаждение оценивается по температуре воздуха)");
    case Verdict::Insufficient: return QStringLiteral("данных недостаточно для заключения");
    }
    return {};
}

QString insufficiencyText(const Assessment& a)
{
    if (a.empty())
        return QStringLiteral("нет измерений");
    if (a.all.count == 1)
        return QStringLiteral("одно измерение; нужны измерения в начале, середине и конце периода");
    static const char* const kThirds[] = {"первой", "средней", "последней"};
    QStringList missing;
    for (int i = 0; i < 3; ++i)
        if (!a.thirds[std::size_t(i)])
            missing << QString::fromUtf8(kThirds[i]);
    if (missing.isEmpty())
        return {};
    return QStringLiteral("нет измерений в %1 трети периода; нужны измерения в начале, середине и конце периода")
        .arg(missing.join(QStringLiteral(", ")));
}

QString workClassText(const Assessment& a)
{
    if (a.workClass)
        return QStringLiteral("класс условий труда: %1").arg(*a.workClass);
    if (a.category.classes.empty())
        return QStringLiteral("класс условий труда не определяется: в нормах нет таблицы классов");
    if (a.verdict == Verdict::Insufficient)
        return QStringLiteral("класс условий труда не определяется: данных недостаточно");
    return QStringLiteral("класс условий труда не определяется: среднее вне таблицы классов");
}

bool plausible(const AssessSample& s, const PlausibleRange& r)
{
    // Written so that a NaN is never plausible.
    return s.rh > 0 && s.rh <= 100 && s.air >= r.lower && s.air <= r.upper && s.globe >= r.lower && s.globe <= r.upper;
}

double thcOf(const AssessSample& s, const AssessMethod& m)
{
    if (m.wetBulb == WetBulbMethod::Meter)
        return s.meterThc;
    return 0.7 * psychrometricWetBulb(s.rh, s.air, m.pressureHpa) + 0.3 * double(s.globe);
}

namespace {

constexpr qint64 kHourMs = 3'600'000;

qint64 hourOf(qint64 ms)
{
    return ms >= 0 ? ms / kHourMs * kHourMs : -((-ms + kHourMs - 1) / kHourMs) * kHourMs;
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

// The typical interval around interval i of d (between readings i and
// i + 1): the median of up to five before it and five after it. Intervals
// of no time (a logger keeps minutes, so a fast rate repeats a time) say
// nothing of the rate and are passed over.
class Intervals {
public:
    explicit Intervals(std::vector<qint64> d) : d_(std::move(d)) {}
    std::size_t size() const { return d_.size(); }
    qint64 at(std::size_t i) const { return d_[i]; }

    qint64 typical(std::size_t i)
    {
        around_.clear();
        for (std::size_t k = i > 5 ? i - 5 : 0; k < i; ++k)
            if (d_[k] > 0)
                around_.push_back(d_[k]);
        for (std::size_t k = i + 1; k < d_.size() && k <= i + 5; ++k)
            if (d_[k] > 0)
                around_.push_back(d_[k]);
        return around_.empty() ? d_[i] : median(around_);
    }
    // Around the last reading: the median of up to five intervals before it.
    qint64 last()
    {
        around_.clear();
        for (std::size_t k = d_.size() > 5 ? d_.size() - 5 : 0; k < d_.size(); ++k)
            if (d_[k] > 0)
                around_.push_back(d_[k]);
        return median(around_);
    }

private:
    std::vector<qint64> d_;
    std::vector<qint64> around_;
};

// The ТНС of each reading by the psychrometric formula repeats for the same
// tв and RH (tenths from the meter): each pair is solved once.
class ThcCache {
public:
    explicit ThcCache(const AssessMethod& m) : m_(m) {}
    double operator()(const AssessSample& s)
    {
        if (m_.wetBulb == WetBulbMethod::Meter)
            return s.meterThc;
        return 0.7 * wet(s) + 0.3 * double(s.globe);
    }
    double wet(const AssessSample& s)
    {
        if (m_.wetBulb == WetBulbMethod::Meter)
            return computeDerived(s.rh, s.air, s.globe).wetBulb;
        const qint64 key = (qint64(std::llround(double(s.rh) * 10)) << 32) ^ qint64(std::llround(double(s.air) * 10));
        const auto [it, fresh] = memo_.try_emplace(key, 0.0);
        if (fresh)
            it->second = psychrometricWetBulb(s.rh, s.air, m_.pressureHpa);
        return it->second;
    }

private:
    const AssessMethod& m_;
    std::unordered_map<qint64, double> memo_;
};

} // namespace

Assessment assess(const std::vector<AssessSample>& input, const WorkCategory& category, const AssessMethod& method,
                  std::optional<qint64> fromMs, std::optional<qint64> toMs)
{
    const auto earlier = [](const AssessSample& a, const AssessSample& b) { return a.localMs < b.localMs; };
    const auto inPeriod = [&](qint64 t) { return (!fromMs || t >= *fromMs) && (!toMs || t < *toMs); };

    Assessment a;
    a.category = category;
    a.method = method;
    // The plausible readings in time order; those left out are counted in the period.
    std::vector<AssessSample> s;
    s.reserve(input.size());
    for (const AssessSample& x : input) {
        if (plausible(x, method.plausible))
            s.push_back(x);
        else if (inPeriod(x.localMs))
            ++a.leftOut;
    }
    if (!std::is_sorted(s.begin(), s.end(), earlier))
        std::stable_sort(s.begin(), s.end(), earlier);

    std::vector<qint64> d(s.empty() ? 0 : s.size() - 1);
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        d[i] = s[i + 1].localMs - s[i].localMs;
    {
        std::vector<qint64> all = d;
        a.medianGapMs = median(all);
    }
    Intervals intervals(std::move(d));
    ThcCache thcOfSample(method);
    const qint64 upper = tenths(category.upper);

    Sums all;
    std::vector<Sums> hours;
    SpreadSums rh, air, globe, wet, wbgt, meter;
    std::vector<std::pair<qint64, qint64>> taken; // time and weight of each reading kept
    auto begin = s.begin();
    if (fromMs)
        begin = std::lower_bound(s.begin(), s.end(), AssessSample{*fromMs}, earlier);
    for (auto it = begin; it != s.end(); ++it) {
        const qint64 t = it->localMs;
        if (toMs && t >= *toMs)
            break;
        const std::size_t i = std::size_t(it - s.begin());
        qint64 w = 0, gapEnd = 0;
        if (i + 1 < s.size()) {
            w = intervals.at(i);
            const qint64 typical = intervals.typical(i);
            if (w > 3 * typical) {
                gapEnd = t + w;
                w = typical;
            }
        } else {
            w = intervals.last();
        }
        qint64 end = t + w;
        if (toMs)
            end = std::min(end, *toMs);
        if (gapEnd > end && (!toMs || end < *toMs))
            a.gaps.push_back({end, toMs ? std::min(gapEnd, *toMs) : gapEnd});
        const double v = thcOfSample(*it);
        const double tw = thcOfSample.wet(*it);
        const bool above = tenths(v) > upper;
        all.add(v, t, end, true, above);
        taken.emplace_back(t, end - t);
        rh.add(it->rh, end - t);
        air.add(it->air, end - t);
        globe.add(it->globe, end - t);
        wet.add(tw, end - t);
        wbgt.add(0.7 * tw + 0.2 * double(it->globe) + 0.1 * double(it->air), end - t);
        meter.add(it->meterThc, end - t);
        // Split at the hour boundaries; the reading counts in its own hour.
        qint64 from = t;
        bool first = true;
        do {
            const qint64 hour = hourOf(from);
            const qint64 to = std::min(end, hour + kHourMs);
            if (hours.empty() || hours.back().row.hourMs != hour) {
                hours.emplace_back();
                hours.back().row.hourMs = hour;
            }
            hours.back().add(v, from, to, first, above);
            first = false;
            from = to;
        } while (from < end);
    }
    if (!all.any)
        return a;
    a.all = all.finish();
    a.all.hourMs = a.all.fromMs;
    a.periodMs = a.all.toMs - a.all.fromMs;
    a.hours.reserve(hours.size());
    for (const Sums& h : hours)
        a.hours.push_back(h.finish());
    a.rh = rh.finish();
    a.air = air.finish();
    a.globe = globe.finish();
    a.wetBulb = wet.finish();
    a.wbgt = wbgt.finish();
    a.meterThcMean = meter.finish().mean;

    // A covered reading in each third of the period.
    if (a.periodMs > 0)
        for (const auto& [t, w] : taken)
            if (w > 0)
                a.thirds[std::size_t(std::min<qint64>(2, 3 * (t - a.all.fromMs) / a.periodMs))] = true;
    if (!(a.thirds[0] && a.thirds[1] && a.thirds[2])) {
        a.verdict = Verdict::Insufficient;
        return a;
    }
    a.verdict = verdictOf(a.all.thcMean, category);
    const qint64 mean = tenths(a.all.thcMean);
    for (const ClassBand& b : category.classes)
        if (tenths(b.from) <= mean && mean <= tenths(b.to)) {
            a.workClass = b.name;
            break;
        }
    return a;
}

} // namespace tns
