// A StatusNotifierItem for tests of the desktops' trays, written as a program of its own would write it: an item
// with an orange square for its icon and a small com.canonical.dbusmenu menu, on the session bus that
// DBUS_SESSION_BUS_ADDRESS names. It registers with the StatusNotifierWatcher whenever one appears (a tray that
// starts late or restarts gets it again) and writes one line on standard output for every call a tray makes:
//   started as <service>          on the bus, before it looks for a watcher
//   registered                    the watcher took the item ("not registered: <error>" or "unregistered by the
//                                 watcher" when it refused or dropped it, and the item asks again)
//   Activate <x> <y>              and SecondaryActivate, ContextMenu, XAyatanaSecondaryActivate <time>
//   GetLayout <id>                the tray reads the menu from that item down
//   AboutToShow <id>              and AboutToShowGroup <id,id...>
//   Event <id> <name>             opened, closed, clicked, hovered...; "clicked" also writes "chosen <label>"
// With --refuse-activate, Activate answers with an error, as programs built on libappindicator do.
//   fake_status_notifier_item --id <id> [--item-is-menu] [--label <text>] [--refuse-activate]
#include "StatusNotifierItemStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <tuple>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString menuPath = QStringLiteral("/MenuBar");
constexpr std::chrono::milliseconds retryInterval{100};

void report(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

// The D-Bus structures below list their fields in order in fields(); these two write and read any of them.
template <typename Structure>
concept DBusStructure = requires(Structure structure)
{
    Structure::fields(structure);
};

template <DBusStructure Structure> QDBusArgument& operator<<(QDBusArgument& argument, const Structure& structure)
{
    argument.beginStructure();
    std::apply([&](const auto&... field) { (argument << ... << field); }, Structure::fields(structure));
    argument.endStructure();
    return argument;
}

template <DBusStructure Structure> const QDBusArgument& operator>>(const QDBusArgument& argument, Structure& structure)
{
    argument.beginStructure();
    std::apply([&](auto&... field) { (argument >> ... >> field); }, Structure::fields(structure));
    argument.endStructure();
    return argument;
}

// One pixmap of the icon, as the item hands it over: width, height and ARGB32 pixels in network byte order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
    static auto fields(auto& self) { return std::tie(self.width, self.height, self.pixels); }
};
Q_DECLARE_METATYPE(IconPixmap)

struct ToolTip {
    QString iconName;
    QList<IconPixmap> icon;
    QString title;
    QString text;
    static auto fields(auto& self) { return std::tie(self.iconName, self.icon, self.title, self.text); }
};
Q_DECLARE_METATYPE(ToolTip)

// One item of the menu with its children, as GetLayout hands it over: (ia{sv}av), the children each in a
// variant.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};
Q_DECLARE_METATYPE(MenuLayout)

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayout& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children.append(qdbus_cast<MenuLayout>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// An item's properties, as GetGroupProperties hands them over: (ia{sv}).
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
    static auto fields(auto& self) { return std::tie(self.id, self.properties); }
};
Q_DECLARE_METATYPE(MenuItemProperties)

// The names of properties an item no longer has, for ItemsPropertiesUpdated: (ias).
struct MenuItemPropertyNames {
    int id = 0;
    QStringList names;
    static auto fields(auto& self) { return std::tie(self.id, self.names); }
};
Q_DECLARE_METATYPE(MenuItemPropertyNames)

// One event of EventGroup: (isvu).
struct MenuEvent {
    int id = 0;
    QString name;
    QDBusVariant data;
    uint timestamp = 0;
    static auto fields(auto& self) { return std::tie(self.id, self.name, self.data, self.timestamp); }
};
Q_DECLARE_METATYPE(MenuEvent)

// The item's menu: the rows of statusNotifierItemStandIn::menuLines, which never change.
class Menu : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)

