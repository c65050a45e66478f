#include "StatsTestSupport.h"
#include "stats/ChartCurveItem.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Sessions whose accuracy jumps from one to the next, as real ones do, far more of them than device pixel columns.
QList<QPointF> varyingSessions(int count)
{
    std::mt19937 random(7);
    QList<QPointF> values;
    for (int i = 0; i < count; ++i)
        values.append({double(i), 30.0 + double(random() % 7001) / 100});
    return values;
}

// Layers of one size, drawn in their order over white: their own images, pixel for pixel.
QImage onWhite(std::initializer_list<const ChartLayerItem*> layers)
{
    QImage image((*layers.begin())->image().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const ChartLayerItem* layer : layers) {
        QImage pixels = layer->image();
        pixels.setDevicePixelRatio(1);
        painter.drawImage(0, 0, pixels);
    }
    return image;
}

// The same band and line through every session, straight from QPainter: the picture the layers must give. No pen,
// no line.
QImage everySession(const QList<QPointF>& values, const QTransform& valueToChart, qreal ratio, const QBrush& brush,
                    const QPen& pen, QSize size, QPoint deviceOrigin)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(QTransform::fromScale(ratio, ratio)
                              * QTransform::fromTranslate(-deviceOrigin.x(), -deviceOrigin.y()));
    QPainterPath band;
    band.moveTo(valueToChart.map(QPointF(values.front().x(), 0)));
    for (const QPointF& value : values)
        band.lineTo(valueToChart.map(value));
    band.lineTo(valueToChart.map(QPointF(values.back().x(), 0)));
    painter.fillPath(band, brush);
    if (pen.style() == Qt::NoPen)
        return image;
    painter.setPen(pen);
    for (qsizetype i = 1; i < values.size(); ++i)
        painter.drawLine(valueToChart.map(values[i - 1]), valueToChart.map(values[i]));
    return image;
}

// Pixels whose colour is off by more than a little in some channel.
int differingPixels(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int worst = std::max(
                {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            differing += worst > 8;
        }
    }
    return differing;
}

} // namespace

namespace {

const QPen accuracyPen(QColor(71, 71, 186), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

struct Geometry {
    const char* name;
    qreal ratio;
    qreal width; // of the plot, which starts between pixels
};

const Geometry geometries[] = {
    {"ratio 1", 1, 280},
    {"ratio 2", 2, 280},
    {"ratio 1.5", 1.5, 280},
    {"narrower after a resize", 1, 173},
};

QRectF plotOf(const Geometry& geometry)
{
    return {10.3, 10, geometry.width, 140};
}

QTransform valueToChart(const QList<QPointF>& values, const QRectF& plot)
{
    return {plot.width() / values.back().x(), 0, 0, -plot.height() / 100, plot.left(), plot.bottom()};
}

} // namespace

TEST(ChartLayers, BandIsFilledAsOnePiece)
{
    // Ten sessions a pixel along a smooth curve, which the columns' extremes follow closely, and an opaque fill:
    // every strip's edge shows if the strips do not meet.
    QList<QPointF> values;
    for (int i = 0; i < 3000; ++i)
        values.append({double(i), 60 + 30 * std::sin(i / 300.0)});
    const QBrush brush(QColor(71, 71, 186));
    for (const auto& geometry : geometries) {
        SCOPED_TRACE(geometry.name);
        const QRectF plot = plotOf(geometry);
        ChartBandItem band(values, nullptr);
        band.setBrush(brush);
        band.place(valueToChart(values, plot), plot);
        band.prerender(geometry.ratio);

        ASSERT_FALSE(band.image().isNull());
        EXPECT_EQ(band.image().devicePixelRatio(), geometry.ratio);
        const QRect device
            = QTransform::fromScale(geometry.ratio, geometry.ratio).mapRect(band.boundingRect()).toAlignedRect();
        EXPECT_EQ(band.image().size(), device.size()) << "one image pixel for each device pixel";

        const QImage expected = everySession(values, valueToChart(values, plot), geometry.ratio, brush, Qt::NoPen,
                                             device.size(), device.topLeft());
        const QImage drawn = onWhite({&band});
        keepGrab(drawn, QStringLiteral("band-") + QString::fromUtf8(geometry.name));
        EXPECT_LT(differingPixels(drawn, expected), drawn.width() * drawn.height() / 1000);
    }
}

TEST(ChartLayers, BandAndLineThroughColumnsExtremesLookLikeEverySession)
{
    const QList<QPointF> values = varyingSessions(3000);
    QLinearGradient gradient(0, 10, 0, 150);
    gradient.setColorAt(0, QColor(71, 71, 186, 90));
    gradient.setColorAt(1, QColor(71, 71, 186, 5));
    for (const auto& geometry : geometries) {
        SCOPED_TRACE(geometry.name);
        const QRectF plot = plotOf(geometry);
        ChartBandItem band(values, nullptr);
        band.setBrush(gradient);
        ChartLineItem line(values, nullptr);
        line.setPen(accuracyPen);
        band.place(valueToChart(values, plot), plot);
        line.place(valueToChart(values, plot), plot);
        band.prerender(geometry.ratio);
        line.prerender(geometry.ratio);
        ASSERT_EQ(line.image().size(), band.image().size());

        const QRect device
            = QTransform::fromScale(geometry.ratio, geometry.ratio).mapRect(band.boundingRect()).toAlignedRect();
        const QImage expected = everySession(values, valueToChart(values, plot), geometry.ratio, gradient, accuracyPen,
                                             device.size(), device.topLeft());
        const QImage drawn = onWhite({&band, &line});
        keepGrab(drawn, QStringLiteral("layers-") + QString::fromUtf8(geometry.name));
        // The line hides the band's ragged edge. What is left to differ lies at the ends of each column's strokes,
        // where a session left out stood a fraction of a pixel from the one kept: about one pixel in a hundred.
        EXPECT_LT(differingPixels(drawn, expected), drawn.width() * drawn.height() / 50);
    }
}
