#pragma once

#include "app/MenuStatusLines.h"
#include "app/MenuView.h"
#include "app/TrayLabel.h"

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <array>
#include <memory>

class Preferences;
class QAction;
class QWidgetAction;
class SessionManager;
class TrayArtwork;

// The tray icon and its menu: draws the label and the menu items that TrayLabel and MenuView compute from the
// engine and the preferences, and carries out the menu's session commands and toggles. The other commands are
// handed on through commandChosen().
//
// The engine announces every single assignment, some before a related figure is settled, so a change only marks
// the label and the menu as stale; they are rebuilt once, from the settled state, when the event loop next gets
// to it. The menu is updated in place: an open menu stays open and its lines change under the user's eyes. The
// status lines of a recording session live in one MenuStatusLines; every other item is a QAction of its own.
// Main thread only.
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
    QMenu& menu() { return m_menu; }
    QSystemTrayIcon& systemTrayIcon() { return m_tray; }
    // The item of row; none for the status lines.
    QAction* action(MenuRow row) const { return m_actions[static_cast<std::size_t>(row)]; }
    const MenuStatusLines& statusLines() const { return *m_statusLines; }

signals:
    // showStats, openDataFolder, requestFeature, whatsNew and quit.
    void commandChosen(MenuAction action);

private:
    void scheduleRefresh();
    void perform(MenuAction action);
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    SessionManager& m_session;
    Preferences& m_preferences;
    const QString m_versionText;
    std::shared_ptr<TrayArtwork> m_artwork;
    TrayMenu m_menu;
    QSystemTrayIcon m_tray;
    // One action per row but the status lines, made once; a row that is not shown is hidden.
    std::array<QAction*, menuRowCount> m_actions{};
    QWidgetAction* m_statusAction = nullptr;
    MenuStatusLines* m_statusLines = nullptr;
    int m_statusLayouts = 0;
    std::array<MenuAction, menuRowCount> m_rowActions{};
    TrayLabel m_label;
    bool m_labelDrawn = false;
    bool m_refreshPending = false;
};
