#include "app/TrayImage.h"

#include "app/TrayGeometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>

namespace {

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

const QImage& TrayArtwork::keyboard(TrayIconImage image, QSize size, const QColor& colour)
{
    const QRgb rgba = colour.rgba();
    for (const Raster& raster : m_rasters) {
        if (raster.image == image && raster.size == size && raster.colour == rgba)
            return raster.pixels;
    }
    if (m_rasters.size() >= maxRasters)
        m_rasters.clear();

    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        (image == TrayIconImage::keyboard ? m_outline : m_filled)->render(&painter);
        // The drawings are black: keep their coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixels.rect(), colour);
    }
    m_rasters.push_back({image, size, rgba, std::move(pixels)});
    return m_rasters.back().pixels;
}

void TrayArtwork::paint(QPainter& painter, const QRect& rect, const TrayLabel& label, const TrayColours& colours)
{
    const QRect square = centredSquare(rect);
    if (square.isEmpty())
        return;
    // Drawn in the device's pixels, so that every bar of the text falls on whole pixels at any scale.
    const qreal devicePixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = std::max(1, qRound(square.width() * devicePixelRatio));

    QImage glyph(side, side, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter glyphPainter(&glyph);
        drawGlyph(glyphPainter, trayLabelLayout(side, label.text), label, colours.foreground);
    }
    QImage drawn = withHalo(glyph, colours.halo);
    drawn.setDevicePixelRatio(devicePixelRatio);
    painter.drawImage(square.topLeft(), drawn);
}

QImage TrayArtwork::withHalo(const QImage& glyph, const QColor& haloColour)
{
    // A rim of one device pixel in the halo colour keeps the glyph readable on a tray of any shade: under each
    // pixel lies the halo as opaque as the most opaque glyph pixel next to it.
    const int width = glyph.width();
    const int height = glyph.height();
    QImage result(glyph.size(), QImage::Format_ARGB32_Premultiplied);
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

void TrayArtwork::drawGlyph(QPainter& painter, const TrayLabelLayout& layout, const TrayLabel& label,
                            const QColor& colour)
{
    painter.drawImage(layout.keyboard.topLeft(), keyboard(label.image, layout.keyboard.size(), colour));
    if (label.text.isEmpty())
        return;
    if (!layout.bars.empty()) {
        for (const QRect& bar : layout.bars)
            painter.fillRect(bar, colour);
        return;
    }

    // A text that the bars cannot draw (a translated label) is written with the application's font, bold,
    // narrowed rather than cut where it is wider than the icon.
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferNoShaping);
    QFont reference = font;
    reference.setPixelSize(100);
    const qreal digitRatio = QFontMetricsF(reference).tightBoundingRect(QStringLiteral("0")).height() / 100;
    font.setPixelSize(std::max(1, qRound(layout.text.height() / std::max(digitRatio, 0.1))));
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(label.text);
    const qreal squeeze = textWidth > layout.text.width() ? layout.text.width() / textWidth : 1.0;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    painter.translate(layout.text.center().x() + 0.5, layout.text.bottom() + 1);
    painter.scale(squeeze, 1.0);
    painter.drawText(QPointF(-textWidth / 2, 0), label.text);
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
