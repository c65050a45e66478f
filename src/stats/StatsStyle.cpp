#include "stats/StatsStyle.h"

#include "stats/StatsView.h"

#include <QApplication>
#include <QPainter>
#include <QPen>

namespace {

constexpr qreal secondaryOpacity = 0.5;
constexpr qreal cardBorderOpacity = 0.4;
constexpr qreal cardBorderWidth = 1;
constexpr qreal outlineMiterLimit = 10;
constexpr int captionPixelSize = 10;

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
