#pragma once

#include <QPoint>
#include <QString>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// Where things go in and around the tray icon, computed without any display so that each case can be checked by
// a table. TrayIcon and TrayImage draw what these say.

// The top-left corner of the menu that opens from the icon: beside it, so that the accuracy in the label stays in
// sight while the menu is open. Below an icon in the upper half of the screen (a top panel), above one in the
// lower half (a bottom panel), moved onto the screen when it is taller than the room there; its left edge at the
// icon's, or its right edge at the icon's when that keeps it on the screen. Nothing when the tray does not say where the icon is (an
// empty rectangle). All in the same coordinates, those of the screen's desktop.
std::optional<QPoint> trayMenuPosition(const QRect& icon, const QSize& menu, const QRect& screen);

// Where the parts of the tray label go in a square icon `side` device pixels wide (the tray's size times the
// screen's scale).
struct TrayLabelLayout {
    // The keyboard drawing.
    QRect keyboard;
    // The text's box, its digits' height tall; empty without text.
    QRect text;
    // The text as whole-pixel bars, sharp at any size: digits like a display's, a point, a percent sign. Empty
    // when the text holds a character that has no such drawing (a translated label): then it is drawn with the
    // font, squeezed into `text`.
    std::vector<QRect> bars;
};

// The keyboard alone fills the icon; with a text (the accuracy, "97.5%"), the keyboard shrinks to the top and the
// text takes the rest, its digits at least 8 pixels tall in a 22-pixel icon, its point a square of its own with
// room on both sides, "100.0%" fitting the width as well as "0.0%".
TrayLabelLayout trayLabelLayout(int side, const QString& text);

// The top-left corner of the menu that opens where a desktop asks for it (a StatusNotifierItem's Activate) at a
// point on or beside the icon, without saying where the icon is: the menu keeps clear of the largest icon a panel
// has around that point, below it in the upper half of the screen and above it in the lower half, so that it
// covers neither the icon nor what a second click on the icon would hit.
QPoint trayMenuPositionNear(QPoint point, const QSize& menu, const QRect& screen);
