#pragma once

#include "app/MenuView.h"
#include "session/Preferences.h"

#include <QObject>

#include <memory>

class Database;
class DesktopServices;
class InstanceLock;
class QuitSignals;
class SessionBell;
class SessionManager;
class StatsWindow;
class TrayIcon;

// The composition root: sets up the preferences, opens the one store, makes the one session engine with the key
// tap that fits the desktop and the bell, shows the tray icon and opens the statistics window from its menu; owns
// all of them for the life of the process.
// Also ends the program without losing what was typed: whatever ends it (the menu's Quit, SIGTERM, SIGINT,
// SIGHUP, the end of the desktop session, the X server going away) first ends a recording session and writes what
// the engine holds. A save of the desktop session that ends nothing (a checkpoint) only writes what is pending.
// Needs a QApplication. Main thread only.
class MorlindoApp : public QObject {
    Q_OBJECT

public:
    MorlindoApp();
    ~MorlindoApp() override;

    enum class StartOutcome {
        running,
        // Another morlindo runs on the same data file: "morlindo: already running" was written, nothing was made.
        alreadyRunning,
        // The store could not be opened: "morlindo: could not open database: " and the reason were written,
        // nothing else was made.
        failed,
    };
    // The start-up steps in their order.
    StartOutcome start();

    // Ends a recording session, writes what is still unwritten, then leaves the event loop with status 0. Calling
    // it again does no harm.
    void quit();

private:
    void finish();
    static void finishAtExit();
    void onCommand(MenuAction action);

    // In the order of making; each is gone before what it uses (the tray reads the engine, the engine and the
    // window read the store).
    Preferences m_preferences;
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<SessionBell> m_bell;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<StatsWindow> m_statsWindow;
    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<QuitSignals> m_quitSignals;
    std::unique_ptr<TrayIcon> m_tray;
    bool m_finishesAtExit = false;
};
