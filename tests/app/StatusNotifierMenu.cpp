#include "StatusNotifierMenu.h"

#include "SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <QVariantMap>

namespace {

QVariant property(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

StatusNotifierMenuItem itemFrom(const QVariantMap& properties)
{
    StatusNotifierMenuItem item;
    item.separator = properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
    item.label = properties.value(QStringLiteral("label")).toString().toStdString();
    item.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    item.visible = properties.value(QStringLiteral("visible"), true).toBool();
    item.checkable = properties.contains(QStringLiteral("toggle-type"));
    item.checked = properties.value(QStringLiteral("toggle-state")).toInt() == 1;
    return item;
}

std::vector<StatusNotifierMenuItem> readMenu(QDBusConnection& bus)
{
    std::vector<StatusNotifierMenuItem> items;
    const QStringList registered = property(bus, QStringLiteral("org.kde.StatusNotifierWatcher"),
                                            QStringLiteral("/StatusNotifierWatcher"),
                                            QStringLiteral("org.kde.StatusNotifierWatcher"),
                                            QStringLiteral("RegisteredStatusNotifierItems"))
                                       .toStringList();
    if (registered.isEmpty())
        return items;
    // "service" or "service/path".
    const QString entry = registered.first();
    const qsizetype slash = entry.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? entry : entry.left(slash);
    const QString itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : entry.mid(slash);
    const QString menuPath = property(bus, service, itemPath, QStringLiteral("org.kde.StatusNotifierItem"),
                                      QStringLiteral("Menu"))
                                 .value<QDBusObjectPath>()
                                 .path();
    if (menuPath.isEmpty())
        return items;

    QDBusMessage getLayout = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                            QStringLiteral("GetLayout"));
    getLayout << 0 << 1 << QStringList();
    const QDBusMessage reply = bus.call(getLayout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return items;
    // (id, properties, children), each child a variant holding the same structure.
    const auto root = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const auto layout = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProperties;
        layout.beginStructure();
        layout >> childId >> childProperties;
        layout.endStructure();
        items.push_back(itemFrom(childProperties));
    }
    root.endArray();
    root.endStructure();
    return items;
}

} // namespace

std::vector<StatusNotifierMenuItem> statusNotifierMenu(const SessionBus& bus)
{
    const QString name = QStringLiteral("morlindo-test-menu-") + QUuid::createUuid().toString();
    std::vector<StatusNotifierMenuItem> items;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        if (connection.isConnected())
            items = readMenu(connection);
    }
    QDBusConnection::disconnectFromBus(name);
    return items;
}
