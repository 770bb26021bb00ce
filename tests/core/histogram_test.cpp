/*
 * Tests `buildHistogram` over a `LiveStore` for the three measured quantities: ten bins, their
 * counts, minimum, maximum and percentage labels. `storeOf` builds a store with one measurement
 * per value, setting only the chosen column. `buildHistogram` is called with the item as a plain
 * index and yields an optional histogram. Tests then read `counts`, `counted`, `minimum`,
 * `maximum`, `upperEdge` and `percent` from it and format the labels with `percentMarkText`.
 */
#include "core/histogram.h"

#include "core/measurement.h"
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <vector>

namespace {

// These values are the item indexes given to `buildHistogram`. Any index outside 0..2 gives no
// histogram, as the `NoItemChosenGivesNothing` test checks.
enum Item { Air = 0, Rh = 1, Globe = 2 };

int columnOf(Item item)
{
    // Maps the item to its store column number. Columns are 1-based, so `storeOf` subtracts one to
    // index `values`.
    return item == Air ? tns::ColAir : item == Rh ? tns::ColRh : tns::ColGlobe;
}

// One measurement per value, the chosen quantity set (rounded to a tenth as
// every stored value is) and the others from a plain reading of 20.0.
tns::LiveStore storeOf(Item item, const std::vector<double>& values)
{
    // Each measurement starts from words of 200, so every quantity reads 20.0. Only the chosen
    // column is then overwritten. Each measurement is stamped 3 seconds after the previous one
    // from 12:00.
    tns::LiveStore store;
    int second = 0;
    for (double v : values) {
        tns::Measurement m = tns::makeMeasurement(tns::Words{200, 200, 200}, QTime(12, 0).addSecs(3 * second++));
        // The value is rounded to a tenth as stored values are. For example, 49.9 stays 49.9 and
        // does not drift across the 50 edge.
        m.values[static_cast<std::size_t>(columnOf(item) - 1)] = tns::roundToTenth(v);
        store.append(m);
    }
    return store;
}

std::vector<qsizetype> counts(const tns::Histogram& h)
{
    // Copies the bins into a vector so a whole row of counts compares in one `EXPECT_EQ`.
    return {h.counts.begin(), h.counts.end()};
}

// One row of the bin table. `counts` holds the expected ten bin counts, low bin first. `minimum`
// and `maximum` span every value, including values that fall in no bin.
struct BinCase {
    const char* name;
    Item item;
    std::vector<double> values;
    std::vector<qsizetype> counts;
    double minimum;
    double maximum;
};

class HistogramBins : public testing::TestWithParam<BinCase> {};

TEST_P(HistogramBins, CountsAndExtremes)
{
    const BinCase& c = GetParam();
    const tns::LiveStore store = storeOf(c.item, c.values);
    // `c.item` converts to the int index `buildHistogram` takes.
    const auto h = tns::buildHistogram(store, c.item);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(counts(*h), c.counts);
    EXPECT_DOUBLE_EQ(h->minimum, c.minimum);
    EXPECT_DOUBLE_EQ(h->maximum, c.maximum);
}

// Air bins are 5 wide, so 4.9 falls in bin 0, 5.0 in bin 1 and 49.9 in bin 9. Globe bins are 10
// wide, so 9.5 falls in bin 0, 10.0 and 10.5 in bin 1, and 99.5 in bin 9. The last argument names
// each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, HistogramBins,
    testing::Values(
        // Lower edges belong to their bin, upper edges to the next one.
        BinCase{"AirEdges", Air, {4.9, 5.0, 49.9}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 1}, 4.9, 49.9},
        BinCase{"AirEveryEdge", Air, {0.0, 5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0, 45.0},
                {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0, 45.0},
        BinCase{"AirJustBelowEdges", Air, {9.9, 14.9, 44.9}, {0, 1, 1, 0, 0, 0, 0, 0, 1, 0}, 9.9, 44.9},
        // The top edge lies outside every bin but still is the maximum.
        BinCase{"AirTopEdge", Air, {50.0, 12.0, 65.0}, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 12.0, 65.0},
        BinCase{"HumidityTopEdge", Rh, {100.0, 99.9, 0.0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0.0, 100.0},
        BinCase{"GlobeWidthTen", Globe, {9.5, 10.0, 10.5, 99.5}, {1, 2, 0, 0, 0, 0, 0, 0, 0, 1}, 9.5, 99.5},
        // Below 0 counts in no bin but is the minimum.
        BinCase{"NegativeInNoBin", Air, {-0.1, 1.0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -0.1, 1.0},
        BinCase{"Empty", Rh, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0, 0.0}),
    [](const testing::TestParamInfo<BinCase>& info) { return std::string(info.param.name); });

// An empty store still yields a histogram. The upper edges are multiples of 5 for air and of 10
// for humidity and globe, with the last edge at 50 or 100.
TEST(Histogram, BinWidthAndLabelsFollowTheItem)
{
    const tns::LiveStore store;
    const std::vector<std::pair<int, std::vector<int>>> expected = {
        {Air, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50}},
        {Rh, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {Globe, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
    };
    for (const auto& [item, edges] : expected) {
        const auto h = tns::buildHistogram(store, item);
        ASSERT_TRUE(h.has_value()) << item;
        std::vector<int> got;
        for (int k = 0; k < tns::kStatBinCount; ++k)
            got.push_back(h->upperEdge(k));
        EXPECT_EQ(got, edges) << item;
    }
}

// Only indexes 0, 1 and 2 give a histogram. Any other index gives nothing, even when the store
// holds data.
TEST(Histogram, NoItemChosenGivesNothing)
{
    const tns::LiveStore store = storeOf(Air, {10.0, 20.0});
    for (int index : {-1, 3, 100})
        EXPECT_FALSE(tns::buildHistogram(store, index).has_value()) << index;
}

// Percentages are taken over the values counted in bins only. With 3 of the 4 values binned, each
// share is 100/3 and prints as 33.3% with the locale's separator. An empty bin prints as 0%.
TEST(Histogram, SharesAreOfCountedValuesOnly)
{
    // 4.9, 5.0 and 49.9 in three bars; 50.0 counts in none and so in no share.
    const tns::LiveStore store = storeOf(Air, {4.9, 5.0, 49.9, 50.0});
    const auto h = tns::buildHistogram(store, Air);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->counted, 3);
    EXPECT_EQ(h->maximum, 50.0);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale c(QLocale::C);
    for (int k : {0, 1, 9}) {
        EXPECT_NEAR(h->percent(k), 100.0 / 3.0, 1e-9) << k;
        EXPECT_EQ(tns::percentMarkText(*h, k, ru), QStringLiteral("33,3%")) << k;
        EXPECT_EQ(tns::percentMarkText(*h, k, c), QStringLiteral("33.3%")) << k;
    }
    EXPECT_EQ(tns::percentMarkText(*h, 5, ru), QStringLiteral("0%"));

    // Two values in bin 0 and two in bin 6 give 50% each, printed without a fractional part.
    const auto half = tns::buildHistogram(storeOf(Air, {1.0, 2.0, 30.0, 31.0}), Air);
    EXPECT_EQ(tns::percentMarkText(*half, 0, ru), QStringLiteral("50%"));
    EXPECT_EQ(tns::percentMarkText(*half, 6, ru), QStringLiteral("50%"));
}

// A value of exactly 100 lies on the top edge, so nothing is counted. `percent` then returns 0 for
// every bin instead of dividing by zero.
TEST(Histogram, NothingCountedGivesZeroShares)
{
    const auto h = tns::buildHistogram(storeOf(Rh, {100.0}), Rh);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->counted, 0);
    for (int k = 0; k < tns::kStatBinCount; ++k)
        EXPECT_EQ(h->percent(k), 0.0) << k;
}

TEST(Histogram, AfterClearingOnlyTheSeriesCount)
{
    tns::LiveStore store = storeOf(Globe, {1.0, 2.0, 99.0});
    // After `clearSeries`, the old values no longer count toward bins or extremes. Both extremes
    // fall back to 0.
    store.clearSeries();
    {
        const auto h = tns::buildHistogram(store, Globe);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->counted, 0);
        EXPECT_EQ(h->minimum, 0.0);
        EXPECT_EQ(h->maximum, 0.0);
    }
    // The globe words 455 and 312 read as 45.5 and 31.2. With width 10 they fall in bins 4 and 3
    // and become the new maximum and minimum.
    store.append(tns::makeMeasurement(tns::Words{200, 200, 455}, QTime(13, 0)));
    store.append(tns::makeMeasurement(tns::Words{200, 200, 312}, QTime(13, 0, 3)));
    const auto h = tns::buildHistogram(store, Globe);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(counts(*h), (std::vector<qsizetype>{0, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(h->minimum, 31.2);
    EXPECT_DOUBLE_EQ(h->maximum, 45.5);
}

// Each quantity's extremes come only from its own column. For example, the air words 150 and 250
// give 15 and 25, whatever RH and globe hold.
TEST(Histogram, ExtremesIgnoreTheOtherQuantities)
{
    tns::LiveStore store;
    store.append(tns::makeMeasurement(tns::Words{900, 150, 400}, QTime(9, 0)));
    store.append(tns::makeMeasurement(tns::Words{100, 250, 300}, QTime(9, 0, 3)));
    const auto air = tns::buildHistogram(store, Air);
    const auto rh = tns::buildHistogram(store, Rh);
    const auto globe = tns::buildHistogram(store, Globe);
    EXPECT_EQ(std::pair(air->minimum, air->maximum), std::pair(15.0, 25.0));
    EXPECT_EQ(std::pair(rh->minimum, rh->maximum), std::pair(10.0, 90.0));
    EXPECT_EQ(std::pair(globe->minimum, globe->maximum), std::pair(30.0, 40.0));
}

} // namespace
