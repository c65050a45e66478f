#pragma once

#include <string>
#include <vector>

class SessionBus;

// One item of the menu that a program hands a StatusNotifierItem tray over com.canonical.dbusmenu, as the tray
// reads it.
struct StatusNotifierMenuItem {
    // What the tray names the item by when it reports a click.
    int id = 0;
    bool separator = false;
    std::string label;
    bool enabled = true;
    bool visible = true;
    bool checkable = false;
    bool checked = false;
};

// The top-level items of the menu of the first item registered with the StatusNotifierWatcher on bus, in order,
// hidden ones too; empty when there is none.
std::vector<StatusNotifierMenuItem> statusNotifierMenu(const SessionBus& bus);

// Chooses the top-level item labelled label in that menu as a tray does when it is clicked: a "clicked" event for
// the item over com.canonical.dbusmenu. False when there is no such item or the program answered with an error.
bool chooseStatusNotifierMenuItem(const SessionBus& bus, const std::string& label);
