#include "core/assessment.h"
#include "core/assessor.h"
#include "core/derived.h"
#include "core/norms.h"
#include "core/psychrometry.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace tns {
namespace {

// 2 March 2026, 10:00:00 on the local clock.
const qint64 kTen = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 kS = 1000, kMin = 60 * kS;

// A reading whose ТНС is given; the weighting tests take the meter's
// formula so that the ТНС is the one written here.
AssessSample at(qint64 seconds, float thc)
{
    AssessSample s;
    s.localMs = kTen + seconds * kS;
    s.meterThc = thc;
    s.rh = 50;
    s.air = 25;
    s.globe = 30;
    return s;
}
const AssessMethod kGiven{WetBulbMethod::Meter, kStandardPressureHpa, {}};

const Norms& shipped()
{
    static const LoadedNorms n = loadNorms(QString(), {});
    return n.norms;
}

const WorkCategory& IIa()
{
    return *shipped().find(QStringLiteral("IIа"));
}

Assessment given(const std::vector<AssessSample>& s, const WorkCategory& c = IIa(),
                 std::optional<qint64> from = std::nullopt, std::optional<qint64> to = std::nullopt)
{
    return assess(s, c, kGiven, from, to);
}

// The meter's wet bulb reads above the aspirated psychrometer's: by 0.5 °C
// at 25 °C / 50 %, 1.2 °C at 25 °C / 10 %, 3.1 °C at 40 °C / 10 % (the
// meter's figure as it shows it, to a tenth).
TEST(PsychrometryTest, WetBulbBelowTheMetersByTheKnownDifferences)
{
    const struct {
        double t, rh, meterAbove;
    } cases[] = {{25, 50, 0.5}, {25, 10, 1.2}, {40, 10, 3.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t * 1000 + c.rh);
        const double meter = computeDerived(float(c.rh), float(c.t), float(c.t)).wetBulb;
        EXPECT_NEAR(meter - psychrometricWetBulb(c.rh, c.t, kStandardPressureHpa), c.meterAbove, 0.06);
    }
}

// A psychrometric table is made the other way round: RH from the dry and
// the wet reading. The wet bulb found from that RH is the reading again,
// at sea level and on a mountain, frost and heat alike; saturated air has
// no depression.
TEST(PsychrometryTest, WetBulbSolvesThePsychrometricFormula)
{
    for (double p : {1013.25, 900.0}) {
        const double f = enhancementFactor(p);
        for (double t : {-10.0, 0.0, 12.5, 25.0, 40.0, 60.0})
            for (double depression : {0.0, 1.0, 4.0, 9.0}) {
                const double tw = t - depression;
                const double e = f * saturationVapourPressure(tw) - 6.53e-4 * (1 + 0.000944 * tw) * p * depression;
                const double rh = 100 * e / (f * saturationVapourPressure(t));
                if (rh <= 0)
                    continue;
                EXPECT_NEAR(psychrometricWetBulb(rh, t, p), tw, 0.001) << p << " " << t << " " << depression;
            }
    }
    EXPECT_NEAR(saturationVapourPressure(0), 6.112, 1e-12);
    EXPECT_NEAR(enhancementFactor(1000), 1.0016 + 3.15e-3 - 0.074e-3, 1e-12);
}

TEST(AssessmentTest, PsychrometricWetBulbByDefaultTheMetersBeside)
{
    AssessSample hotDry = at(0, 0);
    hotDry.rh = 10;
    hotDry.air = 40;
    hotDry.globe = 40;
    hotDry.meterThc = computeDerived(10, 40, 40).thc; // 27.33
    std::vector<AssessSample> s;
    for (int i = 0; i < 3; ++i) {
        s.push_back(hotDry);
        s.back().localMs = kTen + i * kMin;
    }
    const Assessment a = assess(s, IIa());
    const double tw = psychrometricWetBulb(10, 40, kStandardPressureHpa);
    EXPECT_NEAR(a.all.thcMean, 0.7 * tw + 0.3 * 40, 1e-9);
    EXPECT_NEAR(a.wetBulb.mean, tw, 1e-9);
    EXPECT_NEAR(a.meterThcMean, double(hotDry.meterThc), 1e-6);
    EXPECT_EQ(a.verdict, Verdict::Admissible); // 25.1 by the psychrometer, 27.3 by the meter
    const Assessment m = assess(s, IIa(), kGiven);
    EXPECT_NEAR(m.all.thcMean, double(hotDry.meterThc), 1e-6);
    EXPECT_EQ(m.verdict, Verdict::Above);
    // A lower pressure lowers the wet bulb.
    AssessMethod mountain;
    mountain.pressureHpa = 800;
    EXPECT_LT(assess(s, IIa(), mountain).wetBulb.mean, tw);
}

// A logger memory read every minute for an hour, then every 30 minutes:
// each reading stands until the next, the last for the typical interval.
TEST(AssessmentTest, EachReadingStandsUntilTheNextOnUnevenSampling)
{
    std::vector<AssessSample> s;
    for (int m = 0; m <= 60; ++m)
        s.push_back(at(m * 60, 20));
    for (int m = 90; m <= 420; m += 30)
        s.push_back(at(m * 60, 27));
    const Assessment a = given(s);
    EXPECT_TRUE(a.gaps.empty());
    EXPECT_EQ(a.all.count, 73);
    EXPECT_EQ(a.all.weightMs, 450 * kMin);
    EXPECT_EQ(a.periodMs, 450 * kMin);
    EXPECT_NEAR(a.all.thcMean, (90 * 20.0 + 360 * 27.0) / 450, 1e-9); // 25.6
    EXPECT_EQ(a.verdict, Verdict::Above);
    ASSERT_EQ(a.hours.size(), 8u);
    EXPECT_NEAR(a.hours[1].thcMean, (30 * 20.0 + 30 * 27.0) / 60, 1e-9);
    EXPECT_DOUBLE_EQ(a.hours[7].minutesAbove, 30);
}

// Every minute, then nothing for 90 minutes: the reading before the pause
// stands for one minute, the rest is a gap and not covered.
TEST(AssessmentTest, AnIntervalOfMoreThanThreeTypicalOnesIsAGap)
{
    std::vector<AssessSample> s;
    for (int m = 0; m <= 60; ++m)
        s.push_back(at(m * 60, 22));
    for (int m = 150; m <= 210; ++m)
        s.push_back(at(m * 60, 24));
    const Assessment a = given(s);
    ASSERT_EQ(a.gaps.size(), 1u);
    EXPECT_EQ(a.gaps[0], (Gap{kTen + 61 * kMin, kTen + 150 * kMin}));
    EXPECT_EQ(a.all.weightMs, 122 * kMin);
    EXPECT_EQ(a.periodMs, 211 * kMin);
    EXPECT_NEAR(a.all.thcMean, 23, 1e-9);
    // The 90 minutes take the whole middle third of the period.
    EXPECT_EQ(a.verdict, Verdict::Insufficient);
    EXPECT_TRUE(insufficiencyText(a).contains(QStringLiteral("средней")));
    // A period that ends inside the gap lists it up to its end.
    const Assessment part = given(s, IIa(), std::nullopt, kTen + 100 * kMin);
    ASSERT_EQ(part.gaps.size(), 1u);
    EXPECT_EQ(part.gaps[0], (Gap{kTen + 61 * kMin, kTen + 100 * kMin}));
}

// The verdict wants a covered reading in each third of the period.
TEST(AssessmentTest, VerdictOnlyWithAReadingInEachThird)
{
    const struct {
        const char* name;
        int firstEnd, secondFrom; // minutes 0..firstEnd and secondFrom..29, one a minute
        bool verdict;
        const char* missing;
    } cases[] = {
        {"middle empty up to its end", 9, 20, false, "средней"}, // period 0..30, thirds at 10 and 20
        {"a reading at the middle's last minute", 9, 19, true, ""},
        {"a reading on the middle's first moment", 10, 25, true, ""},
        {"no gap", 29, 30, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AssessSample> s;
        for (int m = 0; m <= 29; ++m)
            if (m <= c.firstEnd || m >= c.secondFrom)
                s.push_back(at(m * 60, 22));
        const Assessment a = given(s);
        EXPECT_EQ(a.verdict != Verdict::Insufficient, c.verdict);
        EXPECT_TRUE(insufficiencyText(a).contains(QString::fromUtf8(c.missing))) << insufficiencyText(a).toStdString();
    }
    // Dense at the start, one late reading: the last third holds only a
    // reading after a gap, and that is covered.
    const Assessment late = given({at(0, 22), at(60, 22), at(120, 22), at(3600, 22)});
    EXPECT_EQ(late.verdict, Verdict::Insufficient);
    EXPECT_TRUE(insufficiencyText(late).contains(QStringLiteral("средней")));

    const Assessment one = given({at(5, 30)});
    EXPECT_EQ(one.all.count, 1);
    EXPECT_EQ(one.verdict, Verdict::Insufficient);
    EXPECT_TRUE(insufficiencyText(one).contains(QStringLiteral("одно измерение")));
    EXPECT_EQ(verdictText(Verdict::Insufficient), QStringLiteral("данных недостаточно для заключения"));
    EXPECT_TRUE(assess({}, IIa()).empty());
}

// RH at or below 0 % or above 100 %, a temperature outside the range the
// norm file states: left out of everything, and counted.
TEST(AssessmentTest, ReadingsNoWorkplaceCanHoldAreLeftOutAndCounted)
{
    std::vector<AssessSample> s = {at(0, 22), at(60, 22), at(120, 22), at(180, 22)};
    const auto bad = [&](qint64 seconds, float rh, float air, float globe) {
        AssessSample x = at(seconds, 8014.18f);
        x.rh = rh, x.air = air, x.globe = globe;
        s.push_back(x);
    };
    bad(30, 0, 25, 25);
    bad(90, 100.1f, 25, 25);
    bad(150, 50, 6553.5f, 25);
    bad(170, 50, 25, -40.1f);
    bad(175, std::nanf(""), 25, 25);
    const Assessment a = given(s);
    EXPECT_EQ(a.leftOut, 5);
    EXPECT_EQ(a.all.count, 4);
    EXPECT_DOUBLE_EQ(a.all.thcMax, 22);
    EXPECT_DOUBLE_EQ(a.rh.max, 50);
    // A lab's meter measures a narrower range.
    AssessMethod narrow = kGiven;
    narrow.plausible = {0, 28};
    EXPECT_EQ(assess(s, IIa(), narrow).leftOut, 9); // the four 30 °C globes too
    // Only those in the period count.
    EXPECT_EQ(given(s, IIa(), kTen + 100 * kS, std::nullopt).leftOut, 3);
}

// Rounded to a tenth, as printed, before the comparison; below the range
// the ТНС criterion does not apply.
TEST(AssessmentTest, VerdictAtBothEdgesOfEveryRange)
{
    struct Range {
        const char* latin;
        double lower, upper;
    };
    const Range ranges[] = {
        {"Ia", 22.2, 26.4}, {"Ib", 21.5, 25.8}, {"IIa", 20.5, 25.1}, {"IIb", 19.5, 23.9}, {"III", 18.0, 21.8}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.latin);
        const WorkCategory& c = *shipped().find(QString::fromLatin1(r.latin));
        const auto verdict = [&](double v) {
            return given({at(0, float(v)), at(60, float(v)), at(120, float(v))}, c).verdict;
        };
        EXPECT_EQ(verdict(r.lower), Verdict::Admissible);
        EXPECT_EQ(verdict(r.lower - 0.04), Verdict::Admissible); // prints as the lower value
        EXPECT_EQ(verdict(r.lower - 0.06), Verdict::NotHeating);
        EXPECT_EQ(verdict(r.upper + 0.04), Verdict::Admissible); // prints as the upper value
        EXPECT_EQ(verdict(r.upper + 0.06), Verdict::Above);
    }
    EXPECT_EQ(verdictText(Verdict::Above), QStringLiteral("превышает допустимую величину"));
    EXPECT_TRUE(verdictText(Verdict::NotHeating).contains(QStringLiteral("не нагревающий")));
    EXPECT_TRUE(verdictText(Verdict::NotHeating).contains(QStringLiteral("не применяется")));
}

TEST(AssessmentTest, TimeIsSplitAtTheHourBoundary)
{
    // 10:59:50, 11:00:10, 11:00:30: each stands 20 s. The first one's 20 s
    // are 10 s in each hour; it is counted in its own hour only.
    const Assessment a = given({at(3590, 20), at(3610, 30), at(3630, 20)});
    ASSERT_EQ(a.hours.size(), 2u);
    const AssessRow& h10 = a.hours[0];
    const AssessRow& h11 = a.hours[1];
    EXPECT_EQ(h10.hourMs, kTen);
    EXPECT_EQ(h10.count, 1);
    EXPECT_EQ(h10.weightMs, 10 * kS);
    EXPECT_EQ(h10.fromMs, kTen + 3590 * kS);
    EXPECT_EQ(h10.toMs, kTen + 3600 * kS);
    EXPECT_DOUBLE_EQ(h10.thcMean, 20);
    EXPECT_EQ(h10.minutesAbove, 0);

    EXPECT_EQ(h11.hourMs, kTen + 3600 * kS);
    EXPECT_EQ(h11.count, 2);
    EXPECT_EQ(h11.weightMs, 50 * kS);
    EXPECT_DOUBLE_EQ(h11.thcMean, (20.0 * 10 + 30.0 * 20 + 20.0 * 20) / 50); // 24
    EXPECT_EQ(h11.thcMin, 20);
    EXPECT_EQ(h11.thcMax, 30);
    EXPECT_DOUBLE_EQ(h11.minutesAbove, 20.0 / 60.0);

    EXPECT_EQ(a.all.count, 3);
    EXPECT_EQ(a.all.weightMs, 60 * kS);
    EXPECT_DOUBLE_EQ(a.all.thcMean, 1400.0 / 60.0);
}

TEST(AssessmentTest, PeriodKeepsReadingsTakenInItAndEndsTheirTimeAtItsEnd)
{
    const std::vector<AssessSample> s = {at(0, 20), at(10, 24), at(20, 28), at(30, 20), at(40, 24), at(50, 28)};
    const Assessment a = given(s, IIa(), kTen + 10 * kS, kTen + 35 * kS);
    EXPECT_EQ(a.all.count, 3);
    EXPECT_EQ(a.all.weightMs, 25 * kS); // 10 + 10 + 5
    EXPECT_DOUBLE_EQ(a.all.thcMean, (24.0 * 10 + 28.0 * 10 + 20.0 * 5) / 25);
    // In any order.
    const std::vector<AssessSample> shuffled(s.rbegin(), s.rend());
    EXPECT_DOUBLE_EQ(given(shuffled, IIa(), kTen + 10 * kS, kTen + 35 * kS).all.thcMean, a.all.thcMean);
    EXPECT_TRUE(given(s, IIa(), kTen + 400 * kS, std::nullopt).empty());
}

// Readings come one by one and are weighed with five intervals on each
// side: inputs where the window, the repeated minutes, the period's edges
// and the thirds meet, with what they must give.
TEST(AssessmentTest, AwkwardInputsOneByOne)
{
    const auto minutes = [](std::initializer_list<int> ms) {
        std::vector<AssessSample> s;
        for (int m : ms)
            s.push_back(at(m * 60, 20));
        return s;
    };
    std::vector<AssessSample> dense; // every 3 s for an hour, at 5 h once, every 3 s again from 9 h
    for (int t = 0; t < 3600; t += 3)
        dense.push_back(at(t, 20));
    dense.push_back(at(5 * 3600, 20));
    for (int t = 9 * 3600; t < 10 * 3600; t += 3)
        dense.push_back(at(t, 20));
    std::vector<AssessSample> withBad = minutes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20});
    for (int second : {150, 1200}) {
        AssessSample x = at(second, 20);
        x.rh = 0;
        withBad.push_back(x);
    }
    const struct {
        const char* name;
        std::vector<AssessSample> s;
        std::optional<qint64> from, to;
        std::vector<Gap> gaps;
        qint64 count, weightMs, periodMs, leftOut;
        std::array<bool, 3> thirds;
    } cases[] = {
        // A logger's pairs of equal minutes, then a pause: the zero intervals
        // weigh nothing and are passed over in the typical one.
        {"repeated minutes and a pause",
         minutes({0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 20, 21, 22, 23, 24, 25}),
         {},
         {},
         {{kTen + 5 * kMin, kTen + 20 * kMin}},
         16,
         11 * kMin,
         26 * kMin,
         0,
         {true, false, true}},
        // The fifth interval after a reading counts, the sixth does not:
        // 40 s against 10, 10, 10, 100, 100 is a gap (against a sixth
        // 100 it would not be).
        {"the fifth interval ahead",
         [] {
             std::vector<AssessSample> s;
             for (int t : {0, 40, 50, 60, 70, 170, 270, 370, 470})
                 s.push_back(at(t, 20));
             return s;
         }(),
         {},
         {},
         {{kTen + 10 * kS, kTen + 40 * kS}},
         9,
         540 * kS,
         470 * kS + 100 * kS,
         0,
         {true, true, true}},
        // A period cut inside the readings' window: the intervals outside
        // it still tell the typical one, and the gap ends with the period.
        {"period edges",
         minutes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21, 22, 23, 24, 25}),
         kTen + 5 * kMin,
         kTen + 12 * kMin,
         {{kTen + 11 * kMin, kTen + 12 * kMin}},
         6,
         6 * kMin,
         6 * kMin,
         0,
         {true, true, true}},
        // Ten hours with one reading in the middle third: it is covered
        // (its neighbours' intervals are 3 s), and it is enough.
        {"one reading in the middle third",
         dense,
         {},
         {},
         {{kTen + 3600 * kS, kTen + 5 * 3600 * kS}, {kTen + (5 * 3600 + 3) * kS, kTen + 9 * 3600 * kS}},
         2401,
         2401 * 3 * kS,
         10 * 3600 * kS,
         0,
         {true, true, true}},
        {"the middle third empty",
         [&] {
             auto s = dense;
             s.erase(s.begin() + 1200);
             return s;
         }(),
         {},
         {},
         {{kTen + 3600 * kS, kTen + 9 * 3600 * kS}},
         2400,
         2400 * 3 * kS,
         10 * 3600 * kS,
         0,
         {true, false, true}},
        // Impossible readings are counted in the period only and do not
        // break the intervals; the last reading after equal minutes stands
        // for the typical interval before it.
        {"impossible readings at the edges",
         withBad,
         {},
         kTen + 15 * kMin,
         {{kTen + 11 * kMin, kTen + 15 * kMin}},
         11,
         11 * kMin,
         11 * kMin,
         1,
         {true, true, true}},
        {"the last after equal minutes",
         minutes({0, 1, 2, 3, 3, 3}),
         {},
         {},
         {},
         6,
         4 * kMin,
         4 * kMin,
         0,
         {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Assessor one(IIa(), kGiven, c.from, c.to);
        for (const AssessSample& x : c.s)
            ASSERT_TRUE(one.add(x));
        const Assessment a = one.finish();
        EXPECT_EQ(a.gaps, c.gaps);
        EXPECT_EQ(a.all.count, c.count);
        EXPECT_EQ(a.all.weightMs, c.weightMs);
        EXPECT_EQ(a.periodMs, c.periodMs);
        EXPECT_EQ(a.leftOut, c.leftOut);
        EXPECT_EQ(a.thirds, c.thirds);
        // The same, handed over all at once in another order.
        std::vector<AssessSample> reversed(c.s.rbegin(), c.s.rend());
        const Assessment b = assess(reversed, IIa(), kGiven, c.from, c.to);
        EXPECT_EQ(b.gaps, a.gaps);
        EXPECT_EQ(b.all.weightMs, a.all.weightMs);
        EXPECT_EQ(b.thirds, a.thirds);
    }
    // A reading earlier than the last is refused, not weighed.
    Assessor late(IIa(), kGiven);
    EXPECT_TRUE(late.add(at(60, 20)));
    EXPECT_FALSE(late.add(at(0, 20)));
    EXPECT_TRUE(late.add(at(60, 20)));
    EXPECT_EQ(late.finish().all.count, 2);
}

