#include "app/TrayIcon.h"

#include "app/DBusMenu.h"
#include "app/MenuChangeBatch.h"
#include "app/StatusNotifierItem.h"
#include "app/StatusNotifierRegistration.h"
#include "app/TrayGeometry.h"
#include "app/TrayImage.h"
#include "session/Preferences.h"
#include "session/SessionManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>

namespace {

// The declared default of "showAccuracyInMenuBar": it is never registered, so every reader states it.
constexpr bool showAccuracyByDefault = true;
// "playSessionBell" is registered at start-up; the toggle declares the same default for itself.
constexpr bool playSessionBellByDefault = true;

// The sizes a StatusNotifierItem host picks its icon from: GNOME's bar 16, Plasma 22 or 24, larger panels and
// screens at twice the scale the rest.
constexpr int statusNotifierIconSizes[] = {16, 22, 24, 32, 48};
// The widest accuracy, so that a desktop that shows the label keeps its room steady from 0.0% to 100.0%.
const QString widestAccuracy = QStringLiteral("100.0%");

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

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A Wayland session gives a menu of a program without a window of its own no surface to open from.
bool canOpenMenuAnywhere()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

StatusNotifierPixmaps statusNotifierIcon(TrayArtwork& artwork, const TrayLabel& label)
{
    StatusNotifierPixmaps icon;
    const TrayColours colours = TrayColours();
    for (const int side : statusNotifierIconSizes) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            artwork.paint(painter, image.rect(), label, colours);
        }
        icon.push_back(StatusNotifierPixmap::fromImage(image));
    }
    return icon;
}

TrayIcon::TrayIcon(SessionManager& session, Preferences& preferences, QString versionText, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_preferences(preferences)
    , m_versionText(std::move(versionText))
    , m_artwork(std::make_shared<TrayArtwork>())
    , m_dbusMenu(std::make_unique<DBusMenu>())
    , m_item(std::make_unique<StatusNotifierItem>(QString::fromLatin1(DBusMenu::objectPath)))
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
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayIcon::catchUp);
    m_menu.installEventFilter(this);

    connect(m_dbusMenu.get(), &DBusMenu::aboutToShow, this, &TrayIcon::catchUp);
    connect(m_dbusMenu.get(), &DBusMenu::activated, this,
            [this](MenuRow row) { perform(m_rowActions[static_cast<std::size_t>(row)]); });
    connect(m_item.get(), &StatusNotifierItem::contextMenuRequested, this, &TrayIcon::showMenuNear);

    connect(&m_session, &SessionManager::changed, this, &TrayIcon::scheduleRefresh);
    connect(&m_preferences, &Preferences::changed, this, &TrayIcon::scheduleRefresh);
    refresh();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::show()
{
    show(QDBusConnection::sessionBus());
}

void TrayIcon::show(QDBusConnection bus)
{
    if (m_shown)
        return;
    m_shown = true;
    if (bus.isConnected()) {
        // The name that StatusNotifierItems take by convention; the connection's own name does where it is taken.
        QString service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(service))
            service = bus.baseService();
        const auto exported = QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals
            | QDBusConnection::ExportAllProperties;
        bus.registerObject(QString::fromLatin1(StatusNotifierItem::objectPath), m_item.get(), exported);
        bus.registerObject(QString::fromLatin1(DBusMenu::objectPath), m_dbusMenu.get(), exported);
        m_registration = std::make_unique<StatusNotifierRegistration>(bus, service);
        connect(m_registration.get(), &StatusNotifierRegistration::hostChanged, this, &TrayIcon::chooseTray);
        connect(m_registration.get(), &StatusNotifierRegistration::registered, m_dbusMenu.get(), &DBusMenu::forgetHost);
    }
    chooseTray();
}

void TrayIcon::chooseTray()
{
    const bool statusNotifierHost = m_registration && m_registration->hostAvailable();
    TrayProtocol protocol = trayProtocol(statusNotifierHost, onX11() && !m_qtTrayOnDBus);
    if (protocol == TrayProtocol::xembed && !m_xembedIcon) {
        m_xembedIcon = makeXEmbedIcon();
        if (!m_xembedIcon) {
            m_qtTrayOnDBus = true;
            protocol = trayProtocol(statusNotifierHost, false);
        }
    }
    m_protocol = protocol;
    // Whatever changed, the new tray is shown the label and the menu as they are now.
    m_labelDrawn = false;
    refresh();
    if (m_xembedIcon)
        m_xembedIcon->setVisible(m_protocol == TrayProtocol::xembed);
}

