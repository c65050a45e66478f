/*
 * Draws the date axis's grid lines and labels from ticks fixed at construction. place() turns each
 * tick's value into a chart x through scaleX and offsetX and keeps the plot area and the label
 * bounds; paint() then draws a line across the plot at each x and a label under it, moved inside
 * the bounds by chartMath::axisLabelLeft. The pen, font and colour setters only store their values
 * and schedule a repaint. place() must run before labelLefts() or paint(), since both read one
 * line per tick.
 */
#include "stats/ChartDateAxisItem.h"

#include "stats/ChartMath.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Between the plot's bottom edge and the labels, as the chart's own axis leaves it.
constexpr qreal labelGap = 5;

} // namespace

ChartDateAxisItem::ChartDateAxisItem(QList<Tick> ticks, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , m_ticks(std::move(ticks))
{
}

void ChartDateAxisItem::setGridPen(const QPen& pen)
{
    m_gridPen = pen;
    update();
}

void ChartDateAxisItem::setLabels(const QFont& font, const QColor& color)
{
    m_font = font;
    m_labelColor = color;
    update();
}

void ChartDateAxisItem::place(double scaleX, double offsetX, const QRectF& plotArea, const QRectF& bounds)
{
    // The bounding rectangle changes with `bounds`, so the scene must hear of it before
    // boundingRect() starts returning the new one.
    prepareGeometryChange();
    m_plotArea = plotArea;
    m_bounds = bounds;
    m_lines.clear();
    // Example: with scaleX 0.001 and offsetX -100, a tick at 200,000 ms lands at x 100.
    for (const Tick& tick : m_ticks)
        m_lines.append(offsetX + scaleX * tick.value);
}

QList<qreal> ChartDateAxisItem::labelLefts() const
{
    const QFontMetricsF metrics(m_font);
    QList<qreal> lefts;
    for (qsizetype i = 0; i < m_ticks.size(); ++i) {
        // Centred on the tick's line, then pushed inside the bounds: a label 60 wide for a tick at
        // x 10, with bounds from 0 to 400, starts at 0 rather than at -20.
        lefts.append(chartMath::axisLabelLeft(m_lines[i], metrics.horizontalAdvance(m_ticks[i].label), m_bounds.left(),
                                              m_bounds.right()));
    }
    return lefts;
}

void ChartDateAxisItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setPen(m_gridPen);
    for (const qreal x : m_lines)
        painter->drawLine(QPointF(x, m_plotArea.top()), QPointF(x, m_plotArea.bottom()));

    painter->setFont(m_font);
    painter->setPen(m_labelColor);
    const qreal height = QFontMetricsF(m_font).height();
    const QList<qreal> lefts = labelLefts();
    for (qsizetype i = 0; i < m_ticks.size(); ++i) {
        // On whole pixels, as the chart's own labels are: sharper text.
        const QRectF box(std::round(lefts[i]), m_plotArea.bottom() + labelGap, m_bounds.width(), height);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_ticks[i].label);
    }
    painter->restore();
}