// Days as the hours are: split at midnight, each reading counted on its
// own day. The chart's trace keeps every reading's time while it can and
// then bounded stretches that still hold every extreme.
TEST(AssessmentTest, DaysAndTheChartsTrace)
{
    std::vector<AssessSample> s;
    // 23:00 of day one to 01:00 of day three, every 10 s; one peak.
    for (qint64 t = 13 * 3600; t < (13 + 26) * 3600; t += 10)
        s.push_back(at(t, t == 20 * 3600 ? 35 : 20));
    const Assessment a = given(s);
    ASSERT_EQ(a.days.size(), 3u);
    EXPECT_EQ(a.days[0].hourMs, kTen - 10 * 3600 * kS);
    EXPECT_EQ(a.days[0].count, 360);
    EXPECT_EQ(a.days[1].count, 8640);
    EXPECT_EQ(a.days[1].weightMs, 24 * 3600 * kS);
    EXPECT_EQ(a.days[1].thcMax, 35);
    EXPECT_EQ(a.days[2].count, 360);
    qint64 counted = 0;
    for (const AssessRow& d : a.days)
        counted += d.count;
    EXPECT_EQ(counted, a.all.count);

    const auto& stretches = a.trace.stretches();
    EXPECT_LE(stretches.size(), ThcTrace::kMaxStretches);
    EXPECT_GT(stretches.size(), ThcTrace::kMaxStretches / 4);
    EXPECT_EQ(stretches.front().fromMs, s.front().localMs);
    EXPECT_EQ(stretches.back().toMs, s.back().localMs);
    double highest = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        highest = std::max(highest, stretches[i].max);
        if (i > 0) {
            EXPECT_GT(stretches[i].fromMs, stretches[i - 1].toMs);
        }
    }
    EXPECT_EQ(highest, 35);
    // A short session: every reading its own.
    const Assessment few = given({at(0, 20), at(60, 21), at(120, 22)});
    ASSERT_EQ(few.trace.stretches().size(), 3u);
    EXPECT_EQ(few.trace.stretches()[1].fromMs, kTen + 60 * kS);
    EXPECT_EQ(few.trace.stretches()[1].min, 21);
}

