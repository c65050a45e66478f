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

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/syscall.h>

namespace {

using namespace std::chrono_literals;

// Generous: the program runs with sanitizers, often beside many other tests. Only a failure waits this long.
constexpr auto patience = 60s;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = patience)
{
    return pollUntil(done, timeout);
}

// Reads something off the screen until two reads in a row agree on a value that accept() takes, and returns it;
// nothing when that does not happen in time. What the program draws or the tray places in steps settles so.
template <typename Read, typename Accept>
auto waitForSettled(Read read, Accept accept) -> std::optional<std::invoke_result_t<Read>>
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
bool hasInk(const QImage& image, int y, QRgb background)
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
std::vector<Band> bandsOf(const QImage& menu)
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
std::string shapeOf(const std::vector<Band>& bands)
{
    std::string shape;
    for (const Band& band : bands)
        shape += band.isSeparator() ? '-' : 'i';
    return shape;
}

const std::string idleMenu = "ii-ii-ii-ii-ii";
const std::string recordingMenu = "iiiiii-ii-ii-ii-ii";

// Whether the main thread of process pid waits in poll(), which is where an idle Qt event loop waits.
bool waitsInEventLoop(qint64 pid)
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
const std::string statusNotifierTray = "gtk-sni-tray-standalone";

const std::vector<std::string> idleLines{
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
                    QStringLiteral("--align"), QStringLiteral("left"),
                    QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--SetDockType"), QStringLiteral("false"),
                    QStringLiteral("--SetPartialStrut"), QStringLiteral("false")});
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
        return waitForSettled(
                   [this] { return accessible->whereIs(statusNotifierTray, "icon").value_or(QRect()); },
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

} // namespace

TEST_F(EndToEnd, TwoSessionsFromTheTrayMenuTheWindowTheDesktopAndSigterm)
{
    startFileManager();
    startTray();
    startProgram();
    trayArea = waitForTrayIcon();
    ASSERT_TRUE(trayArea.isValid()) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    const std::optional<QImage> drawnIcon = waitForNewIcon();
    ASSERT_TRUE(drawnIcon) << "the icon was never drawn; " << saveGrab("blank-icon.png");
    const QImage idleIcon = *drawnIcon;
    saveGrab("1-idle.png");

    // 1. A left click on the icon opens the menu; "Start an open session".
    choose(idleMenu, 1, "2-idle-menu.png");
    const std::optional<QImage> recordingIcon = waitForNewIcon(idleIcon);
    ASSERT_TRUE(recordingIcon) << "the icon did not show the recording; " << saveGrab("not-recording.png");

    // 2. Typing, as anywhere on the desktop.
    keyboard->typeLetters("hello");
    keyboard->type(XK_BackSpace);
    keyboard->typeLetters("ab");
    ASSERT_TRUE(waitForNewIcon(*recordingIcon)) << "the icon shows no accuracy; " << saveGrab("no-accuracy.png");
    saveGrab("3-recording.png");

    // 3. A right click opens the same menu, now with the recording lines, which follow the engine's ticks while
    // the menu stays open.
    {
        const std::optional<X11Desktop::Window> menu = openMenu(X11Desktop::Button::right);
        ASSERT_TRUE(menu);
        const std::vector<Band> bands = bandsOf(desktop->grab(menu->geometry));
        ASSERT_EQ(shapeOf(bands), recordingMenu) << saveGrab("unexpected-menu.png");
        saveGrab("4-recording-menu.png");
        const QRect lines(menu->geometry.topLeft() + QPoint(0, bands[0].top),
                          QSize(menu->geometry.width(), bands[4].top + bands[4].height));
        const QImage before = desktop->grab(lines);
        ASSERT_TRUE(waitFor([&] { return desktop->grab(lines) != before; })) << "the open menu did not change";
        const std::optional<X11Desktop::Window> stillOpen = openMenuWindow();
        ASSERT_TRUE(stillOpen) << "the menu closed";
        EXPECT_EQ(stillOpen->id, menu->id) << "the menu was opened anew";
        EXPECT_EQ(stillOpen->geometry, menu->geometry);
        saveGrab("5-recording-menu-a-tick-later.png");
        // 4. "End session", from the menu already open.
        const Band& end = bands[5];
        desktop->click(menu->geometry.topLeft() + QPoint(menu->geometry.width() / 2, end.top + end.height / 2));
        ASSERT_TRUE(waitFor([this] { return !openMenuWindow(); }));
    }
    ASSERT_TRUE(waitFor([&] { return trayImage() == idleIcon; })) << saveGrab("not-idle.png");

    // 5. "Show stats" opens the window; closing it leaves the program running.
    choose(idleMenu, 6);
    std::optional<X11Desktop::Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = statsWindow()).has_value(); })) << saveGrab("no-window.png");
    EXPECT_EQ(window->geometry.size(), QSize(640, 460));
    // The chart settles after its first paint: wait for two grabs alike.
    waitForSettled([&] { return desktop->grab(window->geometry); }, [](const QImage&) { return true; });
    saveGrab("6-stats-window.png");
    desktop->requestClose(window->id);
    ASSERT_TRUE(waitFor([this] { return !statsWindow(); }));
    EXPECT_EQ(program->state(), QProcess::Running);

    // 6. "Open data folder" shows the file in the file manager; "Request a feature…" hands the mail address on.
    choose(idleMenu, 7);
    const std::string shown = "ShowItems " + fileUri(dataFile()) + "\n";
    EXPECT_TRUE(waitFor([&] { return fileText(home / "file-manager.log") == shown; }))
        << fileText(home / "file-manager.log");
    choose(idleMenu, 9);
    EXPECT_TRUE(waitFor([&] { return !fileText(home / "xdg-open.log").empty(); }));
    EXPECT_EQ(fileText(home / "xdg-open.log"), "mailto:feedback@morlindo.example\n")
        << "the data folder was opened as well, or another address was";

    // 7. A five-minute session, ended by SIGTERM in the middle of a streak.
    choose(idleMenu, 0);
    const std::optional<QImage> timedIcon = waitForNewIcon(idleIcon);
    ASSERT_TRUE(timedIcon) << saveGrab("not-recording.png");
    keyboard->typeLetters("abc");
    ASSERT_TRUE(waitForNewIcon(*timedIcon)) << saveGrab("no-accuracy.png");
    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0) << program->readAllStandardError().toStdString();

    EXPECT_EQ(sessionsStored(),
              (std::vector<std::string>{"1:-:1 2:300:1", "1:backspace=1 1:other=7 2:other=3", "1:5 1:2 2:3"}));
}

