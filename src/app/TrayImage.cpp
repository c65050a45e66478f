#include "app/TrayImage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>

namespace {

// The drawings' size: their lines and keys fall on whole pixels at this size.
constexpr QSize drawingSize{21, 12};
// Shares of the square's side.
constexpr qreal aloneWidth = 0.92;
constexpr qreal withTextHeight = 0.40;
constexpr qreal textPixelSize = 0.50;
constexpr qreal textGap = 0.04;
constexpr std::size_t maxRasters = 16;

QRect centredSquare(const QRect& rect)
{
    const int side = std::min(rect.width(), rect.height());
    return {rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side};
}

} // namespace

TrayArtwork::TrayArtwork()
    : m_outline(std::make_unique<QSvgRenderer>(QStringLiteral(":/morlindo/keyboard.svg")))
    , m_filled(std::make_unique<QSvgRenderer>(QStringLiteral(":/morlindo/keyboard.fill.svg")))
{
}

TrayArtwork::~TrayArtwork() = default;

TrayColours TrayColours::fromPalette()
{
    const QPalette palette = QGuiApplication::palette();
    return {palette.color(QPalette::WindowText), palette.color(QPalette::Window)};
}

const QImage& TrayArtwork::keyboard(TrayIconImage image, QSize size, qreal devicePixelRatio, const QColor& colour)
{
    const QRgb rgba = colour.rgba();
    for (const Raster& raster : m_rasters) {
        if (raster.image == image && raster.size == size && raster.devicePixelRatio == devicePixelRatio
            && raster.colour == rgba)
            return raster.pixels;
    }
    if (m_rasters.size() >= maxRasters)
        m_rasters.clear();

    QImage pixels(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        (image == TrayIconImage::keyboard ? m_outline : m_filled)->render(&painter);
        // The drawings are black: keep their coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixels.rect(), colour);
    }
    pixels.setDevicePixelRatio(devicePixelRatio);
    m_rasters.push_back({image, size, devicePixelRatio, rgba, std::move(pixels)});
    return m_rasters.back().pixels;
}

void TrayArtwork::paint(QPainter& painter, const QRect& rect, const TrayLabel& label, const TrayColours& colours)
{
    const QRect square = centredSquare(rect);
    if (square.isEmpty())
        return;
    const qreal devicePixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    QImage glyph(square.size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(devicePixelRatio);
    glyph.fill(Qt::transparent);
    {
        QPainter glyphPainter(&glyph);
        drawGlyph(glyphPainter, square.width(), label, colours.foreground, devicePixelRatio);
    }

    painter.drawImage(square.topLeft(), withHalo(glyph, colours.halo));
}

QImage TrayArtwork::withHalo(const QImage& glyph, const QColor& haloColour)
{
    // A rim of one device pixel in the halo colour keeps the glyph readable on a tray of any shade: under each
    // pixel lies the halo as opaque as the most opaque glyph pixel next to it.
    const int width = glyph.width();
    const int height = glyph.height();
    QImage result(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(glyph.devicePixelRatio());
    const QRgb halo = haloColour.rgba();
    for (int y = 0; y < height; ++y) {
        const auto* above = reinterpret_cast<const QRgb*>(glyph.constScanLine(std::max(y - 1, 0)));
        const auto* row = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
        const auto* below = reinterpret_cast<const QRgb*>(glyph.constScanLine(std::min(y + 1, height - 1)));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb over = row[x];
            if (qAlpha(over) == 255) {
                out[x] = over;
                continue;
            }
            const int left = std::max(x - 1, 0);
            const int right = std::min(x + 1, width - 1);
            int rim = 0;
            for (const QRgb* line : {above, row, below})
                rim = std::max({rim, qAlpha(line[left]), qAlpha(line[x]), qAlpha(line[right])});
            if (rim == 0) {
                out[x] = over;
                continue;
            }
            const QRgb under = qPremultiply(qRgba(qRed(halo), qGreen(halo), qBlue(halo), rim * qAlpha(halo) / 255));
            // The glyph over its halo ("source over", both premultiplied).
            const int keep = 255 - qAlpha(over);
            out[x] = qRgba(qRed(over) + qRed(under) * keep / 255, qGreen(over) + qGreen(under) * keep / 255,
                           qBlue(over) + qBlue(under) * keep / 255, qAlpha(over) + qAlpha(under) * keep / 255);
        }
    }
    return result;
}

void TrayArtwork::drawGlyph(QPainter& painter, int side, const TrayLabel& label, const QColor& colour,
                            qreal devicePixelRatio)
{
    if (label.text.isEmpty()) {
        qreal scale = side * aloneWidth / drawingSize.width();
        // Near its own size the drawing is kept pixel for pixel, sharp in the usual 22 to 24 pixel trays.
        if (scale >= 0.9 && scale < 1.5)
            scale = 1;
        const QSize size(qRound(drawingSize.width() * scale), qRound(drawingSize.height() * scale));
        const QPoint topLeft((side - size.width()) / 2, (side - size.height()) / 2);
        painter.drawImage(topLeft, keyboard(label.image, size, devicePixelRatio, colour));
        return;
    }

    const int gap = qRound(side * textGap);
    const qreal scale = side * withTextHeight / drawingSize.height();
    const QSize size(qRound(drawingSize.width() * scale), qRound(drawingSize.height() * scale));
    painter.drawImage(QPoint((side - size.width()) / 2, gap), keyboard(label.image, size, devicePixelRatio, colour));

    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, qRound(side * textPixelSize)));
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(label.text);
    const QRectF textArea(0, gap + size.height(), side, side - gap - size.height());
    // A text wider than the square is narrowed, not cut: "100.0%" has to fit as well as "97.5%".
    const qreal squeeze = textWidth > side ? side / textWidth : 1.0;

    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    painter.translate(textArea.center());
    painter.scale(squeeze, 1.0);
    const qreal baseline = (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(-textWidth / 2, baseline), label.text);
}

TrayIconEngine::TrayIconEngine(std::shared_ptr<TrayArtwork> artwork, TrayLabel label, TrayColours colours)
    : m_artwork(std::move(artwork))
    , m_label(std::move(label))
    , m_colours(colours)
{
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    m_artwork->paint(*painter, rect, m_label, m_colours);
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, pixmap.rect(), mode, state);
    return pixmap;
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // What trays ask for; the drawing is sharp at any size.
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
}

QIconEngine* TrayIconEngine::clone() const
{
    return new TrayIconEngine(m_artwork, m_label, m_colours);
}

QString TrayIconEngine::key() const
{
    return QStringLiteral("morlindo-tray");
}
