// The tray icon on a StatusNotifierItem tray, over a private session bus, as the desktop sees it: a watcher of the
// test's own (status_notifier_watcher) and D-Bus calls made the way a tray makes them.
#include "app/DBusMenu.h"
#include "app/StatusNotifierItem.h"
#include "app/TrayIcon.h"
#include "app/TrayImage.h"

#include "ChildProcess.h"
#include "SessionBus.h"
#include "Wait.h"
#include "session/EngineFixture.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcessEnvironment>
#include <QUuid>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;

// Counts a D-Bus signal.
class SignalCounter : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    void received() { ++count; }
};

class StatusNotifierTray : public EngineFixture {
protected:
    StatusNotifierTray()
        : m_programBus(connect(QStringLiteral("program")))
        , m_desktopBus(connect(QStringLiteral("desktop")))
    {
        registerStatusNotifierTypes();
    }
    ~StatusNotifierTray() override
    {
        watcher.reset();
        QDBusConnection::disconnectFromBus(m_programBus.name());
        QDBusConnection::disconnectFromBus(m_desktopBus.name());
    }

    QDBusConnection connect(const QString& role)
    {
        return QDBusConnection::connectToBus(bus.address(), role + QUuid::createUuid().toString());
    }

    // The watcher, started as `program` (a link of that name), so that it passes for that desktop's.
    void startWatcher(const std::string& program = "status_notifier_watcher", QStringList arguments = {})
    {
        const std::filesystem::path link = folder / program;
        std::filesystem::remove(link);
        std::filesystem::create_symlink(MORLINDO_STATUS_NOTIFIER_WATCHER, link);
        watcher = std::make_unique<ChildProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        watcher->setProcessEnvironment(environment);
        watcher->start(QString::fromStdString(link.string()), arguments);
        ASSERT_TRUE(pollUntil([this] { return bus.hasOwner(QStringLiteral("org.kde.StatusNotifierWatcher")); }))
            << watcher->readAllStandardError().toStdString();
    }

    QVariant get(const QString& service, const QString& path, const QString& interface, const QString& name)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message << interface << name;
        // Asynchronously, so that the program, in this same process, can answer while we wait.
        QDBusPendingCall call = m_desktopBus.asyncCall(message);
        pollUntil([&] { return call.isFinished(); });
        const QDBusMessage reply = call.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QStringList listed()
    {
        return get(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                   QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisteredStatusNotifierItems"))
            .toStringList();
    }
    // The item's service, as the watcher lists it.
    QString itemService()
    {
        const QStringList items = listed();
        return items.isEmpty() ? QString() : items.first().section(QLatin1Char('/'), 0, 0);
    }
    QVariant itemProperty(const QString& name)
    {
        return get(itemService(), QString::fromLatin1(StatusNotifierItem::objectPath),
                   QStringLiteral("org.kde.StatusNotifierItem"), name);
    }
    QDBusMessage callMenu(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(itemService(), QString::fromLatin1(DBusMenu::objectPath),
                                                              QStringLiteral("com.canonical.dbusmenu"), method);
        message.setArguments(arguments);
        QDBusPendingCall call = m_desktopBus.asyncCall(message);
        pollUntil([&] { return call.isFinished(); });
        return call.reply();
    }
    void menuEvent(int id, const QString& event)
    {
        callMenu(QStringLiteral("Event"),
                 {id, event, QVariant::fromValue(QDBusVariant(QString())), static_cast<uint>(0)});
    }
    // The icon that the item offers at `side` pixels.
    QImage itemIcon(int side)
    {
        const auto pixmaps = qdbus_cast<StatusNotifierPixmaps>(itemProperty(QStringLiteral("IconPixmap")));
        for (const StatusNotifierPixmap& pixmap : pixmaps) {
            if (pixmap.width == side)
                return toImage(pixmap);
        }
        return {};
    }
    static QImage toImage(const StatusNotifierPixmap& pixmap)
    {
        QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
        const auto* in = reinterpret_cast<const uchar*>(pixmap.pixels.constData());
        for (int y = 0; y < pixmap.height; ++y) {
            for (int x = 0; x < pixmap.width; ++x, in += 4)
                image.setPixel(x, y, qRgba(in[1], in[2], in[3], in[0]));
        }
        return image;
    }
    // Lets the tray catch up with the engine, then waits for every signal it sent meanwhile: a bus delivers a
    // connection's messages in order, so they come before the answer to a call made after them.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        callMenu(QStringLiteral("GetProperty"), {0, QStringLiteral("children-display")});
        QCoreApplication::processEvents();
    }
    void showTray() { tray.show(m_programBus); }
    QDBusConnection& desktopBus() { return m_desktopBus; }
    QDBusConnection& programBus() { return m_programBus; }

