/*
 * Makes the chart's number and date texts. roundedNumber underlies the accuracy and
 * words-per-minute texts. SkeletonDateFormat asks ICU once, at construction, for the locale's best
 * pattern for a skeleton and keeps the resulting format. Each later call formats the instant as
 * milliseconds since the epoch and converts ICU's UTF-16 result with fromIcu.
 */
#include "stats/ChartTexts.h"

#include "stats/ChartMath.h"

#include <unicode/dtptngen.h>

#include <cmath>

namespace chartTexts {

QString roundedNumber(double value)
{
    // std::round rounds halves away from zero; + 0.0 turns a rounded -0 into 0.
    return QString::number(std::round(value) + 0.0, 'f', 0);
}

QString accuracyText(double accuracy)
{
    return roundedNumber(accuracy) + QLatin1Char('%');
}

QString wpmText(std::optional<double> wpm)
{
    // A missing value shows a dash instead of a number.
    if (!wpm)
        return QStringLiteral("—");
    return roundedNumber(*wpm) + QStringLiteral(" wpm");
}

QString fromIcu(const icu::UnicodeString& text)
{
    // UnicodeString holds UTF-16 code units, so its buffer and length convert directly.
    return QString::fromUtf16(text.getBuffer(), text.length());
}

SkeletonDateFormat::SkeletonDateFormat(const char16_t* skeleton, const icu::Locale& locale, const icu::TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    // Any ICU failure returns early and leaves m_format null, so format then returns an empty
    // string.
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return;
    format->setTimeZone(zone);
    m_format = std::move(format);
}

QString SkeletonDateFormat::format(Database::TimePoint instant) const
{
    if (!m_format)
        return {};
    icu::UnicodeString text;
    return fromIcu(m_format->format(chartMath::msecsSinceEpoch(instant), text));
}

} // namespace chartTexts
