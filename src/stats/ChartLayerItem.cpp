/*
 * Caches a layer's drawing as an image of device pixels. prerender() paints draw() into an image
 * that covers the bounds scaled by the device pixel ratio. paint() copies that image when the
 * painter only translates by whole device pixels, and otherwise calls draw() directly. setBounds()
 * and invalidate() drop the image, so the next paint that can use an image draws it again.
 */
#include "stats/ChartLayerItem.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

bool isWhole(qreal value)
{
    // The tolerance absorbs floating-point error in a translation that should come to a whole
    // number of device pixels.
    return std::abs(value - std::round(value)) < 1e-6;
}

} // namespace

ChartLayerItem::ChartLayerItem(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
}

void ChartLayerItem::setBounds(const QRectF& bounds)
{
    prepareGeometryChange();
    m_bounds = bounds;
    invalidate();
}

void ChartLayerItem::invalidate()
{
    m_image = QImage();
    update();
}

void ChartLayerItem::prerender(qreal devicePixelRatio)
{
    // The bounds are scaled to device pixels and rounded outward, so the image covers every pixel
    // the layer touches: bounds from 0.3 to 10.2 at ratio 2 become pixels 0 up to 21.
    const QRect device = QTransform::fromScale(devicePixelRatio, devicePixelRatio).mapRect(m_bounds).toAlignedRect();
    if (device.isEmpty()) {
        m_image = QImage();
        return;
    }
    QImage image(device.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scale first, then shift, so that the image's top-left pixel draws what lies at
        // device.topLeft().
        const QTransform toDevice = QTransform::fromScale(devicePixelRatio, devicePixelRatio)
            * QTransform::fromTranslate(-device.left(), -device.top());
        painter.setWorldTransform(toDevice);
        draw(painter, toDevice);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    m_image = std::move(image);
    // Kept so that paint() can put the image's first pixel back where it belongs relative to the
    // item.
    m_imageOrigin = device.topLeft();
}

void ChartLayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QTransform world = painter->worldTransform();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // The painter's translation in device pixels, used to test whether the cached image would land
    // on whole pixels.
    const QPointF offset(world.dx() * ratio, world.dy() * ratio);
    painter->save();
    if (world.type() <= QTransform::TxTranslate && isWhole(offset.x()) && isWhole(offset.y())) {
        // A missing image, or one made for another ratio, is drawn again before it is copied.
        if (m_image.isNull() || m_image.devicePixelRatio() != ratio)
            prerender(ratio);
        if (!m_image.isNull()) {
            painter->setWorldTransform(QTransform());
            // The world transform is reset, so drawImage takes logical positions: device pixels
            // divided by the ratio. The image's own ratio keeps its drawn size.
            const QPointF corner = (QPointF(std::round(offset.x()), std::round(offset.y())) + m_imageOrigin) / ratio;
            painter->drawImage(corner, m_image);
        }
    } else {
        // Scaled, turned or between device pixels: the image would not fit.
        painter->setRenderHint(QPainter::Antialiasing);
        draw(*painter, world * QTransform::fromScale(ratio, ratio));
    }
    painter->restore();
}
