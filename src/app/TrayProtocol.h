#pragma once

#include <string_view>

// Which kind of tray shows the program's icon, decided afresh whenever a tray comes or goes.

enum class TrayProtocol {
    // No tray yet: the program runs on, and the icon appears with the first tray of either kind.
    none,
    // A StatusNotifierItem host (KDE Plasma, GNOME's AppIndicator extension, XFCE, LXQt, waybar): it draws the menu.
    statusNotifierItem,
    // An XEmbed tray on the X server (trayer, older panels): the program draws the menu.
    xembed,
};

// statusNotifierHost: a StatusNotifierWatcher runs with a host registered. onX11: the program runs on an X
// server, where Qt docks an icon into an XEmbed tray as soon as one appears. A StatusNotifierItem host wins where
// both are there (Plasma also docks XEmbed icons, as a lesser copy): never two icons at once.
TrayProtocol trayProtocol(bool statusNotifierHost, bool onX11);

// Whether a desktop whose StatusNotifierWatcher runs in `program` (the name of its process) shows an item's label
// text beside the icon, in the panel's own font and colour: GNOME Shell's AppIndicator extension does; Plasma,
// XFCE, LXQt and waybar do not, so there the accuracy is drawn into the icon instead.
bool hostShowsItemLabel(std::string_view program);
