#include "core/assessment.h"

#include "core/derived.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tns {

AssessSample assessSampleOf(qint64 localMs, Words words)
{
    AssessSample s;
    s.localMs = localMs;
    s.rh = decodeTenths(words.rh);
    s.air = decodeTenths(words.air);
    s.globe = decodeTenths(words.globe);
    const Derived d = computeDerived(s.rh, s.air, s.globe);
    s.thc = d.thc;
    s.wbgt = d.wbgt;
    return s;
}

qint64 hundredths(double v)
{
    return std::llround(v * 100.0);
}

Verdict verdictOf(double mean, const WorkCategory& c)
{
    const qint64 m = hundredths(mean);
    if (m > hundredths(c.upper))
        return Verdict::Above;
    if (m < hundredths(c.lower))
        return Verdict::Below;
    return Verdict::Admissible;
}

QString verdictText(Verdict v)
{
    switch (v) {
    case Verdict::Admissible: return QStringLiteral("соответствует");
    case Verdict::Above: return QStringLiteral("превышает допустимую величину");
    case Verdict::Below: return QStringLiteral("ниже допустимой величины");
    }
    return {};
}

QString workClassText(const Assessment& a)
{
    if (a.workClass)
        return QStringLiteral("класс условий труда: %1").arg(*a.workClass);
    if (a.category.classes.empty())
        return QStringLiteral("класс условий труда не определяется: в нормах нет таблицы классов");
    return QStringLiteral("класс условий труда не определяется: среднее вне таблицы классов");
}

namespace {

constexpr qint64 kHourMs = 3'600'000;

qint64 hourOf(qint64 ms)
{
    return ms >= 0 ? ms / kHourMs * kHourMs : -((-ms + kHourMs - 1) / kHourMs) * kHourMs;
}

// Sums of one row while the samples pass.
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
        // Time-weighted; a row without time (one measurement) takes its plain mean.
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

qint64 medianGap(const std::vector<AssessSample>& s)
{
    if (s.size() < 2)
        return 0;
    std::vector<qint64> gaps(s.size() - 1);
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        gaps[i] = s[i + 1].localMs - s[i].localMs;
    const std::size_t mid = gaps.size() / 2;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(mid), gaps.end());
    const qint64 upper = gaps[mid];
    if (gaps.size() % 2)
        return upper;
    const qint64 lower = *std::max_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(mid));
    return (lower + upper) / 2;
}

} // namespace

Assessment assess(const std::vector<AssessSample>& input, const WorkCategory& category, std::optional<qint64> fromMs,
                  std::optional<qint64> toMs)
{
    const auto earlier = [](const AssessSample& a, const AssessSample& b) { return a.localMs < b.localMs; };
    std::vector<AssessSample> sorted;
    const std::vector<AssessSample>* samples = &input;
    if (!std::is_sorted(input.begin(), input.end(), earlier)) {
        sorted = input;
        std::stable_sort(sorted.begin(), sorted.end(), earlier);
        samples = &sorted;
    }
    const std::vector<AssessSample>& s = *samples;

    Assessment a;
    a.category = category;
    a.medianGapMs = medianGap(s);
    const qint64 cap = 2 * a.medianGapMs;
    const qint64 upper = hundredths(category.upper);

    Sums all;
    std::vector<Sums> hours;
    SpreadSums rh, air, globe, wbgt;
    auto begin = s.begin();
    if (fromMs)
        begin = std::lower_bound(s.begin(), s.end(), AssessSample{*fromMs}, earlier);
    for (auto it = begin; it != s.end(); ++it) {
        const qint64 t = it->localMs;
        if (toMs && t >= *toMs)
            break;
        const auto next = it + 1;
        const qint64 w = next != s.end() ? std::min(next->localMs - t, cap) : a.medianGapMs;
        qint64 end = t + w;
        if (toMs)
            end = std::min(end, *toMs);
        const double v = it->thc;
        const bool above = hundredths(v) > upper;
        all.add(v, t, end, true, above);
        rh.add(it->rh, end - t);
        air.add(it->air, end - t);
        globe.add(it->globe, end - t);
        wbgt.add(it->wbgt, end - t);
        // Split at the hour boundaries; the measurement counts in its own hour.
        qint64 from = t;
        bool taken = true;
        do {
            const qint64 hour = hourOf(from);
            const qint64 to = std::min(end, hour + kHourMs);
            if (hours.empty() || hours.back().row.hourMs != hour) {
                hours.emplace_back();
                hours.back().row.hourMs = hour;
            }
            hours.back().add(v, from, to, taken, above);
            taken = false;
            from = to;
        } while (from < end);
    }
    if (!all.any)
        return a;
    a.all = all.finish();
    a.all.hourMs = a.all.fromMs;
    a.hours.reserve(hours.size());
    for (const Sums& h : hours)
        a.hours.push_back(h.finish());
    a.rh = rh.finish();
    a.air = air.finish();
    a.globe = globe.finish();
    a.wbgt = wbgt.finish();
    a.verdict = verdictOf(a.all.thcMean, category);
    const qint64 mean = hundredths(a.all.thcMean);
    for (const ClassBand& b : category.classes)
        if (hundredths(b.from) <= mean && mean <= hundredths(b.to)) {
            a.workClass = b.name;
            break;
        }
    return a;
}

} // namespace tns
