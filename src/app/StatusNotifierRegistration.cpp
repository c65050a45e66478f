#include "app/StatusNotifierRegistration.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// A new watcher usually answers within a few milliseconds of owning its name; one that never lists the item is
// asked again now and then, no more often than this.
constexpr std::chrono::milliseconds firstRetry = 100ms;
constexpr std::chrono::milliseconds longestRetry = 5s;
// WORKAROUND: gtk-sni-tray's host (status-notifier-item 0.3) shows an item twice that is registered while its
// tray is still setting up, in the moment after the host registers. A host is taken to be there this long after
// it says so; no desktop shows the item sooner anyway.
constexpr std::chrono::milliseconds hostSettleTime = 500ms;

// The process name of a connection on the bus, as the kernel keeps it (at most 15 characters); empty when unknown.
QString programOf(QDBusConnection& bus, const QString& connection)
{
    const QDBusReply<uint> pid = bus.interface()->servicePid(connection);
    if (!pid.isValid())
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

StatusNotifierRegistration::StatusNotifierRegistration(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_retryDelay(firstRetry)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &StatusNotifierRegistration::retry);
    m_hostSettling.setSingleShot(true);
    m_hostSettling.setInterval(hostSettleTime);
    connect(&m_hostSettling, &QTimer::timeout, this, [this] {
        setHost(true, m_watcherProgram);
        attempt();
    });
    if (!m_bus.isConnected())
        return;

    m_nameWatcher = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_nameWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { watcherOwnerChanged(newOwner); });
    // Signals by the watcher's well-known name reach us from whichever process owns it at the time.
    m_bus.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(onHostRegistrationChanged()));
    m_bus.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostUnregistered"), this,
                  SLOT(onHostRegistrationChanged()));
    m_bus.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierItemUnregistered"), this,
                  SLOT(onItemUnregistered(QString)));
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(watcherService);
    if (owner.isValid())
        watcherOwnerChanged(owner.value());
}

StatusNotifierRegistration::~StatusNotifierRegistration() = default;

void StatusNotifierRegistration::watcherOwnerChanged(const QString& owner)
{
    m_watcherOwner = owner;
    m_listed = false;
    // Answers from the last owner no longer count, and an attempt waiting for them is over.
    m_attempting = false;
    m_retry.stop();
    m_hostSettling.stop();
    m_retryDelay = firstRetry;
    // A new watcher starts with no host and no items, whatever the last one had.
    m_hostAvailable = false;
    m_watcherProgram = owner.isEmpty() ? QString() : programOf(m_bus, owner);
    emit hostChanged();
    if (!owner.isEmpty())
        askWhetherHostRegistered();
}

QDBusPendingCallWatcher* StatusNotifierRegistration::call(const QString& interface, const QString& method,
                                                          const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(watcherService, watcherPath, interface, method);
    message.setArguments(arguments);
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, call, &QObject::deleteLater);
    return call;
}

QDBusPendingCallWatcher* StatusNotifierRegistration::readProperty(const QString& name)
{
    return call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {watcherInterface, name});
}

bool StatusNotifierRegistration::isOurs(const QString& item) const
{
    // Listed as "service", "service/path", or under the connection's unique name (GNOME's extension).
    const QString unique = m_bus.baseService();
    return item == m_service || item == unique || item.startsWith(m_service + QLatin1Char('/'))
        || item.startsWith(unique + QLatin1Char('/'));
}

void StatusNotifierRegistration::askWhetherHostRegistered()
{
    if (m_watcherOwner.isEmpty())
        return;
    const QString owner = m_watcherOwner;
    QDBusPendingCallWatcher* answer = readProperty(QStringLiteral("IsStatusNotifierHostRegistered"));
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher* answered) {
        if (owner != m_watcherOwner)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *answered;
        if (reply.isError()) {
            // Not ready yet: asked again in a moment.
            retryLater();
            return;
        }
        const bool available = reply.value().variant().toBool();
        if (available && !m_hostAvailable) {
            if (!m_hostSettling.isActive())
                m_hostSettling.start();
            return;
        }
        m_hostSettling.stop();
        setHost(available, m_watcherProgram);
        if (available)
            attempt();
        else
            // The watcher's signal when a host comes is the usual news, but one sent as its name changed hands
            // can be missed: asked again now and then while a watcher has no host.
            retryLater();
    });
}

void StatusNotifierRegistration::attempt()
{
    // Registered once a host is there: a host reads the items there are when it starts and then follows the
    // watcher's signals, and some (gtk-sni-tray) show an item twice that comes in between. One attempt at a time,
    // and the item registered only where it is missing, for the same reason.
    if (m_watcherOwner.isEmpty() || m_attempting || !m_hostAvailable)
        return;
    m_attempting = true;
    checkListed(true);
}

void StatusNotifierRegistration::retry()
{
    if (m_hostAvailable)
        attempt();
    else
        askWhetherHostRegistered();
}

void StatusNotifierRegistration::checkListed(bool registerIfMissing)
{
    const QString owner = m_watcherOwner;
    QDBusPendingCallWatcher* answer = readProperty(QStringLiteral("RegisteredStatusNotifierItems"));
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, owner, registerIfMissing](QDBusPendingCallWatcher* answered) {
                if (owner != m_watcherOwner)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *answered;
                const QStringList items = reply.isError() ? QStringList() : reply.value().variant().toStringList();
                if (std::any_of(items.begin(), items.end(), [this](const QString& item) { return isOurs(item); })) {
                    m_attempting = false;
                    m_retryDelay = firstRetry;
                    if (!m_listed) {
                        m_listed = true;
                        emit registered();
                    }
                    return;
                }
                if (registerIfMissing) {
                    registerItem();
                    return;
                }
                m_attempting = false;
                retryLater();
            });
}

void StatusNotifierRegistration::registerItem()
{
    const QString owner = m_watcherOwner;
    QDBusPendingCallWatcher* answer = call(watcherInterface, QStringLiteral("RegisterStatusNotifierItem"), {m_service});
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, owner] {
        // Whatever the answer, the watcher's list says whether it took the item.
        if (owner == m_watcherOwner)
            checkListed(false);
    });
}

void StatusNotifierRegistration::retryLater()
{
    if (m_watcherOwner.isEmpty() || m_retry.isActive())
        return;
    m_retry.start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, longestRetry);
}

void StatusNotifierRegistration::onHostRegistrationChanged()
{
    askWhetherHostRegistered();
}

void StatusNotifierRegistration::onItemUnregistered(const QString& item)
{
    if (isOurs(item)) {
        m_listed = false;
        attempt();
    }
}

void StatusNotifierRegistration::setHost(bool available, const QString& program)
{
    if (available == m_hostAvailable && program == m_watcherProgram)
        return;
    m_hostAvailable = available;
    m_watcherProgram = program;
    emit hostChanged();
}
