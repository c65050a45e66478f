#include "stats/AccuracyChart.h"

#include "stats/ChartCurveItem.h"
#include "stats/ChartDateAxisItem.h"
#include "stats/ChartMath.h"
#include "stats/ChartPointsItem.h"
#include "stats/ChartTooltip.h"
#include "stats/StatsStyle.h"
#include "stats/StatsView.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QLayout>
#include <QLegend>
#include <QLineSeries>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QValueAxis>

#include <unicode/calendar.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString accuracySeries = QStringLiteral("accuracy");
const QString wpmSeries = QStringLiteral("wpm");

constexpr qreal lineWidth = 2;
constexpr qreal accuracyBandTopOpacity = 0.35;
constexpr qreal accuracyBandBottomOpacity = 0.02;
constexpr qreal gridDash = 2;
constexpr qreal gridGap = 3;
constexpr qreal gridMiterLimit = 10;
// Axis lines, ticks and grid lines: the secondary colour, fainter.
constexpr qreal gridOpacity = 0.4;
constexpr qreal ruleWidth = 1;
constexpr QChar zeroWidthSpace(0x200B);

// Covers the chart view and reports where the pointer is; it draws nothing.
class HoverArea : public QWidget {
public:
    HoverArea(QWidget* parent, std::function<void(QPointF)> moved, std::function<void()> left)
        : QWidget(parent)
        , m_moved(std::move(moved))
        , m_left(std::move(left))
    {
        setMouseTracking(true);
    }

protected:
    void enterEvent(QEnterEvent* event) override { m_moved(event->position()); }
    void mouseMoveEvent(QMouseEvent* event) override { m_moved(event->position()); }
    void leaveEvent(QEvent*) override { m_left(); }

private:
    std::function<void(QPointF)> m_moved;
    std::function<void()> m_left;
};

QPen linePen(const QColor& color)
{
    return QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A series of the colour scale: its name and colour for the legend, and the chart's mapping. It holds no points.
QLineSeries* legendSeries(const QString& name, const QColor& color)
{
    auto* series = new QLineSeries;
    series->setName(name);
    series->setPen(linePen(color));
    return series;
}

} // namespace

AccuracyChart::AccuracyChart(StatsView& view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_tooltipDates(chartTexts::tooltipDateSkeleton, view.formats().dates,
                     *std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault()))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    build();
    connect(m_chart, &QChart::plotAreaChanged, this, &AccuracyChart::placeMarks);
    connect(&m_view, &StatsView::hoveredIDChanged, this, &AccuracyChart::followHover);
}

AccuracyChart::~AccuracyChart()
{
    delete m_tooltip;
}

ChartTooltip* AccuracyChart::tooltip() const
{
    return m_tooltip;
}

QRect AccuracyChart::frameRect() const
{
    return rect().adjusted(chartMath::markReach, chartMath::markReach, 0, 0);
}

QGraphicsItem* AccuracyChart::addSeries(QAbstractSeries* series)
{
    // The chart adds one graphics item per series as the chart's child; it is the one that was not there before.
    const auto before = m_chart->childItems();
    m_chart->addSeries(series);
    for (QGraphicsItem* item : m_chart->childItems()) {
        if (!before.contains(item))
            return item;
    }
    return nullptr;
}

void AccuracyChart::cacheStillItems()
{
    // What the chart draws is drawn once into a pixmap and then copied: a hover repaints a few small areas, which
    // must not stroke the dashed grid lines again. The axes make their items when they lay out, so this runs after
    // each layout. What a hover changes draws afresh, and so do the labels: cached text items of the axes and the
    // legend come out blank after their first paint. Our layers keep their own images.
    const std::function<void(QGraphicsItem*)> cache = [&](QGraphicsItem* item) {
        if (item == m_rule || qgraphicsitem_cast<QGraphicsTextItem*>(item))
            return;
        if (item == m_accuracyBand || item == m_wpmBand || item == m_accuracyLine || item == m_wpmLine
            || item == m_accuracyPoints || item == m_wpmPoints)
            return; // their hovered circles are the points' to move
        if (item != m_chart && item->cacheMode() == QGraphicsItem::NoCache)
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        for (QGraphicsItem* child : item->childItems())
            cache(child);
    };
    cache(m_chart);
}

