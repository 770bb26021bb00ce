// Decoding of a stored record, the rule that ends a download, the time text
// and the row of values a record becomes.

#include "core/csv.h"
#include "core/number_text.h"
#include "core/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tns {
namespace {

RecordBytes recordBytes(std::uint16_t rh, std::uint16_t air, std::uint16_t globe, std::uint8_t minute,
                        std::uint8_t hour, std::uint8_t b11, std::uint8_t b12, std::uint8_t b13)
{
    // The words the program ignores carry noise, so that a read from the
    // wrong place shows.
    return {0xA5, 0x5A, std::uint8_t(rh >> 8), std::uint8_t(rh), std::uint8_t(air >> 8), std::uint8_t(air),
            std::uint8_t(globe >> 8), std::uint8_t(globe), 0xC3, minute, hour, b11, b12, b13, 0x3C, 0x96};
}

TEST(RecordTest, DecodesWordsHighByteFirstAndTheTimeBytesFromTheirPlaces)
{
    const LoggerRecord r = decodeRecord(recordBytes(0x01F4, 0x00FA, 0x012C, 5, 14, 10, 4, 7));
    EXPECT_EQ(r.rhWord, 500);
    EXPECT_EQ(r.airWord, 250);
    EXPECT_EQ(r.globeWord, 300);
    EXPECT_EQ(r.minute, 5);
    EXPECT_EQ(r.hour, 14);
    EXPECT_EQ(r.dateFirst, 7);  // byte 13
    EXPECT_EQ(r.dateMiddle, 4); // byte 12
    EXPECT_EQ(r.dateLast, 10);  // byte 11
}

TEST(RecordTest, HourContinuesTable)
{
    struct Case {
        int previous, hour;
        bool continues;
    };
    const Case cases[] = {
        {5, 5, true},    {5, 6, true},     {22, 23, true},  {23, 0, true},   {0, 1, true},
        {5, 7, false},   {5, 4, false},    {0, 23, false},  {22, 0, false},  {23, 1, false},
        // Whole numbers, no wrap but 23 -> 0: the erased memory's 255 ends a run.
        {254, 255, true}, {255, 255, true}, {255, 0, false}, {23, 24, true},  {23, 255, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hourContinues(c.previous, c.hour), c.continues) << c.previous << " -> " << c.hour;
}

TEST(RecordTest, SequenceTakesTheFirstRecordWhateverItsHourAndStopsAtTheFirstBreak)
{
    struct Case {
        std::vector<int> hours;
        std::size_t accepted; // records taken before the first refusal
    };
    const Case cases[] = {
        {{22, 23, 0, 1}, 4},
        {{5, 5, 6}, 3},
        {{5, 7, 8}, 1},
        {{5, 4}, 1},
        {{255, 255}, 2},
        {{200, 201, 0}, 2},
        {{255, 0}, 1},
        {{23, 0, 0, 1, 3}, 4},
    };
    for (const Case& c : cases) {
        RecordSequence seq;
        std::size_t accepted = 0;
        while (accepted < c.hours.size() && seq.accept(static_cast<std::uint8_t>(c.hours[accepted])))
            ++accepted;
        EXPECT_EQ(accepted, c.accepted) << ::testing::PrintToString(c.hours);
    }
}

TEST(RecordTest, TimeTextHasNoLeadingZeros)
{
    struct Case {
        std::uint8_t minute, hour, b11, b12, b13;
        const char* text;
    };
    const Case cases[] = {
        {5, 14, 10, 4, 7, "14:5 7.4.10"},
        {0, 0, 0, 0, 0, "0:0 0.0.0"},
        {59, 23, 99, 12, 31, "23:59 31.12.99"},
        {9, 9, 9, 1, 1, "9:9 1.1.9"},
        {255, 255, 255, 255, 255, "255:255 255.255.255"},
    };
    for (const Case& c : cases) {
        const LoggerRecord r = decodeRecord(recordBytes(0, 0, 0, c.minute, c.hour, c.b11, c.b12, c.b13));
        EXPECT_EQ(recordTimeText(r), QString::fromLatin1(c.text));
    }
}

QStringList rowTexts(const std::array<double, kValueCount>& v)
{
    QStringList texts;
    for (double x : v)
        texts << valueText(x, QLocale::c());
    return texts;
}

TEST(RecordTest, RowValuesInColumnOrder)
{
    struct Case {
        const char* what;
        std::uint16_t rh, air, globe;
        // ТНС, WBGT, RH, tв, tш, tвт, tтр, tрад, W
        QStringList texts;
    };
    const Case cases[] = {
        {"worked example", 500, 250, 300, {"22", "21.5", "50", "25", "30", "18.5", "13.9", "33.2", "51.2"}},
        // The globe column shows tв; ТНС and WBGT keep the record's 20.
        {"globe below air", 500, 250, 200, {"19", "19.5", "50", "25", "25", "18.5", "13.9", "25", "0"}},
        // No dew point, the rest of the row as usual.
        {"RH 0", 0, 200, 200, {"10.8", "10.8", "0", "20", "20", "6.8", "\u2014", "20", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoggerRecord r = decodeRecord(recordBytes(c.rh, c.air, c.globe, 0, 0, 0, 0, 0));
        EXPECT_EQ(rowTexts(recordValues(r)), c.texts);
    }
}

TEST(RecordTest, LargestWordsAreUnsignedTenths)
{
    const auto v = recordValues(decodeRecord(recordBytes(0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0)));
    EXPECT_EQ(v[ColRh - 1], roundToTenth(6553.5f));
    EXPECT_EQ(valueText(v[ColRh - 1], QLocale::c()), QStringLiteral("6553.5"));
    EXPECT_EQ(valueText(v[ColAir - 1], QLocale::c()), QStringLiteral("6553.5"));
    EXPECT_EQ(valueText(v[ColGlobe - 1], QLocale::c()), QStringLiteral("6553.5"));
    // Every derived value exists (the dew point too: RH is not 0).
    for (double x : v)
        EXPECT_FALSE(std::isnan(x));
}

// The time a machine reads (tns-cli's CSV) is a real moment or nothing.
TEST(RecordTest, IsoTimeOnlyForAMomentThatExists)
{
    struct Case {
        int hour, minute, day, month, year;
        const char* iso;
    };
    const Case cases[] = {
        {9, 5, 14, 4, 10, "2010-04-14T09:05:00"},
        {23, 59, 31, 12, 99, "2099-12-31T23:59:00"},
        {0, 0, 29, 2, 24, "2024-02-29T00:00:00"},
        {0, 0, 29, 2, 23, ""}, // no 29 February in 2023
        {12, 0, 31, 4, 10, ""}, // no 31 April
        {24, 0, 1, 1, 10, ""},
        {254, 50, 27, 2, 24, ""}, // hours the meter writes for no time
        {255, 0, 27, 2, 24, ""},
        {12, 60, 1, 1, 10, ""},
        {12, 0, 0, 1, 10, ""},
        {12, 0, 1, 13, 10, ""},
        {255, 255, 255, 255, 255, ""}, // erased memory
    };
    for (const Case& c : cases) {
        LoggerRecord r;
        r.hour = static_cast<std::uint8_t>(c.hour);
        r.minute = static_cast<std::uint8_t>(c.minute);
        r.dateFirst = static_cast<std::uint8_t>(c.day);
        r.dateMiddle = static_cast<std::uint8_t>(c.month);
        r.dateLast = static_cast<std::uint8_t>(c.year);
        SCOPED_TRACE(recordTimeText(r).toStdString());
        EXPECT_EQ(recordIsoTime(r), QString::fromLatin1(c.iso));
    }
}

} // namespace
} // namespace tns