    SessionBus bus;
    std::unique_ptr<ChildProcess> watcher;
    TrayIcon tray{engine, preferences, QStringLiteral("v9.9")};

private:
    QDBusConnection m_programBus;
    QDBusConnection m_desktopBus;
};

} // namespace

TEST_F(StatusNotifierTray, AWatcherThatIsNotReadyYetIsAskedAgainUntilItListsTheItem)
{
    showTray();
    EXPECT_EQ(tray.protocol(), TrayProtocol::xembed)
        << "no StatusNotifierItem host yet: an XEmbed tray, once one comes";
    ASSERT_NE(tray.systemTrayIcon(), nullptr);
    EXPECT_TRUE(tray.systemTrayIcon()->isVisible());

    // The first three registrations are answered but not kept.
    startWatcher("status_notifier_watcher", {QStringLiteral("--forget"), QStringLiteral("3")});
    ASSERT_TRUE(pollUntil([&] { return !listed().isEmpty(); }, 30s)) << "the item was never listed";
    ASSERT_TRUE(pollUntil([&] { return tray.protocol() == TrayProtocol::statusNotifierItem; }));
    EXPECT_FALSE(tray.systemTrayIcon()->isVisible()) << "the icon is in both trays";

    EXPECT_EQ(itemProperty(QStringLiteral("Id")).toString().toStdString(), "morlindo");
    EXPECT_TRUE(itemProperty(QStringLiteral("ItemIsMenu")).toBool()) << "a click must open the desktop's menu";
    EXPECT_EQ(itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path().toStdString(), "/MenuBar");

    // The watcher goes, and the tray with it: the icon goes back to where an XEmbed tray can show it.
    watcher.reset();
    ASSERT_TRUE(pollUntil([&] { return tray.protocol() == TrayProtocol::xembed; }));
    EXPECT_TRUE(tray.systemTrayIcon()->isVisible());
}

TEST_F(StatusNotifierTray, TheMenuIsToldOfChangesOnlyWhileTheDesktopHasItOpen)
{
    startWatcher();
    showTray();
    ASSERT_TRUE(pollUntil([&] { return !listed().isEmpty(); }, 30s));
    SignalCounter updates;
    // By the program's unique name, which needs no lookup before the first signal counts.
    ASSERT_TRUE(desktopBus().connect(programBus().baseService(), QString::fromLatin1(DBusMenu::objectPath),
                                     QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("ItemsPropertiesUpdated"),
                                     &updates, SLOT(received())));
    const int keyCounts = dbusMenuId(MenuRow::keyCounts);
    const auto label = [&](int id) {
        const QDBusMessage reply = callMenu(QStringLiteral("GetProperty"), {id, QStringLiteral("label")});
        return reply.arguments().isEmpty()
            ? std::string()
            : reply.arguments().first().value<QDBusVariant>().variant().toString().toStdString();
    };

    // Until the desktop says that it announces its menu's openings, it is told every change.
    engine.startSession(std::nullopt);
    settle();
    updates.count = 0;
    type("ab");
    settle();
    EXPECT_EQ(updates.count, 1) << "the two keys come in one refresh";
    EXPECT_EQ(label(keyCounts), "0 backspace / 2 others");

    // Opened and closed: typing with the menu closed tells the desktop nothing.
    menuEvent(0, QStringLiteral("opened"));
    menuEvent(0, QStringLiteral("closed"));
    settle();
    updates.count = 0;
    type("cde");
    backspace();
    settle();
    EXPECT_EQ(updates.count, 0) << "the desktop was told of changes to a closed menu";

    // Before it shows the menu again the desktop asks whether it must read it anew, and reads it so.
    const QDBusMessage answer = callMenu(QStringLiteral("AboutToShow"), {0});
    ASSERT_FALSE(answer.arguments().isEmpty());
    EXPECT_TRUE(answer.arguments().first().toBool());
    EXPECT_EQ(label(keyCounts), "1 backspace / 5 others");

    // A desktop that only says "opened" is told at once of what changed meanwhile, and then of every change.
    menuEvent(0, QStringLiteral("closed"));
    type("f");
    settle();
    EXPECT_EQ(updates.count, 0);
    menuEvent(0, QStringLiteral("opened"));
    settle();
    EXPECT_EQ(updates.count, 1) << "what changed while closed comes in one signal";
    type("g");
    settle();
    EXPECT_EQ(updates.count, 2);
}

