#pragma once

#include "AccessibilityBus.h"
#include "ProcessGroup.h"
#include "SessionBus.h"
#include "support/TempDir.h"

#include <chrono>
#include <optional>
#include <string>

// A StatusNotifierItem tray, as KDE Plasma, GNOME with the AppIndicator extension, XFCE and LXQt have one:
// gtk-sni-tray-standalone with a StatusNotifierWatcher of its own, in a bar across the top of a display, on a
// test's private session bus. Qt hands such a tray its icon and its menu over D-Bus, and the tray draws the menu
// itself (com.canonical.dbusmenu). With `readable`, an AT-SPI bus runs beside it, so that a test can read the
// tray's menus as a screen reader would (AccessibleDesktop). Everything it starts ends with it.
class StatusNotifierHost {
public:
    // Throws std::runtime_error when the tray or the AT-SPI bus does not come up within the timeout.
    StatusNotifierHost(const std::string& displayName, const SessionBus& bus, bool readable,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    qint64 trayProcessId() const { return m_tray.processId(); }

private:
    TempDir m_runtimeDir;
    std::optional<AccessibilityBus> m_accessibilityBus;
    ProcessGroup m_tray;
};
