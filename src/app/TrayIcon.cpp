#include "app/TrayIcon.h"

#include "app/MenuChangeBatch.h"
#include "app/TrayGeometry.h"
#include "app/TrayImage.h"
#include "session/Preferences.h"
#include "session/SessionManager.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

namespace {

// The declared default of "showAccuracyInMenuBar": it is never registered, so every reader states it.
constexpr bool showAccuracyByDefault = true;
// "playSessionBell" is registered at start-up; the toggle declares the same default for itself.
constexpr bool playSessionBellByDefault = true;

// The engine's figures as the menu reads them.
MenuFigures readMenuFigures(const SessionManager& session)
{
    MenuFigures figures;
    figures.isRecording = session.isRecording();
    figures.needsPermission = session.needsPermission();
    figures.timeRemaining = session.timeRemaining();
    figures.backspaceCount = session.backspaceCount();
    figures.totalKeystrokes = session.totalKeystrokes();
    figures.currentStreak = session.currentStreak();
    figures.currentStreakDuration = session.currentStreakDuration();
    figures.longestCount = session.longestCount();
    figures.longestDuration = session.longestDuration();
    figures.wpm = session.wpm();
    return figures;
}

} // namespace

TrayIcon::TrayIcon(SessionManager& session, Preferences& preferences, QString versionText, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_preferences(preferences)
    , m_versionText(std::move(versionText))
    , m_artwork(std::make_shared<TrayArtwork>())
{
    // The menu measures and draws its texts again at every key while it is open; plain Latin texts like ours read
    // the same without shaping, at a fraction of the cost (other scripts are still shaped).
    QFont menuFont = m_menu.font();
    menuFont.setStyleStrategy(QFont::PreferNoShaping);
    m_menu.setFont(menuFont);
    for (int row = 0; row < menuRowCount; ++row) {
        auto* action = new QAction(&m_menu);
        action->setVisible(false);
        m_menu.addAction(action);
        m_actions[static_cast<std::size_t>(row)] = action;
        connect(action, &QAction::triggered, this,
                [this, row] { perform(m_rowActions[static_cast<std::size_t>(row)]); });
    }
    // Whoever opens the menu, this program or the desktop (its AboutToShow call over D-Bus), finds it current.
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayIcon::catchUp);
    m_tray.setContextMenu(&m_menu);
    m_menu.installEventFilter(this);
    connect(&m_tray, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    connect(&m_session, &SessionManager::changed, this, &TrayIcon::scheduleRefresh);
    connect(&m_preferences, &Preferences::changed, this, &TrayIcon::scheduleRefresh);
    refresh();
}

TrayIcon::~TrayIcon() = default;

QMenu& TrayIcon::drawnMenu()
{
    if (m_menu.platformMenu() == nullptr)
        return m_menu;
    // Changes to an open menu are held back and drawn in one go (MenuChangeBatch), which must not keep them from
    // the desktop: the menu that the program draws on a StatusNotifierItem tray is a second one.
    if (!m_ownMenu) {
        m_ownMenu = std::make_unique<QMenu>();
        m_ownMenu->setFont(m_menu.font());
        m_ownMenu->addActions(m_menu.actions());
        connect(m_ownMenu.get(), &QMenu::aboutToShow, this, &TrayIcon::catchUp);
    }
    return *m_ownMenu;
}

void TrayIcon::catchUp()
{
    if (m_refreshPending)
        refresh();
}

void TrayIcon::show()
{
    m_tray.show();
}

void TrayIcon::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &TrayIcon::refresh, Qt::QueuedConnection);
}

void TrayIcon::refresh()
{
    m_refreshPending = false;
    const bool showAccuracy = m_preferences.boolValue(PreferenceKey::showAccuracyInMenuBar, showAccuracyByDefault);

    const TrayLabel label = trayLabel(m_session.isRecording(), showAccuracy, m_session.accuracy());
    if (!m_labelDrawn || label != m_label) {
        m_label = label;
        m_labelDrawn = true;
        m_tray.setIcon(QIcon(new TrayIconEngine(m_artwork, m_label, TrayColours::fromPalette())));
        m_tray.setToolTip(trayToolTip(m_label));
    }

    const bool playSessionBell = m_preferences.boolValue(PreferenceKey::playSessionBell, playSessionBellByDefault);
    const std::vector<MenuItem> items
        = menuItems(readMenuFigures(m_session), showAccuracy, playSessionBell, m_versionText);
    const MenuChangeBatch batch(m_ownMenu ? *m_ownMenu : m_menu);
    auto next = items.begin();
    for (int row = 0; row < menuRowCount; ++row) {
        QAction* action = m_actions[static_cast<std::size_t>(row)];
        const bool shown = next != items.end() && static_cast<int>(next->row) == row;
        if (!shown) {
            action->setVisible(false);
            continue;
        }
        const MenuItem& item = *next++;
        // Each setter does nothing when the value is unchanged, so a steady line costs neither a new layout of the
        // open menu nor a message to the desktop.
        action->setSeparator(item.kind == MenuItemKind::divider);
        action->setText(item.text);
        action->setEnabled(item.enabled);
        action->setCheckable(item.kind == MenuItemKind::toggle);
        action->setChecked(item.checked);
        m_rowActions[static_cast<std::size_t>(row)] = item.action;
        action->setVisible(true);
    }
}

void TrayIcon::perform(MenuAction action)
{
    switch (action) {
    case MenuAction::none:
        return;
    case MenuAction::endSession:
        m_session.endSession();
        return;
    case MenuAction::startTimedSession:
        m_session.startSession(timedSessionSeconds);
        return;
    case MenuAction::startOpenSession:
        m_session.startSession(std::nullopt);
        return;
    case MenuAction::toggleShowAccuracy:
        m_preferences.setBool(PreferenceKey::showAccuracyInMenuBar,
                              !m_preferences.boolValue(PreferenceKey::showAccuracyInMenuBar, showAccuracyByDefault));
        return;
    case MenuAction::togglePlaySessionBell:
        m_preferences.setBool(PreferenceKey::playSessionBell,
                              !m_preferences.boolValue(PreferenceKey::playSessionBell, playSessionBellByDefault));
        return;
    case MenuAction::showStats:
    case MenuAction::openDataFolder:
    case MenuAction::requestFeature:
    case MenuAction::whatsNew:
    case MenuAction::quit:
        emit commandChosen(action);
        return;
    }
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A left click opens the same menu as a right click. A click on the icon while the menu is open only
        // closes it: the open menu holds the pointer and takes the click.
        if (QMenu& menu = drawnMenu(); !menu.isVisible())
            menu.popup(menuBesideIcon(menu.sizeHint()).value_or(QCursor::pos()));
        return;
    default:
        // A right click on an XEmbed tray: Qt has opened the menu by itself, and eventFilter() placed it. On a
        // StatusNotifierItem tray the desktop shows its own menu.
        return;
    }
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    // On a right click on an XEmbed tray Qt opens the menu at the pointer by itself and only then tells us. The menu
    // is put beside the icon while it is being shown, before its window is mapped: moved once it is mapped, it can
    // stay where it was first placed.
    if (watched == &m_menu && event->type() == QEvent::Show) {
        if (const std::optional<QPoint> beside = menuBesideIcon(m_menu.size()))
            m_menu.move(*beside);
    }
    return QObject::eventFilter(watched, event);
}

std::optional<QPoint> TrayIcon::menuBesideIcon(const QSize& menuSize) const
{
    const QRect icon = m_tray.geometry();
    const QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return trayMenuPosition(icon, menuSize, screen->geometry());
}
