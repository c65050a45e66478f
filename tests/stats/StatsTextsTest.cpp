/*
 * Checks the text helpers behind the statistics cards: day counts and units, grouped best counts,
 * English ordinals, dated labels in a zone, and the lookup of the hovered session. Fixed locales
 * and fixed-offset zones keep the expected strings the same on every machine.
 */
#include "stats/StatsTexts.h"
#include "stats/StatsView.h"
#include "store/StoreFixture.h"

#include <unicode/simpletz.h>

#include <gtest/gtest.h>

namespace {

const icu::Locale english("en_US");
const icu::Locale german("de_DE");
const icu::SimpleTimeZone utcZone(0, "UTC");
// A fixed offset of 7,200,000 ms with no daylight rules, so 23:30 UTC is always 01:30 on the next
// day.
const icu::SimpleTimeZone twoHoursAhead(2 * 60 * 60 * 1000, "UTC+2");

} // namespace

// Counts use plain digits without grouping, so 1234 stays "1234". Only exactly 1 takes the
// singular; 0 is plural.
TEST(StatsTexts, DayCountIsPlainDigitsAndOnlyOneIsADay)
{
    const struct {
        std::int64_t days;
        const char* count;
        const char* unit;
    } cases[] = {
        {0, "0", "days"},
        {1, "1", "day"},
        {2, "2", "days"},
        {1234, "1234", "days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(dayCountText(c.days), QString::fromUtf8(c.count));
        EXPECT_EQ(dayUnitText(c.days), QString::fromUtf8(c.unit));
    }
}

TEST(StatsTexts, BestCountIsGroupedInTheLocaleOrADash)
{
    // Only the count is checked here, grouped by the locale: a comma for en_US and a dot for
    // de_DE. No best streak shows a dash.
    const Database::BestStreak best{12345, utc("2025-03-03 12:00:00")};
    EXPECT_EQ(bestCountText(best, english), QStringLiteral("12,345"));
    EXPECT_EQ(bestCountText(best, german), QStringLiteral("12.345"));
    EXPECT_EQ(bestCountText(std::nullopt, english), QStringLiteral("—"));
}

// 11, 12, 13 and 111 take "th" although they end in 1, 2 or 3. The rule looks at more than the
// last digit.
TEST(StatsTexts, EnglishOrdinals)
{
    const struct {
        std::int32_t number;
        const char* text;
    } cases[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},
        {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}, {111, "111th"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ordinalText(c.number, english), QString::fromUtf8(c.text)) << c.number;
}

// 2024-12-31 23:30 UTC is 01:30 on 1 January 2025 two hours ahead, so the label's year comes from
// the zone as well.
TEST(StatsTexts, DateLabelIsOrdinalDayThenMonthAndYearInTheZone)
{
    const struct {
        const char* instant;
        const icu::Locale& locale;
        const icu::TimeZone& zone;
        const char* label;
    } cases[] = {
        {"2025-03-03 12:00:00", english, utcZone, "3rd March 2025"},
        {"2025-05-21 12:00:00", english, utcZone, "21st May 2025"},
        {"2025-06-11 12:00:00", english, utcZone, "11th June 2025"},
        // Day, month and year all move with the zone.
        {"2025-04-30 23:30:00", english, twoHoursAhead, "1st May 2025"},
        {"2024-12-31 23:30:00", english, twoHoursAhead, "1st January 2025"},
        {"2025-03-03 12:00:00", german, utcZone, "3. März 2025"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateLabel(utc(c.instant), c.locale, c.zone), QString::fromUtf8(c.label)) << c.instant;
}

TEST(StatsTexts, BestDateLineIsOneBlankWithoutABestStreak)
{
    EXPECT_EQ(bestDateText(std::nullopt, english, utcZone), QStringLiteral(" "));
    EXPECT_EQ(bestDateText(Database::BestStreak{7, utc("2025-05-21 08:00:00")}, english, utcZone),
              QStringLiteral("21st May 2025"));
}

// Ids may repeat: both sessions with id 7 match and the first wins, even without a wpm. An absent
// id, an unknown id or an empty list give null.
TEST(StatsTexts, HoveredPointIsTheFirstSessionWithTheID)
{
    const std::vector<Database::SessionStat> points = {
        {4, utc("2025-05-01 08:00:00"), 90, 40},
        {7, utc("2025-05-02 08:00:00"), 95, std::nullopt},
        {7, utc("2025-05-03 08:00:00"), 80, 30},
    };
    const struct {
        std::optional<std::int64_t> id;
        const Database::SessionStat* expected;
    } cases[] = {
        {std::nullopt, nullptr},
        {4, &points[0]},
        {7, &points[1]},
        {5, nullptr},
    };
    // value_or(-1) only labels the failing row; -1 marks the absent id.
    for (const auto& c : cases)
        EXPECT_EQ(findHoveredPoint(points, c.id), c.expected) << c.id.value_or(-1);
    EXPECT_EQ(findHoveredPoint({}, 4), nullptr);
}
