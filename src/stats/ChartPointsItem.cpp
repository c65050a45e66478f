/*
 * Draws one chart series as filled circles. The constructor keeps the points, which must be
 * ascending by session because pointOf binary-searches them. place maps each value to chart
 * coordinates and sets the layer's bounds. draw paints the circles either as separate ellipses or
 * by copying pre-rendered images from stamps, which caches sixteen of them for one device scale.
 * The hovered circle is a child ellipse item that placeHoveredCircle moves onto the hovered point;
 * both place and setHoveredSession call it, so it follows new positions and new hovers.
 */
#include "stats/ChartPointsItem.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// m_positions starts with one default point per entry, so position and placeHoveredCircle index
// valid slots even before place runs.
ChartPointsItem::ChartPointsItem(QColor color, std::vector<Point> points, qreal diameter, qreal hoveredDiameter,
                                 QGraphicsItem* parent)
    : ChartLayerItem(parent)
    , m_color(color)
    , m_points(std::move(points))
    , m_positions(m_points.size())
    , m_diameter(diameter)
    , m_hoveredDiameter(hoveredDiameter)
    , m_hoveredCircle(new QGraphicsEllipseItem(this))
{
    m_hoveredCircle->setPen(Qt::NoPen);
    m_hoveredCircle->setBrush(m_color);
    m_hoveredCircle->hide();
}

void ChartPointsItem::place(const QTransform& valueToChart, const QRectF& plotArea)
{
    for (std::size_t i = 0; i < m_points.size(); ++i)
        m_positions[i] = valueToChart.map(m_points[i].value);
    // Circles on the plot's edges stand out of it by their radius.
    const qreal reach = m_diameter / 2 + 1;
    // With diameter 6, reach is 4: the circle's radius of 3 plus one pixel for antialiasing.
    setBounds(plotArea.adjusted(-reach, -reach, reach, reach));
    // Positions have just changed, so the hovered circle must move with them.
    placeHoveredCircle();
}

void ChartPointsItem::setHoveredSession(std::optional<std::size_t> session)
{
    if (session == m_hoveredSession)
        return;
    m_hoveredSession = session;
    placeHoveredCircle();
}

void ChartPointsItem::placeHoveredCircle()
{
    // A hovered session this series has no point for hides the circle.
    const auto point = m_hoveredSession ? pointOf(*m_hoveredSession) : std::nullopt;
    if (!point) {
        m_hoveredCircle->hide();
        return;
    }
    const QPointF& centre = m_positions[*point];
    const qreal radius = m_hoveredDiameter / 2;
    m_hoveredCircle->setRect(centre.x() - radius, centre.y() - radius, m_hoveredDiameter, m_hoveredDiameter);
    m_hoveredCircle->show();
}

std::optional<QPointF> ChartPointsItem::position(std::size_t session) const
{
    const auto point = pointOf(session);
    if (!point)
        return std::nullopt;
    return m_positions[*point];
}

qreal ChartPointsItem::diameter(std::size_t session) const
{
    // The hovered size is reported only while the circle is actually shown.
    return session == m_hoveredSession && m_hoveredCircle->isVisible() ? m_hoveredDiameter : m_diameter;
}

std::optional<std::size_t> ChartPointsItem::pointOf(std::size_t session) const
{
    // Finds the first point whose session is not below `session`. With sessions {2, 5, 9}, session
    // 5 gives index 1, while session 6 lands on 9 and yields nullopt.
    const auto found = std::lower_bound(m_points.begin(), m_points.end(), session,
                                        [](const Point& point, std::size_t s) { return point.session < s; });
    if (found == m_points.end() || found->session != session)
        return std::nullopt;
    return static_cast<std::size_t>(found - m_points.begin());
}

const ChartPointsItem::Stamps& ChartPointsItem::stamps(qreal scale) const
{
    Stamps& cache = m_stamps;
    // The images are rebuilt only when the scale differs from the cached one, for example after
    // the device pixel ratio changes.
    if (cache.scale == scale)
        return cache;
    cache.scale = scale;
    const qreal deviceDiameter = m_diameter * scale;
    // One clear pixel around the circle, and room for the largest offset.
    const int side = static_cast<int>(std::ceil(deviceDiameter + 1.0 - 1.0 / subpixelSteps)) + 2;
    for (int y = 0; y < subpixelSteps; ++y) {
        for (int x = 0; x < subpixelSteps; ++x) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter stamp(&image);
            stamp.setRenderHint(QPainter::Antialiasing);
            stamp.setPen(Qt::NoPen);
            stamp.setBrush(m_color);
            stamp.drawEllipse(
                QRectF(1.0 + qreal(x) / subpixelSteps, 1.0 + qreal(y) / subpixelSteps, deviceDiameter, deviceDiameter));
            stamp.end();
            // Row-major by vertical then horizontal step, the same index draw computes.
            cache.images[static_cast<std::size_t>(y * subpixelSteps + x)] = std::move(image);
        }
    }
    return cache;
}

void ChartPointsItem::draw(QPainter& painter, const QTransform& toDevice) const
{
    // Rotation, shear, projection or unequal x and y scales would make copied circles wrong, so
    // each one goes through the painter instead.
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22()) {
        // Turned or stretched: stamps would not fit, so draw every circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        for (const QPointF& position : m_positions)
            painter.drawEllipse(position, m_diameter / 2, m_diameter / 2);
        return;
    }

    const qreal scale = toDevice.m11();
    const Stamps& stamp = stamps(scale);
    // The world transform is replaced below, so it is saved here and restored after the loop.
    painter.save();
    // Draw in device pixels.
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    // From a stamp's top-left corner to its circle's centre, in device pixels.
    const qreal centreOffset = 1.0 + m_diameter * scale / 2;
    for (const QPointF& position : m_positions) {
        // The stamp's top-left corner in device pixels, split into whole pixels and a quarter-pixel offset.
        const QPointF corner = toDevice.map(position) - QPointF(centreOffset, centreOffset);
        qreal wholeX = std::floor(corner.x());
        qreal wholeY = std::floor(corner.y());
        auto stepX = std::lround((corner.x() - wholeX) * subpixelSteps);
        auto stepY = std::lround((corner.y() - wholeY) * subpixelSteps);
        // Rounding can reach a whole pixel: with a corner at 10.9, the fraction 0.9 times 4 rounds
        // to 4, so the image goes to pixel 11 with offset 0, an error of 0.1 pixel.
        if (stepX == subpixelSteps) {
            wholeX += 1;
            stepX = 0;
        }
        if (stepY == subpixelSteps) {
            wholeY += 1;
            stepY = 0;
        }
        // The circle inside the image starts 1 + step/4 pixels from the image's corner, which puts
        // its centre at the mapped position.
        painter.drawImage(QPointF(wholeX, wholeY),
                          stamp.images[static_cast<std::size_t>(stepY * subpixelSteps + stepX)]);
    }
    painter.restore();
}
