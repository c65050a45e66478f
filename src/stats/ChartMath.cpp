/*
 * Computes the accuracy chart's numbers without any display: conversions between instants and
 * chart milliseconds, the thinning of a polyline to its extremes in each pixel column, the y scale
 * and its step, the x domain and its calendar ticks, label and tooltip placement, the session
 * nearest to the pointer, and mark sizes. dateTicks() tries ever longer steps through ticksOf(),
 * which walks a clone of the ICU calendar with alignToStep() and advance(). The other functions
 * stand alone.
 */
#include "stats/ChartMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace chartMath {

double msecsSinceEpoch(TimePoint instant)
{
    return std::chrono::duration<double, std::milli>(instant.time_since_epoch()).count();
}

std::optional<TimePoint> instantAtMSecs(double msecs)
{
    if (!std::isfinite(msecs))
        return std::nullopt;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    // Compared as doubles: the bounds themselves round up past what the count can hold.
    if (msecs >= std::chrono::duration_cast<Milliseconds>(TimePoint::max().time_since_epoch()).count())
        return TimePoint::max();
    // A value at or beyond either end clamps to that end instead of overflowing the integer count
    // in the cast below.
    if (msecs <= std::chrono::duration_cast<Milliseconds>(TimePoint::min().time_since_epoch()).count())
        return TimePoint::min();
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(Milliseconds(msecs)));
}

QList<QPointF> pixelColumnExtremes(const QList<QPointF>& points)
{
    QList<QPointF> kept;
    kept.reserve(points.size());
    for (qsizetype first = 0; first < points.size();) {
        // A column is every point with the same whole part of x: 3.2 and 3.9 share column 3, and
        // -0.5 falls in column -1.
        const double column = std::floor(points[first].x());
        qsizetype last = first;
        qsizetype lowest = first;
        qsizetype highest = first;
        // Relies on ascending x: the run stops at the first point of another column.
        while (last + 1 < points.size() && std::floor(points[last + 1].x()) == column) {
            ++last;
            // Strict comparisons keep the earliest of equal lows or equal highs.
            if (points[last].y() < points[lowest].y())
                lowest = last;
            if (points[last].y() > points[highest].y())
                highest = last;
        }
        qsizetype chosen[] = {first, lowest, highest, last};
        // Sorting keeps the kept points in input order and puts repeats, such as a first point
        // that is also the lowest, next to each other so they are skipped. Example: a column with
        // y 5, 1, 9, 4, 7 keeps 5, 1, 9, 7.
        std::sort(std::begin(chosen), std::end(chosen));
        for (qsizetype i = 0; i < 4; ++i) {
            if (i == 0 || chosen[i] != chosen[i - 1])
                kept.append(points[chosen[i]]);
        }
        first = last + 1;
    }
    return kept;
}

double yMax(const std::vector<SessionStat>& points)
{
    std::optional<double> largest;
    for (const auto& point : points) {
        // Sessions without words per minute are skipped; if no session has them, the top stays at
        // leastYMax.
        if (point.wpm && (!largest || *point.wpm > *largest))
            largest = point.wpm;
    }
    // Rounded up to a multiple of 20: 87 wpm gives 100, and 121 gives 140.
    const double raw = largest ? std::ceil(*largest / 20) * 20 : 0;
    return std::max(raw, leastYMax);
}

double yTickInterval(double top)
{
    constexpr double mostSteps = 6;
    constexpr double series[] = {1, 2, 5};
    // A NaN or infinite top would never pass the test below, so it gets step 1, and so does a top
    // that is not above zero.
    if (!(top > 0) || !std::isfinite(top))
        return 1;
    for (double decade = 1;; decade *= 10) {
        for (const double factor : series) {
            const double step = factor * decade;
            // Example: for top 140, steps 1 to 20 all give more than six steps (140 / 20 = 7), so
            // 50 is returned (2.8 steps).
            if (top / step <= mostSteps)
                return step;
        }
    }
}

