#include "core/assessment.h"
#include "core/norms.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tns {
namespace {

// 2 March 2026, 10:00:00 on the local clock.
const qint64 kTen = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 kS = 1000;

AssessSample at(qint64 seconds, float thc)
{
    AssessSample s;
    s.localMs = kTen + seconds * kS;
    s.thc = thc;
    s.wbgt = thc - 1;
    s.rh = 50;
    s.air = thc + 1;
    s.globe = thc + 2;
    return s;
}

const Norms& shipped()
{
    static const LoadedNorms n = loadNorms(QString(), {});
    return n.norms;
}

const WorkCategory& IIa()
{
    return *shipped().find(QStringLiteral("IIа"));
}

// Gaps of 10 s, then a pause of 270 s: the median gap is 10 s, so the
// measurement before the pause weighs 20 s, and the last one 10 s.
const std::vector<AssessSample> kPaused = {at(0, 20), at(10, 24), at(20, 28), at(30, 20), at(300, 24), at(310, 28)};

TEST(AssessmentTest, WeightsEachMeasurementByItsGapCappedAtTwiceTheMedian)
{
    const Assessment a = assess(kPaused, IIa());
    EXPECT_EQ(a.medianGapMs, 10 * kS);
    EXPECT_EQ(a.all.count, 6);
    EXPECT_EQ(a.all.weightMs, 70 * kS); // 10+10+10+20+10+10
    // (20·10 + 24·10 + 28·10 + 20·20 + 24·10 + 28·10) / 70
    EXPECT_DOUBLE_EQ(a.all.thcMean, 1640.0 / 70.0);
    EXPECT_EQ(a.all.thcMin, 20);
    EXPECT_EQ(a.all.thcMax, 28);
    EXPECT_DOUBLE_EQ(a.all.minutesAbove, 20.0 / 60.0); // the two 28s, 10 s each, above 25.1
    EXPECT_EQ(a.all.fromMs, kTen);
    EXPECT_EQ(a.all.toMs, kTen + 320 * kS);
    ASSERT_EQ(a.hours.size(), 1u);
    EXPECT_EQ(a.hours[0].hourMs, kTen);
    EXPECT_DOUBLE_EQ(a.hours[0].thcMean, a.all.thcMean);
    EXPECT_EQ(a.verdict, Verdict::Admissible); // 23.43 in 20.5..25.1
    // The other quantities weigh alike.
    EXPECT_DOUBLE_EQ(a.wbgt.mean, 1640.0 / 70.0 - 1);
    EXPECT_DOUBLE_EQ(a.globe.max, 30);

    // The order they come in does not matter.
    std::vector<AssessSample> shuffled(kPaused.rbegin(), kPaused.rend());
    const Assessment b = assess(shuffled, IIa());
    EXPECT_DOUBLE_EQ(b.all.thcMean, a.all.thcMean);
    EXPECT_EQ(b.all.weightMs, a.all.weightMs);
}

TEST(AssessmentTest, EvenNumberOfGapsTakesTheMeanOfTheMiddleTwo)
{
    const Assessment a = assess({at(0, 20), at(10, 20), at(40, 30)}, IIa());
    EXPECT_EQ(a.medianGapMs, 20 * kS);
    EXPECT_EQ(a.all.weightMs, 60 * kS); // 10 + 30 (under the cap of 40) + 20
    EXPECT_DOUBLE_EQ(a.all.thcMean, (20.0 * 10 + 20.0 * 30 + 30.0 * 20) / 60);
}

TEST(AssessmentTest, TimeIsSplitAtTheHourBoundary)
{
    // 10:59:50, 11:00:10, 11:00:30; median gap 20 s. The first measurement's
    // 20 s are 10 s in each hour; it is counted in its own hour only.
    const Assessment a = assess({at(3590, 20), at(3610, 30), at(3630, 20)}, IIa());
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

TEST(AssessmentTest, OneMeasurementIsItsOwnMeanAndWeighsNoTime)
{
    const Assessment a = assess({at(5, 30)}, IIa());
    EXPECT_EQ(a.medianGapMs, 0);
    EXPECT_EQ(a.all.count, 1);
    EXPECT_EQ(a.all.weightMs, 0);
    EXPECT_DOUBLE_EQ(a.all.thcMean, 30);
    EXPECT_EQ(a.all.minutesAbove, 0);
    ASSERT_EQ(a.hours.size(), 1u);
    EXPECT_EQ(a.hours[0].count, 1);
    EXPECT_EQ(a.verdict, Verdict::Above);

    EXPECT_TRUE(assess({}, IIa()).empty());
}

TEST(AssessmentTest, PeriodKeepsMeasurementsTakenInItAndEndsTheirTimeAtItsEnd)
{
    // The median gap stays the session's (10 s).
    const Assessment a = assess(kPaused, IIa(), kTen + 10 * kS, kTen + 300 * kS);
    EXPECT_EQ(a.all.count, 3);
    EXPECT_EQ(a.all.weightMs, 40 * kS); // 10 + 10 + 20
    EXPECT_DOUBLE_EQ(a.all.thcMean, (24.0 * 10 + 28.0 * 10 + 20.0 * 20) / 40); // 23

    const Assessment b = assess(kPaused, IIa(), kTen + 10 * kS, kTen + 40 * kS);
    EXPECT_EQ(b.all.count, 3);
    EXPECT_EQ(b.all.weightMs, 30 * kS); // the last one's 20 s cut to 10
    EXPECT_DOUBLE_EQ(b.all.thcMean, 24);

    EXPECT_TRUE(assess(kPaused, IIa(), kTen + 400 * kS, std::nullopt).empty());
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
}

TEST(AssessmentTest, VerdictAtBothEdgesOfEveryRange)
{
    for (const Range& r : kRanges) {
        SCOPED_TRACE(r.latin);
        const WorkCategory& c = *shipped().find(QString::fromLatin1(r.latin));
        // The ТНС as the program holds it: a float.
        const auto mean = [&](double v) { return assess({at(0, float(v))}, c).verdict; };
        EXPECT_EQ(mean(r.lower), Verdict::Admissible);
        EXPECT_EQ(mean(r.upper), Verdict::Admissible);
        EXPECT_EQ(mean(r.lower - 0.01), Verdict::Below);
        EXPECT_EQ(mean(r.upper + 0.01), Verdict::Above);
        // Minutes above count from just over the upper value.
        const Assessment at_ = assess({at(0, float(r.upper)), at(60, float(r.upper + 0.01))}, c);
        EXPECT_DOUBLE_EQ(at_.all.minutesAbove, 1.0);
    }
    EXPECT_EQ(verdictText(Verdict::Above), QStringLiteral("превышает допустимую величину"));
    EXPECT_EQ(verdictText(Verdict::Below), QStringLiteral("ниже допустимой величины"));
    EXPECT_EQ(verdictText(Verdict::Admissible), QStringLiteral("соответствует"));
}

TEST(AssessmentTest, ClassOnlyFromABandOfTheNorms)
{
    const Assessment none = assess({at(0, 27)}, IIa());
    EXPECT_FALSE(none.workClass);
    EXPECT_EQ(workClassText(none), QStringLiteral("класс условий труда не определяется: в нормах нет таблицы классов"));

    WorkCategory banded = IIa();
    banded.classes = {{QStringLiteral("3.1"), 25.2, 26.0}, {QStringLiteral("3.2"), 26.1, 27.0}};
    const Assessment a = assess({at(0, 27)}, banded);
    EXPECT_EQ(workClassText(a), QStringLiteral("класс условий труда: 3.2"));
    EXPECT_FALSE(assess({at(0, 30)}, banded).workClass);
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
