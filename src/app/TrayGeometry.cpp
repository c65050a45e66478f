#include "app/TrayGeometry.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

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

constexpr QSize largeGrid{20, 12};
constexpr QSize smallGrid{13, 9};

// The digits take up to this share of the icon's height, in whole strokes; the larger keyboard is taken when it
// leaves them at least goodDigitHeight strokes, and bars need at least smallestDigitHeight.
constexpr double digitShare = 0.45;
constexpr int goodDigitHeight = 8;
constexpr int smallestDigitHeight = 5;
// Where bars do not fit, the font's text takes this share of the icon's height.
constexpr double fontShare = 0.4;
// Narrower than 3 strokes a digit has no counter; taller than 3 times its width it looks like a fence.
constexpr int narrowestDigit = 3;
constexpr int tallestDigitPerWidth = 3;
// Widths in strokes of the glyphs that come in more than one form.
struct GlyphForms {
    int one;
    int point;
    int percent;
};
// From the widest to the narrowest: a "1" with its flag, then a plain stroke; a percent sign with square dots, then
// with narrow ones. The point stays a square of its own. A label takes the first that fits: only "100.0%" ever
// needs to narrow, and at 22 pixels its narrowest forms fill the 20 inside the rim.
constexpr GlyphForms glyphForms[] = {{2, 2, 4}, {1, 2, 4}, {1, 2, 3}};
constexpr GlyphForms narrowestForms = glyphForms[std::size(glyphForms) - 1];
// "100.0%" at its narrowest, in strokes: the widest label, with five gaps of 1.
constexpr int strokesOfNarrowestWidestLabel
    = narrowestForms.one + 3 * narrowestDigit + narrowestForms.point + narrowestForms.percent + 5;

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

// Width in pixels of a glyph, for a stroke of `stroke` pixels and digits `digit` pixels wide.
int glyphWidth(QChar c, const GlyphForms& forms, int stroke, int digit)
{
    if (c == QLatin1Char('1'))
        return forms.one * stroke;
    if (c == QLatin1Char('.'))
        return forms.point * stroke;
    if (c == QLatin1Char('%'))
        return forms.percent * stroke;
    return digit;
}

int textWidth(const QString& text, const GlyphForms& forms, int stroke, int digit)
{
    int width = stroke * static_cast<int>(text.size() - 1);
    for (QChar c : text)
        width += glyphWidth(c, forms, stroke, digit);
    return width;
}