void AccuracyChart::build()
{
    m_chart = new QChart;
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFrameShape(QFrame::NoFrame);
    m_chartView->setBackgroundBrush(Qt::NoBrush);
    m_chartView->viewport()->setAutoFillBackground(false);
    m_chartView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chartView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chart->setBackgroundVisible(false);
    m_chart->setBackgroundRoundness(0);
    // The plot starts where the frame does.
    m_chart->setMargins(QMargins(chartMath::markReach, chartMath::markReach, 0, 0));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(QLocale(QString::fromLatin1(m_view.formats().numbers.getName())));

    const auto& points = m_view.points();
    const auto domain = chartMath::xDomain(points).value_or(chartMath::DateRange{
        Database::systemNow() - chartMath::leastXSpan / 2, Database::systemNow() + chartMath::leastXSpan / 2});
    m_xMin = chartMath::msecsSinceEpoch(domain.min);
    m_xMax = chartMath::msecsSinceEpoch(domain.max);
    m_yMax = chartMath::yMax(points);

    QList<QPointF> accuracyValues, wpmValues;
    std::vector<ChartPointsItem::Point> accuracyPoints, wpmPoints;
    accuracyValues.reserve(qsizetype(points.size()));
    accuracyPoints.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& point = points[i];
        const double x = chartMath::msecsSinceEpoch(point.date);
        accuracyValues.append({x, point.accuracy});
        accuracyPoints.push_back({i, {x, point.accuracy}});
        // A session without words per minute adds nothing to their band, line and points.
        if (point.wpm) {
            wpmValues.append({x, *point.wpm});
            wpmPoints.push_back({i, {x, *point.wpm}});
        }
    }

    // The two series of the colour scale, for the legend and the mapping; they draw nothing. Then the marks, in
    // their stacking order: the two bands, the accuracy line and points, the words-per-minute line and points,
    // the hover rule. Every curve is straight segments between sessions.
    m_accuracySeries = legendSeries(accuracySeries, StatsView::accuracyColor());
    m_wpmSeries = legendSeries(wpmSeries, StatsView::wpmColor());
    const QGraphicsItem* seriesItem = addSeries(m_accuracySeries);
    addSeries(m_wpmSeries);
    // Our items share the series' z value, so the order in which they join the chart stacks them.
    const qreal seriesZ = seriesItem ? seriesItem->zValue() : 0;

    const qreal pointDiameter = chartMath::symbolDiameter(chartMath::pointSymbolSize);
    const qreal hoveredDiameter = chartMath::symbolDiameter(chartMath::hoveredPointSymbolSize);

    m_accuracyBand = new ChartBandItem(accuracyValues, m_chart);
    m_wpmBand = new ChartBandItem(wpmValues, m_chart);
    m_wpmBand->setBrush(Qt::white);
    m_accuracyLine = new ChartLineItem(accuracyValues, m_chart);
    m_accuracyLine->setPen(linePen(StatsView::accuracyColor()));
    m_accuracyPoints = new ChartPointsItem(StatsView::accuracyColor(), std::move(accuracyPoints), pointDiameter,
                                           hoveredDiameter, m_chart);
    m_wpmLine = new ChartLineItem(wpmValues, m_chart);
    m_wpmLine->setPen(linePen(StatsView::wpmColor()));
    m_wpmPoints
        = new ChartPointsItem(StatsView::wpmColor(), std::move(wpmPoints), pointDiameter, hoveredDiameter, m_chart);
    for (QGraphicsItem* layer : std::initializer_list<QGraphicsItem*>{m_accuracyBand, m_wpmBand, m_accuracyLine,
                                                                      m_accuracyPoints, m_wpmLine, m_wpmPoints})
        layer->setZValue(seriesZ);

    m_rule = new QGraphicsRectItem(m_chart);
    m_rule->setPen(Qt::NoPen);
    m_rule->setZValue(seriesZ);
    m_rule->hide();

    // Axes: dates along the bottom, labelled at midnights with ICU's day and abbreviated month; the one y scale
    // of both metrics from 0 to yMax, labelled on the right. Their colours come from the palette (applyPalette).
    // The chart's own x axis draws the axis line and the ticks and keeps the labels' room under the plot; the
    // date axis item draws the grid lines and the labels.
    auto* xAxis = new QCategoryAxis;
    xAxis->setRange(m_xMin, m_xMax);
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Every category ends at a tick; the first begins off the plot.
    xAxis->setStartValue(m_xMin - (m_xMax - m_xMin));
    QList<ChartDateAxisItem::Tick> ticks;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(*zone, m_view.formats().dates, status));
    if (U_SUCCESS(status)) {
        const chartTexts::SkeletonDateFormat axisDates(chartTexts::axisDateSkeleton, m_view.formats().dates, *zone);
        for (const auto tick : chartMath::dateTicks(domain, *calendar)) {
            const double value = chartMath::msecsSinceEpoch(tick);
            ticks.append({value, axisDates.format(tick)});
            // The axis keys its categories by label, and yearly ticks share one ("Jan 1"): the later ones get
            // zero-width spaces.
            QString category = ticks.constLast().label;
            while (xAxis->categoriesLabels().contains(category))
                category += zeroWidthSpace;
            xAxis->append(category, value);
        }
    }
    xAxis->setGridLineVisible(false);
    m_dateAxis = new ChartDateAxisItem(std::move(ticks), m_chart);
    m_dateAxis->setZValue(seriesZ - 1); // under the marks

    auto* yAxis = new QValueAxis;
    yAxis->setRange(0, m_yMax);
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(0);
    yAxis->setTickInterval(chartMath::yTickInterval(m_yMax));
    yAxis->setLabelFormat(QStringLiteral("%.0f"));
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(xAxis), static_cast<QAbstractAxis*>(yAxis)})
        axis->setLabelsFont(captionFont());
    xAxis->setLabelsBrush(Qt::transparent); // room only
    m_xAxis = xAxis;
    m_yAxis = yAxis;
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    m_chart->addAxis(yAxis, Qt::AlignRight);
    for (QAbstractSeries* series : m_chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }

    // The legend names the two series of the colour scale, below the plot.
    QLegend* legend = m_chart->legend();
    legend->setAlignment(Qt::AlignBottom);
    legend->setFont(captionFont());
    applyPalette();

    m_hoverArea = new HoverArea(
        this, [this](QPointF pointer) { hoverAt(pointer); }, [this] { m_view.setHoveredID(std::nullopt); });
    m_tooltip = new ChartTooltip(&m_view);
    m_tooltip->hide();
}

