/*
 * Checks the tray's pure geometry: where trayMenuPosition and trayMenuPositionNear put a menu
 * beside an icon or a point on a screen, and how trayLabelLayout fits the keyboard drawing and the
 * accuracy text into an icon. Each test walks a table, with SCOPED_TRACE naming the row that
 * fails. The label tests rebuild what the layout promises from its bars. columnRuns splits the
 * bars into glyph columns and boundsOf unites them, so the bars must match the text box, stay
 * inside the icon with their rim, and give every digit one width.
 */
#include "app/TrayGeometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

TEST(TrayGeometry, TheMenuOpensBelowAnIconUpAboveAnIconDownAndStaysOnTheScreen)
{
    // The screen and menu most rows share; rows that test a tall or wide menu or a second screen
    // give their own.
    const QRect screen(0, 0, 1024, 768);
    const QSize menu(220, 230);
    const struct {
        const char* name;
        QRect icon;
        QSize menu;
        QRect screen;
        // nullopt where no position can be given: for a null icon or one of no size.
        std::optional<QPoint> position;
    } cases[] = {
        {"top panel, left: below the icon, left edges together", {1, 1, 22, 22}, menu, screen, QPoint(1, 23)},
        {"top panel, right end: right edges together", {1000, 0, 24, 24}, menu, screen, QPoint(804, 24)},
        {"top panel, near the right end: right edges together", {900, 0, 24, 24}, menu, screen, QPoint(704, 24)},
        {"bottom panel: above the icon", {300, 744, 24, 24}, menu, screen, QPoint(300, 514)},
        {"bottom panel, right end", {1000, 744, 24, 24}, menu, screen, QPoint(804, 514)},
        {"a panel at mid-height, upper half: below", {0, 300, 24, 24}, menu, screen, QPoint(0, 324)},
        {"a panel at mid-height, lower half: above", {0, 500, 24, 24}, menu, screen, QPoint(0, 270)},
        {"no room on either side: on the screen, over the icon",
         {0, 300, 24, 24},
         QSize(220, 700),
         screen,
         QPoint(0, 68)},
        {"a second screen, at its right end", {2280, 0, 24, 24}, menu, QRect(1024, 0, 1280, 1024), QPoint(2084, 24)},
        {"a menu wider than the screen: its left edge on the screen's",
         {10, 0, 24, 24},
         QSize(1100, 200),
         screen,
         QPoint(0, 24)},
        {"the tray does not say where the icon is", QRect(), menu, screen, std::nullopt},
        {"an icon of no size", QRect(10, 10, 0, 0), menu, screen, std::nullopt},
    };
    // Traced: the icon at 1000,0 of 24 ends at 1023, so the right-aligned 220-wide menu starts at
    // 1024 − 220 = 804 and sits just below, at y 24. At the bottom, the icon's top 744 less the
    // menu's 230 gives 514. A 700-tall menu fits neither above 300 nor below 324, so it is held on
    // the screen at 768 − 700 = 68.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trayMenuPosition(c.icon, c.menu, c.screen), c.position);
    }
}

namespace {

// The columns of the icon that the bars cover, as runs: one run per glyph when the glyphs stand apart.
std::vector<std::pair<int, int>> columnRuns(const std::vector<QRect>& bars, int width)
{
    // One flag per column of the icon. at() throws for a bar that reaches outside 0 to width − 1,
    // which fails the test.
    std::vector<bool> inked(static_cast<std::size_t>(width), false);
    for (const QRect& bar : bars) {
        for (int x = bar.left(); x <= bar.right(); ++x)
            inked.at(static_cast<std::size_t>(x)) = true;
    }
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < width; ++x) {
        if (!inked[static_cast<std::size_t>(x)])
            continue;
        // A column opens a new run unless it follows the last run's end: inked columns 1, 2, 3 and
        // 5 give the runs (1,3) and (5,5).
        if (runs.empty() || runs.back().second != x - 1)
            runs.emplace_back(x, x);
        else
            runs.back().second = x;
    }
    return runs;
}

QRect boundsOf(const std::vector<QRect>& bars)
{
    // A null QRect united with a rectangle gives that rectangle, so an empty list of bars yields a
    // null rectangle.
    QRect bounds;
    for (const QRect& bar : bars)
        bounds |= bar;
    return bounds;
}

QRect withRim(const QRect& rect)
{
    // Grows the rectangle by trayRim pixels on every side, the room the rim around the ink takes.
    return rect.adjusted(-trayRim, -trayRim, trayRim, trayRim);
}

