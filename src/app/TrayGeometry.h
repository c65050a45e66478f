#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where things go in and around the tray icon, computed without any display so that each case can be checked by
// a table. TrayIcon and TrayImage draw what these say.

// The top-left corner of the menu that opens from the icon: beside it, so that the accuracy in the label stays in
// sight while the menu is open. Below an icon in the upper half of the screen (a top panel), above one in the
// lower half (a bottom panel), moved onto the screen when it is taller than the room there; its left edge at the
// icon's, or its right edge at the icon's when that keeps it on the screen. Nothing when the tray does not say where the icon is (an
// empty rectangle). All in the same coordinates, those of the screen's desktop.
std::optional<QPoint> trayMenuPosition(const QRect& icon, const QSize& menu, const QRect& screen);
