#pragma once

#include "stats/ChartTexts.h"
#include "store/Database.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <optional>

class ChartBandItem;
class ChartDateAxisItem;
class ChartLineItem;
class ChartPointsItem;
class ChartTooltip;
class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QGraphicsItem;
class QGraphicsRectItem;
class QLineSeries;
class QValueAxis;
class StatsView;

// The chart of the accuracy card: the accuracy and the words per minute of every session of the view's points
// over the sessions' start times, and the session nearest to the pointer highlighted, with its tooltip.
//
// Built once from the points the view holds when the chart is made (an open window never reloads). It reads the
// hover selection through StatsView::hoveredPoint() and writes it only through StatsView::setHoveredID(); a change
// of the selection resizes two points, moves the rule and the tooltip in place and redraws none of the layers.
//
// The bands, lines and points are layers of our own (ChartLayerItem), drawn when the chart is laid out; the two
// line series hold no points and serve the legend and the chart's mapping between values and positions.
//
// The widget is the chart's frame with chartMath::markReach more on the left and on top, so that marks on the
// plot's edges draw whole; its layout gives it that room (frameRect() is the frame). The hover area covers the
// frame. The tooltip is a child of the view, so that nothing clips it where it stands out of the frame.
class AccuracyChart : public QWidget {
    Q_OBJECT
public:
    AccuracyChart(StatsView& view, QWidget* parent);
    ~AccuracyChart() override;

    // The chart's frame: the widget less the room for marks on the left and on top.
    QRect frameRect() const;

    // The parts as drawn, for tests and benchmarks.
    QChart* chart() const { return m_chart; }
    QChartView* chartView() const { return m_chartView; }
    // Covers the chart's frame and follows the pointer.
    QWidget* hoverArea() const { return m_hoverArea; }
    ChartTooltip* tooltip() const;
    const ChartDateAxisItem& dateAxis() const { return *m_dateAxis; }
    const ChartBandItem& accuracyBand() const { return *m_accuracyBand; }
    const ChartBandItem& wpmBand() const { return *m_wpmBand; }
    const ChartLineItem& accuracyLine() const { return *m_accuracyLine; }
    const ChartLineItem& wpmLine() const { return *m_wpmLine; }
    const ChartPointsItem& accuracyPoints() const { return *m_accuracyPoints; }
    const ChartPointsItem& wpmPoints() const { return *m_wpmPoints; }
    const QGraphicsRectItem& hoverRule() const { return *m_rule; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // Gives the chart the colours it takes from the palette; again at each change of the palette.
    void applyPalette();
    QGraphicsItem* addSeries(QAbstractSeries* series);
    void cacheStillItems();
    void placeMarks();
    void followHover();
    void showHover();
    void hoverAt(QPointF pointer);
    // The chart's two questions of its mapping, both measured from the plot area's leading edge in the hover
    // area's coordinates: the date at an x, and the x of a date; absent when the mapping gives no finite answer.
    std::optional<Database::TimePoint> dateAtX(qreal x) const;
    std::optional<qreal> xOfDate(Database::TimePoint date) const;
    QPointF plotAreaOrigin() const; // the plot area's top-left corner in the hover area's coordinates

    StatsView& m_view;
    chartTexts::SkeletonDateFormat m_tooltipDates;
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QWidget* m_hoverArea = nullptr;
    QPointer<ChartTooltip> m_tooltip; // the view's child
    QCategoryAxis* m_xAxis = nullptr;
    QValueAxis* m_yAxis = nullptr;
    QLineSeries* m_accuracySeries = nullptr;
    QLineSeries* m_wpmSeries = nullptr;
    ChartDateAxisItem* m_dateAxis = nullptr;
    ChartBandItem* m_accuracyBand = nullptr;
    ChartBandItem* m_wpmBand = nullptr;
    ChartLineItem* m_accuracyLine = nullptr;
    ChartLineItem* m_wpmLine = nullptr;
    ChartPointsItem* m_accuracyPoints = nullptr;
    ChartPointsItem* m_wpmPoints = nullptr;
    QGraphicsRectItem* m_rule = nullptr;
    double m_xMin = 0; // the x domain, in milliseconds since the epoch
    double m_xMax = 0;
    double m_yMax = 0;
    std::optional<std::size_t> m_shownSession; // index into the view's points
};