TEST_F(StatusNotifierTray, AClickInTheDesktopsMenuRunsTheShownItemOnly)
{
    startWatcher();
    showTray();
    ASSERT_TRUE(pollUntil([&] { return !listed().isEmpty(); }, 30s));

    // "End session" is hidden while idle: a desktop that has not caught up cannot end anything with it.
    menuEvent(dbusMenuId(MenuRow::endSession), QStringLiteral("clicked"));
    settle();
    EXPECT_FALSE(engine.isRecording());
    menuEvent(dbusMenuId(MenuRow::startOpenSession), QStringLiteral("clicked"));
    EXPECT_TRUE(pollUntil([&] { return engine.isRecording(); }));
    // A line of the status, which cannot be chosen.
    menuEvent(dbusMenuId(MenuRow::keyCounts), QStringLiteral("clicked"));
    menuEvent(dbusMenuId(MenuRow::endSession), QStringLiteral("clicked"));
    EXPECT_TRUE(pollUntil([&] { return !engine.isRecording(); }));

    // Activate is refused, as AppIndicator programs refuse it: Plasma then shows the menu on a left click too.
    QDBusMessage activate
        = QDBusMessage::createMethodCall(itemService(), QString::fromLatin1(StatusNotifierItem::objectPath),
                                         QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate << 100 << 100;
    QDBusPendingCall activation = desktopBus().asyncCall(activate);
    ASSERT_TRUE(pollUntil([&] { return activation.isFinished(); }));
    EXPECT_EQ(activation.error().type(), QDBusError::UnknownMethod);
    EXPECT_FALSE(tray.menu().isVisible()) << "the program opened a menu of its own";

    // What the menu does not have is answered with an error, not with silence that a desktop would wait out.
    for (const QVariantList& arguments : {QVariantList{menuRowCount + 1, QStringLiteral("label")},
                                          QVariantList{dbusMenuId(MenuRow::quit), QStringLiteral("icon-name")}})
        EXPECT_EQ(callMenu(QStringLiteral("GetProperty"), arguments).type(), QDBusMessage::ErrorMessage);
}

TEST_F(StatusNotifierTray, TheAccuracyIsShownOnceBesideTheIconOnGnomeAndInTheIconElsewhere)
{
    const struct {
        std::string watcher;
        bool labelBeside;
    } cases[] = {
        {"gnome-shell", true},
        {"kded5", false},
    };
    engine.startSession(std::nullopt);
    type("abc");
    backspace();
    showTray();
    TrayArtwork artwork;
    const auto drawn
        = [&](const TrayLabel& label) { return StatusNotifierTray::toImage(statusNotifierIcon(artwork, label).at(1)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watcher);
        startWatcher(c.watcher);
        ASSERT_TRUE(pollUntil([&] { return !listed().isEmpty(); }, 30s));
        settle();
        const TrayLabel label{TrayIconImage::keyboardFill, QStringLiteral("75.0%")};
        EXPECT_EQ(itemProperty(QStringLiteral("XAyatanaLabel")).toString(), c.labelBeside ? label.text : QString());
        EXPECT_EQ(itemProperty(QStringLiteral("XAyatanaLabelGuide")).toString(),
                  c.labelBeside ? QStringLiteral("100.0%") : QString());
        EXPECT_EQ(itemIcon(22), drawn(c.labelBeside ? TrayLabel{label.image, {}} : label))
            << "the figure is shown twice, or not at all";
        const auto toolTip = qdbus_cast<StatusNotifierToolTip>(itemProperty(QStringLiteral("ToolTip")));
        EXPECT_EQ(toolTip.title.toStdString(), "75.0%");
        watcher.reset();
        ASSERT_TRUE(pollUntil([&] { return tray.protocol() != TrayProtocol::statusNotifierItem; }));
    }
}

#include "StatusNotifierTrayTest.moc"