TEST_F(EndToEnd, ATrayAtTheBottomComingAfterTheProgramGetsTheIconTheMenuAboveItAndQuitEndsTheSessionFirst)
{
    startProgram();
    // Up and waiting in its event loop, with the tray icon asked for and no tray to show it.
    ASSERT_TRUE(
        waitFor([this] { return std::filesystem::exists(dataFile()) && waitsInEventLoop(program->processId()); }));
    EXPECT_FALSE(trayIcon());

    startTray(Edge::bottom);
    trayArea = waitForTrayIcon();
    ASSERT_TRUE(trayArea.isValid()) << "no icon in the tray; " << saveGrab("no-late-tray-icon.png");
    const std::optional<QImage> idleIcon = waitForNewIcon();
    ASSERT_TRUE(idleIcon) << "the icon was never drawn; " << saveGrab("blank-late-icon.png");
    saveGrab("late-tray.png");

    // The menu opens above the icon; a second click on the icon, with either button, closes it.
    for (X11Desktop::Button button : {X11Desktop::Button::left, X11Desktop::Button::right}) {
        ASSERT_TRUE(openMenu(button)) << saveGrab("no-menu.png");
        saveGrab("late-tray-menu.png");
        desktop->click(trayArea.center(), button);
        EXPECT_TRUE(waitFor([this] { return !openMenuWindow(); })) << "the second click left the menu open";
    }

    // The late icon works as any: a session from its menu, ended by "Quit morlindo" in the middle of a streak.
    ASSERT_TRUE(startRecording(*idleIcon, 1, "xy")) << saveGrab("not-recording.png");
    choose(recordingMenu, recordingMenu.size() - 1);
    EXPECT_EQ(program->waitForExit(), 0);

    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=2", "2"}));
}

TEST_F(EndToEnd, TheXServerEndingWithTheDesktopSessionEndsTheRecordingSessionFirst)
{
    startTray();
    startProgram();
    const std::optional<QImage> idleIcon = waitForIdleIcon();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    ASSERT_TRUE(startRecording(*idleIcon, 1, "abcd")) << saveGrab("not-recording.png");

    // Xlib would end this test when a connection of its own breaks.
    keyboard.reset();
    desktop.reset();
    display.stop();
    // Qt ends the program itself, with its own status, once it finds the display gone.
    EXPECT_GE(program->waitForExit(), 0) << "the program did not end, or crashed";

    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=4", "4"}));
}

