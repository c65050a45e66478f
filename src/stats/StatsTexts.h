#pragma once

#include "store/Database.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdint>
#include <optional>

// The texts of the summary cards, computed apart from the widgets that show them. The window passes the default
// locale and time zone; tests pass their own. Every text but the date line goes through Qt's translation lookup
// (context "StatsView") and shows as written without a translation.

// The practice-day count: decimal digits without grouping.
QString dayCountText(std::int64_t dayStreak);
// "day" for exactly 1, "days" for every other count, 0 included: a comparison with 1, not a plural rule.
QString dayUnitText(std::int64_t dayStreak);

// `count` in the locale's number format, with its digit grouping.
QString groupedCount(std::int64_t count, const icu::Locale& locale);
// The best streak's grouped count, or "—" without a best streak.
QString bestCountText(const std::optional<Database::BestStreak>& bestStreak, const icu::Locale& locale);

// `number` in the locale's ordinal style: 1st, 2nd, 3rd in English.
QString ordinalText(std::int32_t number, const icu::Locale& locale);

// The day of the month as an ordinal, one blank, then month and year ("3rd March 2025" in English), all taken
// in `zone`. The order day, month, year is fixed; the locale spells the parts.
QString dateLabel(Database::TimePoint date, const icu::Locale& locale, const icu::TimeZone& zone);
// The best streak's date line: dateLabel of its session's start, or a single blank without a best streak.
QString bestDateText(const std::optional<Database::BestStreak>& bestStreak, const icu::Locale& locale,
                     const icu::TimeZone& zone);
