/*
 * Tests the chart arithmetic in chartMath: the y-axis top and tick step, the x-axis date range and
 * its midnight ticks from an ICU calendar, the thinning of points to each device pixel column's
 * extremes, the turning of millisecond doubles into instants, the nearest-session lookup, tooltip
 * and axis-label placement, symbol sizes and stacked opacity. Each test runs a table of cases
 * through one function and compares the result, with the case's name or input streamed as the
 * failure message. Session times and expected ticks are built by wallClock from Berlin wall-clock
 * text, so expectations read as local dates.
 */
#include "ChartTestTime.h"

#include "stats/ChartMath.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <limits>

using chartMath::SessionStat;
using chartMath::TimePoint;

namespace {

// The one zone used for sessions, expected ticks and the calendar, so the 27–31 March case crosses
// Berlin's change to summer time on 29 March 2026.
constexpr const char* berlin = "Europe/Berlin";

// Fields go in aggregate order: id, start, accuracy, wpm. No case here passes an accuracy, so
// every session has 95.
SessionStat session(std::int64_t id, const char* start, std::optional<double> wpm = std::nullopt, double accuracy = 95)
{
    return {id, wallClock(berlin, start), accuracy, wpm};
}

// Ids run 1, 2, 3… in the order given, because points.size() is read before each push. Every
// session shares one start, so only wpm and order differ, which lets cases put the fastest first
// or last.
std::vector<SessionStat> withWpm(std::initializer_list<std::optional<double>> values)
{
    std::vector<SessionStat> points;
    for (const auto wpm : values)
        points.push_back(session(static_cast<std::int64_t>(points.size()) + 1, "2026-03-03 10:00", wpm));
    return points;
}

} // namespace