public:
    Menu()
    {
        int id = 0;
        for (const std::string& line : statusNotifierItemStandIn::menuLines) {
            QString text = QString::fromStdString(line);
            QVariantMap properties;
            if (text == QStringLiteral("---")) {
                properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
            } else {
                if (text.startsWith(QLatin1Char('('))) {
                    properties.insert(QStringLiteral("enabled"), false);
                    text = text.mid(1, text.size() - 2);
                } else if (text.startsWith(QLatin1Char('['))) {
                    properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
                    properties.insert(QStringLiteral("toggle-state"), text.startsWith(QStringLiteral("[x]")) ? 1 : 0);
                    text = text.mid(4);
                }
                properties.insert(QStringLiteral("label"), text);
            }
            m_items.append({++id, properties});
        }
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, MenuLayout& layout)
    {
        Q_UNUSED(recursionDepth);
        Q_UNUSED(propertyNames);
        report(QStringLiteral("GetLayout %1").arg(parentId));
        layout = {parentId, {}, {}};
        if (parentId == 0) {
            layout.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
            for (const MenuItemProperties& item : m_items)
                layout.children.append({item.id, item.properties, {}});
        } else if (const MenuItemProperties* item = find(parentId)) {
            layout.properties = item->properties;
        }
        return layoutRevision;
    }

    QList<MenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
    {
        Q_UNUSED(propertyNames);
        QList<MenuItemProperties> found;
        for (const MenuItemProperties& item : m_items) {
            if (ids.isEmpty() || ids.contains(item.id))
                found.append(item);
        }
        return found;
    }

    QDBusVariant GetProperty(int id, const QString& name)
    {
        const MenuItemProperties* item = find(id);
        return QDBusVariant(item ? item->properties.value(name) : QVariant(QString()));
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        handle(id, eventId);
    }

    QList<int> EventGroup(const QList<MenuEvent>& events)
    {
        for (const MenuEvent& event : events)
            handle(event.id, event.name);
        return {};
    }

    bool AboutToShow(int id)
    {
        report(QStringLiteral("AboutToShow %1").arg(id));
        return false;
    }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        QStringList names;
        for (int id : ids)
            names.append(QString::number(id));
        report(QStringLiteral("AboutToShowGroup ") + names.join(QLatin1Char(',')));
        idErrors.clear();
        return {};
    }

signals:
    void ItemsPropertiesUpdated(const QList<MenuItemProperties>& updated, const QList<MenuItemPropertyNames>& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    static constexpr uint layoutRevision = 1;

    const MenuItemProperties* find(int id) const
    {
        for (const MenuItemProperties& item : m_items) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    }

    void handle(int id, const QString& eventId)
    {
        report(QStringLiteral("Event %1 %2").arg(id).arg(eventId));
        const MenuItemProperties* item = find(id);
        if (eventId == QStringLiteral("clicked") && item)
            report(QStringLiteral("chosen ") + item->properties.value(QStringLiteral("label")).toString());
    }

    QList<MenuItemProperties> m_items;
};

class StatusNotifierItem : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ id CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconName READ empty CONSTANT)
    Q_PROPERTY(QList<IconPixmap> IconPixmap READ iconPixmap CONSTANT)
    Q_PROPERTY(QString OverlayIconName READ empty CONSTANT)
    Q_PROPERTY(QList<IconPixmap> OverlayIconPixmap READ noPixmap CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ empty CONSTANT)
    Q_PROPERTY(QList<IconPixmap> AttentionIconPixmap READ noPixmap CONSTANT)
    Q_PROPERTY(QString IconThemePath READ empty CONSTANT)
    Q_PROPERTY(ToolTip ToolTip READ toolTip CONSTANT)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menu CONSTANT)
    Q_PROPERTY(QString XAyatanaLabel READ label CONSTANT)
    Q_PROPERTY(QString XAyatanaLabelGuide READ label CONSTANT)

public:
    StatusNotifierItem(QString id, bool itemIsMenu, QString label, bool refuseActivate)
        : m_id(std::move(id))
        , m_itemIsMenu(itemIsMenu)
        , m_label(std::move(label))
        , m_refuseActivate(refuseActivate)
    {
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_id; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    QList<IconPixmap> noPixmap() const { return {}; }
    bool itemIsMenu() const { return m_itemIsMenu; }
    QDBusObjectPath menu() const { return QDBusObjectPath(menuPath); }
    QString label() const { return m_label; }
    ToolTip toolTip() const { return {{}, {}, m_id, {}}; }

    // An orange square with a dark rim, at the sizes trays ask for, so that a test finds it on screen by its
    // colour.
    QList<IconPixmap> iconPixmap() const
    {
        QList<IconPixmap> sizes;
        for (int size : {16, 22, 24, 32, 48}) {
            IconPixmap icon{size, size, {}};
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const bool rim = x == 0 || y == 0 || x == size - 1 || y == size - 1;
                    const quint32 argb = rim ? 0xff402000u : statusNotifierItemStandIn::iconColour;
                    // Network byte order: A, R, G, B.
                    icon.pixels.append(static_cast<char>(argb >> 24));
                    icon.pixels.append(static_cast<char>(argb >> 16));
                    icon.pixels.append(static_cast<char>(argb >> 8));
                    icon.pixels.append(static_cast<char>(argb));
                }
            }
            sizes.append(icon);
        }
        return sizes;
    }