TEST(AssessmentTest, ClassOnlyFromABandOfTheNormsAndWithAVerdict)
{
    const auto three = [](float v) { return std::vector<AssessSample>{at(0, v), at(60, v), at(120, v)}; };
    EXPECT_EQ(workClassText(given(three(27))),
              QStringLiteral("класс условий труда не определяется: в нормах нет таблицы классов"));
    WorkCategory banded = IIa();
    banded.classes = {{QStringLiteral("3.1"), 25.2, 26.0}, {QStringLiteral("3.2"), 26.1, 27.0}};
    EXPECT_EQ(workClassText(given(three(27), banded)), QStringLiteral("класс условий труда: 3.2"));
    EXPECT_FALSE(given(three(30), banded).workClass);
    EXPECT_FALSE(given({at(0, 27)}, banded).workClass);
}

// The admissible ranges as published (СанПиН 2.2.4.3359-16, table 2.4).
struct Range {
    const char* code;
    const char* latin;
    double lower, upper;
};
const Range kRanges[] = {
    {"Iа", "Ia", 22.2, 26.4},   {"Iб", "Ib", 21.5, 25.8},   {"IIа", "IIa", 20.5, 25.1},
    {"IIб", "IIb", 19.5, 23.9}, {"III", "III", 18.0, 21.8},
};

