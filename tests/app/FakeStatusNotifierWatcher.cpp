// A StatusNotifierWatcher for tests, with a host registered: owns org.kde.StatusNotifierWatcher on the session bus
// that DBUS_SESSION_BUS_ADDRESS names and lists the items registered with it. With --forget N it answers the first
// N registrations but lists nothing, as a watcher does that owns its name a moment before it is ready. Started
// under another name (a link named gnome-shell), it passes for that desktop's watcher.
//   fake_status_notifier_watcher [--forget N]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QStringList>

#include <cstdio>

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(int forget)
        : m_forget(forget)
    {
    }

    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        if (m_forget > 0) {
            --m_forget;
            return;
        }
        const QString item = service.startsWith(QLatin1Char('/')) ? message().service() + service : service;
        if (!m_items.contains(item)) {
            m_items.push_back(item);
            emit StatusNotifierItemRegistered(item);
        }
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    int m_forget;
    QStringList m_items;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype forgetAt = arguments.indexOf(QStringLiteral("--forget"));
    Watcher watcher(forgetAt > 0 && forgetAt + 1 < arguments.size() ? arguments.at(forgetAt + 1).toInt() : 0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "fake_status_notifier_watcher: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}

#include "FakeStatusNotifierWatcher.moc"