public slots:
    void Activate(int x, int y)
    {
        report(QStringLiteral("Activate %1 %2").arg(x).arg(y));
        // As programs built on libappindicator answer: they have nothing to activate.
        if (m_refuseActivate)
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no Activate here"));
    }
    void SecondaryActivate(int x, int y) { report(QStringLiteral("SecondaryActivate %1 %2").arg(x).arg(y)); }
    void ContextMenu(int x, int y) { report(QStringLiteral("ContextMenu %1 %2").arg(x).arg(y)); }
    void XAyatanaSecondaryActivate(uint time) { report(QStringLiteral("XAyatanaSecondaryActivate %1").arg(time)); }
    void Scroll(int delta, const QString& orientation)
    {
        report(QStringLiteral("Scroll %1 %2").arg(delta).arg(orientation));
    }

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    QString m_id;
    bool m_itemIsMenu;
    QString m_label;
    bool m_refuseActivate;
};

// Registers the item with every StatusNotifierWatcher that appears, and again whenever one refuses or drops it:
// a watcher may take its name before its object answers, and GNOME's drops an item it failed to set up.
class Registration : public QObject {
    Q_OBJECT

public:
    Registration(QDBusConnection bus, QString service)
        : m_bus(std::move(bus))
        , m_service(std::move(service))
        , m_watcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration)
    {
        connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &Registration::registerItem);
        m_bus.connect(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
                      QStringLiteral("StatusNotifierItemUnregistered"), this, SLOT(unregistered(QString)));
        if (m_bus.interface()->isServiceRegistered(watcherService))
            registerItem();
    }

public slots:
    void registerItem()
    {
        QDBusMessage call
            = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
                                             QStringLiteral("RegisterStatusNotifierItem"));
        call << m_service;
        auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            if (!done->isError()) {
                report(QStringLiteral("registered"));
                return;
            }
            report(QStringLiteral("not registered: ") + done->error().name() + QLatin1Char(' ')
                   + done->error().message());
            askAgain();
        });
    }

    void unregistered(const QString& service)
    {
        if (service != m_service)
            return;
        report(QStringLiteral("unregistered by the watcher"));
        askAgain();
    }

private:
    void askAgain()
    {
        if (m_bus.interface()->isServiceRegistered(watcherService))
            QTimer::singleShot(retryInterval, this, &Registration::registerItem);
    }

    QDBusConnection m_bus;
    QString m_service;
    QDBusServiceWatcher m_watcher;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption idOption(QStringLiteral("id"), QStringLiteral("The item's Id."), QStringLiteral("id"),
                                      QStringLiteral("fake-item"));
    const QCommandLineOption menuOption(QStringLiteral("item-is-menu"), QStringLiteral("ItemIsMenu is true."));
    const QCommandLineOption labelOption(QStringLiteral("label"), QStringLiteral("The XAyatanaLabel."),
                                         QStringLiteral("text"));
    const QCommandLineOption refuseOption(QStringLiteral("refuse-activate"),
                                          QStringLiteral("Activate answers with an error."));
    parser.addOptions({idOption, menuOption, labelOption, refuseOption});
    parser.process(app);

    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<QList<IconPixmap>>();
    qDBusRegisterMetaType<ToolTip>();
    qDBusRegisterMetaType<MenuLayout>();
    qDBusRegisterMetaType<MenuItemProperties>();
    qDBusRegisterMetaType<QList<MenuItemProperties>>();
    qDBusRegisterMetaType<MenuItemPropertyNames>();
    qDBusRegisterMetaType<QList<MenuItemPropertyNames>>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();

    StatusNotifierItem item(parser.value(idOption), parser.isSet(menuOption), parser.value(labelOption),
                            parser.isSet(refuseOption));
    Menu menu;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    if (!bus.registerObject(QStringLiteral("/StatusNotifierItem"), &item, QDBusConnection::ExportAllContents)
        || !bus.registerObject(menuPath, &menu, QDBusConnection::ExportAllContents) || !bus.registerService(service)) {
        std::fprintf(stderr, "fake_status_notifier_item: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }

    report(QStringLiteral("started as ") + service);
    Registration registration(bus, service);
    return QCoreApplication::exec();
}

#include "FakeStatusNotifierItem.moc"
