#pragma once

// The real program as a person uses it: a tray on a private X server (trayer, where Qt draws the menu, or a
// StatusNotifierItem tray, which draws the menu itself), a private session bus with a file manager, an xdg-open
// that records what it is given, and only the pointer and the keyboard (through XTest) to drive it. Screenshots go
// to $MORLINDO_TEST_GRABS when it is set, to be looked at.
#include "AccessibleDesktop.h"
#include "BuildConfig.h"
#include "ChildProcess.h"
#include "DesktopStandIns.h"
#include "RunningProgram.h"
#include "SessionBus.h"
#include "StatusNotifierHost.h"
#include "StatusNotifierMenu.h"
#include "Wait.h"
#include "X11Desktop.h"
#include "XsmSession.h"
#include "support/FileText.h"
#include "support/HeldFile.h"
#include "support/TempDir.h"
#include "support/XTestKeyboard.h"
#include "support/XvfbServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <csignal>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/syscall.h>

// Generous: the program runs with sanitizers, often beside many other tests. Only a failure waits this long.
inline constexpr std::chrono::seconds patience{60};

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = patience)
{
    return pollUntil(done, timeout);
}

// Reads something off the screen until two reads in a row agree on a value that accept() takes, and returns it;
// nothing when that does not happen in time. What the program draws or the tray places in steps settles so.
template <typename Read, typename Accept>
inline auto waitForSettled(Read read, Accept accept) -> std::optional<std::invoke_result_t<Read>>
{
    std::optional<std::invoke_result_t<Read>> settled;
    std::invoke_result_t<Read> previous{};
    waitFor([&] {
        auto now = read();
        if (now == std::exchange(previous, now) && accept(now))
            settled = std::move(now);
        return settled.has_value();
    });
    return settled;
}

// One row of pixels across a menu: text, a check box, a separator line, or nothing.
inline bool hasInk(const QImage& image, int y, QRgb background)
{
    // The menu's frame is left out.
    for (int x = 3; x < image.width() - 3; ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background))
                + std::abs(qBlue(pixel) - qBlue(background))
            > 24)
            return true;
    }
    return false;
}

struct Band {
    int top;
    int height;
    bool isSeparator() const { return height <= 3; }
};

// The items of a menu as a person finds them: runs of rows with something drawn, separated by empty rows.
inline std::vector<Band> bandsOf(const QImage& menu)
{
    const QRgb background = menu.pixel(menu.width() / 2, menu.height() / 2 > 4 ? 4 : 0);
    std::vector<Band> bands;
    int top = -1; // of the band being read
    for (int y = 3; y < menu.height() - 3; ++y) {
        const bool ink = hasInk(menu, y, background);
        if (ink && top < 0)
            top = y;
        if (!ink && top >= 0) {
            bands.push_back({top, y - top});
            top = -1;
        }
    }
    return bands;
}

// "i" an item, "-" a separator.
inline std::string shapeOf(const std::vector<Band>& bands)
{
    std::string shape;
    for (const Band& band : bands)
        shape += band.isSeparator() ? '-' : 'i';
    return shape;
}

inline const std::string idleMenu = "ii-ii-ii-ii-ii";
inline const std::string recordingMenu = "iiiiii-ii-ii-ii-ii";