std::optional<DateRange> xDomain(const std::vector<SessionStat>& points)
{
    if (points.empty())
        return std::nullopt;
    // Oldest start first is the store's order, but the extent does not rely on it.
    const auto [first, last] = std::minmax_element(
        points.begin(), points.end(), [](const SessionStat& a, const SessionStat& b) { return a.date < b.date; });
    DateRange range{first->date, last->date};
    const auto span = range.max - range.min;
    if (span < leastXSpan) {
        // Half of the shortfall goes on each side: a single session gets one day before it and one
        // day after.
        const auto pad = (std::chrono::duration_cast<TimePoint::duration>(leastXSpan) - span) / 2;
        range.min -= pad;
        range.max += pad;
    }
    return range;
}

namespace {

    enum class StepUnit { day, week, month, year };

    struct Step {
        StepUnit unit;
        std::int32_t count;
    };

    // Moves `calendar` from an instant to a tick of `step` at or after the start of that instant's day.
    void alignToStep(icu::Calendar& calendar, Step step, UErrorCode& status)
    {
        // The time of day is cleared first, so every tick is a midnight in the calendar's time
        // zone.
        calendar.set(UCAL_HOUR_OF_DAY, 0);
        calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
        switch (step.unit) {
        case StepUnit::day:
            break;
        case StepUnit::week: {
            const auto weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
            // Days forward to the next first day of the week, 0 when already on it: with Monday
            // (2) as the first day and a Thursday (5), (2 - 5 + 7) % 7 = 4 days.
            calendar.add(UCAL_DATE, (calendar.getFirstDayOfWeek(status) - weekday + 7) % 7, status);
            break;
        }
        case StepUnit::month: {
            calendar.set(UCAL_DATE, 1);
            const auto month = calendar.get(UCAL_MONTH, status);
            // Months forward to the next month index, counted from January as 0, that is a
            // multiple of the step: with a 3-month step, May (4) moves 2 months to July (6).
            calendar.add(UCAL_MONTH, (step.count - month % step.count) % step.count, status);
            break;
        }
        case StepUnit::year: {
            calendar.set(UCAL_MONTH, 0);
            calendar.set(UCAL_DATE, 1);
            const auto year = calendar.get(UCAL_YEAR, status);
            // The same rounding up as for months, applied to the calendar's year number.
            calendar.add(UCAL_YEAR, (step.count - year % step.count) % step.count, status);
            break;
        }
        }
    }

    void advance(icu::Calendar& calendar, Step step, UErrorCode& status)
    {
        switch (step.unit) {
        case StepUnit::day:
            calendar.add(UCAL_DATE, step.count, status);
            break;
        case StepUnit::week:
            calendar.add(UCAL_DATE, 7 * step.count, status);
            break;
        case StepUnit::month:
            calendar.add(UCAL_MONTH, step.count, status);
            break;
        case StepUnit::year:
            calendar.add(UCAL_YEAR, step.count, status);
            break;
        }
    }

    // The ticks of one step inside the range, or nothing when there would be more than `mostTicks`.
    std::optional<std::vector<TimePoint>> ticksOf(Step step, const DateRange& range, const icu::Calendar& calendar,
                                                  std::size_t mostTicks)
    {
        // A clone keeps the caller's calendar at its time. A null clone returns nullopt, as too
        // many ticks does, so the next step is tried.
        const std::unique_ptr<icu::Calendar> walker(calendar.clone());
        if (!walker)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        const UDate min = msecsSinceEpoch(range.min);
        const UDate max = msecsSinceEpoch(range.max);
        walker->setTime(min, status);
        alignToStep(*walker, step, status);
        UDate tick = walker->getTime(status);
        std::vector<TimePoint> ticks;
        while (U_SUCCESS(status) && tick <= max) {
            // Alignment can land on the midnight that starts min's own day, which lies before min;
            // such a tick is skipped.
            if (tick >= min) {
                // One tick past the limit rejects this step, so dateTicks moves on to a longer
                // one.
                if (ticks.size() == mostTicks)
                    return std::nullopt;
                ticks.push_back(*instantAtMSecs(tick)); // finite: it lies between min and max
            }
            advance(*walker, step, status);
            const UDate next = walker->getTime(status);
            // A step that no longer moves forward ends the walk instead of looping forever.
            if (!(next > tick))
                break; // the calendar ran out of range
            tick = next;
        }
        // A calendar error gives an empty list rather than nullopt, so dateTicks returns it and
        // shows no ticks.
        if (U_FAILURE(status))
            return std::vector<TimePoint>{};
        return ticks;
    }

