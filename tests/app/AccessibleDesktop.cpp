/*
 * Reads the user interface that programs publish over AT-SPI, for tests. The constructor asks the
 * session bus for the accessibility bus's address and opens a private named connection to it. Each
 * query is then a blocking D-Bus call on that connection to one accessible object, named by
 * service and object path. Walks start at the registry's root, whose children are the
 * applications, and find, entriesOf and extents build on the calls for children, role, name, state
 * and extents. followPopupMenus registers for showing-state events and collects their senders in
 * ShownObjects, which shownPopupMenu searches newest first.
 */
#include "AccessibleDesktop.h"

#include "SessionBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QUuid>

#include <stdexcept>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
// AT-SPI's state bits (AtspiStateType).
constexpr unsigned stateChecked = 4;
constexpr unsigned stateEnabled = 8;
constexpr unsigned stateShowing = 25;

// The state set is an array of 32-bit words, and a state is bit state % 32 of word state / 32.
// stateShowing (25) is bit 25 of word 0; a word that the reply did not carry counts as unset.
bool has(const std::vector<unsigned>& states, unsigned state)
{
    return states.size() > state / 32 && (states[state / 32] & (1u << (state % 32))) != 0;
}

QString a11yBusAddress(const SessionBus& bus)
{
    // Each call uses a fresh connection name, so it never reuses a connection already opened under
    // another name.
    const QString name = QStringLiteral("morlindo-test-a11y-") + QUuid::createUuid().toString();
    QString address;
    {
        QDBusConnection session = QDBusConnection::connectToBus(bus.address(), name);
        const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        // Without a proper reply or argument, the address stays empty.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            address = reply.arguments().first().toString();
    }
    // The block above has already released the connection object, so the named connection can be
    // dropped here.
    QDBusConnection::disconnectFromBus(name);
    return address;
}

} // namespace

// Notes each object that a program says it now shows ("showing" state changes), latest last.
class AccessibleDesktop::ShownObjects : public QObject {
    Q_OBJECT

public:
    // Filled by stateChanged in the order the signals arrive and never cleared.
    std::vector<Node> objects;

public slots:
    void stateChanged(const QDBusMessage& message)
    {
        // (state, whether set, ...)
        const QList<QVariant> arguments = message.arguments();
        // Only the change to showing is noted; a later change back does not remove the entry, so
        // shownPopupMenu checks isShowing again.
        if (arguments.size() >= 2 && arguments.at(0).toString() == QStringLiteral("showing")
            && arguments.at(1).toInt() == 1)
            objects.push_back({message.service(), message.path()});
    }
};

AccessibleDesktop::AccessibleDesktop(const SessionBus& bus)
    : m_connectionName(QStringLiteral("morlindo-test-atspi-") + QUuid::createUuid().toString())
    , m_bus(QDBusConnection::connectToBus(a11yBusAddress(bus), m_connectionName))
{
    if (!m_bus.isConnected())
        throw std::runtime_error("no AT-SPI bus on the session bus");
}

AccessibleDesktop::~AccessibleDesktop()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void AccessibleDesktop::followPopupMenus()
{
    // Connects and registers at most once per object.
    if (m_shown)
        return;
    m_shown = std::make_unique<ShownObjects>();
    // An empty service and path match this signal from any sender and any object.
    m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                  m_shown.get(), SLOT(stateChanged(QDBusMessage)));
    // Programs send only the events that someone registered for with the registry.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registration << QStringLiteral("object:state-changed:showing");
    // A blocking call whose reply is not checked.
    m_bus.call(registration);
}

std::vector<AccessibleDesktop::MenuEntry> AccessibleDesktop::shownPopupMenu() const
{
    if (!m_shown)
        return {};
    const std::vector<Node>& shown = m_shown->objects;
    // Newest first, so the menu shown most recently that is still showing wins over older ones.
    for (auto node = shown.rbegin(); node != shown.rend(); ++node) {
        const QString role = roleName(*node);
        if ((role == QStringLiteral("popup menu") || role == QStringLiteral("menu")) && isShowing(*node))
            return entriesOf(*node);
    }
    return {};
}

std::vector<AccessibleDesktop::Node> AccessibleDesktop::children(const Node& node) const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, QStringLiteral("GetChildren")));
    std::vector<Node> found;
    // An error reply, or a reply without arguments, gives no children.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return found;
    // The reply is an array of (service, object path) structures, each naming one child.
    const auto list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.push_back({service, path.path()});
    }
    list.endArray();
    return found;
}

