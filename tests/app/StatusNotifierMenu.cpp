/*
 * Reads the menu of the first item that the StatusNotifierWatcher lists, and clicks one of its
 * items, the way a tray does over D-Bus. readMenu asks the watcher for its registered items, then
 * that item for its Menu object path. It then asks the menu for its layout one level deep through
 * com.canonical.dbusmenu GetLayout, and itemFrom turns each child's properties into a
 * StatusNotifierMenuItem. Both public functions run on a fresh, uniquely named connection that
 * onOwnConnection closes afterwards.
 */
#include "StatusNotifierMenu.h"

#include "SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace {

// An error reply or one without arguments yields an invalid QVariant, which the callers'
// toStringList() and value<QDBusObjectPath>().path() turn into empty results.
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

StatusNotifierMenuItem itemFrom(int id, const QVariantMap& properties)
{
    StatusNotifierMenuItem item;
    item.id = id;
    item.separator = properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
    item.label = properties.value(QStringLiteral("label")).toString().toStdString();
    // Absent keys take the dbusmenu defaults: enabled and visible default to true, and a missing
    // toggle-state reads as 0, so unchecked.
    item.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    item.visible = properties.value(QStringLiteral("visible"), true).toBool();
    // Checkable depends only on whether toggle-type is present, whatever its value.
    item.checkable = properties.contains(QStringLiteral("toggle-type"));
    item.checked = properties.value(QStringLiteral("toggle-state")).toInt() == 1;
    return item;
}

// The menu of the first registered item: where it answers, and its top-level items.
struct Menu {
    QString service;
    QString path;
    std::vector<StatusNotifierMenuItem> items;
};

Menu readMenu(QDBusConnection& bus)
{
    Menu menu;
    const QStringList registered
        = property(bus, QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                   QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisteredStatusNotifierItems"))
              .toStringList();
    if (registered.isEmpty())
        return menu;
    // "service" or "service/path".
    const QString entry = registered.first();
    const qsizetype slash = entry.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? entry : entry.left(slash);
    // A bare service name means the item sits at /StatusNotifierItem. Otherwise mid keeps the
    // slash, so ":1.5/org/x" gives service ":1.5" and path "/org/x".
    const QString itemPath = slash < 0 ? QStringLiteral("/StatusNotifierItem") : entry.mid(slash);
    menu.service = service;
    menu.path = property(bus, service, itemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"))
                    .value<QDBusObjectPath>()
                    .path();
    if (menu.path.isEmpty())
        return menu;

    QDBusMessage getLayout = QDBusMessage::createMethodCall(
        service, menu.path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Parent 0 is the root, depth 1 asks for its direct children only, and an empty name list asks
    // for every property.
    getLayout << 0 << 1 << QStringList();
    const QDBusMessage reply = bus.call(getLayout);
    // The reply is (revision, layout), so the layout is the second argument.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return menu;
    // (id, properties, children), each child a variant holding the same structure.
    const auto root = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    // Only the id and properties of each child are read, and its own children are not descended
    // into, so only top-level items are collected.
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const auto layout = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap childProperties;
        layout.beginStructure();
        layout >> childId >> childProperties;
        layout.endStructure();
        menu.items.push_back(itemFrom(childId, childProperties));
    }
    root.endArray();
    root.endStructure();
    return menu;
}

// Runs read with a connection of its own to bus, so that a test's reads never share state with the program's.
template <typename Read>
auto onOwnConnection(const SessionBus& bus, Read read) -> decltype(read(std::declval<QDBusConnection&>()))
{
    // A fresh name keeps each call from picking up a connection already open under the same name.
    const QString name = QStringLiteral("morlindo-test-menu-") + QUuid::createUuid().toString();
    // If the connection fails, the default value is returned: an empty vector or false.
    decltype(read(std::declval<QDBusConnection&>())) result{};
    {
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
        if (connection.isConnected())
            result = read(connection);
    }
    // Runs after the connection object has gone out of scope, so that closing by name releases the
    // last reference.
    QDBusConnection::disconnectFromBus(name);
    return result;
}

} // namespace

std::vector<StatusNotifierMenuItem> statusNotifierMenu(const SessionBus& bus)
{
    return onOwnConnection(bus, [](QDBusConnection& connection) { return readMenu(connection).items; });
}

bool chooseStatusNotifierMenuItem(const SessionBus& bus, const std::string& label)
{
    return onOwnConnection(bus, [&label](QDBusConnection& connection) {
        const Menu menu = readMenu(connection);
        const auto item = std::ranges::find_if(menu.items, [&label](const StatusNotifierMenuItem& candidate) {
            // Separators are skipped, so a separator with an empty label never matches a request
            // for an empty label.
            return !candidate.separator && candidate.label == label;
        });
        if (item == menu.items.end())
            return false;
        QDBusMessage event = QDBusMessage::createMethodCall(
            menu.service, menu.path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
        // (id, event, data, timestamp): a click carries no data of its own.
        event << item->id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0U;
        // Any error reply gives false, including the program refusing the event or the call
        // failing on the bus.
        return connection.call(event).type() == QDBusMessage::ReplyMessage;
    });
}