TEST(AssessmentTest, ShippedNormsHoldThePublishedRangesAndNameTheirSource)
{
    const Norms& n = shipped();
    ASSERT_EQ(n.categories.size(), std::size(kRanges));
    EXPECT_TRUE(n.source.contains(QStringLiteral("СанПиН 2.2.4.3359-16")));
    EXPECT_TRUE(n.source.contains(QStringLiteral("2.4")));
    EXPECT_TRUE(n.source.contains(QStringLiteral("СанПиН 1.2.3685-21")));
    for (const Range& r : kRanges) {
        SCOPED_TRACE(r.latin);
        const WorkCategory* c = n.find(QString::fromUtf8(r.code));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c, n.find(QString::fromLatin1(r.latin)));
        EXPECT_EQ(c->lower, r.lower);
        EXPECT_EQ(c->upper, r.upper);
        EXPECT_TRUE(c->classes.empty());
    }
    EXPECT_EQ(n.find(QStringLiteral("IV")), nullptr);
    EXPECT_EQ(n.plausible.lower, -40);
    EXPECT_EQ(n.plausible.upper, 100);
}

QByteArray withCategories(const char* categories)
{
    return QByteArray(R"({"format": 1, "title": "T", "quantity": "Q", "unit": "°C", "source": "S", "categories": )")
        + categories + "}";
}

