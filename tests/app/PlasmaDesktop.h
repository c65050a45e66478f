#pragma once

#include "AccessibilityBus.h"
#include "AccessibleDesktop.h"
#include "DesktopHome.h"
#include "MenuRows.h"
#include "ProcessGroup.h"
#include "X11Desktop.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SessionBus;

// KDE Plasma 5.27 on an X display of the test's: kded5, which holds the StatusNotifierWatcher, and plasmashell
// with its default layout, a panel along the bottom with the system tray, on the test's session bus, with the
// activity manager and the global shortcuts daemon that a session bus would start for it, and an AT-SPI bus
// through which the harness finds the tray's icons and reads the menus that plasmashell draws. Its settings stay
// in a home folder of its own. Everything it starts ends with the object. Knows nothing of morlindo.
class PlasmaDesktop {
public:
    // Starts everything and returns once the tray's host is up. Throws std::runtime_error, with the desktop's
    // logs, when it is not up within the timeout.
    PlasmaDesktop(const std::string& displayName, const SessionBus& bus,
                  std::chrono::milliseconds timeout = std::chrono::minutes(2));
    ~PlasmaDesktop();

    PlasmaDesktop(const PlasmaDesktop&) = delete;
    PlasmaDesktop& operator=(const PlasmaDesktop&) = delete;

    // What a program started in this session takes from it, beside the session bus: the display, the session
    // type and the variables by which programs know a Plasma session.
    std::vector<std::pair<QString, QString>> sessionVariables() const;

    // Whether kded5's StatusNotifierWatcher is on the bus and plasmashell's tray is registered with it as a host.
    bool statusNotifierHostIsUp() const;

    // plasmashell, or kded5, ends as in a crash and starts again; each returns once the tray's host is up again.
    // Throws std::runtime_error when it is not.
    void restartShell();
    void restartWatcher();

    // Where the tray shows the item whose title (or tooltip title) is this, once it does.
    std::optional<QRect> trayIcon(const std::string& title) const;
    // The rows of the popup menu that plasmashell, or another Qt program that publishes its interface on the
    // AT-SPI bus, shows now; empty when none is open. A toggle that is off reads as a plain row: AT-SPI has
    // Plasma's menus tell only whether a row is checked.
    std::vector<MenuRow> openMenu() const;

    void click(QPoint position, X11Desktop::Button button);
    QImage grab(const QRect& area) const;
    QImage grabScreen() const;

private:
    void start(ProcessGroup& process, const QString& program, const QStringList& arguments, const char* logName);
    void startShell();
    void startWatcher();
    void waitForHost(const char* what);
    std::string logs() const;

    const SessionBus& m_bus;
    std::chrono::milliseconds m_timeout;
    DesktopHome m_home;
    QProcessEnvironment m_environment;
    std::string m_displayName;
    std::optional<AccessibilityBus> m_accessibilityBus;
    ProcessGroup m_activityManager;
    ProcessGroup m_globalShortcuts;
    ProcessGroup m_watcher;
    ProcessGroup m_shell;
    std::unique_ptr<AccessibleDesktop> m_accessible;
    X11Desktop m_x11;
};
