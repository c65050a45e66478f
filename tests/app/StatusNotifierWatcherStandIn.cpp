// A StatusNotifierItem tray for tests, as bare as the protocol allows: owns org.kde.StatusNotifierWatcher on the
// session bus that DBUS_SESSION_BUS_ADDRESS names and is its own StatusNotifierHost, so that a program hands it
// its item. It draws nothing and needs no display: a test reads the item and its menu over D-Bus, as a panel
// does, also in a Wayland session, where an X11 tray would not see the program at all. With --forget N it answers
// the first N registrations but lists nothing, as a watcher does that owns its name a moment before it is ready.
// Started under another name (a link named gnome-shell), it passes for that desktop's watcher.
//   status_notifier_watcher [--forget N]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QStringList>

#include <cstdio>

class StatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    StatusNotifierWatcher(const QDBusConnection& bus, int forget)
        : m_owners(QString(), bus, QDBusServiceWatcher::WatchForUnregistration)
        , m_forget(forget)
    {
        connect(&m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierWatcher::ownerGone);
    }

    QStringList registeredItems() const { return m_items; }
    // This tray hosts its items itself.
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // An item names its service, or only its object path on the caller's connection (AppIndicator's way).
    void RegisterStatusNotifierItem(const QString& serviceOrPath)
    {
        if (m_forget > 0) {
            --m_forget;
            return;
        }
        const bool pathOnly = serviceOrPath.startsWith(QLatin1Char('/'));
        const QString service = pathOnly ? message().service() : serviceOrPath;
        const QString item = service + (pathOnly ? serviceOrPath : QStringLiteral("/StatusNotifierItem"));
        if (m_items.contains(item))
            return;
        m_items.append(item);
        m_owners.addWatchedService(service);
        emit StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString& service) { Q_UNUSED(service); }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void ownerGone(const QString& service)
    {
        m_owners.removeWatchedService(service);
        const QStringList items = m_items;
        for (const QString& item : items) {
            if (item.startsWith(service + QLatin1Char('/'))) {
                m_items.removeAll(item);
                emit StatusNotifierItemUnregistered(item);
            }
        }
    }

    QDBusServiceWatcher m_owners;
    int m_forget;
    QStringList m_items;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype forgetAt = arguments.indexOf(QStringLiteral("--forget"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusNotifierWatcher watcher(
        bus, forgetAt > 0 && forgetAt + 1 < arguments.size() ? arguments.at(forgetAt + 1).toInt() : 0);
    const QString host
        = QStringLiteral("org.kde.StatusNotifierHost-") + QString::number(QCoreApplication::applicationPid());
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerService(host) || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "status_notifier_watcher: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}

#include "StatusNotifierWatcherStandIn.moc"
