#include "app/TrayGeometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

TEST(TrayGeometry, TheMenuOpensBelowAnIconUpAboveAnIconDownAndStaysOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize menu(220, 230);
    const struct {
        const char* name;
        QRect icon;
        QSize menu;
        QRect screen;
        std::optional<QPoint> position;
    } cases[] = {
        {"top panel, left: below the icon, left edges together", {1, 1, 22, 22}, menu, screen, QPoint(1, 23)},
        {"top panel, right end: right edges together", {1000, 0, 24, 24}, menu, screen, QPoint(804, 24)},
        {"top panel, near the right end: right edges together", {900, 0, 24, 24}, menu, screen, QPoint(704, 24)},
        {"bottom panel: above the icon", {300, 744, 24, 24}, menu, screen, QPoint(300, 514)},
        {"bottom panel, right end", {1000, 744, 24, 24}, menu, screen, QPoint(804, 514)},
        {"a panel at mid-height, upper half: below", {0, 300, 24, 24}, menu, screen, QPoint(0, 324)},
        {"a panel at mid-height, lower half: above", {0, 500, 24, 24}, menu, screen, QPoint(0, 270)},
        {"no room on either side: on the screen, over the icon", {0, 300, 24, 24}, QSize(220, 700), screen,
         QPoint(0, 68)},
        {"a second screen, at its right end", {2280, 0, 24, 24}, menu, QRect(1024, 0, 1280, 1024), QPoint(2084, 24)},
        {"a menu wider than the screen: its left edge on the screen's", {10, 0, 24, 24}, QSize(1100, 200), screen,
         QPoint(0, 24)},
        {"the tray does not say where the icon is", QRect(), menu, screen, std::nullopt},
        {"an icon of no size", QRect(10, 10, 0, 0), menu, screen, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trayMenuPosition(c.icon, c.menu, c.screen), c.position);
    }
}

namespace {

// The columns of the icon that the bars cover, as runs: one run per glyph when the glyphs stand apart.
std::vector<std::pair<int, int>> columnRuns(const std::vector<QRect>& bars, int side)
{
    std::vector<bool> inked(static_cast<std::size_t>(side), false);
    for (const QRect& bar : bars) {
        for (int x = bar.left(); x <= bar.right(); ++x)
            inked.at(static_cast<std::size_t>(x)) = true;
    }
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < side; ++x) {
        if (!inked[static_cast<std::size_t>(x)])
            continue;
        if (runs.empty() || runs.back().second != x - 1)
            runs.emplace_back(x, x);
        else
            runs.back().second = x;
    }
    return runs;
}

QRect boundsOf(const std::vector<QRect>& bars)
{
    QRect bounds;
    for (const QRect& bar : bars)
        bounds |= bar;
    return bounds;
}

} // namespace

TEST(TrayGeometry, TheAccuracyIsReadableAtTraySizesWithItsPointAsAGlyphOfItsOwn)
{
    // Tray heights at a scale of 1, and 22 and 24 at a scale of 2.
    for (int side : {22, 24, 32, 44, 48}) {
        for (const char* text : {"0.0%", "97.5%", "100.0%", "66.7%"}) {
            SCOPED_TRACE(std::to_string(side) + " " + text);
            const QString label = QString::fromLatin1(text);
            const TrayLabelLayout layout = trayLabelLayout(side, label);
            const QRect icon(0, 0, side, side);
            const QRect ink = boundsOf(layout.bars);
            ASSERT_FALSE(layout.bars.empty());
            EXPECT_TRUE(icon.contains(ink));
            EXPECT_TRUE(icon.contains(layout.keyboard));
            EXPECT_LT(layout.keyboard.bottom() + 1, ink.top()) << "the keyboard touches the text";
            EXPECT_EQ(ink, layout.text);
            // The keyboard at a whole multiple of its drawing's 21 by 12 pixels: its lines stay sharp.
            EXPECT_EQ(layout.keyboard.width() % 21, 0);
            EXPECT_EQ(layout.keyboard.size() / (layout.keyboard.width() / 21), QSize(21, 12));
            // Digits at least 8 pixels tall in 22, and as much in proportion in a larger icon.
            EXPECT_GE(ink.height(), 8 * side / 22);

            // Every glyph stands apart, the point too, which is a square on the baseline.
            const auto runs = columnRuns(layout.bars, side);
            ASSERT_EQ(runs.size(), static_cast<std::size_t>(label.size()));
            const auto point = runs.at(static_cast<std::size_t>(label.indexOf(QLatin1Char('.'))));
            const int pointWidth = point.second - point.first + 1;
            EXPECT_GE(pointWidth, 2);
            for (const QRect& bar : layout.bars) {
                if (bar.left() >= point.first && bar.right() <= point.second) {
                    EXPECT_EQ(bar.bottom(), ink.bottom());
                    EXPECT_EQ(bar.height(), pointWidth);
                }
            }
            // Digits at least 3 pixels wide: a counter between two strokes.
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const QChar c = label.at(static_cast<qsizetype>(i));
                if (c.isDigit() && c != QLatin1Char('1')) {
                    EXPECT_GE(runs[i].second - runs[i].first + 1, 3) << "glyph " << i;
                }
            }
        }
    }
}

TEST(TrayGeometry, TheKeyboardAloneKeepsItsOwnPixelsNearItsSizeAndATextWithoutBarsGetsTheFontsBox)
{
    const struct {
        int side;
        QRect keyboard;
    } alone[] = {
        {22, {0, 5, 21, 12}}, // its own size, centred
        {24, {1, 6, 21, 12}},
        {32, {5, 10, 21, 12}},
        {44, {1, 10, 42, 24}}, // doubled
        {48, {3, 12, 42, 24}},
        {16, {0, 4, 15, 8}}, // scaled down to 0.92 of the width
    };
    for (const auto& c : alone) {
        SCOPED_TRACE(c.side);
        const TrayLabelLayout layout = trayLabelLayout(c.side, QString());
        EXPECT_EQ(layout.keyboard, c.keyboard);
        EXPECT_TRUE(layout.text.isEmpty());
        EXPECT_TRUE(layout.bars.empty());
    }

    // A translated label with a comma and a space, and a label too wide for the bars of a small icon: the font
    // draws them, across the icon's width.
    const struct {
        int side;
        const char* text;
        QRect box;
    } withFont[] = {
        {22, "97,5 %", {0, 13, 22, 8}},
        {16, "100.0%", {0, 9, 16, 6}},
    };
    for (const auto& c : withFont) {
        SCOPED_TRACE(c.text);
        const TrayLabelLayout layout = trayLabelLayout(c.side, QString::fromUtf8(c.text));
        EXPECT_TRUE(layout.bars.empty());
        EXPECT_EQ(layout.text, c.box);
        EXPECT_LT(layout.keyboard.bottom() + 1, layout.text.top());
    }
    EXPECT_FALSE(trayLabelLayout(16, QStringLiteral("0.0%")).bars.empty()) << "a short label fits even there";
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
        const QPoint position = trayMenuPositionNear(c.point, menu, screen);
        EXPECT_EQ(position, c.position);
        const QRect around(c.point - QPoint(11, 11), QSize(22, 22));
        EXPECT_FALSE(QRect(position, menu).intersects(around)) << "the menu covers a 22-pixel icon at the point";
    }
}