TEST(NormsTest, DamagedFilesAreRefusedWithAReason)
{
    const struct {
        const char* name;
        QByteArray json;
        const char* reason;
    } cases[] = {
        {"not json", "{\"format\": 1,", "не JSON"},
        {"an array", "[]", "не объект"},
        {"other format", R"({"format": 2})", "формат"},
        {"no source", R"({"format": 1, "title": "T", "quantity": "Q", "unit": "°C", "categories": []})", "source"},
        {"no categories", withCategories("[]"), "категорий"},
        {"upper as text", withCategories(R"([{"code": "I", "energy": "E", "lower": 1, "upper": "2"}])"), "upper"},
        {"range inverted", withCategories(R"([{"code": "I", "energy": "E", "lower": 3, "upper": 2}])"), "нижняя"},
        {"twice", withCategories(R"([{"code": "I", "energy": "E", "lower": 1, "upper": 2},
                                      {"code": "I", "energy": "E", "lower": 1, "upper": 2}])"),
         "повторяется"},
        {"band inverted", withCategories(R"([{"code": "I", "energy": "E", "lower": 1, "upper": 2,
                                              "classes": [{"class": "3.1", "from": 5, "to": 4}]}])"),
         "наоборот"},
        {"plausible inverted", R"({"format": 1, "title": "T", "quantity": "Q", "unit": "°C", "source": "S",
                                   "plausible": {"lower": 50, "upper": -40}, "categories": []})",
         "возможный диапазон"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_FALSE(parseNorms(c.json, &why));
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
    }
    QString why;
    EXPECT_TRUE(parseNorms(withCategories(R"([{"code": "I", "energy": "E", "lower": 1, "upper": 2}])"), &why))
        << why.toStdString();
}