std::string named(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

// For gtest's messages: a rectangle as its corner and size rather than its bytes.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

TEST(TrayGeometry, EveryAccuracyFrom0To100IsInBarsAtEveryTraySize)
{
    const struct {
        const char* tray;
        QSize size;
        // The digits' least height, and whether the text keeps its rim inside the icon at the sides.
        int digitHeight;
        bool rimInside;
    } trays[] = {
        {"trayer 20", {22, 18}, 6, true},
        {"trayer 22", {22, 20}, 8, true},
        {"trayer 24, KDE Plasma", {22, 22}, 8, true},
        {"trayer 26", {22, 24}, 8, true},
        {"trayer 32", {22, 30}, 8, true},
        {"a square tray of 24", {24, 24}, 8, true},
        {"a square tray of 32", {32, 32}, 8, true},
        {"KDE Plasma at a scale of 2", {44, 44}, 16, true},
        {"a square tray of 24 at a scale of 2", {48, 48}, 16, true},
        {"a tray that gives 20 wide", {20, 22}, 8, false},
    };
    // All 1001 labels from 0.0% to 100.0% in steps of a tenth, each with one decimal.
    std::vector<QString> labels;
    for (int tenths = 0; tenths <= 1000; ++tenths)
        labels.push_back(QString::asprintf("%.1f%%", tenths / 10.0));
    for (const auto& tray : trays) {
        const QRect icon(QPoint(0, 0), tray.size);
        // The widths of the digits other than '1', gathered over every label of this tray.
        std::set<int> digitWidths;
        for (const QString& label : labels) {
            SCOPED_TRACE(std::string(tray.tray) + " " + label.toStdString());
            const TrayLabelLayout layout = trayLabelLayout(tray.size, label);
            ASSERT_FALSE(layout.bars.empty());
            const QRect ink = boundsOf(layout.bars);
            EXPECT_EQ(ink, layout.text);
            // Only the 20-wide tray lets the text's rim leave the icon at the sides; there the ink
            // alone must fit.
            EXPECT_TRUE(icon.contains(tray.rimInside ? withRim(ink) : ink));
            EXPECT_TRUE(icon.contains(withRim(layout.keyboard)));
            // At least trayRim empty rows must lie between the keyboard's bottom and the text's
            // top.
            EXPECT_LT(layout.keyboard.bottom() + trayRim, ink.top()) << "the keyboard touches the text";
            EXPECT_GE(ink.height(), tray.digitHeight);
            // The keyboard at a whole multiple of its grid: its lines stay sharp.
            const QSize grid = trayKeyboardGridSize(layout.grid);
            // Integer division finds the scale, and the size check below then fails any keyboard
            // that is not exactly a whole multiple of the grid.
            const int times = layout.keyboard.width() / grid.width();
            EXPECT_GE(times, 1);
            EXPECT_EQ(layout.keyboard.size(), grid * times);

            // Every glyph stands apart, the point too, which is a square on the baseline.
            const auto runs = columnRuns(layout.bars, tray.size.width());
            // One run per character, the point and the percent sign included, so touching glyphs
            // or a split glyph fail here. The ASSERT stops the label before runs.at() could index
            // past the end.
            ASSERT_EQ(runs.size(), static_cast<std::size_t>(label.size()));
            const auto point = runs.at(static_cast<std::size_t>(label.indexOf(QLatin1Char('.'))));
            const int pointWidth = point.second - point.first + 1;
            EXPECT_GE(pointWidth, 2);
            for (const QRect& bar : layout.bars) {
                // Bars wholly inside the point's columns are the point's own, since glyphs share
                // no columns.
                if (bar.left() >= point.first && bar.right() <= point.second) {
                    EXPECT_EQ(bar.bottom(), ink.bottom());
                    EXPECT_EQ(bar.height(), pointWidth);
                }
            }
            // Digits at least 3 pixels wide, a counter between two strokes, and as wide in every label.
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const QChar c = label.at(static_cast<qsizetype>(i));
                // '1' is left out, so its width may differ from the other digits'.
                if (c.isDigit() && c != QLatin1Char('1'))
                    digitWidths.insert(runs[i].second - runs[i].first + 1);
            }
        }
        SCOPED_TRACE(tray.tray);
        ASSERT_EQ(digitWidths.size(), 1u);
        EXPECT_GE(*digitWidths.begin(), 3);
    }
}

