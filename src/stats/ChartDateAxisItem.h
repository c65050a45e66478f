#pragma once

#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QString>

// The x axis's grid lines and labels: one dashed line across the plot and one label under it at each date tick,
// and nothing else. The label of a tick on the plot's edge moves inward as far as it must to be drawn whole. The
// chart's own axis keeps the ticks and the room for the labels; it draws neither grid lines nor labels, since it
// would draw a grid line on each edge of the plot where no tick is and hide a label that stands out of the plot.
class ChartDateAxisItem : public QGraphicsItem {
public:
    struct Tick {
        double value; // on the x axis: milliseconds since the epoch
        QString label;
    };

    ChartDateAxisItem(QList<Tick> ticks, QGraphicsItem* parent);

    void setGridPen(const QPen& pen);
    void setLabels(const QFont& font, const QColor& color);
    // Places the ticks with the chart's mapping of x values to its x; `bounds` is where labels may be drawn.
    void place(double scaleX, double offsetX, const QRectF& plotArea, const QRectF& bounds);

    // Where each label's left edge is, in the chart's coordinates, in the order of the ticks.
    QList<qreal> labelLefts() const;
    const QList<Tick>& ticks() const { return m_ticks; }
    // The x of each tick's grid line, in the chart's coordinates.
    const QList<qreal>& lines() const { return m_lines; }
    const QPen& gridPen() const { return m_gridPen; }
    QColor labelColor() const { return m_labelColor; }

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QList<Tick> m_ticks;
    QList<qreal> m_lines;
    QPen m_gridPen;
    QFont m_font;
    QColor m_labelColor;
    QRectF m_plotArea;
    QRectF m_bounds;
};
