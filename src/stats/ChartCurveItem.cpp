#include "stats/ChartCurveItem.h"

#include "stats/ChartMath.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Device pixels per strip of a band: narrow enough that few edges cross a row of one strip, wide enough that the
// strips' own cost stays small.
constexpr int bandStripWidth = 2;

// The y of `outline` at `x`: just right of x on its leading edge (`left`), just left of x on its trailing edge,
// which differ where the outline steps straight up or down at x.
qreal outlineY(const QList<QPointF>& outline, qreal x, bool left)
{
    const auto after = left ? std::upper_bound(outline.begin(), outline.end(), x,
                                               [](qreal value, const QPointF& p) { return value < p.x(); })
                            : std::lower_bound(outline.begin(), outline.end(), x,
                                               [](const QPointF& p, qreal value) { return p.x() < value; });
    if (after == outline.begin())
        return after->y();
    if (after == outline.end())
        return outline.back().y();
    const QPointF a = *(after - 1);
    const QPointF b = *after;
    if (b.x() == a.x())
        return left ? a.y() : b.y();
    return a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
}

} // namespace

ChartCurveItem::ChartCurveItem(QList<QPointF> values, QGraphicsItem* parent)
    : ChartLayerItem(parent)
    , m_values(std::move(values))
    , m_positions(m_values.size())
{
}

void ChartCurveItem::place(const QTransform& valueToChart, const QRectF& plotArea)
{
    for (qsizetype i = 0; i < m_values.size(); ++i)
        m_positions[i] = valueToChart.map(m_values[i]);
    m_baseline = valueToChart.map(QPointF(0, 0)).y();
    // Lines and caps on the plot's edges reach beyond it by half a pen.
    setBounds(plotArea.adjusted(-2, -2, 2, 2));
}

QList<QPointF> ChartCurveItem::deviceOutline(const QTransform& toDevice) const
{
    QList<QPointF> device(m_positions.size());
    for (qsizetype i = 0; i < m_positions.size(); ++i)
        device[i] = toDevice.map(m_positions[i]);
    return chartMath::pixelColumnExtremes(device);
}

void ChartBandItem::setBrush(const QBrush& brush)
{
    m_brush = brush;
    invalidate();
}

void ChartBandItem::draw(QPainter& painter, const QTransform& toDevice) const
{
    const QList<QPointF> outline = deviceOutline(toDevice);
    if (outline.size() < 2 || toDevice.type() > QTransform::TxScale)
        return;
    const QTransform fromDevice = toDevice.inverted();
    const qreal base = toDevice.map(QPointF(0, baseline())).y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_brush);
    // Strips from one whole device pixel to the next; the first and the last end where the band does.
    qsizetype inside = 0; // the first outline point right of the strip's leading edge
    for (qreal left = outline.front().x(); left < outline.back().x();) {
        const qreal right = std::min(std::floor(left) + bandStripWidth, outline.back().x());
        QPolygonF strip;
        strip << QPointF(left, base) << QPointF(left, outlineY(outline, left, true));
        while (inside < outline.size() && outline[inside].x() <= left)
            ++inside;
        for (qsizetype i = inside; i < outline.size() && outline[i].x() < right; ++i)
            strip << outline[i];
        strip << QPointF(right, outlineY(outline, right, false)) << QPointF(right, base);
        painter.drawPolygon(fromDevice.map(strip));
        left = right;
    }
}

void ChartLineItem::setPen(const QPen& pen)
{
    m_pen = pen;
    invalidate();
}

void ChartLineItem::draw(QPainter& painter, const QTransform& toDevice) const
{
    const QList<QPointF> outline = toDevice.inverted().map(QPolygonF(deviceOutline(toDevice)));
    painter.setPen(m_pen);
    // One segment at a time, as one long polyline is slow to stroke.
    for (qsizetype i = 1; i < outline.size(); ++i)
        painter.drawLine(outline[i - 1], outline[i]);
}
