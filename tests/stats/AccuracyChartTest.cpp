#include "stats/AccuracyChart.h"
#include "ChartTestTime.h"
#include "StatsTestSupport.h"
#include "stats/ChartCurveItem.h"
#include "stats/ChartDateAxisItem.h"
#include "stats/ChartMath.h"
#include "stats/ChartPointsItem.h"
#include "stats/ChartTooltip.h"
#include "stats/StatsStyle.h"
#include "stats/StatsView.h"
#include "store/StoreFixture.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLinearGradient>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// A session as the history should hold it: its start, its accuracy in percent, and its words per minute (none:
// the session was never ended).
struct Session {
    Database::TimePoint start;
    double accuracy;
    std::optional<double> wpm;
};

// A data file holding `sessions`, written through the store as the program writes them.
class ChartHistory : public HistoryFile {
public:
    explicit ChartHistory(const std::vector<Session>& sessions)
    {
        for (const auto& session : sessions)
            add(session);
    }

private:
    // 1000 keys, so that the accuracy is exact to a tenth of a percent; the end follows from the words per
    // minute, which count the other keys.
    void add(const Session& session)
    {
        m_now = session.start;
        const auto id = db().startSession(std::nullopt, std::nullopt);
        const std::int64_t keys = 1000;
        const auto other = static_cast<std::int64_t>(std::lround(keys * session.accuracy / 100));
        db().incrementCounts(id, counts(keys - other, other));
        if (session.wpm) {
            const std::chrono::duration<double, std::ratio<60>> minutes(double(other) / 5 / *session.wpm);
            m_now = session.start + std::chrono::duration_cast<Database::TimePoint::duration>(minutes);
            db().endSession(id);
        }
    }
};

// Sixty sessions over three months: accuracy between 80 and 100, words per minute rising from 30 to 130, every
// seventh session still without an end.
std::vector<Session> threeMonths()
{
    std::vector<Session> sessions;
    const auto first = utc("2026-01-05 09:00:00.000");
    for (int i = 0; i < 60; ++i) {
        const auto start = first + std::chrono::hours(36 * i) + std::chrono::minutes(47 * (i % 5));
        const double accuracy = 90 + 10 * std::sin(i * 0.7);
        const std::optional<double> wpm
            = i % 7 == 3 ? std::nullopt : std::optional(30 + 100.0 * i / 59 + 8 * std::cos(i));
        sessions.push_back({start, accuracy, wpm});
    }
    return sessions;
}

// Four days with four sessions, the third never ended.
std::vector<Session> fourDays()
{
    return {
        {utc("2026-03-01 10:00:00.000"), 97.5, 52.4},
        {utc("2026-03-02 08:30:00.000"), 97.4, 61.0},
        {utc("2026-03-03 14:05:00.000"), 100, std::nullopt},
        {utc("2026-03-05 10:00:00.000"), 88.0, 104.5},
    };
}

AccuracyChart& chartOf(const StatsView& view)
{
    auto* chart = view.findChild<AccuracyChart*>();
    if (!chart)
        throw std::runtime_error("the card shows no chart");
    return *chart;
}

// Where a session's date lies across the hover area.
qreal hoverX(const AccuracyChart& chart, const Database::SessionStat& session)
{
    QChart& qchart = *chart.chart();
    const QPointF inChart
        = qchart.mapToPosition(QPointF(chartMath::msecsSinceEpoch(session.date), 0), qchart.series().at(0));
    const QPointF inViewport = chart.chartView()->viewportTransform().map(qchart.mapToScene(inChart));
    const QPoint viewportInArea
        = chart.hoverArea()->mapFrom(&chart, chart.chartView()->viewport()->mapTo(&chart, QPoint()));
    return inViewport.x() + viewportInArea.x();
}