// Rounds the highest wpm up to a multiple of twenty, never below 100: 100.5 gives 120 and 133
// gives 140, while 100 and 120 stay as they are. Sessions without wpm are skipped wherever they
// stand, and with none at all the top is 100.
TEST(ChartMath, YMaxIsTheNextMultipleOfTwentyAboveTheFastestSessionAndAtLeastHundred)
{
    const struct {
        const char* name;
        std::vector<SessionStat> points;
        double yMax;
    } cases[] = {
        {"no sessions", {}, 100},
        {"no session with wpm", withWpm({std::nullopt, std::nullopt}), 100},
        {"0", withWpm({0.0}), 100},
        {"45.3", withWpm({45.3}), 100},
        {"100", withWpm({100.0}), 100},
        {"100.5", withWpm({100.5}), 120},
        {"120", withWpm({120.0}), 120},
        {"133", withWpm({133.0}), 140},
        {"the fastest first, sessions without wpm among them", withWpm({133.0, std::nullopt, 45.0}), 140},
        {"a session without wpm after the fastest", withWpm({12.0, 101.0, std::nullopt}), 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartMath::yMax(c.points), c.yMax) << c.name;
}

// Every case is the smallest step of 1, 2 or 5 times a power of ten that covers the top in six
// steps or fewer. A top of 140 would need seven steps of 20, so it gets 50; 1400 would need seven
// of 200, so it gets 500.
TEST(ChartMath, YTicksAreWholeStepsOfOneTwoOrFive)
{
    const struct {
        double top;
        double interval;
    } cases[] = {{100, 20}, {120, 20}, {140, 50}, {160, 50}, {300, 50}, {360, 100}, {1000, 200}, {1400, 500}};
    for (const auto& c : cases)
        EXPECT_EQ(chartMath::yTickInterval(c.top), c.interval) << c.top;
}

// Without sessions there is no domain. A span under two days is widened to two days centred on the
// sessions' midpoint: 12:00 and 16:00 on 3 March give 14:00 on 2 March to 14:00 on 4 March. Longer
// spans are kept exactly.
TEST(ChartMath, XDomainSpansTheSessionsAndAtLeastTwoDays)
{
    const struct {
        const char* name;
        std::vector<SessionStat> points;
        std::optional<chartMath::DateRange> domain;
    } cases[] = {
        {"no sessions", {}, std::nullopt},
        {"one session: a day on either side",
         {session(1, "2026-03-03 14:00")},
         chartMath::DateRange{wallClock(berlin, "2026-03-02 14:00"), wallClock(berlin, "2026-03-04 14:00")}},
        {"two sessions with one start",
         {session(1, "2026-03-03 14:00"), session(2, "2026-03-03 14:00")},
         chartMath::DateRange{wallClock(berlin, "2026-03-02 14:00"), wallClock(berlin, "2026-03-04 14:00")}},
        {"one afternoon: centred on it",
         {session(1, "2026-03-03 12:00"), session(2, "2026-03-03 16:00")},
         chartMath::DateRange{wallClock(berlin, "2026-03-02 14:00"), wallClock(berlin, "2026-03-04 14:00")}},
        {"ten days: the sessions' own extent",
         {session(1, "2026-03-03 12:00"), session(2, "2026-03-08 09:00"), session(3, "2026-03-13 16:00")},
         chartMath::DateRange{wallClock(berlin, "2026-03-03 12:00"), wallClock(berlin, "2026-03-13 16:00")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartMath::xDomain(c.points), c.domain) << c.name;
}

// Ticks are local midnights inside the range, at the first step among days, two days, weeks,
// fortnights, months, quarters, years and decades that yields six ticks or fewer. Six days give
// six daily ticks, but seven days would give seven, so every other day. Weeks start on the
// locale's first weekday: from 10 January to 5 April, German Mondays give six fortnights, but US
// Sundays would give seven, so months.
TEST(ChartMath, DateTicksAreMidnightsAtTheSmallestStepThatFits)
{
    const struct {
        const char* name;
        const char* locale;
        const char* from;
        const char* to;
        std::vector<const char*> ticks;
    } cases[] = {
        {"the two days around one session",
         "en_US",
         "2026-03-02 14:00",
         "2026-03-04 14:00",
         {"2026-03-03 00:00", "2026-03-04 00:00"}},
        {"six days, ends included",
         "en_US",
         "2026-03-01 00:00",
         "2026-03-06 00:00",
         {"2026-03-01 00:00", "2026-03-02 00:00", "2026-03-03 00:00", "2026-03-04 00:00", "2026-03-05 00:00",
          "2026-03-06 00:00"}},
        {"seven days: every other day",
         "en_US",
         "2026-03-01 00:00",
         "2026-03-07 00:00",
         {"2026-03-01 00:00", "2026-03-03 00:00", "2026-03-05 00:00", "2026-03-07 00:00"}},
        {"midnights stay midnights across the change to summer time",
         "de_DE",
         "2026-03-27 12:00",
         "2026-03-31 12:00",
         {"2026-03-28 00:00", "2026-03-29 00:00", "2026-03-30 00:00", "2026-03-31 00:00"}},
        {"weeks begin on Sunday in the US",
         "en_US",
         "2026-03-01 12:00",
         "2026-04-10 12:00",
         {"2026-03-08 00:00", "2026-03-15 00:00", "2026-03-22 00:00", "2026-03-29 00:00", "2026-04-05 00:00"}},
        {"and on Monday in Germany",
         "de_DE",
         "2026-03-01 12:00",
         "2026-04-10 12:00",
         {"2026-03-02 00:00", "2026-03-09 00:00", "2026-03-16 00:00", "2026-03-23 00:00", "2026-03-30 00:00",
          "2026-04-06 00:00"}},
        {"three months: every other week in Germany",
         "de_DE",
         "2026-01-10 09:00",
         "2026-04-05 18:00",
         {"2026-01-12 00:00", "2026-01-26 00:00", "2026-02-09 00:00", "2026-02-23 00:00", "2026-03-09 00:00",
          "2026-03-23 00:00"}},
        {"the same months in the US: one more fortnight, so months",
         "en_US",
         "2026-01-10 09:00",
         "2026-04-05 18:00",
         {"2026-02-01 00:00", "2026-03-01 00:00", "2026-04-01 00:00"}},
        {"fourteen months: quarters from January",
         "en_US",
         "2025-01-15 09:00",
         "2026-03-20 18:00",
         {"2025-04-01 00:00", "2025-07-01 00:00", "2025-10-01 00:00", "2026-01-01 00:00"}},
        {"five years: New Year's Days",
         "en_US",
         "2021-06-01 09:00",
         "2026-05-01 18:00",
         {"2022-01-01 00:00", "2023-01-01 00:00", "2024-01-01 00:00", "2025-01-01 00:00", "2026-01-01 00:00"}},
        {"forty years: every ten",
         "en_US",
         "1985-06-01 09:00",
         "2026-05-01 18:00",
         {"1990-01-01 00:00", "2000-01-01 00:00", "2010-01-01 00:00", "2020-01-01 00:00"}},
    };
    for (const auto& c : cases) {
        // ICU calls need the status to start at U_ZERO_ERROR and report failure through it. The
        // calendar adopts the zone it is given, and the unique_ptr owns the calendar.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(icu::TimeZone::createTimeZone(berlin), icu::Locale(c.locale), status));
        // Stops this test before a failed calendar would be dereferenced below.
        ASSERT_TRUE(U_SUCCESS(status));
        std::vector<TimePoint> expected;
        for (const char* tick : c.ticks)
            expected.push_back(wallClock(berlin, tick));
        EXPECT_EQ(chartMath::dateTicks({wallClock(berlin, c.from), wallClock(berlin, c.to)}, *calendar), expected)
            << c.name;
    }
}

// Points fall into columns by the floor of x, so -0.1 and 0.2 sit in columns -1 and 0. Each column
// keeps its first, lowest, highest and last point, each once and in their original order. With six
// points in column 3, it keeps the first (3.0, 5), the highest (3.2, 9), the lowest (3.4, 1) and
// the last (3.9, 6). Among equal values the earliest counts, so five equal points keep only the
// first and last.
TEST(ChartMath, PixelColumnExtremesKeepFirstLowestHighestAndLastOfEachDevicePixelColumn)
{
    using Points = QList<QPointF>;
    const struct {
        const char* name;
        Points points;
        Points kept;
    } cases[] = {
        {"no points", {}, {}},
        {"no more than four in a column: all",
         {{0.1, 5}, {0.4, 9}, {0.6, 1}, {0.9, 3}, {1.5, 4}},
         {{0.1, 5}, {0.4, 9}, {0.6, 1}, {0.9, 3}, {1.5, 4}}},
        {"six in one column",
         {{3.0, 5}, {3.2, 9}, {3.4, 1}, {3.5, 7}, {3.7, 3}, {3.9, 6}},
         {{3.0, 5}, {3.2, 9}, {3.4, 1}, {3.9, 6}}},
        {"the first the lowest, the last the highest", {{2.1, 1}, {2.2, 5}, {2.3, 3}, {2.4, 9}}, {{2.1, 1}, {2.4, 9}}},
        {"equal values keep the first of them",
         {{0.0, 2}, {0.2, 2}, {0.4, 2}, {0.6, 2}, {0.8, 2}},
         {{0.0, 2}, {0.8, 2}}},
        {"columns are whole device pixels: 0.99 and 1.0 lie in two",
         {{0.5, 1}, {0.6, 3}, {0.7, 0}, {0.8, 2}, {0.99, 1}, {1.0, 4}, {1.2, 0}, {1.4, 5}, {1.6, 1}, {1.99, 2}},
         {{0.5, 1}, {0.6, 3}, {0.7, 0}, {0.99, 1}, {1.0, 4}, {1.2, 0}, {1.4, 5}, {1.99, 2}}},
        {"columns without points between them",
         {{0.1, 1}, {0.2, 9}, {0.3, 0}, {0.4, 8}, {0.5, 2}, {7.5, 3}},
         {{0.1, 1}, {0.2, 9}, {0.3, 0}, {0.5, 2}, {7.5, 3}}},
        {"a column left of the device's origin is one of its own",
         {{-0.8, 1}, {-0.6, 5}, {-0.4, 0}, {-0.2, 4}, {-0.1, 3}, {0.2, 2}, {0.6, 6}},
         {{-0.8, 1}, {-0.6, 5}, {-0.4, 0}, {-0.1, 3}, {0.2, 2}, {0.6, 6}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartMath::pixelColumnExtremes(c.points), c.kept) << c.name;
}

// Fractions of a millisecond survive down to microseconds, as 0.5 becomes 500 µs. Finite values
// past the range are clamped to TimePoint::max or min, but infinity and NaN give no instant at
// all.
TEST(ChartMath, InstantsOfChartValuesAreHeldToWhatAnInstantHolds)
{
    const struct {
        double msecs;
        std::optional<TimePoint> instant;
    } cases[] = {
        {1772546700000, TimePoint(std::chrono::milliseconds(1772546700000))},
        {0.5, TimePoint(std::chrono::microseconds(500))},
        {-86400000, TimePoint(-std::chrono::days(1))},
        {1e300, TimePoint::max()},
        {-1e300, TimePoint::min()},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartMath::instantAtMSecs(c.msecs), c.instant) << c.msecs;
}

// The result points into the given vector and is null when it is empty. A pointer exactly midway
// goes to the earlier session, sessions sharing a start yield the first in order, and pointers at
// TimePoint::min or max must still pick the end sessions without the distance overflowing.
TEST(ChartMath, NearestPointIsTheSessionNearestInTimeAndTheEarlierOnATie)
{
    const std::vector<SessionStat> three
        = {session(1, "2026-03-03 10:00"), session(2, "2026-03-03 12:00"), session(3, "2026-03-03 18:00")};
    const std::vector<SessionStat> sharedStart
        = {session(1, "2026-03-03 10:00"), session(2, "2026-03-03 10:00"), session(3, "2026-03-03 12:00")};
    const std::vector<SessionStat> single = {session(7, "2026-03-03 10:00")};
    // Shorthand so the cases read as Berlin wall-clock text.
    const auto at = [](const char* text) { return wallClock(berlin, text); };
    const struct {
        const char* name;
        const std::vector<SessionStat>& points;
        TimePoint pointer;
        std::optional<std::int64_t> id;
    } cases[] = {
        {"before every session", three, at("2026-03-03 09:00"), 1},
        {"far before every session", three, TimePoint::min(), 1},
        {"after every session", three, at("2026-03-03 20:00"), 3},
        {"far after every session", three, TimePoint::max(), 3},
        {"on a session", three, at("2026-03-03 12:00"), 2},
        {"exactly midway: the earlier", three, at("2026-03-03 11:00"), 1},
        {"exactly midway between the later two", three, at("2026-03-03 15:00"), 2},
        {"just past midway", three, at("2026-03-03 11:00") + std::chrono::nanoseconds(1), 2},
        {"two sessions with one start: the first of them", sharedStart, at("2026-03-03 10:00"), 1},
        {"two sessions with one start, from before", sharedStart, at("2026-03-03 08:00"), 1},
        {"a single session", single, at("2030-01-01 00:00"), 7},
        {"no sessions", {}, at("2026-03-03 10:00"), std::nullopt},
    };
    for (const auto& c : cases) {
        const SessionStat* nearest = chartMath::nearestPoint(c.points, c.pointer);
        // Turns the pointer into an optional id, so a null result compares equal to nullopt and a
        // wrong session shows its id.
        EXPECT_EQ(nearest ? std::optional(nearest->id) : std::nullopt, c.id) << c.name;
    }
}

// Clamps x between 80 and the width minus 80. Under a width of 160 the limits cross and the
// trailing one wins: at width 100 every x gives 20, and at 160 every x gives 80.
TEST(ChartMath, TooltipCentreStaysEightyFromEitherSide)
{
    const struct {
        double x;
        double width;
        double centre;
    } cases[] = {
        {-20, 576, 80},  {0, 576, 80}, {80, 576, 80}, {81, 576, 81},  {300, 576, 300}, {496, 576, 496}, {520, 576, 496},
        {900, 576, 496}, {0, 100, 20}, {50, 100, 20}, {300, 100, 20}, {40, 160, 80},   {120, 160, 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartMath::tooltipCenterX(c.x, c.width), c.centre) << "x " << c.x << ", W " << c.width;
}

// The label's left edge is the tick minus half the label's width, 100 − 15 = 85. It is then pushed
// inside the space: with 560 as the fourth argument, a tick at 550 puts the left edge at 560 − 30
// = 530. A label wider than the space starts at the leading edge, and a space starting at 4 moves
// a label at 10 − 15 = −5 to 4.
TEST(ChartMath, AxisLabelsAreCentredOnTheirTickUnlessThatPutsThemOutside)
{
    const struct {
        const char* name;
        double tick;
        double width;
        double left;
        double expected;
    } cases[] = {
        {"centred", 100, 30, 0, 85},
        {"on the leading edge: moved in", 6.5, 30, 0, 0},
        {"just far enough from the leading edge", 15, 30, 0, 0},
        {"on the trailing edge: moved in", 550, 30, 0, 530},
        {"just far enough from the trailing edge", 545, 30, 0, 530},
        {"wider than the space: from its leading edge", 280, 600, 0, 0},
        {"a space that starts elsewhere", 10, 30, 4, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartMath::axisLabelLeft(c.tick, c.width, c.left, 560), c.expected) << c.name;
}

TEST(ChartMath, SymbolSizesAreCircleAreas)
{
    EXPECT_NEAR(chartMath::symbolDiameter(chartMath::pointSymbolSize), 5.97, 0.01);
    EXPECT_NEAR(chartMath::symbolDiameter(chartMath::hoveredPointSymbolSize), 10.70, 0.01);
    // With a hovered diameter near 10.70, markReach must be at least 5.35 + 0.5 = 5.85.
    EXPECT_GE(chartMath::markReach, chartMath::symbolDiameter(chartMath::hoveredPointSymbolSize) / 2 + 0.5)
        << "room for a hovered point and its anti-aliased edge";
}

TEST(ChartMath, StackedRulesBuildUpTheirOpacity)
{
    const struct {
        std::size_t count;
        double opacity;
    } cases[] = {{0, 0}, {1, 0.4}, {2, 0.64}, {3, 0.784}, {20'000, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(chartMath::stackedOpacity(0.4, c.count), c.opacity, 1e-12) << c.count;
}
