#include "app/TrayGeometry.h"

#include <gtest/gtest.h>

#include <optional>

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
