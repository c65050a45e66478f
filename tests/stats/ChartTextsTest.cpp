/*
 * Checks the texts the chart shows: accuracy and speed rounded to whole numbers, and dates
 * formatted from ICU skeletons in a given locale and zone. Each test walks a table of inputs and
 * expected strings and names the failing row in its message.
 */
#include "ChartTestTime.h"

#include "StatsTestSupport.h"
#include "stats/ChartTexts.h"

#include <gtest/gtest.h>

// Halves round away from zero, so 97.5 gives 98 and 0.5 gives 1, while 97.49 and 0.49 round down.
TEST(ChartTexts, RoundsToWholeNumbersHalvesAwayFromZero)
{
    const struct {
        double accuracy;
        const char* text;
    } accuracies[] = {{97.5, "98%"}, {97.49, "97%"}, {100, "100%"}, {0, "0%"}, {0.4, "0%"}};
    for (const auto& c : accuracies)
        EXPECT_EQ(chartTexts::accuracyText(c.accuracy), QString::fromUtf8(c.text)) << c.accuracy;

    // The speed is optional: no speed shows a dash. 12345678.9 shows that large speeds are not
    // grouped.
    const struct {
        std::optional<double> wpm;
        const char* text;
    } speeds[] = {
        {0.5, "1 wpm"}, {0.49, "0 wpm"}, {1234.4, "1234 wpm"}, {12345678.9, "12345679 wpm"}, {std::nullopt, "—"},
    };
    for (const auto& c : speeds)
        EXPECT_EQ(chartTexts::wpmText(c.wpm), QString::fromUtf8(c.text)) << c.text;
}

TEST(ChartTexts, DatesFollowTheLocaleAndTheZone)
{
    const auto lateInBerlin = wallClock("Europe/Berlin", "2026-03-03 00:30"); // still March 2 in UTC
    const auto afternoon = wallClock("Europe/Berlin", "2026-03-03 14:05");
    // One instant reads differently by zone. lateInBerlin is Mar 3 in Berlin and Mar 2 in UTC.
    // 14:05 in Berlin, UTC+1 in early March, is 8:05 AM in New York, UTC-5.
    const struct {
        const char16_t* skeleton;
        const char* locale;
        const char* zone;
        Database::TimePoint instant;
        const char* text;
    } cases[] = {
        {chartTexts::axisDateSkeleton, "en_US", "Europe/Berlin", afternoon, "Mar 3"},
        {chartTexts::axisDateSkeleton, "en_GB", "Europe/Berlin", afternoon, "3 Mar"},
        {chartTexts::axisDateSkeleton, "de_DE", "Europe/Berlin", afternoon, "3. März"},
        {chartTexts::axisDateSkeleton, "nl_NL", "Europe/Berlin", afternoon, "3 mrt"},
        {chartTexts::axisDateSkeleton, "en_US", "Europe/Berlin", lateInBerlin, "Mar 3"},
        {chartTexts::axisDateSkeleton, "en_US", "UTC", lateInBerlin, "Mar 2"},
        // ICU puts a narrow no-break space before the AM/PM marker.
        {chartTexts::tooltipDateSkeleton, "en_US", "Europe/Berlin", afternoon, "Mar 3, 2:05\u202fPM"},
        {chartTexts::tooltipDateSkeleton, "de_DE", "Europe/Berlin", afternoon, "3. März, 14:05"},
        {chartTexts::tooltipDateSkeleton, "en_US", "America/New_York", afternoon, "Mar 3, 8:05\u202fAM"},
    };
    for (const auto& c : cases) {
        // The zone lives until the end of the iteration, past every use of the format built from
        // it.
        const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(c.zone));
        const chartTexts::SkeletonDateFormat format(c.skeleton, icu::Locale(c.locale), *zone);
        EXPECT_EQ(format.format(c.instant), QString::fromUtf8(c.text)) << c.locale << " " << c.zone;
    }
}
