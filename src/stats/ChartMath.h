#pragma once

#include "store/Database.h"

#include <QList>
#include <QPointF>

#include <optional>
#include <vector>

// The numbers of the accuracy chart that need no display: the y scale, the x domain, the hovered session, where
// the tooltip goes and how the marks are sized. Everything here is a plain function of its arguments.
namespace chartMath {

using TimePoint = Database::TimePoint;
using SessionStat = Database::SessionStat;

// The points that draw a polyline (or the band under it) like all of `points` do, with x in device pixels: of the
// points in each device pixel column (the same whole part of x), the first, the lowest, the highest and the last,
// in their order. A line through 20,000 sessions takes far longer to stroke and fill than one through the few
// points per pixel column that decide how it looks: the stroke of a line that runs from a column's lowest to its
// highest point covers the band's ragged edge there. `points` are in ascending x; a column of no more than four
// points keeps them all.
QList<QPointF> pixelColumnExtremes(const QList<QPointF>& points);

// The chart's x values are milliseconds since the epoch, as Qt Charts keeps dates; ICU's UDate is the same.
double msecsSinceEpoch(TimePoint instant);
// The instant at an x value of the chart, held to what an instant can hold; absent for a value that is not a
// number or infinite (a plot area without width gives those).
std::optional<TimePoint> instantAtMSecs(double msecs);

// The y scale never ends below this: every accuracy fits.
inline constexpr double leastYMax = 100;
// The top of the y scale: the smallest multiple of 20 not below the largest words per minute, and at least 100.
double yMax(const std::vector<SessionStat>& points);

// The distance between labelled y values, from 0 up: the smallest step of the 1-2-5 series with at most six
// steps up to `top` (20 for 0 to 100).
double yTickInterval(double top);

struct DateRange {
    TimePoint min;
    TimePoint max;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// The sessions' x extent, widened evenly on both sides to at least two days, so that a single session (or a
// single afternoon of them) stands in the middle of a plot whose x labels name whole days. Absent without
// points.
inline constexpr auto leastXSpan = std::chrono::days(2);
std::optional<DateRange> xDomain(const std::vector<SessionStat>& points);

// The instants of the x axis's ticks: midnights of `calendar` (its days in its time zone) inside `range`, ends
// included, at the smallest step of one or two days, one or two weeks (from the calendar's first day of the
// week), one, two, three or six months (from January) or 1, 2, 5, 10, 20, ... years that gives at most
// `mostTicks` of them.
inline constexpr std::size_t mostXTicks = 6;
std::vector<TimePoint> dateTicks(const DateRange& range, const icu::Calendar& calendar,
                                 std::size_t mostTicks = mostXTicks);

// The left edge of a label `width` wide, centred on a tick at `tickX` unless that puts it out of [left, right]:
// then as far in as it must go. A label wider than the space starts at `left`.
double axisLabelLeft(double tickX, double width, double left, double right);

// The session whose start lies nearest in time to `pointer`: the first of `points` wins, and a later one only
// when it is strictly nearer; no distance limit. Null without points.
const SessionStat* nearestPoint(const std::vector<SessionStat>& points, TimePoint pointer);

// The tooltip's width and where its centre goes: (min(max(x, 80), W - 80), 28) in the overlay of width W, with x
// the hovered session's position as the chart measures it from the plot area's leading edge.
inline constexpr double tooltipWidth = 160;
inline constexpr double tooltipCenterY = 28;
double tooltipCenterX(double x, double overlayWidth);

// A point's symbol size is the area of its circle in square pixels.
inline constexpr double pointSymbolSize = 28;
inline constexpr double hoveredPointSymbolSize = 90;
double symbolDiameter(double symbolSize);

// How far a mark may stand out of the plot, in whole pixels: the radius of a hovered point (5.35) and the half
// pixel its anti-aliased edge takes.
inline constexpr int markReach = 6;

// The opacity of one hover rule, before the secondary colour's own alpha.
inline constexpr double hoverRuleOpacity = 0.4;
// The opacity of `count` identical rules, each of opacity `opacity`, drawn over one another: 1 - (1 - a)^count.
double stackedOpacity(double opacity, std::size_t count);

} // namespace chartMath
