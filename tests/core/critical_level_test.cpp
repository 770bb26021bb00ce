/*
 * Tests the two level checks, `readLevel` and `outOfRange`, through tables of cases. `readLevel`
 * turns a level text into a number or nothing. `outOfRange` uses those levels, with the switch, to
 * decide whether a reading counts as out of range.
 */
#include "core/critical_level.h"
#include "core/derived.h"

#include <gtest/gtest.h>

namespace tns {
namespace {

TEST(CriticalLevelTest, LevelTextsWithPointCommaOrNothingReadable)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // A point or a comma is read as the decimal separator. Blanks around the number are allowed.
    // Anything else, including two separators, grouping, an inner blank, "inf" and "nan", gives no
    // level.
    const Case cases[] = {
        {"0.0", 0.0}, {"25.3", 25.3}, {"25,3", 25.3}, {" -5,5 ", -5.5}, {"30", 30.0},
        {"", std::nullopt}, {"   ", std::nullopt}, {"abc", std::nullopt}, {"25.3.1", std::nullopt},
        {"1,000.5", std::nullopt}, {"25 3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = readLevel(QString::fromUtf8(c.text));
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        // The values are only compared when both sides hold one. A mismatch in presence has
        // already been reported above.
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.text;
        }
    }
}

// A reading at or beyond a level counts as out of range. A lower level above the upper one catches
// every reading. A level that cannot be read stops only its own side from being checked.
TEST(CriticalLevelTest, OutOfRangeAtOrBeyondALevel)
{
    struct Case {
        const char* name;
        float value;
        LevelWatch watch;
        bool out;
    };
    const float v253 = decodeTenths(253); // held as 25.2999992
    // With 20 and 30, 25.0 stays inside, while exactly 20.0 and 30.0 both count. The v253 cases
    // hinge on the float being just under 25.3.
    const Case cases[] = {
        {"defaults with the switch on catch every reading", 23.4f, {true, "0.0", "0.0"}, true},
        {"defaults catch zero too", 0.0f, {true, "0.0", "0.0"}, true},
        {"switch off: nothing", 99.0f, {false, "0.0", "0.0"}, false},
        {"inside the levels", 25.0f, {true, "20", "30"}, false},
        {"equal to the upper level", decodeTenths(300), {true, "20", "30"}, true},
        {"equal to the lower level", decodeTenths(200), {true, "20", "30"}, true},
        {"lower above upper: every reading", 25.0f, {true, "30", "20"}, true},
        {"25.3 from word 253 misses an upper 25.3", v253, {true, "10", "25.3"}, false},
        {"25.3 from word 253 reaches a lower 25.3", v253, {true, "25.3", "40"}, true},
        {"comma level", v253, {true, "25,3", "40"}, true},
        {"unreadable upper is off, lower still compared", 10.0f, {true, "12", "abc"}, true},
        {"unreadable upper is off, value inside", 50.0f, {true, "12", "abc"}, false},
        {"unreadable lower is off", 5.0f, {true, "x", "40"}, false},
        {"both unreadable: never", 0.0f, {true, "", "?"}, false},
    };
    // The case name goes into the failure message, so a failing row can be found without its
    // index.
    for (const Case& c : cases)
        EXPECT_EQ(outOfRange(c.value, c.watch), c.out) << c.name;
}

} // namespace
} // namespace tns
