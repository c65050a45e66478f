#pragma once

#include <string>
#include <vector>

class SessionBus;

// One item of the menu that a program hands a StatusNotifierItem tray over com.canonical.dbusmenu, as the tray
// reads it.
struct StatusNotifierMenuItem {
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