// The bars of one glyph in its box.
void addGlyph(std::vector<QRect>& bars, QChar c, const QRect& box, int stroke)
{
    const int x = box.x();
    const int y = box.y();
    const int w = box.width();
    const int h = box.height();
    if (c == QLatin1Char('.')) {
        bars.emplace_back(x, y + h - w, w, w);
        return;
    }
    if (c == QLatin1Char('%')) {
        // A dot at the top left and one at the bottom right, two strokes tall, a slash between them.
        const int dot = w / stroke / 2 * stroke;
        bars.emplace_back(x, y, dot, 2 * stroke);
        bars.emplace_back(x + w - dot, y + h - 2 * stroke, dot, 2 * stroke);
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
        bars.emplace_back(x + w - stroke, y, stroke, h);
        if (w > stroke)
            bars.emplace_back(x, y + stroke, w - stroke, stroke);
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

QRect centred(QSize size, const QRect& room)
{
    return {room.x() + (room.width() - size.width()) / 2, room.y() + (room.height() - size.height()) / 2, size.width(),
            size.height()};
}

// The largest whole multiple of a grid that fits `room`, the large grid first.
std::optional<std::pair<TrayKeyboardGrid, QSize>> wholeKeyboard(QSize room)
{
    for (TrayKeyboardGrid grid : {TrayKeyboardGrid::large, TrayKeyboardGrid::small}) {
        const QSize unit = trayKeyboardGridSize(grid);
        const int times = std::min(room.width() / unit.width(), room.height() / unit.height());
        if (times >= 1)
            return std::pair{grid, unit * times};
    }
    return std::nullopt;
}

// Puts the keyboard in `room`, centred: on whole pixels where a grid fits, else the large drawing scaled down.
void placeKeyboard(TrayLabelLayout& layout, const QRect& room)
{
    if (const auto whole = wholeKeyboard(room.size())) {
        layout.grid = whole->first;
        layout.keyboard = centred(whole->second, room);
        return;
    }
    const double scale = std::min(static_cast<double>(room.width()) / largeGrid.width(),
                                  static_cast<double>(room.height()) / largeGrid.height());
    layout.grid = TrayKeyboardGrid::large;
    layout.keyboard = centred(QSize(std::max(1, static_cast<int>(largeGrid.width() * scale)),
                                    std::max(1, static_cast<int>(largeGrid.height() * scale))),
                              room);
}

// A keyboard above digits `digitHeight` tall, with a rim between them, inside `inner`.
struct Stack {
    TrayKeyboardGrid grid;
    QSize keyboard;
    int digitHeight;
};

// The keyboard with the digits below it: the first keyboard, largest first, that leaves the digits at least
// `wanted` pixels; they get up to `tallest`.
std::optional<Stack> stackFor(QSize inner, int stroke, int wanted, int tallest)
{
    for (TrayKeyboardGrid grid : {TrayKeyboardGrid::large, TrayKeyboardGrid::small}) {
        const QSize unit = trayKeyboardGridSize(grid);
        for (int times = inner.width() / unit.width(); times >= 1; --times) {
            const QSize keyboard = unit * times;
            const int room = (inner.height() - trayRim - keyboard.height()) / stroke * stroke;
            if (room >= wanted)
                return Stack{grid, keyboard, std::min(room, tallest)};
        }
    }
    return std::nullopt;
}

} // namespace

QSize trayKeyboardGridSize(TrayKeyboardGrid grid)
{
    return grid == TrayKeyboardGrid::large ? largeGrid : smallGrid;
}

TrayLabelLayout trayLabelLayout(QSize size, const QString& text)
{
    TrayLabelLayout layout;
    const QRect icon(QPoint(0, 0), size);
    const QRect inner = icon.adjusted(trayRim, trayRim, -trayRim, -trayRim);
    if (inner.isEmpty())
        return layout;
    if (text.isEmpty()) {
        placeKeyboard(layout, inner);
        return layout;
    }

    // One stroke is a pixel up to an icon twice as wide as "100.0%" at its narrowest, two up to three times, ...
    const int stroke = std::max(1, inner.width() / strokesOfNarrowestWidestLabel);
    // The widest digits that let "100.0%" fit in its narrowest forms, the same for all labels, so that the label
    // keeps its look from one key to the next.
    constexpr int strokesBesideDigits = strokesOfNarrowestWidestLabel - 3 * narrowestDigit;
    const int widestDigit
        = std::max(narrowestDigit * stroke, (inner.width() - strokesBesideDigits * stroke) / 3 / stroke * stroke);
    const int tallest = std::max(
        smallestDigitHeight * stroke,
        std::min(static_cast<int>(size.height() * digitShare) / stroke * stroke, tallestDigitPerWidth * widestDigit));
    std::optional<Stack> stack = stackFor(inner.size(), stroke, std::min(tallest, goodDigitHeight * stroke), tallest);
    if (!stack)
        stack = stackFor(inner.size(), stroke, smallestDigitHeight * stroke, tallest);

    if (!stack) {
        // Too low for bars: the font writes what it can below a keyboard that fits.
        const int textHeight = std::max(1, static_cast<int>(size.height() * fontShare));
        const int textTop = inner.bottom() + 1 - textHeight;
        layout.text = QRect(0, textTop, size.width(), textHeight);
        placeKeyboard(layout, QRect(inner.x(), inner.y(), inner.width(), std::max(1, textTop - trayRim - inner.y())));
        return layout;
    }

    const int digitHeight = stack->digitHeight;
    const int top = inner.y() + (inner.height() - stack->keyboard.height() - trayRim - digitHeight) / 2;
    const int textTop = top + stack->keyboard.height() + trayRim;
    layout.grid = stack->grid;
    layout.keyboard = QRect(inner.x() + (inner.width() - stack->keyboard.width()) / 2, top, stack->keyboard.width(),
                            stack->keyboard.height());
    layout.text = QRect(0, textTop, size.width(), digitHeight);
    if (!hasBars(text))
        return layout;

    // Digits at most 3/5 as wide as they are tall.
    const int digit = std::min(widestDigit, std::max(narrowestDigit * stroke, digitHeight * 3 / 5 / stroke * stroke));
    // Inside the rim where a form fits there, else across the whole width, the rim cut at the sides.
    for (const int room : {inner.width(), size.width()}) {
        for (const GlyphForms& forms : glyphForms) {
            const int width = textWidth(text, forms, stroke, digit);
            if (width > room)
                continue;
            layout.text = QRect((size.width() - width) / 2, textTop, width, digitHeight);
            int x = layout.text.x();
            for (QChar c : text) {
                const int glyph = glyphWidth(c, forms, stroke, digit);
                addGlyph(layout.bars, c, QRect(x, textTop, glyph, digitHeight), stroke);
                x += glyph + stroke;
            }
            return layout;
        }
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
