#pragma once

#include "stats/ChartLayerItem.h"

#include <QColor>
#include <QGraphicsEllipseItem>
#include <QImage>
#include <QPointF>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// One kind of point of the accuracy chart (the accuracy of every session, or the words per minute of those that
// have them): a filled circle per session, all in one layer of the chart's scene. One item draws 20,000 circles in
// a few milliseconds, where a scatter series makes a graphics item per point.
// The hovered session's circle is drawn at its larger size by a child item laid right over it, so a hover changes
// one small item and repaints only around it; being a child, it stacks above these points and below whatever the
// chart draws after them.
class ChartPointsItem : public ChartLayerItem {
public:
    struct Point {
        std::size_t session; // index into the chart's sessions, ascending
        QPointF value; // x: milliseconds since the epoch; y: the value on the y axis
    };

    // `diameter` and `hoveredDiameter` in device-independent pixels.
    ChartPointsItem(QColor color, std::vector<Point> points, qreal diameter, qreal hoveredDiameter,
                    QGraphicsItem* parent);

    // Places the points with the chart's mapping of values to its coordinates, which is linear in x and y: the
    // map of two values with different x and y is enough. `plotArea` bounds where points can be.
    void place(const QTransform& valueToChart, const QRectF& plotArea);

    // Draws the point of session `session`, if this item has one, at the hovered size; nullopt for none.
    void setHoveredSession(std::optional<std::size_t> session);

    const std::vector<Point>& points() const { return m_points; }
    // Where a session's circle stands and how wide it is drawn; nullopt when this item has no point for it.
    std::optional<QPointF> position(std::size_t session) const;
    qreal diameter(std::size_t session) const;
    QColor color() const { return m_color; }

protected:
    void draw(QPainter& painter, const QTransform& toDevice) const override;

private:
    // Circles pre-drawn at a quarter-pixel grid of offsets: stamping them at whole device pixels places every
    // circle within an eighth of a pixel of where it belongs. Drawn at the item's diameter, for one scale of the
    // item's coordinates to device pixels.
    static constexpr int subpixelSteps = 4;
    struct Stamps {
        qreal scale = 0;
        std::array<QImage, subpixelSteps * subpixelSteps> images;
    };

    std::optional<std::size_t> pointOf(std::size_t session) const;
    void placeHoveredCircle();
    const Stamps& stamps(qreal scale) const;

    QColor m_color;
    std::vector<Point> m_points;
    std::vector<QPointF> m_positions; // in the chart's coordinates, one per point
    const qreal m_diameter;
    const qreal m_hoveredDiameter;
    std::optional<std::size_t> m_hoveredSession;
    QGraphicsEllipseItem* m_hoveredCircle;
    mutable Stamps m_stamps;
};