// A backup tool or an sqlite3 shell in the middle of a transaction on the data file, at three moments: the start
// waits for it, and so do "End session" and the quit, so that every key, streak and end reaches the file.
TEST_F(EndToEnd, AnotherProgramHoldingTheDataFileAtTheStartTheEndAndTheQuitCostsNothing)
{
    startTray();
    // An empty file is an empty database, which another program can hold before morlindo ever opens it.
    std::filesystem::create_directories(dataFile().parent_path());
    std::ofstream{dataFile()};
    std::optional<QImage> idleIcon;
    {
        HeldFile held(dataFile(), HeldFile::Kind::exclusive);
        startProgram();
        held.setWaiter(static_cast<pid_t>(program->processId()));
        idleIcon = waitForIdleIcon();
        ASSERT_TRUE(idleIcon) << "no icon in the tray; " << program->readAllStandardError().toStdString();
        EXPECT_TRUE(held.letGo()) << "the start did not wait for the file";
    }

    ASSERT_TRUE(startRecording(*idleIcon, 1, "hello")) << saveGrab("not-recording.png");
    keyboard->type(XK_BackSpace);
    keyboard->typeLetters("ab");
    {
        HeldFile reader(dataFile(), HeldFile::Kind::read, static_cast<pid_t>(program->processId()));
        choose(recordingMenu, 5);
        ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
        EXPECT_TRUE(reader.letGo()) << "\"End session\" did not wait for the file";
    }

    ASSERT_TRUE(startRecording(*idleIcon, 0, "abc")) << saveGrab("not-recording.png");
    {
        HeldFile reader(dataFile(), HeldFile::Kind::read, static_cast<pid_t>(program->processId()));
        program->sendSignal(SIGTERM);
        EXPECT_EQ(program->waitForExit(), 0) << program->readAllStandardError().toStdString();
        EXPECT_TRUE(reader.letGo()) << "the quit did not wait for the file";
    }

    EXPECT_EQ(sessionsStored(),
              (std::vector<std::string>{"1:-:1 2:300:1", "1:backspace=1 1:other=7 2:other=3", "1:5 1:2 2:3"}));
}

// The data file deleted while a session records: that session stops, and the next one goes to a new file at the
// same place, without a restart.
TEST_F(EndToEnd, ADataFileDeletedWhileRecordingStopsTheSessionAndTheNextGoesToANewFile)
{
    startTray();
    startProgram();
    const std::optional<QImage> idleIcon = waitForIdleIcon();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    ASSERT_TRUE(startRecording(*idleIcon, 1, "abc")) << saveGrab("not-recording.png");

    std::filesystem::remove(dataFile());
    // The streak this closes is the first write to find the file gone.
    keyboard->type(XK_BackSpace);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("still-recording.png");
    EXPECT_TRUE(std::filesystem::exists(dataFile()));

    ASSERT_TRUE(startRecording(*idleIcon, 1, "xy")) << saveGrab("not-recording.png");
    choose(recordingMenu, 5);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0);

    EXPECT_EQ(program->readAllStandardError().toStdString(),
              "morlindo: the data file was deleted or replaced; dropped what was not yet written to it, and opened "
              "the file at its place anew\n");
    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=2", "2"}));
}

