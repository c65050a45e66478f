#pragma once

#include "stats/ChartLayerItem.h"

#include <QBrush>
#include <QList>
#include <QPen>
#include <QPointF>

// One series of the accuracy chart drawn through its sessions with straight segments: the band under it
// (ChartBandItem) or its line (ChartLineItem). Each is drawn through the first, lowest, highest and last session
// of every device pixel column, which looks the same as drawing through all of them (see
// chartMath::pixelColumnExtremes) and takes a few milliseconds where 20,000 sessions take hundreds.
class ChartCurveItem : public ChartLayerItem {
public:
    // `values`: x in milliseconds since the epoch, y on the y axis; ascending x.
    ChartCurveItem(QList<QPointF> values, QGraphicsItem* parent);

    const QList<QPointF>& values() const { return m_values; }

    // Places the curve with the chart's mapping of values to its coordinates; `plotArea` bounds where it can be.
    void place(const QTransform& valueToChart, const QRectF& plotArea);

protected:
    // The curve's outline in device pixels, `toDevice` taking the item's coordinates there: the points it is
    // drawn through.
    QList<QPointF> deviceOutline(const QTransform& toDevice) const;
    // The y of the value 0, in the item's coordinates.
    qreal baseline() const { return m_baseline; }

private:
    QList<QPointF> m_values;
    QList<QPointF> m_positions; // in the item's coordinates, one per value
    qreal m_baseline = 0;
};

// The area between a series and the value 0, filled with a brush. Filled in strips a few device pixels wide that
// meet on whole pixels, so every pixel is covered as by the band in one piece: Qt's rasterizer takes time that
// grows with the square of the edges crossing one row, and a band through thousands of sessions crosses each row
// a thousand times.
class ChartBandItem : public ChartCurveItem {
public:
    using ChartCurveItem::ChartCurveItem;

    // A gradient's coordinates are the item's.
    void setBrush(const QBrush& brush);
    const QBrush& brush() const { return m_brush; }

protected:
    void draw(QPainter& painter, const QTransform& toDevice) const override;

private:
    QBrush m_brush;
};

// A series' line, drawn segment by segment with a pen; on the plot's edges it stands out by half the pen.
class ChartLineItem : public ChartCurveItem {
public:
    using ChartCurveItem::ChartCurveItem;

    void setPen(const QPen& pen);
    const QPen& pen() const { return m_pen; }

protected:
    void draw(QPainter& painter, const QTransform& toDevice) const override;

private:
    QPen m_pen;
};
