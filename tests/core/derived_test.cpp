#include "core/derived.h"
#include "core/measurement.h"
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tns {
namespace {

struct Known {
    Words words;
    // Expected texts of columns 1..9 with a decimal point.
    const char* texts[kValueCount];
};

// Columns: ТНС, WBGT, RH, tв, tш, tвт, tтр, tрад, W.
const Known kKnown[] = {
    // Worked example: ТНС and WBGT show 22 and 21.5 only with the float store
    // and the wet-bulb value rounded before it is weighted.
    {{500, 250, 300}, {"22", "21.5", "50", "25", "30", "18.5", "13.9", "33.2", "51.2"}},
    // Globe below air: tрад is the air temperature, W is 0.
    {{500, 250, 200}, {"19", "19.5", "50", "25", "20", "18.5", "13.9", "25", "0"}},
    // RH 0: no dew point.
    {{0, 200, 200}, {"10.8", "10.8", "0", "20", "20", "6.8", "\u2014", "20", "0"}},
};

TEST(DerivedTest, KnownAnswersUnderPointAndCommaLocales)
{
    const QLocale c(QLocale::C);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    for (const Known& k : kKnown) {
        const Measurement m = makeMeasurement(k.words, QTime(12, 0));
        for (int col = 1; col <= kValueCount; ++col) {
            const QString expected = QString::fromUtf8(k.texts[col - 1]);
            SCOPED_TRACE(testing::Message() << "words " << k.words.rh << "/" << k.words.air << "/"
                                            << k.words.globe << " column " << col);
            EXPECT_EQ(valueText(m.value(col), c), expected);
            QString comma = expected;
            comma.replace('.', ',');
            EXPECT_EQ(valueText(m.value(col), ru), comma);
        }
    }
}

TEST(DerivedTest, WorkedExampleIntermediateValues)
{
    const Derived d = computeDerived(50.0f, 25.0f, 30.0f);
    EXPECT_FLOAT_EQ(d.wetBulb, 18.5f);
    ASSERT_TRUE(d.dewPoint.has_value());
    EXPECT_NEAR(*d.dewPoint, 13.85340, 1e-4);
    EXPECT_EQ(d.thc, 21.95f);
    EXPECT_EQ(d.wbgt, 21.45f);
    EXPECT_NEAR(d.radiant, 33.16887, 1e-4);
    EXPECT_NEAR(d.flux, 51.18367, 1e-3);
    // Weighted directly in double without the float store, ТНС would show 21.9.
    EXPECT_EQ(valueText(roundToTenth(0.7 * 18.5 + 0.3 * 30.0), QLocale::c()), "21.9");
}

TEST(DerivedTest, ExtremeWordsAndEqualTemperatures)
{
    // 0xFFFF reads as 6553.5, never negative; everything stays finite.
    const Measurement big = makeMeasurement({0xFFFF, 0xFFFF, 0xFFFF}, QTime(0, 0));
    EXPECT_EQ(valueText(big.value(ColAir), QLocale::c()), "6553.5");
    for (double v : big.values)
        EXPECT_TRUE(std::isfinite(v));
    // RH above 100 still gives a dew point.
    EXPECT_TRUE(computeDerived(120.0f, 25.0f, 25.0f).dewPoint.has_value());
    // tш equal to tв: no radiant excess.
    const Derived eq = computeDerived(40.0f, 22.0f, 22.0f);
    EXPECT_NEAR(eq.radiant, 22.0f, 1e-4);
    EXPECT_NEAR(eq.flux, 0.0f, 1e-3);
}

TEST(NumberTextTest, RoundingAndFormat)
{
    struct Case {
        double in;
        const char* out;
    };
    const Case cases[] = {
        {18.4525, "18.5"}, {21.950000762939453, "22"}, {20.0, "20"}, {23.46, "23.5"},
        {0.0, "0"},        {-5.94, "-5.9"},            {-0.04, "0"}, {0.25, "0.2"}, // tie to even
        {0.35, "0.3"},     {6553.5, "6553.5"},          {123456789.06, "123456789.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueText(roundToTenth(c.in), QLocale::c()), c.out) << c.in;
    EXPECT_EQ(valueText(25.3, QLocale(QLocale::Russian, QLocale::Russia)), "25,3");
    EXPECT_EQ(valueTextC(std::nan("")), "");
}

TEST(NumberTextTest, TimeOfDayHasNoZone)
{
    EXPECT_EQ(timeOfDayText(QTime(14, 5, 9), QLocale(QLocale::Russian, QLocale::Russia)), "14:05:09");
    const QString us = timeOfDayText(QTime(14, 5, 9), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(us.startsWith("2:05:09")) << us.toStdString();
    EXPECT_FALSE(us.contains("UTC"));
}

} // namespace
} // namespace tns
