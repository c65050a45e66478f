#include "app/TrayGeometry.h"

#include <algorithm>
#include <cmath>

std::optional<QPoint> trayMenuPosition(const QRect& icon, const QSize& menu, const QRect& screen)
{
    if (icon.isEmpty())
        return std::nullopt;

    // The half the icon is in has the less room: the menu goes to the other side.
    const bool upperHalf = icon.center().y() < screen.center().y();
    int y = upperHalf ? icon.bottom() + 1 : icon.top() - menu.height();
    // Taller than the room there: on the screen at least, even if over the icon.
    y = std::max(std::min(y, screen.bottom() + 1 - menu.height()), screen.top());

    int x = icon.left();
    if (x + menu.width() > screen.right() + 1)
        x = icon.right() + 1 - menu.width();
    x = std::max(std::min(x, screen.right() + 1 - menu.width()), screen.left());
    return QPoint(x, y);
}

namespace {

// The keyboard drawings' own size: their lines and keys fall on whole pixels at this size.
constexpr QSize drawingSize{21, 12};
// Alone, the keyboard takes this share of the icon's width.
constexpr double aloneWidth = 0.92;
// With a text, the digits take this share of the icon's height, and from the usual 22 pixels on never less than
// 8 pixels.
constexpr double digitShare = 0.4;
constexpr int usualTray = 22;
constexpr int smallestDigitHeight = 8;
// The narrowest label the bars must fit, "100.0%", is this many strokes wide: "1" 2, three digits 3 each, the
// point 2, the percent sign 4, five gaps of 1.
constexpr int strokesOfWidestLabel = 22;

// The segments of a display's digit: top, upper left, upper right, middle, lower left, lower right, bottom.
enum Segment { top = 1, upperLeft = 2, upperRight = 4, middle = 8, lowerLeft = 16, lowerRight = 32, bottom = 64 };
constexpr int digitSegments[10] = {
    top | upperLeft | upperRight | lowerLeft | lowerRight | bottom, // 0
    upperRight | lowerRight, // 1, drawn with its own glyph
    top | upperRight | middle | lowerLeft | bottom, // 2
    top | upperRight | middle | lowerRight | bottom, // 3
    upperLeft | upperRight | middle | lowerRight, // 4
    top | upperLeft | middle | lowerRight | bottom, // 5
    top | upperLeft | middle | lowerLeft | lowerRight | bottom, // 6
    top | upperRight | lowerRight, // 7
    top | upperLeft | upperRight | middle | lowerLeft | lowerRight | bottom, // 8
    top | upperLeft | upperRight | middle | lowerRight | bottom, // 9
};

bool hasBars(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('%');
    });
}

// Widths in pixels of the glyphs, for a stroke of `stroke` pixels and digits `digit` pixels wide.
int glyphWidth(QChar c, int stroke, int digit)
{
    if (c == QLatin1Char('1'))
        return 2 * stroke;
    if (c == QLatin1Char('.'))
        return 2 * stroke;
    if (c == QLatin1Char('%'))
        return 4 * stroke;
    return digit;
}

int textWidth(const QString& text, int stroke, int digit)
{
    int width = stroke * static_cast<int>(text.size() - 1);
    for (QChar c : text)
        width += glyphWidth(c, stroke, digit);
    return width;
}

// The bars of one glyph in the box (x, top, width, height).
void addGlyph(std::vector<QRect>& bars, QChar c, const QRect& box, int stroke)
{
    const int x = box.x();
    const int y = box.y();
    const int w = box.width();
    const int h = box.height();
    if (c == QLatin1Char('.')) {
        bars.emplace_back(x, y + h - 2 * stroke, 2 * stroke, 2 * stroke);
        return;
    }
    if (c == QLatin1Char('%')) {
        // A square at the top left and one at the bottom right, a slash between them.
        bars.emplace_back(x, y, 2 * stroke, 2 * stroke);
        bars.emplace_back(x + w - 2 * stroke, y + h - 2 * stroke, 2 * stroke, 2 * stroke);
        const int last = w / stroke - 1;
        const int rows = std::max(h - 1, 1);
        for (int row = 0; row < h; ++row) {
            // From the bottom left corner to the top right one, one stroke wide, rounded to the nearest column.
            const int column = (2 * last * (h - 1 - row) + rows) / (2 * rows);
            bars.emplace_back(x + column * stroke, y + row, stroke, 1);
        }
        return;
    }
    if (c == QLatin1Char('1')) {
        bars.emplace_back(x + stroke, y, stroke, h);
        bars.emplace_back(x, y + stroke, stroke, stroke);
        return;
    }
    const int segments = digitSegments[c.unicode() - u'0'];
    const int mid = y + (h - stroke) / 2;
    const int upper = mid - y + stroke;
    const int lower = y + h - mid;
    if (segments & top)
        bars.emplace_back(x, y, w, stroke);
    if (segments & middle)
        bars.emplace_back(x, mid, w, stroke);
    if (segments & bottom)
        bars.emplace_back(x, y + h - stroke, w, stroke);
    if (segments & upperLeft)
        bars.emplace_back(x, y, stroke, upper);
    if (segments & upperRight)
        bars.emplace_back(x + w - stroke, y, stroke, upper);
    if (segments & lowerLeft)
        bars.emplace_back(x, mid, stroke, lower);
    if (segments & lowerRight)
        bars.emplace_back(x + w - stroke, mid, stroke, lower);
}

