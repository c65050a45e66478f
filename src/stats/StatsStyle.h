#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

// Drawing helpers shared by the cards and the chart of the statistics window.

// The secondary colour: the palette's text colour at reduced opacity, so that it follows light and dark themes.
QColor secondaryColor(const QPalette& palette);

// The application's default family at `pixelSize` device-independent pixels, bold: the big figures of the cards.
QFont boldFont(int pixelSize);
// `font`, made smaller when `text` on one line is wider than `width` device-independent pixels, so that the whole
// text fits: a number or a date cut short would read as another, and a text that breaks no longer fits its card.
QFont fittedFont(QFont font, const QString& text, int width);

// The caption font of the chart's small texts (tooltip, axis labels, legend): the application's family at 10
// device-independent pixels.
QFont captionFont();

// A rounded outline of `width` pixels drawn wholly inside `rect`, with the cards' corner radius at the outer edge.
void strokeCardOutline(QPainter& painter, const QRectF& rect, const QColor& color, qreal width);

// The border of the streak cards and the accuracy card: 1 pixel of the secondary colour at opacity 0.4.
void drawCardBorder(QPainter& painter, const QRectF& rect, const QPalette& palette);