// The tooltip's frame in the hover area's coordinates.
QRect tooltipInArea(const AccuracyChart& chart)
{
    const QWidget& tooltip = *chart.tooltip();
    return {chart.hoverArea()->mapFromGlobal(tooltip.mapToGlobal(QPoint())), tooltip.size()};
}

// The pixel of the hover area on a session's date, at the height `y`.
QPoint hoverPosition(const AccuracyChart& chart, const Database::SessionStat& session, int y)
{
    return {qRound(hoverX(chart, session)), y};
}

// The session's x as the chart measures it: from the plot area's leading edge.
qreal xFromPlotEdge(const AccuracyChart& chart, const Database::SessionStat& session)
{
    QChart& qchart = *chart.chart();
    return qchart.mapToPosition(QPointF(chartMath::msecsSinceEpoch(session.date), 0), qchart.series().at(0)).x()
        - qchart.plotArea().left();
}

} // namespace

TEST(AccuracyChart, DrawsTheMarksInTheirOrderWithTheirStyles)
{
    const struct {
        const char* name;
        std::vector<Session> sessions;
        double yMax;
    } cases[] = {
        {"sessions with and without wpm", fourDays(), 120},
        {"no session with wpm",
         {{utc("2026-03-01 10:00:00.000"), 90, {}}, {utc("2026-03-04 10:00:00.000"), 80, {}}},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartHistory history(c.sessions);
        const auto view = history.openView();
        const AccuracyChart& chart = chartOf(*view);
        QChart& qchart = *chart.chart();
        const auto& points = view->points();

        QList<QPointF> accuracy, wpm;
        for (const auto& point : points) {
            accuracy.append({chartMath::msecsSinceEpoch(point.date), point.accuracy});
            if (point.wpm)
                wpm.append({chartMath::msecsSinceEpoch(point.date), *point.wpm});
        }

        // The two series of the colour scale name the legend and hold no points; the layers draw.
        const auto series = qchart.series();
        ASSERT_EQ(series.size(), 2);
        auto* accuracySeries = qobject_cast<QLineSeries*>(series[0]);
        auto* wpmSeries = qobject_cast<QLineSeries*>(series[1]);
        ASSERT_TRUE(accuracySeries && wpmSeries);
        EXPECT_EQ(accuracySeries->name(), QStringLiteral("accuracy"));
        EXPECT_EQ(wpmSeries->name(), QStringLiteral("wpm"));
        EXPECT_EQ(accuracySeries->count(), 0);
        EXPECT_EQ(wpmSeries->count(), 0);
        EXPECT_EQ(accuracySeries->pen().color(), StatsView::accuracyColor());
        EXPECT_EQ(wpmSeries->pen().color(), StatsView::wpmColor());

        // Bands from 0 to each value; sessions without wpm add nothing to its band, line and points.
        EXPECT_EQ(chart.accuracyBand().values(), accuracy);
        EXPECT_EQ(chart.wpmBand().values(), wpm);
        EXPECT_EQ(chart.accuracyLine().values(), accuracy);
        EXPECT_EQ(chart.wpmLine().values(), wpm);
        EXPECT_EQ(chart.accuracyPoints().points().size(), std::size_t(accuracy.size()));
        EXPECT_EQ(chart.wpmPoints().points().size(), std::size_t(wpm.size()));

        // Colours and strokes.
        EXPECT_EQ(chart.accuracyLine().pen().color(), StatsView::accuracyColor());
        EXPECT_EQ(chart.wpmLine().pen().color(), StatsView::wpmColor());
        EXPECT_EQ(chart.accuracyPoints().color(), StatsView::accuracyColor());
        EXPECT_EQ(chart.wpmPoints().color(), StatsView::wpmColor());
        EXPECT_EQ(chart.wpmBand().brush(), QBrush(Qt::white));
        const QGradient* gradient = chart.accuracyBand().brush().gradient();
        ASSERT_NE(gradient, nullptr);
        ASSERT_EQ(gradient->type(), QGradient::LinearGradient);
        QColor top = StatsView::accuracyColor();
        top.setAlphaF(0.35);
        QColor bottom = StatsView::accuracyColor();
        bottom.setAlphaF(0.02);
        EXPECT_EQ(gradient->stops(), (QGradientStops{{0, top}, {1, bottom}}));
        const auto* linear = static_cast<const QLinearGradient*>(gradient);
        EXPECT_EQ(linear->start(), qchart.plotArea().topLeft()) << "from the top of the plot";
        EXPECT_EQ(linear->finalStop(), qchart.plotArea().bottomLeft()) << "to its bottom";

        // Stacking: bands, accuracy line, accuracy points, wpm line, wpm points, rule, all on one z value.
        const std::vector<const QGraphicsItem*> marks
            = {&chart.accuracyBand(), &chart.wpmBand(),   &chart.accuracyLine(), &chart.accuracyPoints(),
               &chart.wpmLine(),      &chart.wpmPoints(), &chart.hoverRule()};
        std::vector<const QGraphicsItem*> stack;
        for (const QGraphicsItem* item : qchart.childItems()) {
            if (std::find(marks.begin(), marks.end(), item) != marks.end())
                stack.push_back(item);
        }
        EXPECT_EQ(stack, marks);
        for (const QGraphicsItem* mark : marks)
            EXPECT_EQ(mark->zValue(), chart.accuracyPoints().zValue());

        // Axes: dates at the bottom with dashed grid lines; 0 to yMax on the right.
        const auto horizontal = qchart.axes(Qt::Horizontal);
        const auto vertical = qchart.axes(Qt::Vertical);
        ASSERT_EQ(horizontal.size(), 1);
        ASSERT_EQ(vertical.size(), 1);
        EXPECT_EQ(horizontal[0]->alignment(), Qt::AlignBottom);
        const QPen grid = chart.dateAxis().gridPen();
        EXPECT_EQ(grid.widthF(), 1);
        EXPECT_EQ(grid.style(), Qt::CustomDashLine);
        EXPECT_EQ(grid.dashPattern(), (QList<qreal>{2, 3}));
        EXPECT_EQ(grid.capStyle(), Qt::FlatCap);
        auto* yAxis = qobject_cast<QValueAxis*>(vertical[0]);
        ASSERT_NE(yAxis, nullptr);
        EXPECT_EQ(yAxis->alignment(), Qt::AlignRight);
        EXPECT_EQ(yAxis->min(), 0);
        EXPECT_EQ(yAxis->max(), c.yMax);
        EXPECT_EQ(yAxis->tickInterval(), 20);

        // The legend: the two series, nothing else.
        QStringList legend;
        for (const QLegendMarker* marker : qchart.legend()->markers()) {
            if (marker->isVisible())
                legend.append(marker->label());
        }
        EXPECT_EQ(legend, (QStringList{QStringLiteral("accuracy"), QStringLiteral("wpm")}));
        EXPECT_EQ(qchart.legend()->alignment(), Qt::AlignBottom);

        // One rule per session, drawn as one: a secondary colour of opacity 0.5 at 0.4, n times over.
        const double expectedAlpha = 1 - std::pow(1 - 0.5 * 0.4, double(points.size()));
        EXPECT_NEAR(chart.hoverRule().brush().color().alphaF(), expectedAlpha, 1.0 / 255);
        EXPECT_FALSE(chart.hoverRule().isVisible());
    }
}

TEST(AccuracyChart, DatesFollowTheDesktopsTimeFormatAndTheUsersZone)
{
    const QStringList english
        = {QStringLiteral("Mar 2"), QStringLiteral("Mar 3"), QStringLiteral("Mar 4"), QStringLiteral("Mar 5")};
    const QStringList german
        = {QStringLiteral("2. März"), QStringLiteral("3. März"), QStringLiteral("4. März"), QStringLiteral("5. März")};
    const struct {
        const char* name;
        FormatVariables formats;
        const char* zone;
        QStringList labels;
        const char* firstTick; // wall-clock time in the zone
        const char* tooltip; // of the session at 14:05 UTC on 3 March
    } cases[] = {
        {"English", {"en_US", {}, {}, {}}, "UTC", english, "2026-03-02 00:00", "Mar 3, 2:05\u202fPM"},
        {"British",
         {"en_GB", {}, {}, {}},
         "UTC",
         {QStringLiteral("2 Mar"), QStringLiteral("3 Mar"), QStringLiteral("4 Mar"), QStringLiteral("5 Mar")},
         "2026-03-02 00:00",
         "3 Mar, 14:05"},
        {"German formats beside an English language",
         {{}, "de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8"},
         "UTC",
         german,
         "2026-03-02 00:00",
         "3. März, 14:05"},
        {"LC_ALL over LC_TIME",
         {"en_US.UTF-8", "de_DE.UTF-8", {}, {}},
         "UTC",
         english,
         "2026-03-02 00:00",
         "Mar 3, 2:05\u202fPM"},
        // Auckland is a day ahead of UTC at 14:05 UTC, Los Angeles eight hours behind it.
        {"Auckland", {"en_US", {}, {}, {}}, "Pacific/Auckland", english, "2026-03-02 00:00", "Mar 4, 3:05\u202fAM"},
        {"Los Angeles",
         {"en_US", {}, {}, {}},
         "America/Los_Angeles",
         english,
         "2026-03-02 00:00",
         "Mar 3, 6:05\u202fAM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopFormats formats(c.formats);
        const DefaultTimeZone zone(c.zone);
        ChartHistory history(fourDays());
        const auto view = history.openView();
        const AccuracyChart& chart = chartOf(*view);
        QStringList labels;
        for (const auto& tick : chart.dateAxis().ticks())
            labels.append(tick.label);
        EXPECT_EQ(labels, c.labels);
        ASSERT_FALSE(chart.dateAxis().ticks().isEmpty());
        EXPECT_EQ(chart.dateAxis().ticks().front().value, chartMath::msecsSinceEpoch(wallClock(c.zone, c.firstTick)))
            << "the zone's midnight";

        view->setHoveredID(view->points()[2].id);
        const auto* date = chart.tooltip()->findChild<QLabel*>(QStringLiteral("tooltipDate"));
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->text(), QString::fromUtf8(c.tooltip));
    }
}

TEST(AccuracyChart, OnlyDateTicksHaveGridLinesAndEachItsLabel)
{
    const struct {
        const char* name;
        std::vector<Session> sessions;
        QStringList labels;
        bool tickOnLeadingEdge;
    } cases[] = {
        {"a history that starts at midnight",
         {{utc("2026-03-01 00:00:00.000"), 97.5, 52.4}, {utc("2026-03-04 18:00:00.000"), 88, 60}},
         {QStringLiteral("Mar 1"), QStringLiteral("Mar 2"), QStringLiteral("Mar 3"), QStringLiteral("Mar 4")},
         true},
        {"ticks inside the plot only",
         fourDays(),
         {QStringLiteral("Mar 2"), QStringLiteral("Mar 3"), QStringLiteral("Mar 4"), QStringLiteral("Mar 5")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartHistory history(c.sessions);
        const auto view = history.openView();
        const AccuracyChart& chart = chartOf(*view);
        const ChartDateAxisItem& dates = chart.dateAxis();
        const QRectF plot = chart.chart()->plotArea();

        // The chart's own axis draws no grid line, not even on the plot's edges; ours stand on the ticks alone.
        const auto axes = chart.chart()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        EXPECT_FALSE(axes[0]->isGridLineVisible());
        QStringList labels;
        for (const auto& tick : dates.ticks())
            labels.append(tick.label);
        EXPECT_EQ(labels, c.labels);
        ASSERT_EQ(dates.lines().size(), dates.ticks().size());
        for (qsizetype i = 0; i < dates.lines().size(); ++i) {
            EXPECT_NEAR(dates.lines()[i] - plot.left(),
                        xFromPlotEdge(chart, {0, *chartMath::instantAtMSecs(dates.ticks()[i].value), 0, {}}), 0.01);
            EXPECT_GE(dates.lines()[i], plot.left() - 0.01);
            EXPECT_LE(dates.lines()[i], plot.right() + 0.01);
        }
        EXPECT_EQ(dates.lines().front() == plot.left(), c.tickOnLeadingEdge);
        EXPECT_EQ(dates.gridPen().dashPattern(), (QList<qreal>{2, 3}));

        // Every label is drawn, whole, within the chart: the one of a tick on the leading edge moved in.
        const QList<qreal> lefts = dates.labelLefts();
        const QImage grab = view->grab().toImage();
        keepGrab(grab,
                 QStringLiteral("date-axis-") + QString::fromUtf8(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QFontMetricsF metrics(captionFont());
        const QPoint chartInView = chart.chartView()->mapTo(view.get(), QPoint());
        for (qsizetype i = 0; i < lefts.size(); ++i) {
            SCOPED_TRACE(labels[i].toStdString());
            EXPECT_GE(lefts[i], 0);
            EXPECT_LE(lefts[i] + metrics.horizontalAdvance(labels[i]), chart.chart()->rect().right());
            const QRect box
                = QRectF(lefts[i], plot.bottom() + 2, metrics.horizontalAdvance(labels[i]), metrics.height() + 6)
                      .toAlignedRect()
                      .translated(chartInView);
            int ink = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x)
                    ink += qGray(grab.pixel(x, y)) < 190;
            }
            EXPECT_GT(ink, 10) << "the label is drawn";
        }
    }
}

TEST(AccuracyChart, PointerHoversTheSessionNearestInTime)
{
    ChartHistory history(fourDays());
    const auto view = history.openView();
    AccuracyChart& chart = chartOf(*view);
    QWidget& area = *chart.hoverArea();
    const auto& points = view->points();
    ASSERT_EQ(points.size(), 4u);
    ASSERT_EQ(area.geometry(), chart.frameRect()) << "the hover area covers the chart's frame";
    EXPECT_NEAR(hoverX(chart, points.front()), 0, 0.5) << "the plot starts on the frame's leading edge";
    QTest::mouseMove(&area, {area.width() / 2, area.height() / 2});
    QSignalSpy writes(view.get(), &StatsView::hoveredIDChanged);

    const qreal small = chartMath::symbolDiameter(28);
    const qreal large = chartMath::symbolDiameter(90);
    const auto tooltipLine = [&](const char* name) {
        const auto* label = chart.tooltip()->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    };

    const struct {
        std::size_t session;
        const char* date;
        const char* accuracy;
        const char* wpm;
    } sessions[] = {
        {0, "Mar 1, 10:00\u202fAM", "98%", "52 wpm"},
        {1, "Mar 2, 8:30\u202fAM", "97%", "61 wpm"},
        {2, "Mar 3, 2:05\u202fPM", "100%", "—"},
        {3, "Mar 5, 10:00\u202fAM", "88%", "105 wpm"},
    };
    for (const auto& s : sessions) {
        SCOPED_TRACE(s.session);
        const auto& session = points[s.session];
        // Straight down the session's date, through the tooltip too: only x counts.
        for (const int y : {20, 64, area.height() / 2, area.height() - 2}) {
            QTest::mouseMove(&area, hoverPosition(chart, session, y));
            EXPECT_EQ(view->hoveredID(), session.id) << "at height " << y;
        }

        for (std::size_t other = 0; other < points.size(); ++other) {
            EXPECT_EQ(chart.accuracyPoints().diameter(other), other == s.session ? large : small);
            EXPECT_EQ(chart.wpmPoints().diameter(other), other == s.session && session.wpm ? large : small);
        }

        ASSERT_TRUE(chart.hoverRule().isVisible());
        const qreal ruleX = chart.hoverRule().rect().center().x();
        EXPECT_NEAR(ruleX - chart.chart()->plotArea().left(), xFromPlotEdge(chart, session), 0.01);
        EXPECT_EQ(chart.hoverRule().rect().top(), chart.chart()->plotArea().top());
        EXPECT_EQ(chart.hoverRule().rect().bottom(), chart.chart()->plotArea().bottom());

        ASSERT_TRUE(chart.tooltip()->isVisible());
        EXPECT_EQ(tooltipLine("tooltipDate"), QString::fromUtf8(s.date));
        EXPECT_EQ(tooltipLine("tooltipAccuracy"), QString::fromUtf8(s.accuracy));
        EXPECT_EQ(tooltipLine("tooltipWpm"), QString::fromUtf8(s.wpm));
        const QRectF tip = tooltipInArea(chart);
        EXPECT_GE(tip.width(), 160);
        const qreal centre = std::clamp(xFromPlotEdge(chart, session), 80.0, area.width() - 80.0);
        EXPECT_NEAR(tip.center().x(), centre, 1);
        EXPECT_NEAR(tip.center().y(), 28, 1);
    }
    // Showing and moving the tooltip under the pointer can add an event of Qt's own.
    EXPECT_GE(writes.count(), 16) << "every pointer event writes the selection";

    // The first session sits on the plot's leading edge and the last on its trailing edge: the tooltip keeps 80
    // from either side of the hover area.
    QTest::mouseMove(&area, hoverPosition(chart, points.front(), 100));
    EXPECT_NEAR(tooltipInArea(chart).center().x(), 80, 1);
    QTest::mouseMove(&area, hoverPosition(chart, points.back(), 100));
    EXPECT_NEAR(tooltipInArea(chart).center().x(), area.width() - 80, 1);

    // Beyond the plot on either side there is no limit: the nearest session is the first or the last.
    QTest::mouseMove(&area, {area.width() - 1, 100});
    EXPECT_EQ(view->hoveredID(), points.back().id);
    QTest::mouseMove(&area, {0, 100});
    EXPECT_EQ(view->hoveredID(), points.front().id);

    // Off the chart: nothing is hovered, at once.
    QTest::mouseMove(view.get(), {5, 5});
    EXPECT_EQ(view->hoveredID(), std::nullopt);
    EXPECT_FALSE(chart.tooltip()->isVisible());
    EXPECT_FALSE(chart.hoverRule().isVisible());
    for (std::size_t session = 0; session < points.size(); ++session)
        EXPECT_EQ(chart.accuracyPoints().diameter(session), small);
}

TEST(AccuracyChart, PointerBesideAndOverTheTooltipHoversTheNearestSession)
{
    ChartHistory history(threeMonths());
    const auto view = history.openView();
    AccuracyChart& chart = chartOf(*view);
    QWidget& area = *chart.hoverArea();
    const auto& points = view->points();
    // The session nearest in time to a pointer at `x` is the one nearest in x: the axis is linear in time.
    const auto nearestAt = [&](int x) {
        std::optional<std::int64_t> nearest;
        qreal best = 0;
        for (const auto& session : points) {
            const qreal distance = std::abs(hoverX(chart, session) - x);
            if (!nearest || distance < best) {
                nearest = session.id;
                best = distance;
            }
        }
        return nearest;
    };

    const auto& middle = points[points.size() / 2];
    QTest::mouseMove(&area, hoverPosition(chart, middle, area.height() / 2));
    ASSERT_TRUE(chart.tooltip()->isVisible());
    const QRect box = chart.tooltip()->box()->geometry().translated(tooltipInArea(chart).topLeft());
    ASSERT_GT(box.left() - 16, tooltipInArea(chart).left()) << "16 left of the box lies in the tooltip's frame";

    // Over empty chart 16 left of the box, where the tooltip's frame is: the pointer reaches the chart.
    const QPoint beside(box.left() - 16, box.center().y());
    ASSERT_NE(nearestAt(beside.x()), middle.id);
    QTest::mouseMove(&area, beside);
    EXPECT_EQ(view->hoveredID(), nearestAt(beside.x()));

    // Across the tooltip at its height, box included, the selection follows the pointer step by step.
    for (int x = box.left() - 40; x <= box.right() + 40; x += 3) {
        QTest::mouseMove(&area, {x, box.center().y()});
        EXPECT_EQ(view->hoveredID(), nearestAt(x)) << "at x " << x;
    }
}

TEST(AccuracyChart, MarksOnThePlotsEdgesAndTheTooltipDrawWhole)
{
    // The first session on the plot's top left corner (accuracy 100 on a scale to 100), the last on its right edge.
    std::vector<Session> sessions = fourDays();
    sessions.front().accuracy = 100;
    sessions.back().wpm = 40;
    ChartHistory history(sessions);
    const auto view = history.openView();
    AccuracyChart& chart = chartOf(*view);
    const auto& points = view->points();
    const QImage still = view->grab().toImage();
    const QColor accuracy = StatsView::accuracyColor();
    // Where a point of the chart is drawn, in the window.
    const auto inWindow = [&](QPointF inChart) {
        const QPointF inViewport = chart.chartView()->viewportTransform().map(chart.chart()->mapToScene(inChart));
        return QPointF(chart.chartView()->viewport()->mapTo(view.get(), QPoint()) + inViewport);
    };
    const auto centre = [&](std::size_t session) { return inWindow(*chart.accuracyPoints().position(session)); };
    // Of eight pixels `radius` out from a point's centre, all around it, how many have its colour.
    const auto around = [&](const QImage& image, QPointF at, double radius) {
        int matching = 0;
        for (int step = 0; step < 8; ++step) {
            const double angle = step * M_PI / 4 + M_PI / 8;
            const QPointF p = at + radius * QPointF(std::cos(angle), std::sin(angle));
            matching += image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y()))) == accuracy;
        }
        return matching;
    };

    const QPointF corner = centre(0);
    ASSERT_NEAR(corner.x(), inWindow(chart.chart()->plotArea().topLeft()).x(), 0.01) << "on the plot's left edge";
    ASSERT_NEAR(corner.y(), inWindow(chart.chart()->plotArea().topLeft()).y(), 0.01) << "on its top edge";
    EXPECT_EQ(around(still, corner, 2), 8) << "the point at rest, whole";
    EXPECT_EQ(around(still, centre(points.size() - 1), 2), 8) << "the point on the right edge, whole";

    QTest::mouseMove(chart.hoverArea(), hoverPosition(chart, points.front(), chart.hoverArea()->height() / 2));
    ASSERT_EQ(view->hoveredID(), points.front().id);
    const QImage hovered = view->grab().toImage();
    keepGrab(hovered, QStringLiteral("chart-edges-hover-left"));
    EXPECT_EQ(around(hovered, corner, 4.1), 8) << "the hovered point, whole";

    // The tooltip's box stands out of the hover area at the top, and its top border is drawn there.
    const QRect box = chart.tooltip()->box()->geometry().translated(chart.tooltip()->mapTo(view.get(), QPoint()));
    const int areaTop = chart.hoverArea()->mapTo(view.get(), QPoint()).y();
    ASSERT_LT(box.top(), areaTop);
    int drawn = 0;
    for (int x = box.left() + 8; x <= box.right() - 8; ++x)
        drawn += hovered.pixel(x, box.top()) != still.pixel(x, box.top());
    EXPECT_EQ(drawn, box.width() - 16) << "the top border, all along";
}

