#pragma once

#include "app/MenuView.h"
#include "app/StatusNotifierTypes.h"
#include "app/TrayLabel.h"
#include "app/TrayProtocol.h"

#include <QDBusConnection>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>

#include <array>
#include <memory>
#include <optional>

class DBusMenu;
class Preferences;
class QAction;
class SessionManager;
class StatusNotifierItem;
class StatusNotifierRegistration;
class TrayArtwork;

// The icon of a StatusNotifierItem showing the label: drawn at every size a desktop picks from.
StatusNotifierPixmaps statusNotifierIcon(TrayArtwork& artwork, const TrayLabel& label);

// The tray icon and its menu: shows the label and the menu items that TrayLabel and MenuView compute from the
// engine and the preferences, on whichever tray the desktop has, and carries out the menu's session commands and
// toggles. The other commands are handed on through commandChosen().
//
// Two kinds of tray (TrayProtocol), chosen afresh whenever one comes, goes or restarts:
// - A StatusNotifierItem host: the program's own StatusNotifierItem and com.canonical.dbusmenu menu on the session
//   bus. The desktop draws the menu, on either click. Where it shows an item's label text beside the icon (GNOME),
//   the accuracy is that text; elsewhere it is drawn into the icon. A desktop that asks the program for its menu
//   instead gets the menu that the program draws, beside the icon.
// - An XEmbed tray on X11: Qt's QSystemTrayIcon, made only then (Qt settles once per process whether its tray icons
//   go to D-Bus, and would make a second StatusNotifierItem). The program draws the menu, beside the icon.
//
// The engine announces every single assignment, some before a related figure is settled, so a change only marks
// the label and the menu as stale; they are rebuilt once, from the settled state, when the event loop next gets
// to it, or at once when a menu is about to show. Menus are updated in place: an open menu stays open and its
// lines change under the user's eyes. Main thread only.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // versionText: what follows "morlindo " on the version line (appVersion()).
    TrayIcon(SessionManager& session, Preferences& preferences, QString versionText, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Puts the icon in the tray, now or as soon as a tray appears, and keeps it there. A StatusNotifierItem tray is
    // looked for on `bus`.
    void show();
    void show(QDBusConnection bus);

    // Rebuilds the label and the menus from the current state. Runs by itself after changes; public for tests and
    // the benchmark.
    void refresh();

    const TrayLabel& label() const { return m_label; }
    TrayProtocol protocol() const { return m_protocol; }
    // The menu that the program draws: on an XEmbed tray, and where a desktop asks the program for its menu.
    QMenu& menu() { return m_menu; }
    QAction* action(MenuRow row) const { return m_actions[static_cast<std::size_t>(row)]; }
    // The icon on an XEmbed tray; null while there is none.
    QSystemTrayIcon* systemTrayIcon() const { return m_xembedIcon.get(); }
    // The menu and the item on a StatusNotifierItem tray.
    DBusMenu& dbusMenu() { return *m_dbusMenu; }
    StatusNotifierItem& statusNotifierItem() { return *m_item; }

signals:
    // showStats, openDataFolder, requestFeature, whatsNew and quit.
    void commandChosen(MenuAction action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // Runs a refresh that is still to come at once.
    void catchUp();
    void perform(MenuAction action);
    // Chooses the tray anew from what the desktop has now.
    void chooseTray();
    // Qt's icon for an XEmbed tray; null when Qt would put it on D-Bus instead.
    std::unique_ptr<QSystemTrayIcon> makeXEmbedIcon();
    void drawLabel();
    void onXEmbedActivated(QSystemTrayIcon::ActivationReason reason);
    // A StatusNotifierItem host that asks the program to show its menu (ContextMenu), at a point near the icon.
    void showMenuNear(QPoint position);
    // Where the menu opens beside the XEmbed icon; nothing when the tray does not say where the icon is.
    std::optional<QPoint> menuBesideIcon(const QSize& menuSize) const;

    SessionManager& m_session;
    Preferences& m_preferences;
    const QString m_versionText;
    std::shared_ptr<TrayArtwork> m_artwork;
    QMenu m_menu;
    // One action per row, made once; a row that is not shown is hidden.
    std::array<QAction*, menuRowCount> m_actions{};
    std::array<MenuAction, menuRowCount> m_rowActions{};
    std::unique_ptr<DBusMenu> m_dbusMenu;
    std::unique_ptr<StatusNotifierItem> m_item;
    // Made by show() when there is a session bus.
    std::unique_ptr<StatusNotifierRegistration> m_registration;
    std::unique_ptr<QSystemTrayIcon> m_xembedIcon;
    TrayProtocol m_protocol = TrayProtocol::none;
    bool m_shown = false;
    // Qt has put its tray icons on D-Bus for good: no XEmbed icon can be had any more.
    bool m_qtTrayOnDBus = false;
    TrayLabel m_label;
    bool m_labelDrawn = false;
    bool m_refreshPending = false;
};