std::unique_ptr<QSystemTrayIcon> TrayIcon::makeXEmbedIcon()
{
    // Qt decides at its first tray icon, once for the process, whether tray icons go to a StatusNotifierItem host.
    // It asks the same watcher as we do; should a host have come in between, Qt's icon would be a second item on
    // D-Bus. A menu that Qt hands to D-Bus gets a platform menu: a menu of no use but this test tells which.
    auto icon = std::make_unique<QSystemTrayIcon>();
    {
        QMenu probe;
        icon->setContextMenu(&probe);
        const bool onDBus = probe.platformMenu() != nullptr;
        icon->setContextMenu(nullptr);
        if (onDBus)
            return nullptr;
    }
    icon->setContextMenu(&m_menu);
    connect(icon.get(), &QSystemTrayIcon::activated, this, &TrayIcon::onXEmbedActivated);
    return icon;
}

void TrayIcon::catchUp()
{
    if (m_refreshPending)
        refresh();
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
        drawLabel();
    }

    const bool playSessionBell = m_preferences.boolValue(PreferenceKey::playSessionBell, playSessionBellByDefault);
    const std::vector<MenuItem> items
        = menuItems(readMenuFigures(m_session), showAccuracy, playSessionBell, m_versionText);
    {
        const MenuChangeBatch batch(m_menu);
        auto next = items.begin();
        for (int row = 0; row < menuRowCount; ++row) {
            QAction* action = m_actions[static_cast<std::size_t>(row)];
            const bool shown = next != items.end() && static_cast<int>(next->row) == row;
            if (!shown) {
                action->setVisible(false);
                continue;
            }
            const MenuItem& item = *next++;
            // Each setter does nothing when the value is unchanged, so a steady line costs no new layout of the
            // open menu.
            action->setSeparator(item.kind == MenuItemKind::divider);
            action->setText(item.text);
            action->setEnabled(item.enabled);
            action->setCheckable(item.kind == MenuItemKind::toggle);
            action->setChecked(item.checked);
            m_rowActions[static_cast<std::size_t>(row)] = item.action;
            action->setVisible(true);
        }
    }
    if (m_registration && m_registration->watcherPresent())
        m_dbusMenu->setItems(items);
}

void TrayIcon::drawLabel()
{
    m_labelDrawn = true;
    if (m_xembedIcon && m_protocol == TrayProtocol::xembed) {
        m_xembedIcon->setIcon(QIcon(new TrayIconEngine(m_artwork, m_label, TrayColours())));
        m_xembedIcon->setToolTip(trayToolTip(m_label));
    }
    if (m_registration && m_registration->watcherPresent()) {
        // Shown once: as text beside the icon where the desktop shows an item's label, else in the icon.
        const bool besideIcon = hostShowsItemLabel(m_registration->watcherProgram().toStdString());
        const TrayLabel inIcon = besideIcon ? TrayLabel{m_label.image, {}} : m_label;
        m_item->setIcon(statusNotifierIcon(*m_artwork, inIcon));
        m_item->setLabel(besideIcon ? m_label.text : QString(),
                         besideIcon && !m_label.text.isEmpty() ? widestAccuracy : QString());
        m_item->setToolTip(trayToolTip(m_label));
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

void TrayIcon::onXEmbedActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A left click opens the same menu as a right click. A click on the icon while the menu is open only
        // closes it: the open menu holds the pointer and takes the click.
        if (!m_menu.isVisible())
            m_menu.popup(menuBesideIcon(m_menu.sizeHint()).value_or(QCursor::pos()));
        return;
    default:
        // A right click: Qt has opened the menu by itself, and eventFilter() placed it.
        return;
    }
}

void TrayIcon::showMenuNear(QPoint position)
{
    if (!canOpenMenuAnywhere())
        return;
    if (m_menu.isVisible()) {
        m_menu.close();
        return;
    }
    catchUp();
    // A desktop that gives no position (0, 0) has the pointer on the icon.
    const QPoint near = position.isNull() ? QCursor::pos() : position;
    const QScreen* screen = QGuiApplication::screenAt(near);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    m_menu.popup(trayMenuPositionNear(near, m_menu.sizeHint(), screen->availableGeometry()));
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    // On a right click on an XEmbed tray Qt opens the menu at the pointer by itself and only then tells us. The menu
    // is put beside the icon while it is being shown, before its window is mapped: moved once it is mapped, it can
    // stay where it was first placed.
    if (watched == &m_menu && event->type() == QEvent::Show && m_protocol == TrayProtocol::xembed) {
        if (const std::optional<QPoint> beside = menuBesideIcon(m_menu.size()))
            m_menu.move(*beside);
    }
    return QObject::eventFilter(watched, event);
}

std::optional<QPoint> TrayIcon::menuBesideIcon(const QSize& menuSize) const
{
    if (!m_xembedIcon)
        return std::nullopt;
    const QRect icon = m_xembedIcon->geometry();
    const QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return trayMenuPosition(icon, menuSize, screen->geometry());
}