TEST(AccuracyChart, SelectionWithoutASessionShowsNothing)
{
    ChartHistory history(fourDays());
    const auto view = history.openView();
    AccuracyChart& chart = chartOf(*view);
    view->setHoveredID(view->points()[1].id);
    ASSERT_TRUE(chart.tooltip()->isVisible());

    view->setHoveredID(77); // no session carries it
    EXPECT_FALSE(chart.tooltip()->isVisible());
    EXPECT_FALSE(chart.hoverRule().isVisible());
    EXPECT_EQ(chart.accuracyPoints().diameter(1), chartMath::symbolDiameter(28));
}

TEST(AccuracyChart, GrabsShowTheMarksAndTheHover)
{
    const struct {
        const char* name;
        std::vector<Session> sessions;
    } cases[] = {
        {"empty", {}},
        {"one-session", {{utc("2026-03-03 14:05:00.000"), 97.5, 52.4}}},
        {"three-months", threeMonths()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartHistory history(c.sessions);
        const auto view = history.openView();
        const QImage still = view->grab().toImage();
        keepGrab(still, QStringLiteral("chart-") + QString::fromUtf8(c.name));
        if (c.sessions.empty()) {
            EXPECT_EQ(view->findChild<AccuracyChart*>(), nullptr);
            continue;
        }
        AccuracyChart& chart = chartOf(*view);
        const auto& points = view->points();
        // Where a session's point is drawn, in the window.
        const auto inWindow = [&](QPointF inChart) {
            const QPointF inViewport = chart.chartView()->viewportTransform().map(chart.chart()->mapToScene(inChart));
            return chart.chartView()->viewport()->mapTo(view.get(), inViewport);
        };
        // Of eight pixels around a point's centre, 4.1 pixels out (beyond the circle at rest, within the hovered
        // one), how many have its colour; a line through the point or the rule can take two or three. Pixel
        // (x, y) covers x to x + 1.
        const auto ringOf = [](const QImage& image, QPointF centre, const QColor& color) {
            int matching = 0;
            for (int step = 0; step < 8; ++step) {
                const double angle = step * M_PI / 4 + M_PI / 8;
                const QPointF at = centre + 4.1 * QPointF(std::cos(angle), std::sin(angle));
                matching += image.pixelColor(int(std::floor(at.x())), int(std::floor(at.y()))) == color;
            }
            return matching;
        };
        int seen = 0;
        const std::size_t count = points.size();
        const std::pair<const char*, std::size_t> hovers[] = {
            {"left", std::min<std::size_t>(1, count - 1)}, {"middle", count / 2}, {"right", count - 1 - (count > 2)}};
        for (const auto& [where, session] : hovers) {
            QTest::mouseMove(chart.hoverArea(), hoverPosition(chart, points[session], chart.hoverArea()->height() / 2));
            const QImage hovered = view->grab().toImage();
            keepGrab(hovered,
                     QStringLiteral("chart-") + QString::fromUtf8(c.name) + QStringLiteral("-hover-")
                         + QString::fromUtf8(where));
            const QRect tooltip = chart.tooltip()->geometry();
            EXPECT_TRUE(QRect(QPoint(), hovered.size()).contains(tooltip)) << where << ": the tooltip lies inside";
            // The hovered session's points are the larger circles, where the tooltip does not cover them.
            for (const ChartPointsItem* kind : {&chart.accuracyPoints(), &chart.wpmPoints()}) {
                const auto centre = kind->position(session);
                if (!centre || tooltip.adjusted(-6, -6, 6, 6).contains(inWindow(*centre).toPoint()))
                    continue;
                ++seen;
                EXPECT_GE(ringOf(hovered, inWindow(*centre), kind->color()), 5) << where;
                EXPECT_LE(ringOf(still, inWindow(*centre), kind->color()), 3) << where;
            }
            if (count == 1)
                break;
        }
        EXPECT_GT(seen, 0) << "no hovered point to look at";
    }
}
