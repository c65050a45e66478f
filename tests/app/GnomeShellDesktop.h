#pragma once

#include "DesktopHome.h"
#include "MenuRows.h"
#include "ProcessGroup.h"
#include "SessionBus.h"
#include "X11Desktop.h"

#include <QDBusConnection>
#include <QImage>
#include <QJsonValue>
#include <QRect>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// GNOME Shell 43 as Debian and Ubuntu users run it, with the AppIndicator extension that shows StatusNotifierItems
// on its top bar, for one test: on an X display of the test's, or as a headless Wayland session with a monitor
// of its own. It runs on the test's session bus with an empty bus of its own as the system bus, keeps its
// settings in a home folder of its own (GSettings' keyfile backend: no dconf), and ends with the object, Xwayland
// and all. A test-only extension (gnome-shell-test-extension) lets the harness read the bar and its menus and,
// in the Wayland session, click and take screenshots. Knows nothing of morlindo.
class GnomeShellDesktop {
public:
    enum class Session { x11, wayland };

    // An item of the AppIndicator extension on the top bar.
    struct PanelItem {
        // The part of the bar that takes its clicks.
        QRect button;
        QRect icon;
        // The item's XAyatanaLabel as the bar shows it beside the icon; empty, with no area, when there is none.
        std::string label;
        QRect labelArea;
    };

    // Starts the shell and returns once its bar shows and the AppIndicator extension's StatusNotifierWatcher and
    // host are up. displayName: the X display of an X11 session, unused in a Wayland session. Throws
    // std::runtime_error, with the shell's log, when that does not happen within the timeout.
    GnomeShellDesktop(Session session, const SessionBus& bus, const std::string& displayName = {},
                      std::chrono::milliseconds timeout = std::chrono::minutes(2));
    ~GnomeShellDesktop();

    GnomeShellDesktop(const GnomeShellDesktop&) = delete;
    GnomeShellDesktop& operator=(const GnomeShellDesktop&) = delete;

    // What a program started in this session takes from it, beside the session bus: its displays (in a Wayland
    // session the Wayland socket and Xwayland's display with its cookie), the session type and the desktop's name.
    std::vector<std::pair<QString, QString>> sessionVariables() const;

    // Whether the AppIndicator extension's StatusNotifierWatcher is on the bus with its host registered.
    bool statusNotifierHostIsUp() const;

    // The item whose StatusNotifierItem has this Id, once the bar shows it.
    std::optional<PanelItem> panelItem(const std::string& id) const;
    // The top bar.
    QRect bar() const;
    // The bar's clock: what it reads now, and where.
    std::pair<std::string, QRect> clock() const;
    // The rows of the menu open on the bar, top to bottom; empty when none is open. A toggle that is off is drawn as
    // a plain row here: the bar shows a check mark only when it is on.
    std::vector<MenuRow> openMenu() const;

    // A click as the pointer makes it: through XTest on X11, through a virtual pointer of the shell's own in the
    // Wayland session.
    void click(QPoint position, X11Desktop::Button button);

    QImage grab(const QRect& area) const;
    QImage grabScreen() const;

    // The last part of what the shell and its extensions wrote, for a test's failure message.
    std::string log() const;

private:
    // The value of a JavaScript expression evaluated in the shell (org.gnome.Shell.Eval); undefined when it fails.
    QJsonValue eval(const QString& code) const;
    bool isReady() const;

    Session m_session;
    const SessionBus& m_testBus;
    DesktopHome m_home;
    // The system bus, on which the shell finds no logind, no accounts service and no polkit, and carries on.
    SessionBus m_systemBus;
    QString m_connectionName;
    QDBusConnection m_bus;
    std::string m_displayName;
    ProcessGroup m_shell;
    // On X11.
    std::unique_ptr<X11Desktop> m_x11;
    // In the Wayland session.
    QString m_waylandDisplay;
    QString m_xwaylandDisplay;
    QString m_xauthority;
};