void AccuracyChart::applyPalette()
{
    // Labels in the secondary colour; axis lines, ticks and grid lines in it, fainter; the legend's texts in the
    // text colour.
    const QColor labelColor = secondaryColor(palette());
    QColor gridColor = labelColor;
    gridColor.setAlphaF(gridColor.alphaF() * gridOpacity);
    m_xAxis->setLinePenColor(gridColor);
    m_yAxis->setLinePenColor(gridColor);
    m_yAxis->setGridLineColor(gridColor);
    m_yAxis->setLabelsBrush(labelColor);
    QPen gridPen(gridColor, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    gridPen.setDashPattern({gridDash, gridGap});
    gridPen.setDashOffset(0);
    gridPen.setMiterLimit(gridMiterLimit);
    m_dateAxis->setGridPen(gridPen);
    m_dateAxis->setLabels(captionFont(), labelColor);
    m_chart->legend()->setLabelColor(palette().color(QPalette::WindowText));

    // One rule for each session, all alike at the hovered session's date: they draw as one line whose opacity is
    // that of one rule laid over itself once per session, 1 - (1 - a)^n, with a the secondary colour's own alpha
    // times 0.4.
    QColor ruleColor = labelColor;
    ruleColor.setAlphaF(
        chartMath::stackedOpacity(ruleColor.alphaF() * chartMath::hoverRuleOpacity, m_view.points().size()));
    m_rule->setBrush(ruleColor);
}

void AccuracyChart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void AccuracyChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_chartView->setGeometry(rect());
    m_hoverArea->setGeometry(frameRect());
}

void AccuracyChart::placeMarks()
{
    const QRectF plot = m_chart->plotArea();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;

    // The chart's mapping from values to its coordinates is linear in x and in y: two corners give it.
    const QPointF low(m_xMin, 0);
    const QPointF high(m_xMax, m_yMax);
    const QPointF lowAt = m_chart->mapToPosition(low, m_accuracySeries);
    const QPointF highAt = m_chart->mapToPosition(high, m_accuracySeries);
    const qreal scaleX = (highAt.x() - lowAt.x()) / (high.x() - low.x());
    const qreal scaleY = (highAt.y() - lowAt.y()) / (high.y() - low.y());
    const QTransform valueToChart(scaleX, 0, 0, scaleY, lowAt.x() - scaleX * low.x(), lowAt.y() - scaleY * low.y());

    // The accuracy band's gradient runs from the top of the plot to its bottom.
    QLinearGradient gradient(plot.topLeft(), plot.bottomLeft());
    QColor topColor = StatsView::accuracyColor();
    topColor.setAlphaF(accuracyBandTopOpacity);
    QColor bottomColor = StatsView::accuracyColor();
    bottomColor.setAlphaF(accuracyBandBottomOpacity);
    gradient.setColorAt(0, topColor);
    gradient.setColorAt(1, bottomColor);
    m_accuracyBand->setBrush(gradient);

    m_dateAxis->place(scaleX, lowAt.x() - scaleX * low.x(), plot, m_chart->rect());

    // Drawn now, while the window lays out, rather than when it first paints.
    const qreal ratio = devicePixelRatioF();
    for (ChartCurveItem* curve :
         std::initializer_list<ChartCurveItem*>{m_accuracyBand, m_wpmBand, m_accuracyLine, m_wpmLine}) {
        curve->place(valueToChart, plot);
        curve->prerender(ratio);
    }
    for (ChartPointsItem* points : {m_accuracyPoints, m_wpmPoints}) {
        points->place(valueToChart, plot);
        points->prerender(ratio);
    }

    cacheStillItems();
    showHover();
}

