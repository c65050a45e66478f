/*
 * Asks the StatusNotifierWatcher on the test's bus whether a StatusNotifierHost is registered, by
 * reading its IsStatusNotifierHostRegistered property over a uniquely named connection of its own.
 * An error reply, an empty reply or a watcher that is not there all count as false. The connection
 * is closed by name once its object has gone out of scope.
 */
#include "StatusNotifierWatcher.h"

#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

bool statusNotifierHostIsRegistered(const SessionBus& bus)
{
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QString name = QStringLiteral("morlindo-test-watcher-") + QUuid::createUuid().toString();
    bool registered = false;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        QDBusMessage get
            = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
        const QDBusMessage reply = connection.call(get);
        registered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().value<QDBusVariant>().variant().toBool();
    }
    QDBusConnection::disconnectFromBus(name);
    return registered;
}