QRect keyboardIn(const QRect& area)
{
    // As large as the area allows, in the drawing's proportions, centred; at a whole multiple of its own size
    // where it fits at least once, so that its lines stay on whole pixels.
    double scale = std::min(static_cast<double>(area.width()) / drawingSize.width(),
                            static_cast<double>(area.height()) / drawingSize.height());
    if (scale >= 1)
        scale = std::floor(scale);
    const QSize size(std::max(1, static_cast<int>(std::lround(drawingSize.width() * scale))),
                     std::max(1, static_cast<int>(std::lround(drawingSize.height() * scale))));
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
            size.width(), size.height()};
}

} // namespace

TrayLabelLayout trayLabelLayout(int side, const QString& text)
{
    TrayLabelLayout layout;
    if (text.isEmpty()) {
        double scale = side * aloneWidth / drawingSize.width();
        // From near its own size on, the drawing is kept at a whole multiple of it, so that its lines stay on
        // whole pixels: pixel for pixel in the usual 22 to 24 pixel trays, doubled at a scale of 2.
        if (scale >= 0.9) {
            scale = std::round(scale);
            if (scale * drawingSize.width() > side)
                scale -= 1;
        }
        const QSize size(static_cast<int>(std::lround(drawingSize.width() * scale)),
                         static_cast<int>(std::lround(drawingSize.height() * scale)));
        layout.keyboard = QRect((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height());
        return layout;
    }

    // One stroke is a pixel up to the icon's twice the width of the widest label, two up to three times, ...
    const int stroke = std::max(1, side / strokesOfWidestLabel);
    // A rim of a stroke above and below keeps the halo inside the icon.
    // In whole strokes, so that the keyboard above can keep a whole multiple of its own size.
    const int digitHeight
        = stroke * std::max(static_cast<int>(side * digitShare) / stroke, side >= usualTray ? smallestDigitHeight : 1);
    const int textTop = side - stroke - digitHeight;
    // A stroke apart from the text: the halos of the two meet there.
    layout.keyboard = keyboardIn(QRect(0, 0, side, textTop - stroke));

    // Narrower digits than three strokes cannot be told apart: in a smaller icon the font does what it can.
    if (!hasBars(text) || textWidth(text, stroke, 3 * stroke) > side) {
        layout.text = QRect(0, textTop, side, digitHeight);
        return layout;
    }
    // The widest digits that let the text fit, no wider than they are tall.
    int digit = 3 * stroke;
    while (digit + stroke <= digitHeight * 3 / 5 && textWidth(text, stroke, digit + stroke) <= side)
        digit += stroke;
    const int width = textWidth(text, stroke, digit);
    layout.text = QRect((side - width) / 2, textTop, width, digitHeight);
    int x = layout.text.x();
    for (QChar c : text) {
        const int glyph = glyphWidth(c, stroke, digit);
        addGlyph(layout.bars, c, QRect(x, textTop, glyph, digitHeight), stroke);
        x += glyph + stroke;
    }
    return layout;
}

QPoint trayMenuPositionNear(QPoint point, const QSize& menu, const QRect& screen)
{
    // Panels are up to about 48 pixels thick, their icons centred in them.
    constexpr int largestIcon = 48;
    const QRect icon(point - QPoint(largestIcon / 2, largestIcon / 2), QSize(largestIcon, largestIcon));
    return *trayMenuPosition(icon, menu, screen);
}
