#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QPoint>
#include <QRectF>

class QTransform;

// A still layer of the accuracy chart (a band, a line, the points of a series), drawn into an image of device
// pixels as soon as the chart places it and only copied when the window paints. Drawing 20,000 sessions takes
// tens of milliseconds however it is done; done when the chart is laid out, before the window shows, the window's
// first paint costs what it costs on a short history.
//
// The image holds the item's bounds for one device pixel ratio, its pixels on the device's. A paint on another
// ratio, or at a position that is not a whole number of device pixels, draws the layer directly instead.
class ChartLayerItem : public QGraphicsItem {
public:
    explicit ChartLayerItem(QGraphicsItem* parent);

    // Draws the layer into its image for `devicePixelRatio`, so that the next paint only copies it.
    void prerender(qreal devicePixelRatio);
    // The image the paints copy; null before prerender() and after the bounds changed.
    const QImage& image() const { return m_image; }

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // What the layer may cover, in the item's coordinates. Forgets the image.
    void setBounds(const QRectF& bounds);
    // Forgets the image, for a layer whose content changed.
    void invalidate();

    // Draws the layer in the item's coordinates; `toDevice` takes them to the device pixels they land on.
    virtual void draw(QPainter& painter, const QTransform& toDevice) const = 0;

private:
    QRectF m_bounds;
    QImage m_image;
    QPoint m_imageOrigin; // the image's top-left corner in device pixels from the item's origin
};
