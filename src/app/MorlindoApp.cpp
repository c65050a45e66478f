#include "app/MorlindoApp.h"

#include "BuildConfig.h"
#include "app/DesktopServices.h"
#include "app/InstanceLock.h"
#include "app/QtX11Display.h"
#include "app/QuitSignals.h"
#include "app/StatsWindow.h"
#include "app/TrayIcon.h"
#include "capture/KeyTapBackends.h"
#include "session/Log.h"
#include "session/SessionBell.h"
#include "session/SessionManager.h"
#include "store/Database.h"

#include <QApplication>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The application while it runs, for an end of the process that Qt decides on its own: when the connection to the
// X server breaks, because the server ended with the desktop session, Qt calls exit() from its event loop.
MorlindoApp* runningApp = nullptr;

} // namespace

MorlindoApp::MorlindoApp() = default;

MorlindoApp::~MorlindoApp()
{
    if (runningApp == this)
        runningApp = nullptr;
}

void MorlindoApp::finishAtExit()
{
    if (runningApp != nullptr)
        runningApp->finish();
}

MorlindoApp::StartOutcome MorlindoApp::start()
{
    // One program per data file, settled before the store is opened: a second start (an autostart entry and a
    // click in the application menu) leaves the first alone and records nothing twice.
    m_instanceLock = std::make_unique<InstanceLock>(Database::fileURL());
    if (m_instanceLock->heldByAnother()) {
        std::fputs("morlindo: already running\n", stderr);
        return StartOutcome::alreadyRunning;
    }

    // "showAccuracyInMenuBar" defaults to true where it is read (TrayIcon); it is deliberately not registered.
    m_preferences.registerDefaults({{PreferenceKey::playSessionBell, true}});
    try {
        m_db = std::make_unique<Database>();
    } catch (const std::exception& error) {
        logFailure("morlindo: could not open database: ", error);
        return StartOutcome::failed;
    }
    // A data folder deleted while the program runs is made anew by the store: the lock goes back into it.
    m_db->setOnFolderMade([lock = m_instanceLock.get()] { lock->takeAgain(); });

    // A tray program: closing the statistics window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Our entry in the desktop's application list (resources/morlindo.desktop), for the window's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("morlindo"));
    try {
        m_quitSignals = std::make_unique<QuitSignals>();
        connect(m_quitSignals.get(), &QuitSignals::received, this, &MorlindoApp::quit);
    } catch (const std::exception& error) {
        // The program is of use all the same; only a quit signal ends it as it ends any program.
        logFailure("morlindo: failed to catch quit signals, which will end morlindo without ending a session first: ",
                   error);
    }
    // The desktop's session manager asks for our data at every save of its session, also at a checkpoint that
    // ends nothing: write what is pending and go on recording. A logout that does end the desktop session quits
    // the application afterwards, and that ends the recording session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
        if (m_session)
            m_session->flush();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MorlindoApp::finish);
    runningApp = this;

    m_bell = std::make_unique<SessionBell>();
    m_session = std::make_unique<SessionManager>(
        *m_db, m_preferences, makeKeyTapBackend(QGuiApplication::platformName().toStdString(), qtX11DisplayName()),
        [bell = m_bell.get()] { bell->play(); });
    // Registered once a session has recorded, after the key tap's own exit-time clean-up: handlers run in the
    // reverse order, so the session still ends with everything it uses in place.
    connect(m_session.get(), &SessionManager::changed, this, [this] {
        if (!m_finishesAtExit && m_session->isRecording())
            m_finishesAtExit = std::atexit(finishAtExit) == 0;
    });
    m_statsWindow = std::make_unique<StatsWindow>(*m_db);
    m_desktop = std::make_unique<DesktopServices>();
    m_tray = std::make_unique<TrayIcon>(*m_session, m_preferences, appVersion(buildConfig::version));
    connect(m_tray.get(), &TrayIcon::commandChosen, this, &MorlindoApp::onCommand);
    m_tray->show();
    return StartOutcome::running;
}

void MorlindoApp::quit()
{
    finish();
    QCoreApplication::exit(0);
}

void MorlindoApp::finish()
{
    // Runs for every way the program ends, so more than once at a quit: the later runs find nothing left to do.
    if (m_session)
        m_session->shutDown();
}

void MorlindoApp::onCommand(MenuAction action)
{
    switch (action) {
    case MenuAction::showStats:
        m_statsWindow->show();
        return;
    case MenuAction::openDataFolder:
        m_desktop->reveal(Database::fileURL());
        return;
    case MenuAction::requestFeature:
        DesktopServices::open(QUrl(QString::fromUtf8(buildConfig::feedbackURL)));
        return;
    case MenuAction::whatsNew:
        DesktopServices::open(QUrl(QString::fromUtf8(buildConfig::releaseNotesURL)));
        return;
    case MenuAction::quit:
        quit();
        return;
    default:
        return;
    }
}
