/*
 * Checks the conversions between clock instants and the store's UTC text "YYYY-MM-DD
 * HH:MM:SS.fff", and from Unix seconds. Each test walks a table of cases. On failure the text is
 * printed, so the failing case can be seen.
 */
#include "store/DatabaseDate.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

// duration_cast truncates the offset to the clock's resolution, so expected values are instants
// the clock can actually hold.
system_clock::time_point at(sys_days day, nanoseconds sinceMidnight = {})
{
    return system_clock::time_point{duration_cast<system_clock::duration>(day.time_since_epoch() + sinceMidnight)};
}

} // namespace

TEST(DatabaseDate, WritesUtcTextWithMillisecondsTruncated)
{
    // The 999999 ns case is just under 1 ms and prints .000, and 999999999 ns prints .999: the
    // fraction is truncated, never rounded. The 1969 instant is −500 ms from the epoch. It prints
    // as the second before, 23:59:59, plus .500.
    const struct {
        system_clock::time_point instant;
        const char* text;
    } cases[] = {
        {at(sys_days{1970y / 1 / 1}), "1970-01-01 00:00:00.000"},
        {at(sys_days{2026y / 3 / 1}, 22h + 30min + 5s + 123456789ns), "2026-03-01 22:30:05.123"},
        {at(sys_days{2024y / 2 / 29}, 23h + 59min + 59s + 999999ns), "2024-02-29 23:59:59.000"},
        {at(sys_days{2024y / 2 / 29}, 23h + 59min + 59s + 999999999ns), "2024-02-29 23:59:59.999"},
        // Before 1970 the fraction still counts forward from the second.
        {at(sys_days{1969y / 12 / 31}, 23h + 59min + 59s + 500ms), "1969-12-31 23:59:59.500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(databaseDateText(c.instant), c.text);
}

TEST(DatabaseDate, ReadsWhatItWritesAndRejectsEverythingElse)
{
    // A fraction of zero to nine digits is accepted. A bare dot, a trailing "Z", a "T" separator,
    // a two-digit year, a day the month lacks (Feb 29 2025, Apr 31), hour 24 and minute 60 are all
    // refused.
    const struct {
        const char* text;
        std::optional<system_clock::time_point> instant;
    } cases[] = {
        {"2026-03-01 22:30:05.123", at(sys_days{2026y / 3 / 1}, 22h + 30min + 5s + 123ms)},
        {"2026-03-01 22:30:05", at(sys_days{2026y / 3 / 1}, 22h + 30min + 5s)},
        {"2026-03-01 22:30:05.5", at(sys_days{2026y / 3 / 1}, 22h + 30min + 5s + 500ms)},
        {"2026-03-01 22:30:05.123456789", at(sys_days{2026y / 3 / 1}, 22h + 30min + 5s + 123456789ns)},
        {"2024-02-29 00:00:00.000", at(sys_days{2024y / 2 / 29})},
        {"2025-02-29 00:00:00.000", std::nullopt},
        {"2026-13-01 00:00:00.000", std::nullopt},
        {"2026-04-31 00:00:00.000", std::nullopt},
        {"2026-03-01 24:00:00.000", std::nullopt},
        {"2026-03-01 23:60:00.000", std::nullopt},
        {"2026-03-01 22:30:05.", std::nullopt},
        {"2026-03-01 22:30:05.123Z", std::nullopt},
        {"2026-03-01T22:30:05.123", std::nullopt},
        {"2026-03-01", std::nullopt},
        {"26-03-01 22:30:05.123", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        // Dates the clock cannot hold are refused rather than wrapped around.
        {"9999-12-31 23:59:59.999", std::nullopt},
        {"1000-01-01 00:00:00.000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDatabaseDate(c.text), c.instant) << '"' << c.text << '"';
}

TEST(DatabaseDate, ReadsSecondsSince1970)
{
    EXPECT_EQ(instantFromUnixSeconds(0), at(sys_days{1970y / 1 / 1}));
    // 2026-03-01 is 20513 days after 1970. 20513 × 86400 = 1772323200, and adding 22:30:05 (81005
    // s) gives 1772404205, so the .5 is 500 ms.
    EXPECT_EQ(instantFromUnixSeconds(1772404205.5), at(sys_days{2026y / 3 / 1}, 22h + 30min + 5s + 500ms));
    // NaN, infinity and a value too large for the clock's count all give nullopt instead of an
    // instant.
    EXPECT_EQ(instantFromUnixSeconds(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(instantFromUnixSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(instantFromUnixSeconds(1e300), std::nullopt);
}
