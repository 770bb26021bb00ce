/*
 * Turns the meter's words into assessment samples and feeds them to an Assessor in time order to
 * get an Assessment. It also judges a mean against a category's limits in printed tenths, and
 * words the verdict, the missing thirds and the work class for print. AssessSampleMaker fronts
 * assessSampleOf with a fixed table of 65536 slots, so each repeated triple of words skips the
 * meter's ТНС formula.
 */
#include "core/assessment.h"

#include "core/assessor.h"
#include "core/derived.h"

#include <algorithm>
#include <cmath>

namespace tns {

AssessSample assessSampleOf(qint64 localMs, Words words)
{
    AssessSample s;
    s.localMs = localMs;
    s.rh = decodeTenths(words.rh);
    s.air = decodeTenths(words.air);
    s.globe = decodeTenths(words.globe);
    s.meterThc = computeMeterThc(s.rh, s.air, s.globe).thc;
    return s;
}

namespace {
constexpr std::size_t kKnownWords = 1 << 16;
}

AssessSampleMaker::AssessSampleMaker() : known_(kKnownWords)
{
}

AssessSample AssessSampleMaker::operator()(qint64 localMs, Words words)
{
    const quint64 key = (quint64(words.rh) << 32) | (quint64(words.air) << 16) | words.globe;
    // The multiply spreads the packed words and the top 16 bits pick a slot. A slot keeps only the
    // last key hashed to it, so a collision costs a recomputation and never a wrong ТНС.
    Known& k = known_[std::size_t((key * 0x9E3779B97F4A7C15ull) >> 48)];
    if (k.key != key) {
        const AssessSample s = assessSampleOf(localMs, words);
        k = {key, s.meterThc};
        return s;
    }
    // On a hit the decoded readings are still rebuilt from the words; only the meter's ТНС comes
    // from the slot.
    AssessSample s;
    s.localMs = localMs;
    s.rh = decodeTenths(words.rh);
    s.air = decodeTenths(words.air);
    s.globe = decodeTenths(words.globe);
    s.meterThc = k.meterThc;
    return s;
}

qint64 tenths(double v)
{
    // As numberText rounds it for print.
    return std::llround(v * 10.0);
}

Verdict verdictOf(double mean, const WorkCategory& c)
{
    // Mean and limits are both rounded before comparing. For example, a mean of 26.06 becomes 261
    // against an upper 26.0 becoming 260, so the result is Above, while 26.04 becomes 260 and is
    // Admissible.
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
    // A single reading covers no span of time, so the thirds are not listed.
    if (a.all.count == 1)
        return QStringLiteral("одно измерение; нужны измерения в начале, середине и конце периода");
    static const char* const kThirds[] = {"первой", "средней", "последней"};
    QStringList missing;
    for (int i = 0; i < 3; ++i)
        if (!a.thirds[std::size_t(i)])
            missing << QString::fromUtf8(kThirds[i]);
    // Every third holds a reading, so there is no reason to give and the text is empty.
    if (missing.isEmpty())
        return {};
    return QStringLiteral("нет измерений в %1 трети периода; нужны измерения в начале, середине и конце периода")
        .arg(missing.join(QStringLiteral(", ")));
}

QString workClassText(const Assessment& a)
{
    if (a.workClass)
        return QStringLiteral("класс условий труда: %1").arg(*a.workClass);
    // A missing class table is reported before a missing verdict.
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

Assessment assess(const std::vector<AssessSample>& input, const WorkCategory& category, const AssessMethod& method,
                  std::optional<qint64> fromMs, std::optional<qint64> toMs)
{
    const auto earlier = [](const AssessSample& a, const AssessSample& b) { return a.localMs < b.localMs; };
    Assessor assessor(category, method, fromMs, toMs);
    // Assessor::add rejects a reading earlier than the previous one, so the input must reach it in
    // time order. Sorted input is fed as it is, without a copy.
    if (std::is_sorted(input.begin(), input.end(), earlier)) {
        for (const AssessSample& s : input)
            assessor.add(s);
    } else {
        std::vector<AssessSample> sorted = input;
        // A stable sort keeps readings that share a time in their input order.
        std::stable_sort(sorted.begin(), sorted.end(), earlier);
        for (const AssessSample& s : sorted)
            assessor.add(s);
    }
    return assessor.finish();
}

} // namespace tns
