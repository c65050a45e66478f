/*
 * Builds the texts of the streak cards. The day count and its unit go through Qt's translations.
 * Grouped counts and ordinals come from ICU number formats for the locale passed in. The best
 * streak's date is written as an ordinal day, then the month and year. When an ICU call fails, the
 * text falls back to a plain number, or to the month and year alone.
 */
#include "stats/StatsTexts.h"

#include "stats/ChartMath.h"
#include "stats/ChartTexts.h"

#include <QCoreApplication>

#include <unicode/calendar.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Month in its full name and the year, in the locale's order and spelling.
constexpr const char16_t* monthYearSkeleton = u"yMMMM";

} // namespace

QString dayCountText(std::int64_t dayStreak)
{
    return QCoreApplication::translate("StatsView", "%1").arg(dayStreak);
}

QString dayUnitText(std::int64_t dayStreak)
{
    // Only exactly 1 takes the singular, so 0 reads as "days".
    return dayStreak == 1 ? QCoreApplication::translate("StatsView", "day")
                          : QCoreApplication::translate("StatsView", "days");
}

QString groupedCount(std::int64_t count, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    // Without an ICU format, the count is written as plain digits with no grouping.
    if (U_FAILURE(status))
        return QString::number(count);
    icu::UnicodeString text;
    return chartTexts::fromIcu(format->format(static_cast<int64_t>(count), text));
}

QString bestCountText(const std::optional<Database::BestStreak>& bestStreak, const icu::Locale& locale)
{
    // No best streak yet shows a dash.
    if (!bestStreak)
        return QCoreApplication::translate("StatsView", "—");
    return QCoreApplication::translate("StatsView", "%1").arg(groupedCount(bestStreak->count, locale));
}

QString ordinalText(std::int32_t number, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat format(icu::URBNF_ORDINAL, locale, status);
    if (U_FAILURE(status))
        return QString::number(number);
    icu::UnicodeString text;
    return chartTexts::fromIcu(format.format(number, text));
}

QString dateLabel(Database::TimePoint date, const icu::Locale& locale, const icu::TimeZone& zone)
{
    // Builds a fresh date format, and with it a pattern generator, on every call.
    const QString monthAndYear = chartTexts::SkeletonDateFormat(monthYearSkeleton, locale, zone).format(date);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, locale, status));
    if (U_FAILURE(status))
        return monthAndYear;
    calendar->setTime(chartMath::msecsSinceEpoch(date), status);
    // The day of the month is taken in the given zone and the locale's calendar, so an instant
    // late in the evening in one zone can fall on the next day in another.
    const std::int32_t day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return monthAndYear;
    return ordinalText(day, locale) + QLatin1Char(' ') + monthAndYear;
}

QString bestDateText(const std::optional<Database::BestStreak>& bestStreak, const icu::Locale& locale,
                     const icu::TimeZone& zone)
{
    if (!bestStreak)
        return QStringLiteral(" ");
    return dateLabel(bestStreak->date, locale, zone);
}
