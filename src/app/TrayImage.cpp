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

QColor TrayArtwork::defaultColour()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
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

void TrayArtwork::paint(QPainter& painter, const QRect& rect, const TrayLabel& label, const QColor& colour)
{
    const QRect square = centredSquare(rect);
    const qreal side = square.width();
    if (side <= 0)
        return;
    const qreal devicePixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    if (label.text.isEmpty()) {
        qreal scale = side * aloneWidth / drawingSize.width();
        // Near its own size the drawing is kept pixel for pixel, sharp in the usual 22 to 24 pixel trays.
        if (scale >= 0.9 && scale < 1.5)
            scale = 1;
        const QSize size(qRound(drawingSize.width() * scale), qRound(drawingSize.height() * scale));
        const QPoint topLeft(square.x() + (square.width() - size.width()) / 2,
                             square.y() + (square.height() - size.height()) / 2);
        painter.drawImage(topLeft, keyboard(label.image, size, devicePixelRatio, colour));
        return;
    }

    const int gap = qRound(side * textGap);
    const qreal scale = side * withTextHeight / drawingSize.height();
    const QSize size(qRound(drawingSize.width() * scale), qRound(drawingSize.height() * scale));
    painter.drawImage(QPoint(square.x() + (square.width() - size.width()) / 2, square.y() + gap),
                      keyboard(label.image, size, devicePixelRatio, colour));

    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, qRound(side * textPixelSize)));
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferNoShaping);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(label.text);
    const QRectF textArea(square.x(), square.y() + gap + size.height(), side, side - gap - size.height());
    // A text wider than the square is narrowed, not cut: "100.0%" has to fit as well as "97.5%".
    const qreal squeeze = textWidth > side ? side / textWidth : 1.0;

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    painter.translate(textArea.center());
    painter.scale(squeeze, 1.0);
    const qreal baseline = (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(-textWidth / 2, baseline), label.text);
    painter.restore();
}

TrayIconEngine::TrayIconEngine(std::shared_ptr<TrayArtwork> artwork, TrayLabel label, QColor colour)
    : m_artwork(std::move(artwork))
    , m_label(std::move(label))
    , m_colour(colour)
{
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    m_artwork->paint(*painter, rect, m_label, m_colour);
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
    return new TrayIconEngine(m_artwork, m_label, m_colour);
}

QString TrayIconEngine::key() const
{
    return QStringLiteral("morlindo-tray");
}
