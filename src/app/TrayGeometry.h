#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// Where things go in and around the tray icon, computed without any display so that each case can be checked by
// a table. TrayIcon and TrayImage draw what these say.

// The top-left corner of the menu that opens from the icon: beside it, so that the accuracy in the label stays in
// sight while the menu is open. Below an icon in the upper half of the screen (a top panel), above one in the
// lower half (a bottom panel), moved onto the screen when it is taller than the room there; its left edge at the
// icon's, or its right edge at the icon's when that keeps it on the screen. Nothing when the tray does not say where
// the icon is (an empty rectangle). All in the same coordinates, those of the screen's desktop.
std::optional<QPoint> trayMenuPosition(const QRect& icon, const QSize& menu, const QRect& screen);

// The keyboard drawings come at two pixel grids (resources/keyboard*.svg, by element id): drawn at a whole multiple
// of its grid, a drawing keeps every line and key on whole pixels.
enum class TrayKeyboardGrid {
    large, // 20 by 12, the element "large"
    small, // 13 by 9, the element "small"
};
QSize trayKeyboardGridSize(TrayKeyboardGrid grid);

// Where the parts of the tray label go in an icon of `size` device pixels (the tray's size times the screen's
// scale; trayer gives 22 pixels wide and its height less 2, KDE Plasma 22 by 22, GNOME 16 by 16).
struct TrayLabelLayout {
    // The keyboard drawing: its grid, and where it goes, at a whole multiple of the grid unless the icon is too
    // small for the grid (then scaled down, smoothed).
    TrayKeyboardGrid grid = TrayKeyboardGrid::large;
    QRect keyboard;
    // The text's box, its digits' height tall; empty without text.
    QRect text;
    // The text as whole-pixel bars, sharp at any size: digits like a display's, a point, a percent sign. Empty
    // when the text holds a character that has no such drawing (a translated label) or the icon is too small for
    // it: then it is drawn with the font, squeezed into `text`.
    std::vector<QRect> bars;
};

// A rim of this many device pixels around everything drawn stays inside the icon, so that the glyph is outlined on
// every side, also against a panel of its own shade.
inline constexpr int trayRim = 1;

// The keyboard alone takes the largest drawing that fits, centred. With a text (the accuracy, "97.5%"), the text
// goes below a keyboard, the larger drawing unless the smaller one leaves room for taller digits; the digits are
// as wide for every label of an icon size, each glyph at its widest form that lets the label fit, so that every
// label from "0.0%" to "100.0%" is drawn in bars in trays from 18 pixels tall and 22 wide on.
TrayLabelLayout trayLabelLayout(QSize size, const QString& text);

// The top-left corner of the menu that opens where a desktop asks for it (a StatusNotifierItem's Activate) at a
// point on or beside the icon, without saying where the icon is: the menu keeps clear of the largest icon a panel
// has around that point, below it in the upper half of the screen and above it in the lower half, so that it
// covers neither the icon nor what a second click on the icon would hit.
QPoint trayMenuPositionNear(QPoint point, const QSize& menu, const QRect& screen);