// Whether the main thread of process pid waits in poll(), which is where an idle Qt event loop waits.
inline bool waitsInEventLoop(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    in >> number;
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

// The StatusNotifierItem tray's program, as AT-SPI names it.
inline const std::string statusNotifierTray = "gtk-sni-tray-standalone";

inline const std::vector<std::string> idleLines{
    "Start 5-min session",
    "Start an open session",
    "---",
    "[x] Show accuracy in menu bar",
    "[x] Play session bells",
    "---",
    "Show stats",
    "Open data folder",
    "---",
    "Request a feature…",
    "What’s new…",
    "---",
    std::string("(morlindo v") + buildConfig::version + ")",
    "Quit morlindo",
};

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd()
    {
        const QByteArray grabs = qgetenv("MORLINDO_TEST_GRABS");
        m_grabFolder = grabs.isEmpty() ? home / "grabs" : std::filesystem::path(grabs.toStdString());
        std::filesystem::create_directories(m_grabFolder);

        // xdg-open, first on the program's PATH, writes its arguments down instead of opening anything.
        writeXdgOpenStandIn(home / "bin", home / "xdg-open.log");
    }

    std::filesystem::path dataFile() const { return home / "data" / "morlindo" / "morlindo.sqlite"; }

    enum class Edge { top, bottom };
    // An XEmbed tray along an edge of the screen, its icons at the left end.
    void startTray(Edge edge = Edge::top)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.displayName()));
        tray.setProcessEnvironment(environment);
        tray.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), edge == Edge::top ? QStringLiteral("top") : QStringLiteral("bottom"),
                    QStringLiteral("--align"), QStringLiteral("left"), QStringLiteral("--height"), QStringLiteral("24"),
                    QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--SetDockType"),
                    QStringLiteral("false"), QStringLiteral("--SetPartialStrut"), QStringLiteral("false")});
        ASSERT_TRUE(tray.waitForStarted()) << "trayer: " << tray.errorString().toStdString();
    }

    // A StatusNotifierItem tray, started before the program: Qt looks for one when the icon is made.
    void startStatusNotifierTray()
    {
        statusNotifierHost = std::make_unique<StatusNotifierHost>(display.displayName(), bus, true);
        accessible = std::make_unique<AccessibleDesktop>(bus);
    }
    // Where the StatusNotifierItem tray shows the program's icon, once it is placed.
    QRect waitForStatusNotifierIcon()
    {
        return waitForSettled([this] { return accessible->whereIs(statusNotifierTray, "icon").value_or(QRect()); },
                              [](const QRect& area) { return !area.isEmpty(); })
            .value_or(QRect());
    }
    // The menu that the StatusNotifierItem tray shows, as MenuViewTest writes menus: "---" a separator, "(text)"
    // a line that cannot be chosen, "[x] " / "[ ] " a toggle, otherwise a command; "<blank>" a row with nothing
    // drawn in it. The rows and their states are what the tray shows (AT-SPI); the texts are the labels the
    // program hands it (dbusmenu), since this tray's accessible names keep the label an item had when it was
    // made. Empty while no menu is open.
    std::vector<std::string> readTrayDrawnMenu() const
    {
        const std::vector<AccessibleDesktop::MenuEntry> shown = accessible->openMenu(statusNotifierTray);
        std::vector<StatusNotifierMenuItem> handed = statusNotifierMenu(bus);
        std::erase_if(handed, [](const StatusNotifierMenuItem& item) { return !item.visible; });
        if (shown.empty() || shown.size() != handed.size())
            return {};
        const QImage screen = desktop->grabScreen();
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const AccessibleDesktop::MenuEntry& row = shown[i];
            const StatusNotifierMenuItem& item = handed[i];
            if ((row.role == "separator") != item.separator)
                return {"a " + row.role + " where the program has " + (item.separator ? "a separator" : item.label)};
            if (item.separator)
                lines.push_back("---");
            else if (isBlank(screen.copy(row.area)))
                lines.push_back("<blank>");
            else if (!row.enabled)
                lines.push_back("(" + item.label + ")");
            else if (row.role == "check menu item")
                lines.push_back((row.checked ? "[x] " : "[ ] ") + item.label);
            else
                lines.push_back(item.label);
        }
        return lines;
    }
    // The tray's menu once it is open, with all its items and settled.
    std::vector<std::string> trayDrawnMenu()
    {
        return waitForSettled([this] { return readTrayDrawnMenu(); },
                              [](const std::vector<std::string>& lines) { return lines.size() >= idleLines.size(); })
            .value_or(std::vector<std::string>());
    }

    // How many items the StatusNotifierItem tray's watcher lists; -1 when none answers.
    int registeredStatusNotifierItems() const
    {
        const QString name = QStringLiteral("morlindo-test-watcher");
        int count = -1;
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
            QDBusMessage get = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
            const QDBusMessage reply = connection.call(get);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                count
                    = static_cast<int>(reply.arguments().first().value<QDBusVariant>().variant().toStringList().size());
        }
        QDBusConnection::disconnectFromBus(name);
        return count;
    }

    void startFileManager()
    {
        ASSERT_TRUE(startFileManagerStandIn(fileManager, bus, home / "file-manager.log", false, patience));
    }

    void startProgram(std::vector<std::pair<QString, QString>> desktopVariables = {})
    {
        program = std::make_unique<RunningProgram>(ProgramSetting{display.displayName(), home / "data", home / "config",
                                                                  bus.address(), home / "bin",
                                                                  std::move(desktopVariables)});
    }

    // The program's icon, once the tray has taken it in and placed it: a small window inside the tray's own.
    std::optional<X11Desktop::Window> trayIcon() const
    {
        const std::vector<X11Desktop::Window> all = desktop->windows();
        const auto topLevelOf = [&](const X11Desktop::Window& window) {
            const X11Desktop::Window* current = &window;
            while (!current->topLevel) {
                const auto parent = std::find_if(all.begin(), all.end(),
                                                 [&](const X11Desktop::Window& w) { return w.id == current->parent; });
                if (parent == all.end())
                    return current;
                current = &*parent;
            }
            return current;
        };
        for (const X11Desktop::Window& window : all) {
            if (window.viewable && window.instanceName == "morlindo" && !window.topLevel
                && window.geometry.width() <= 32 && window.geometry.height() <= 32
                && topLevelOf(window)->geometry.contains(window.geometry))
                return window;
        }
        return std::nullopt;
    }
    // Where the icon sits once the tray has embedded it and given it its size.
    QRect waitForTrayIcon()
    {
        constexpr int smallestIcon = 16;
        return waitForSettled(
                   [this] {
                       const std::optional<X11Desktop::Window> icon = trayIcon();
                       return icon ? icon->geometry : QRect();
                   },
                   [](const QRect& area) { return area.width() >= smallestIcon && area.height() >= smallestIcon; })
            .value_or(QRect());
    }

    std::optional<X11Desktop::Window> statsWindow() const
    {
        for (const X11Desktop::Window& window : desktop->viewableWindowsOf("morlindo")) {
            if (window.name == "morlindo: your progress")
                return window;
        }
        return std::nullopt;
    }

    std::optional<X11Desktop::Window> openMenuWindow() const
    {
        for (const X11Desktop::Window& window : desktop->viewableWindowsOf("morlindo")) {
            if (window.overrideRedirect && window.geometry.height() > 100)
                return window;
        }
        return std::nullopt;
    }

    // Clicks the tray icon and returns the menu that opens, or nothing.
    std::optional<X11Desktop::Window> openMenu(X11Desktop::Button button = X11Desktop::Button::left)
    {
        desktop->click(trayArea.center(), button);
        std::optional<X11Desktop::Window> menu;
        waitFor([&] { return (menu = openMenuWindow()).has_value(); });
        // The menu is drawn once it is mapped; wait until it is drawn and settled.
        if (menu) {
            waitForSettled([&] { return desktop->grab(menu->geometry); },
                           [](const QImage& drawn) { return bandsOf(drawn).size() >= idleMenu.size(); });
        }
        if (menu) {
            // Beside the icon, below it on a top panel and above it on a bottom one, so the label stays in sight.
            const QRect area = menu->geometry;
            EXPECT_TRUE(area.left() <= trayArea.left() && area.right() >= trayArea.right()
                        && (area.top() == trayArea.bottom() + 1 || area.bottom() == trayArea.top() - 1))
                << "a menu at " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height()
                << " for an icon at " << trayArea.x() << "," << trayArea.y() << "; " << saveGrab("menu-not-beside.png");
        }
        return menu;
    }

    // Opens the menu, checks that it shows the expected items, and chooses the one at index.
    void choose(const std::string& expectedShape, std::size_t index, const char* grabName = nullptr)
    {
        const std::optional<X11Desktop::Window> menu = openMenu();
        ASSERT_TRUE(menu) << "no menu opened";
        const QImage image = desktop->grab(menu->geometry);
        if (grabName)
            saveGrab(grabName);
        const std::vector<Band> bands = bandsOf(image);
        ASSERT_EQ(shapeOf(bands), expectedShape) << saveGrab("unexpected-menu.png");
        const Band& band = bands.at(index);
        desktop->click(menu->geometry.topLeft() + QPoint(menu->geometry.width() / 2, band.top + band.height / 2));
        ASSERT_TRUE(waitFor([this] { return !openMenuWindow(); })) << "the menu stayed open";
    }

    // The icon once the tray has placed it and it is drawn, before anything records; nothing if it does not come.
    std::optional<QImage> waitForIdleIcon()
    {
        trayArea = waitForTrayIcon();
        return trayArea.isValid() ? waitForNewIcon() : std::nullopt;
    }
    // Starts a session from the menu of the idle icon (item 0 "Start 5-min session", 1 "Start an open session") and
    // types `letters`; returns whether the icon showed the recording and then the accuracy.
    bool startRecording(const QImage& idleIcon, std::size_t item, const std::string& letters)
    {
        choose(idleMenu, item);
        const std::optional<QImage> recordingIcon = waitForNewIcon(idleIcon);
        if (!recordingIcon)
            return false;
        keyboard->typeLetters(letters);
        return waitForNewIcon(*recordingIcon).has_value();
    }

    QImage trayImage() const { return desktop->grab(trayArea); }
    // Waits until the icon shows something else than before, drawn and settled; returns what it shows then.
    // Nothing drawn yet counts as the same.
    std::optional<QImage> waitForNewIcon(const QImage& before = {})
    {
        return waitForSettled([this] { return trayImage(); },
                              [&](const QImage& drawn) { return drawn != before && !isBlank(drawn); });
    }
    static bool isBlank(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != image.pixel(0, 0))
                    return false;
            }
        }
        return true;
    }

    // One value read from the data file.
    std::string stored(const char* sql) const
    {
        SQLite::Database data(dataFile(), SQLite::OPEN_READONLY);
        return data.execAndGet(sql).getString();
    }
    // The data file after one session: whether it ended, its key counts, its streaks' lengths.
    std::vector<std::string> oneSessionStored() const
    {
        return {stored("SELECT group_concat(id || ':' || (ended_at IS NOT NULL), ' ') FROM sessions"),
                stored("SELECT group_concat(kind || '=' || count, ' ') FROM key_counts"),
                stored("SELECT group_concat(length, ' ') FROM streaks")};
    }

    // The data file after several sessions: each session's target and whether it ended after it started, the key
    // counts and the streaks' lengths, each with its session.
    std::vector<std::string> sessionsStored() const
    {
        return {stored("SELECT group_concat(id || ':' || ifnull(target_seconds, '-') || ':' || (ended_at IS NOT NULL "
                       "AND ended_at >= started_at), ' ') FROM sessions"),
                stored("SELECT group_concat(session_id || ':' || kind || '=' || count, ' ') FROM "
                       "(SELECT * FROM key_counts ORDER BY session_id, kind)"),
                stored("SELECT group_concat(session_id || ':' || length, ' ') FROM (SELECT * FROM streaks ORDER BY "
                       "id)")};
    }

    std::string saveGrab(const char* name) const
    {
        const std::filesystem::path path = m_grabFolder / name;
        desktop->grabScreen().save(QString::fromStdString(path.string()));
        return "screenshot: " + path.string();
    }

    TempDir home;
    XvfbServer display;
    // The test's own connections to the display; a test that ends the display lets them go first.
    std::unique_ptr<X11Desktop> desktop = std::make_unique<X11Desktop>(display.displayName());
    std::unique_ptr<XTestKeyboard> keyboard = std::make_unique<XTestKeyboard>(display.displayName());
    SessionBus bus;
    ChildProcess fileManager;
    ChildProcess tray;
    std::unique_ptr<StatusNotifierHost> statusNotifierHost;
    std::unique_ptr<AccessibleDesktop> accessible;
    std::unique_ptr<RunningProgram> program;
    QRect trayArea;

private:
    std::filesystem::path m_grabFolder;
};