    // |a - b| without overflow for any two instants: the difference of two signed 64-bit counts always fits into an
    // unsigned one, and wrapping arithmetic gives it exactly.
    std::uint64_t distance(TimePoint a, TimePoint b)
    {
        const auto ua = static_cast<std::uint64_t>(a.time_since_epoch().count());
        const auto ub = static_cast<std::uint64_t>(b.time_since_epoch().count());
        // Example: a at count 5 and b at -3: ub is 2^64 - 3, and 5 - ub wraps to 8.
        return a >= b ? ua - ub : ub - ua;
    }

} // namespace

std::vector<TimePoint> dateTicks(const DateRange& range, const icu::Calendar& calendar, std::size_t mostTicks)
{
    // A reversed range gives no ticks.
    if (range.max < range.min)
        return {};
    const Step shortSteps[] = {{StepUnit::day, 1},   {StepUnit::day, 2},   {StepUnit::week, 1},  {StepUnit::week, 2},
                               {StepUnit::month, 1}, {StepUnit::month, 2}, {StepUnit::month, 3}, {StepUnit::month, 6}};
    for (const Step step : shortSteps) {
        if (auto ticks = ticksOf(step, range, calendar, mostTicks))
            return std::move(*ticks);
    }
    // Years: 1, 2, 5, 10, 20, 50, ... up to what an instant can span.
    for (std::int32_t decade = 1; decade <= 100'000; decade *= 10) {
        for (const std::int32_t factor : {1, 2, 5}) {
            if (auto ticks = ticksOf({StepUnit::year, factor * decade}, range, calendar, mostTicks))
                return std::move(*ticks);
        }
    }
    return {};
}

double axisLabelLeft(double tickX, double width, double left, double right)
{
    // Example: a label 40 wide for a tick at 390, with bounds from 0 to 400. Centred, it would run
    // from 370 to 410, so it starts at 360.
    return std::max(left, std::min(tickX - width / 2, right - width));
}

const SessionStat* nearestPoint(const std::vector<SessionStat>& points, TimePoint pointer)
{
    const SessionStat* best = nullptr;
    std::uint64_t bestDistance = 0;
    for (const auto& point : points) {
        const auto d = distance(point.date, pointer);
        if (!best || d < bestDistance) {
            best = &point;
            bestDistance = d;
        }
    }
    return best;
}

double tooltipCenterX(double x, double overlayWidth)
{
    // The lower bound first, then the upper: an overlay narrower than the tooltip puts it at W - 80.
    return std::min(std::max(x, tooltipWidth / 2), overlayWidth - tooltipWidth / 2);
}

double symbolDiameter(double symbolSize)
{
    // The diameter of a circle whose area is the symbol size: 28 gives about 5.97 pixels, and 90
    // about 10.7.
    return 2 * std::sqrt(symbolSize / std::numbers::pi);
}

double stackedOpacity(double opacity, std::size_t count)
{
    // Clamping keeps the base within [0, 1]. Three rules at 0.4 give 1 - 0.6^3 = 0.784, and a
    // count of 0 gives 0.
    return 1 - std::pow(1 - std::clamp(opacity, 0.0, 1.0), static_cast<double>(count));
}

} // namespace chartMath
