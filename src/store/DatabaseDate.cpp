/*
 * Converts instants to and from the text form that the data file stores, and also reads instants
 * stored as seconds since 1970. databaseDateText writes a fixed-width UTC form to the millisecond.
 * parseDatabaseDate reads that form back with two small cursor helpers, which share one position
 * and advance it only on success; it rejects any text that is out of range or has anything left
 * over. Both readers check the value against the clock's range in seconds before they build a
 * time_point, so an out-of-range value gives nothing instead of overflowing.
 */
#include "store/DatabaseDate.h"

#include <cmath>
#include <cstdio>

using namespace std::chrono;

namespace {

// The range the clock can hold, in seconds since 1970, kept a little inside its limits.
constexpr double earliestSeconds = duration_cast<seconds>(system_clock::duration::min()).count() + 1.0;
constexpr double latestSeconds = duration_cast<seconds>(system_clock::duration::max()).count() - 1.0;

// Reads exactly `width` decimal digits at `position`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t width)
{
    // Checked before any character is read, so a short text fails instead of reading past its end;
    // on any failure `position` stays where it was.
    if (position + width > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[position + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // Callers ask for at most four digits, so the value stays well inside int.
        value = value * 10 + (c - '0');
    }
    position += width;
    return value;
}

// Consumes the expected character; at the end of the text or on any other character it fails and
// leaves `position` unmoved.
bool literal(std::string_view text, std::size_t& position, char expected)
{
    if (position >= text.size() || text[position] != expected)
        return false;
    ++position;
    return true;
}

} // namespace

std::string databaseDateText(system_clock::time_point instant)
{
    // Floored, not truncated, so an instant before 1970 still gets the day it falls in and a time
    // of day counted up from 00:00: half a second before 1970 is written as 23:59:59.500 on the
    // day before.
    const auto milliseconds = floor<std::chrono::milliseconds>(instant);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss time{milliseconds - day};

    // The 23 characters of a four-digit year, plus the terminator, fit with room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

std::optional<system_clock::time_point> parseDatabaseDate(std::string_view text)
{
    std::size_t at = 0;
    // Every piece is read in turn and all are checked together below, so any single missing piece
    // makes the whole text give nothing.
    const auto y = digits(text, at, 4);
    const bool dash1 = literal(text, at, '-');
    const auto mo = digits(text, at, 2);
    const bool dash2 = literal(text, at, '-');
    const auto d = digits(text, at, 2);
    const bool blank = literal(text, at, ' ');
    const auto h = digits(text, at, 2);
    const bool colon1 = literal(text, at, ':');
    const auto mi = digits(text, at, 2);
    const bool colon2 = literal(text, at, ':');
    const auto s = digits(text, at, 2);
    if (!(y && dash1 && mo && dash2 && d && blank && h && colon1 && mi && colon2 && s))
        return std::nullopt;
    // The time's ranges are checked here and a leap second (60) is refused; the date's ranges are
    // left to year_month_day::ok() below.
    if (*h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;

    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // ok() refuses a month outside 1 to 12 and a day the month does not have, such as day 31 of a
    // 30-day month.
    if (!date.ok())
        return std::nullopt;

    // The fraction: any number of digits, of which nanoseconds are kept.
    nanoseconds fraction{0};
    if (literal(text, at, '.')) {
        const std::size_t first = at;
        // Each digit is worth a tenth of the one before: ".25" adds 2 × 100,000,000 and 5 ×
        // 10,000,000 ns, 250 ms in all. From the tenth digit on, the scale has reached 0, so
        // further digits are read but add nothing.
        long long scale = 100'000'000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += nanoseconds{(text[at] - '0') * scale};
            scale /= 10;
            ++at;
        }
        // A dot must be followed by at least one digit.
        if (at == first)
            return std::nullopt;
    }
    // Trailing text, such as a zone suffix, makes the whole text invalid.
    if (at != text.size())
        return std::nullopt;

    const long long secondsOfDay = *h * 3600LL + *mi * 60LL + *s;
    // Computed in double only for the range check, so a year far outside the clock's range cannot
    // overflow while it is being tested.
    const double secondsSince1970
        = static_cast<double>(sys_days{date}.time_since_epoch().count()) * 86400.0 + static_cast<double>(secondsOfDay);
    if (secondsSince1970 < earliestSeconds || secondsSince1970 > latestSeconds)
        return std::nullopt;
    // Only now is the exact value built from integer durations, with the fraction cut to the
    // clock's own resolution.
    return system_clock::time_point{duration_cast<system_clock::duration>(
        sys_days{date}.time_since_epoch() + std::chrono::seconds{secondsOfDay} + fraction)};
}

std::optional<system_clock::time_point> instantFromUnixSeconds(double secondsSince1970)
{
    // isfinite is needed because every comparison with NaN is false, so the range test alone would
    // let NaN through.
    if (!std::isfinite(secondsSince1970) || secondsSince1970 < earliestSeconds || secondsSince1970 > latestSeconds)
        return std::nullopt;
    // Whole seconds and the fraction apart: as one double of nanoseconds, a date of today loses a fraction's
    // last digits.
    const double whole = std::floor(secondsSince1970);
    // floor keeps the fraction in [0, 1), so negative values work too: -0.5 gives whole -1 and
    // fraction 0.5 s, which sum to -0.5 s.
    const auto fraction = std::chrono::round<system_clock::duration>(duration<double>{secondsSince1970 - whole});
    return system_clock::time_point{std::chrono::seconds{static_cast<long long>(whole)} + fraction};
}