void AccuracyChart::followHover()
{
    const auto& points = m_view.points();
    const Database::SessionStat* hovered = m_view.hoveredPoint();
    const auto session = hovered ? std::optional(static_cast<std::size_t>(hovered - points.data())) : std::nullopt;
    // Every pointer event writes the selection; only a change of session changes what is drawn.
    if (session == m_shownSession)
        return;
    m_shownSession = session;
    showHover();
}

void AccuracyChart::showHover()
{
    m_accuracyPoints->setHoveredSession(m_shownSession);
    m_wpmPoints->setHoveredSession(m_shownSession);
    if (!m_shownSession) {
        m_rule->hide();
        m_tooltip->hide();
        return;
    }
    const auto& point = m_view.points()[*m_shownSession];
    const auto x = xOfDate(point.date);
    if (!x) {
        // No position for the date: the points stay enlarged, nothing else shows.
        m_rule->hide();
        m_tooltip->hide();
        return;
    }
    const QRectF plot = m_chart->plotArea();
    const qreal ruleX = plot.left() + *x;
    // Filled rather than stroked: the same pixels, without the stroker.
    m_rule->setRect(ruleX - ruleWidth / 2, plot.top(), ruleWidth, plot.height());
    m_rule->show();

    m_tooltip->setTexts(m_tooltipDates.format(point.date), chartTexts::accuracyText(point.accuracy),
                        chartTexts::wpmText(point.wpm));
    const QSize size = m_tooltip->sizeHint();
    // x is measured from the plot area's leading edge and used unchanged in the hover area's coordinates.
    const qreal centreX = chartMath::tooltipCenterX(*x, m_hoverArea->width());
    const QPoint inArea(qRound(centreX - size.width() / 2.0), qRound(chartMath::tooltipCenterY - size.height() / 2.0));
    m_tooltip->setGeometry(QRect(m_view.mapFromGlobal(m_hoverArea->mapToGlobal(inArea)), size));
    m_tooltip->show();
    m_tooltip->raise();
    // The box's new width applies now, not at the next turn of the event loop.
    m_tooltip->layout()->activate();
}

void AccuracyChart::hoverAt(QPointF pointer)
{
    // Only x counts: from the plot area's leading edge, turned into a date by the chart's mapping.
    const auto date = dateAtX(pointer.x() - plotAreaOrigin().x());
    const Database::SessionStat* nearest = date ? chartMath::nearestPoint(m_view.points(), *date) : nullptr;
    m_view.setHoveredID(nearest ? std::optional(nearest->id) : std::nullopt);
}

QPointF AccuracyChart::plotAreaOrigin() const
{
    // Chart -> scene -> the view's viewport -> the hover area, which covers the view exactly.
    const QPointF inScene = m_chart->mapToScene(m_chart->plotArea().topLeft());
    const QPointF inViewport = m_chartView->viewportTransform().map(inScene);
    return m_hoverArea->mapFrom(this, m_chartView->viewport()->mapTo(this, inViewport));
}

std::optional<Database::TimePoint> AccuracyChart::dateAtX(qreal x) const
{
    const QRectF plot = m_chart->plotArea();
    if (plot.width() <= 0)
        return std::nullopt;
    const QPointF value = m_chart->mapToValue(QPointF(plot.left() + x, plot.top()), m_accuracySeries);
    return chartMath::instantAtMSecs(value.x());
}

std::optional<qreal> AccuracyChart::xOfDate(Database::TimePoint date) const
{
    const QRectF plot = m_chart->plotArea();
    if (plot.width() <= 0)
        return std::nullopt;
    const QPointF position = m_chart->mapToPosition(QPointF(chartMath::msecsSinceEpoch(date), 0), m_accuracySeries);
    if (!std::isfinite(position.x()))
        return std::nullopt;
    return position.x() - plot.left();
}
