#pragma once

#include "store/Database.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <optional>

// The texts of the accuracy chart: its x labels and the lines of its tooltip.
namespace chartTexts {

// A value rounded to the nearest whole number, halves away from zero, as a plain decimal integer: no grouping,
// no decimals.
QString roundedNumber(double value);
// "98%"
QString accuracyText(double accuracy);
// "1234 wpm", or "—" without a value.
QString wpmText(std::optional<double> wpm);

// ICU's text as a QString.
QString fromIcu(const icu::UnicodeString& text);

// Skeletons of ICU's date-time pattern generator: day of the month and abbreviated month for the x labels; the
// same with the hour in the locale's clock and the minute for the tooltip.
inline constexpr const char16_t* axisDateSkeleton = u"dMMM";
inline constexpr const char16_t* tooltipDateSkeleton = u"dMMMjm";

// Writes instants with the locale's best pattern for a skeleton, in the locale's calendar and the given zone.
// Made once and kept: building the pattern generator takes far longer than formatting.
class SkeletonDateFormat {
public:
    SkeletonDateFormat(const char16_t* skeleton, const icu::Locale& locale, const icu::TimeZone& zone);

    // Empty when ICU could not make the format.
    QString format(Database::TimePoint instant) const;

private:
    std::unique_ptr<icu::SimpleDateFormat> m_format;
};

} // namespace chartTexts