TEST(NormsTest, ALabsFileReplacesTheShippedOneAndADamagedOneFallsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString user = dir.filePath(QStringLiteral("tns-norms.json"));
    const auto write = [&](const QByteArray& bytes) {
        QFile f(user);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };

    LoadedNorms n = loadNorms(user, {}); // no file yet
    EXPECT_TRUE(n.warnings.empty());
    EXPECT_EQ(n.path, QString::fromLatin1(kBuiltInNorms));

    write(withCategories(R"([{"code": "Лаб", "energy": "E", "lower": 1, "upper": 2}])"));
    n = loadNorms(user, {});
    EXPECT_TRUE(n.warnings.empty());
    EXPECT_EQ(n.path, user);
    ASSERT_EQ(n.norms.categories.size(), 1u);
    EXPECT_EQ(n.norms.categories[0].code, QStringLiteral("Лаб"));

    write("{ damaged");
    n = loadNorms(user, {});
    ASSERT_EQ(n.warnings.size(), 1u);
    EXPECT_TRUE(n.warnings[0].contains(QStringLiteral("tns-norms.json"))) << n.warnings[0].toStdString();
    EXPECT_TRUE(n.warnings[0].contains(QStringLiteral("не JSON")));
    EXPECT_EQ(n.path, QString::fromLatin1(kBuiltInNorms));
    EXPECT_EQ(n.norms.categories.size(), std::size(kRanges));
}

} // namespace
} // namespace tns