QString AccessibleDesktop::roleName(const Node& node) const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, QStringLiteral("GetRoleName")));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

QString AccessibleDesktop::name(const Node& node) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << accessibleInterface << QStringLiteral("Name");
    const QDBusMessage reply = m_bus.call(get);
    // Properties.Get wraps the value in a variant, which is unwrapped here to reach the text.
    return reply.arguments().isEmpty() ? QString()
                                       : reply.arguments().first().value<QDBusVariant>().variant().toString();
}

std::vector<unsigned> AccessibleDesktop::states(const Node& node) const
{
    const QDBusMessage reply = m_bus.call(
        QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, QStringLiteral("GetState")));
    std::vector<unsigned> bits;
    if (reply.arguments().isEmpty())
        return bits;
    // An array of uint words, kept in the order that has() indexes them.
    const auto array = reply.arguments().first().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        uint word = 0;
        array >> word;
        bits.push_back(word);
    }
    array.endArray();
    return bits;
}

bool AccessibleDesktop::isShowing(const Node& node) const
{
    return has(states(node), stateShowing);
}

std::optional<AccessibleDesktop::Node> AccessibleDesktop::application(const std::string& applicationName) const
{
    // The registry's root object, whose children are the applications on the bus.
    const Node desktop{QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Node& candidate : children(desktop)) {
        // The first application whose accessible name matches wins.
        if (name(candidate).toStdString() == applicationName)
            return candidate;
    }
    return std::nullopt;
}

std::optional<AccessibleDesktop::Node> AccessibleDesktop::find(const Node& node, const QString& role,
                                                               const std::optional<QString>& wanted) const
{
    for (const Node& child : children(node)) {
        // A child that is not showing is skipped along with everything under it.
        if (!isShowing(child))
            continue;
        // Depth first: a child is tested before its own children, and the first match in that
        // order is returned; when `wanted` is absent, any name matches.
        if (roleName(child) == role && (!wanted || name(child) == *wanted))
            return child;
        if (std::optional<Node> inside = find(child, role, wanted))
            return inside;
    }
    return std::nullopt;
}

std::vector<AccessibleDesktop::MenuEntry> AccessibleDesktop::openMenu(const std::string& applicationName) const
{
    std::vector<MenuEntry> entries;
    const std::optional<Node> program = application(applicationName);
    if (!program)
        return entries;
    // A menu that pops up is a window of its own.
    for (const Node& window : children(*program)) {
        // Only the program's showing windows are searched, and the first menu found in any of them
        // is used.
        if (roleName(window) != QStringLiteral("window") || !isShowing(window))
            continue;
        if (const std::optional<Node> menu = find(window, QStringLiteral("menu")))
            return entriesOf(*menu);
    }
    return entries;
}

std::vector<AccessibleDesktop::MenuEntry> AccessibleDesktop::entriesOf(const Node& menu) const
{
    std::vector<MenuEntry> entries;
    for (const Node& item : children(menu)) {
        // One state query serves the showing test and both flags.
        const std::vector<unsigned> itemStates = states(item);
        if (!has(itemStates, stateShowing))
            continue;
        entries.push_back({roleName(item).toStdString(), name(item).toStdString(), has(itemStates, stateEnabled),
                           has(itemStates, stateChecked), extents(item)});
    }
    return entries;
}

std::optional<QRect> AccessibleDesktop::whereIs(const std::string& applicationName, const std::string& role,
                                                const std::optional<std::string>& objectName) const
{
    const std::optional<Node> program = application(applicationName);
    if (!program)
        return std::nullopt;
    const std::optional<Node> found
        = find(*program, QString::fromStdString(role),
               objectName ? std::optional<QString>(QString::fromStdString(*objectName)) : std::nullopt);
    if (!found)
        return std::nullopt;
    return extents(*found);
}

QRect AccessibleDesktop::extents(const Node& node) const
{
    // 0 asks for screen coordinates, so rectangles from different windows can be compared
    // directly.
    constexpr uint screenCoordinates = 0;
    QDBusMessage get = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.a11y.atspi.Component"),
                                                      QStringLiteral("GetExtents"));
    get << screenCoordinates;
    const QDBusMessage reply = m_bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const auto area = reply.arguments().first().value<QDBusArgument>();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    area.beginStructure();
    // The reply is a structure of four ints in this order; a failed call returns an empty QRect
    // above.
    area >> x >> y >> width >> height;
    area.endStructure();
    return {x, y, width, height};
}

#include "AccessibleDesktop.moc"
