#include "stats/StatsStyle.h"

#include "stats/StatsView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace {

constexpr qreal secondaryOpacity = 0.5;
constexpr qreal cardBorderOpacity = 0.4;
constexpr qreal cardBorderWidth = 1;
constexpr qreal outlineMiterLimit = 10;
constexpr int captionPixelSize = 10;
// Text made to fit shrinks in these steps (pixels or points) and not below this size.
constexpr qreal fittingStep = 1;
constexpr qreal minimumFittedSize = 1;

QFont applicationFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

QColor secondaryColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(color.alphaF() * secondaryOpacity);
    return color;
}

QFont boldFont(int pixelSize)
{
    QFont font = applicationFont(pixelSize);
    font.setBold(true);
    return font;
}

QFont fittedFont(QFont font, const QString& text, int width)
{
    const bool inPixels = font.pixelSize() > 0;
    const qreal size = inPixels ? font.pixelSize() : font.pointSizeF();
    const qreal wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide <= width || width <= 0)
        return font;
    // Glyphs do not grow exactly with the size, so start from the proportional size and step down until it fits.
    for (qreal smaller = size * width / wide; smaller > minimumFittedSize; smaller -= fittingStep) {
        if (inPixels)
            font.setPixelSize(static_cast<int>(smaller));
        else
            font.setPointSizeF(smaller);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

QFont captionFont()
{
    return applicationFont(captionPixelSize);
}

void strokeCardOutline(QPainter& painter, const QRectF& rect, const QColor& color, qreal width)
{
    // The pen is centred on the path: inset the path by half the width to keep the whole line inside the card,
    // and shrink the radius with it so that the outer edge keeps the cards' radius.
    const qreal inset = width / 2;
    const qreal radius = StatsView::cornerRadius - inset;
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(outlineMiterLimit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

void drawCardBorder(QPainter& painter, const QRectF& rect, const QPalette& palette)
{
    QColor color = secondaryColor(palette);
    color.setAlphaF(color.alphaF() * cardBorderOpacity);
    strokeCardOutline(painter, rect, color, cardBorderWidth);
}