// xsm's "Checkpoint" saves the desktop session without ending it: morlindo writes what is pending and goes on
// recording; the session ends when the user ends it.
TEST_F(EndToEnd, ACheckpointOfTheDesktopSessionLeavesTheRecordingSessionRunning)
{
    XsmSession xsm(display.displayName());
    startTray();
    startProgram(xsm.variables());
    const std::optional<QImage> idleIcon = waitForIdleIcon();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    ASSERT_TRUE(startRecording(*idleIcon, 1, "abc")) << saveGrab("not-recording.png");

    // The session's name, typed into xsm's dialog, counts all the same: "cpx" and a backspace. The backspace changes
    // the label, which shows that the program has every key of the name before xsm asks it to save.
    const QImage beforeName = trayImage();
    ASSERT_TRUE(xsm.checkpoint(*desktop, "cp", [&] {
        keyboard->typeLetters("cpx");
        keyboard->type(XK_BackSpace);
        return waitForNewIcon(beforeName).has_value();
    })) << saveGrab("no-checkpoint.png");
    EXPECT_EQ(stored("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), "1");
    EXPECT_EQ(stored("SELECT ifnull(sum(count), 0) FROM key_counts"), "7") << "what was pending is written at once";
    saveGrab("checkpoint-still-recording.png");

    keyboard->typeLetters("de");
    keyboard->type(XK_BackSpace);
    choose(recordingMenu, 5);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
    EXPECT_EQ(program->state(), QProcess::Running);

    EXPECT_EQ(stored("SELECT group_concat(id || ':' || (ended_at IS NOT NULL), ' ') FROM sessions"), "1:1");
    EXPECT_EQ(stored("SELECT group_concat(kind || '=' || count, ' ') FROM (SELECT * FROM key_counts ORDER BY kind)"),
              "backspace=2 other=8");
    EXPECT_EQ(stored("SELECT group_concat(length, ' ') FROM (SELECT * FROM streaks ORDER BY id)"), "6 2");
}

TEST_F(EndToEnd, OnAStatusNotifierTrayTheDesktopsOwnMenuShowsTheLiveLinesAndFollowsTheSession)
{
    startStatusNotifierTray();
    startProgram();
    trayArea = waitForStatusNotifierIcon();
    ASSERT_TRUE(trayArea.isValid()) << "no icon in the tray; " << saveGrab("no-sni-icon.png");
    const std::optional<QImage> idleIcon = waitForNewIcon();
    ASSERT_TRUE(idleIcon) << "the icon was never drawn; " << saveGrab("blank-sni-icon.png");

    // 1. A right click shows the tray's own menu, with the program's items; the program opens none of its own.
    desktop->click(trayArea.center(), X11Desktop::Button::right);
    EXPECT_EQ(trayDrawnMenu(), idleLines) << saveGrab("unexpected-sni-menu.png");
    saveGrab("sni-1-idle-menu.png");
    EXPECT_FALSE(openMenuWindow());

    // 2. "Start an open session", chosen there with the keyboard; then typing, as anywhere on the desktop.
    keyboard->type(XK_Down);
    keyboard->type(XK_Down);
    keyboard->type(XK_Return);
    const std::optional<QImage> recordingIcon = waitForNewIcon(*idleIcon);
    ASSERT_TRUE(recordingIcon) << "the icon did not show the recording; " << saveGrab("sni-not-recording.png");
    keyboard->typeLetters("hello");
    keyboard->type(XK_BackSpace);
    keyboard->typeLetters("ab");
    ASSERT_TRUE(waitForNewIcon(*recordingIcon)) << "the icon shows no accuracy; " << saveGrab("sni-no-accuracy.png");

    // 3. A right click again: the tray's menu reads the live lines as they are now, and follows the engine's
    // ticks while it stays open.
    desktop->click(trayArea.center(), X11Desktop::Button::right);
    const std::vector<std::string> recording = trayDrawnMenu();
    saveGrab("sni-2-recording-menu.png");
    ASSERT_GE(recording.size(), 6u) << saveGrab("unexpected-sni-menu.png");
    EXPECT_EQ(recording[0], "(Recording)");
    EXPECT_EQ(recording[1], "(1 backspace / 7 others)");
    const std::regex currentStreak(R"(\(current streak: 2 characters, 00:\d\d \(\d+ wpm\)\))");
    EXPECT_TRUE(std::regex_match(recording[2], currentStreak)) << recording[2];
    EXPECT_TRUE(std::regex_match(recording[3], std::regex(R"(\(longest streak: 5 characters, 00:00 \(\d+ wpm\)\))")))
        << recording[3];
    EXPECT_TRUE(std::regex_match(recording[4], std::regex(R"(\(words per minute: \d+\))"))) << recording[4];
    EXPECT_EQ(recording[5], "End session");
    EXPECT_EQ(std::vector<std::string>(recording.begin() + 6, recording.end()),
              std::vector<std::string>(idleLines.begin() + 2, idleLines.end()));
    const std::vector<AccessibleDesktop::MenuEntry> rows = accessible->openMenu(statusNotifierTray);
    ASSERT_GT(rows.size(), 2u);
    const QImage streakBefore = desktop->grab(rows[2].area);
    EXPECT_TRUE(waitFor([&] {
        const std::vector<std::string> now = readTrayDrawnMenu();
        return now.size() > 2 && now[2] != recording[2] && std::regex_match(now[2], currentStreak)
            && desktop->grab(rows[2].area) != streakBefore;
    })) << "the open menu did not follow the session";
    saveGrab("sni-3-recording-menu-a-tick-later.png");

    // 4. "End session", clicked in the tray's menu.
    ASSERT_GT(rows.size(), 5u);
    desktop->click(rows[5].area.center());
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("sni-not-idle.png");
    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "backspace=1 other=7", "5 2"}));

    // 5. A left click opens the program's own menu, with the same items; a second click on the icon closes it.
    desktop->click(trayArea.center());
    std::optional<X11Desktop::Window> menu;
    ASSERT_TRUE(waitFor([&] { return (menu = openMenuWindow()).has_value(); })) << saveGrab("sni-no-own-menu.png");
    ASSERT_TRUE(waitForSettled([&] { return shapeOf(bandsOf(desktop->grab(menu->geometry))); },
                               [](const std::string& shape) { return shape == idleMenu; }))
        << saveGrab("unexpected-menu.png");
    saveGrab("sni-4-own-menu.png");
    // The tray does not say where the icon is, so the menu opens at the pointer, over the rest of the icon.
    desktop->click(trayArea.topLeft() + QPoint(2, 2));
    EXPECT_TRUE(waitFor([this] { return !openMenuWindow(); })) << "the second click left the menu open";
}