TEST(TrayGeometry, WhereTheKeyboardAndTheTextGo)
{
    using Grid = TrayKeyboardGrid;
    const struct {
        const char* name;
        QSize size;
        const char* label;
        Grid grid;
        QRect keyboard;
        QRect text;
        bool bars;
    } cases[] = {
        // The keyboard alone: the largest drawing that fits inside the rim, centred.
        {"GNOME", {16, 16}, "", Grid::small, {1, 3, 13, 9}, {}, false},
        {"KDE Plasma", {22, 22}, "", Grid::large, {1, 5, 20, 12}, {}, false},
        {"trayer 22", {22, 20}, "", Grid::large, {1, 4, 20, 12}, {}, false},
        {"trayer 20", {22, 18}, "", Grid::large, {1, 3, 20, 12}, {}, false},
        {"a square of 32", {32, 32}, "", Grid::large, {6, 10, 20, 12}, {}, false},
        {"KDE Plasma at a scale of 2", {44, 44}, "", Grid::large, {2, 10, 40, 24}, {}, false},
        {"too small for either grid: scaled down", {12, 12}, "", Grid::large, {1, 3, 10, 6}, {}, false},
        // With the accuracy: the small keyboard where the large one would leave the digits under 8 pixels.
        {"trayer 20", {22, 18}, "97.5%", Grid::small, {4, 1, 13, 9}, {1, 11, 19, 6}, true},
        {"trayer 22", {22, 20}, "97.5%", Grid::small, {4, 1, 13, 9}, {1, 11, 19, 8}, true},
        {"KDE Plasma", {22, 22}, "97.5%", Grid::small, {4, 1, 13, 9}, {1, 11, 19, 9}, true},
        {"trayer 26", {22, 24}, "97.5%", Grid::large, {1, 1, 20, 12}, {1, 14, 19, 9}, true},
        {"trayer 32: no taller digits than 3 times their width",
         {22, 30},
         "97.5%",
         Grid::large,
         {1, 4, 20, 12},
         {1, 17, 19, 9},
         true},
        // "100.0%" narrows its "1" and its percent sign to fit inside the rim; "11.1%" keeps the flags.
        {"KDE Plasma", {22, 22}, "100.0%", Grid::small, {4, 1, 13, 9}, {1, 11, 20, 9}, true},
        {"KDE Plasma", {22, 22}, "11.1%", Grid::small, {4, 1, 13, 9}, {3, 11, 16, 9}, true},
        // A translated label and one in an icon too small for bars: the font's box, below the keyboard.
        {"a translated label", {22, 22}, "97,5 %", Grid::small, {4, 1, 13, 9}, {0, 11, 22, 9}, false},
        {"16 pixels", {16, 16}, "100.0%", Grid::large, {2, 1, 11, 7}, {0, 9, 16, 6}, false},
    };
    // Traced for the keyboard alone: 20x12 in 22x22 starts at (22 − 20) / 2 = 1 and (22 − 12) / 2
    // = 5, and 13x9 in 16x16 starts at 1 and 3, the half pixel dropped. With text at trayer 32,
    // the keyboard's top at 4 and the text's bottom at 17 + 9 − 1 = 25 leave 4 rows above and 4
    // below.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + named(c.size) + " " + c.label);
        const TrayLabelLayout layout = trayLabelLayout(c.size, QString::fromLatin1(c.label));
        EXPECT_EQ(layout.grid, c.grid);
        EXPECT_EQ(layout.keyboard, c.keyboard);
        EXPECT_EQ(layout.text, c.text);
        // The translated label and the 16-pixel icon get the font's box and no bars.
        EXPECT_EQ(!layout.bars.empty(), c.bars);
    }
}

TEST(TrayGeometry, AMenuAskedForAtAPointKeepsClearOfAnyIconAroundIt)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize menu(220, 300);
    const struct {
        const char* name;
        QPoint point;
        QPoint position;
    } cases[] = {
        // The largest icon around the point is 48 pixels: the menu starts or ends 24 pixels away from it.
        {"bottom panel: above the icon", {200, 778}, QPoint(176, 454)},
        {"top panel: below the icon", {200, 11}, QPoint(176, 35)},
        {"top panel, at the right end: on the screen", {1270, 11}, QPoint(1060, 35)},
        {"at the screen's left edge", {5, 790}, QPoint(0, 466)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Traced: from the point 200,778 the menu starts at x 200 − 24 = 176 and, above it, at y
        // 778 − 24 − 300 = 454. At 5,790 the left edge 5 − 24 is held at 0, and at 1270 it is held
        // at 1280 − 220 = 1060.
        const QPoint position = trayMenuPositionNear(c.point, menu, screen);
        EXPECT_EQ(position, c.position);
        // A 22-pixel icon centred on the point, which the menu must not overlap.
        const QRect around(c.point - QPoint(11, 11), QSize(22, 22));
        EXPECT_FALSE(QRect(position, menu).intersects(around)) << "the menu covers a 22-pixel icon at the point";
    }
}
