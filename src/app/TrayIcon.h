#pragma once

#include "app/MenuView.h"
#include "app/TrayLabel.h"

#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <array>
#include <memory>
#include <optional>

class Preferences;
class QAction;
class SessionManager;
class TrayArtwork;

// The tray icon and its menu: draws the label and the menu items that TrayLabel and MenuView compute from the
// engine and the preferences, and carries out the menu's session commands and toggles. The other commands are
// handed on through commandChosen().
//
// Every item, the status lines of a recording session too, is a plain QAction (text, enabled, checkable,
// checked): on a StatusNotifierItem tray Qt hands the menu to the desktop over com.canonical.dbusmenu, which
// carries nothing else, and the desktop draws it. A left click opens a menu that the program draws itself, with
// the same items, beside the icon; a second click on the icon closes it.
//
// The engine announces every single assignment, some before a related figure is settled, so a change only marks
// the label and the menu as stale; they are rebuilt once, from the settled state, when the event loop next gets
// to it, or at once when the menu is about to show. The menu is updated in place: an open menu stays open and its
// lines change under the user's eyes. Main thread only.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // versionText: what follows "morlindo " on the version line (appVersion()).
    TrayIcon(SessionManager& session, Preferences& preferences, QString versionText, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Puts the icon in the tray, now or as soon as a tray appears.
    void show();

    // Rebuilds the label and the menu from the current state. Runs by itself after changes; public for tests and
    // the benchmark.
    void refresh();

    const TrayLabel& label() const { return m_label; }
    // The tray's menu: drawn by Qt on an XEmbed tray, handed to the desktop on a StatusNotifierItem tray.
    QMenu& menu() { return m_menu; }
    // The menu that a left click opens and Qt draws: the tray's menu, unless that one is the desktop's.
    QMenu& drawnMenu();
    QSystemTrayIcon& systemTrayIcon() { return m_tray; }
    QAction* action(MenuRow row) const { return m_actions[static_cast<std::size_t>(row)]; }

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
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    // Where the menu opens; nothing when the tray does not say where the icon is.
    std::optional<QPoint> menuBesideIcon(const QSize& menuSize) const;

    SessionManager& m_session;
    Preferences& m_preferences;
    const QString m_versionText;
    std::shared_ptr<TrayArtwork> m_artwork;
    QMenu m_menu;
    // Made at the first left click on a StatusNotifierItem tray: the same actions in a menu of the program's own.
    std::unique_ptr<QMenu> m_ownMenu;
    QSystemTrayIcon m_tray;
    // One action per row, made once; a row that is not shown is hidden.
    std::array<QAction*, menuRowCount> m_actions{};
    std::array<MenuAction, menuRowCount> m_rowActions{};
    TrayLabel m_label;
    bool m_labelDrawn = false;
    bool m_refreshPending = false;
};
