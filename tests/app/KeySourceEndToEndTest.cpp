// Where the real program reads the keys from, in the sessions people run: a Wayland session (weston with Xwayland)
// with Qt on Wayland or on Xwayland, and an X11 session whose display was chosen with `-display`. A
// StatusNotifierItem tray of the test's own takes the icon, and the menu is driven and read over D-Bus as a panel
// does, which works the same whichever display the program shows on.
#include "ChildProcess.h"
#include "RunningProgram.h"
#include "SessionBus.h"
#include "StatusNotifierMenu.h"
#include "Wait.h"
#include "support/TempDir.h"
#include "support/WestonServer.h"
#include "support/XTestKeyboard.h"
#include "support/XvfbServer.h"

#include <QProcessEnvironment>

#include <SQLiteCpp/Database.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Generous: the program runs with sanitizers, often beside many other tests. Only a failure waits this long.
constexpr std::chrono::seconds patience{60};

const std::string startOpenSession = "Start an open session";
const std::vector<std::string> inputGroupHint{"Add yourself to the “input” group,",
                                              "then log in again and relaunch morlindo."};

// The Qt platform plugin that process pid has loaded: "wayland", "xcb", or empty.
std::string platformPluginOf(qint64 pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string plugin;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/platforms/libqwayland-") != std::string::npos)
            plugin = "wayland";
        else if (line.find("/platforms/libqxcb.so") != std::string::npos)
            plugin = "xcb";
    }
    return plugin;
}

class KeySourceEndToEnd : public ::testing::Test {
protected:
    // The tray, before the program: Qt looks for one when the icon is made.
    void startTray()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        tray.setProcessEnvironment(environment);
        tray.start(QStringLiteral(MORLINDO_STATUS_NOTIFIER_WATCHER), {});
        ASSERT_TRUE(pollUntil([this] { return bus.hasOwner(QStringLiteral("org.kde.StatusNotifierWatcher")); }))
            << "the tray did not come up: " << tray.readAllStandardError().toStdString();
    }

    void startProgram(const std::string& displayName, std::vector<std::pair<QString, QString>> variables,
                      QStringList arguments = {})
    {
        program = std::make_unique<RunningProgram>(
            ProgramSetting{displayName, home / "data", home / "config", bus.address(), {}, std::move(variables)},
            arguments);
    }

    // The menu as the tray reads it: each visible item's label, "---" for a separator.
    std::vector<std::string> menu() const
    {
        std::vector<std::string> labels;
        for (const StatusNotifierMenuItem& item : statusNotifierMenu(bus)) {
            if (item.visible)
                labels.push_back(item.separator ? "---" : item.label);
        }
        return labels;
    }
    // Waits until the menu's lines from the top are `top`; the menu as it was last read.
    std::vector<std::string> waitForMenuTop(const std::vector<std::string>& top)
    {
        std::vector<std::string> read;
        pollUntil(
            [&] {
                read = menu();
                return read.size() >= top.size() && std::equal(top.begin(), top.end(), read.begin());
            },
            patience);
        return read;
    }
    // Chooses the item with label in the tray's menu, once the program's icon is in the tray with that item.
    bool choose(const std::string& label)
    {
        // Once only: the wait asks again after the last round, and the item may be gone by then.
        bool chosen = false;
        pollUntil([&] { return chosen || (chosen = chooseStatusNotifierMenuItem(bus, label)); }, patience);
        return chosen;
    }

    std::string stored(const char* sql) const
    {
        SQLite::Database data(home / "data" / "morlindo" / "morlindo.sqlite", SQLite::OPEN_READONLY);
        return data.execAndGet(sql).getString();
    }

    TempDir home;
    SessionBus bus;
    ChildProcess tray;
    std::unique_ptr<RunningProgram> program;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + " | ";
    return text;
}

// How the program came to a Wayland session.
struct WaylandStart {
    const char* name;
    // QT_QPA_PLATFORM; empty lets Qt choose.
    const char* qtPlatform;
    // Whether WAYLAND_DISPLAY and XDG_SESSION_TYPE say that the session is a Wayland one, as a Wayland desktop sets
    // them; without them only the X server can tell.
    bool sessionVariables;
    // The platform plugin Qt ends up with.
    const char* plugin;
};

// Names the case in the test's output.
void PrintTo(const WaylandStart& start, std::ostream* out)
{
    *out << start.name;
}

class KeySourceInAWaylandSession : public KeySourceEndToEnd, public ::testing::WithParamInterface<WaylandStart> { };

// "Start an open session" chosen from the menu reads the keyboards under /dev/input and not the X server, also
// when Qt shows on Xwayland, which would hand the program only the keys typed into X11 windows. This machine has
// no /dev/input, so the start finds no keyboard it may read, records nothing and says what to do.
TEST_P(KeySourceInAWaylandSession, StartReadsTheKeyboardsNotTheXServer)
{
    const WaylandStart& start = GetParam();
    WestonServer weston;
    startTray();
    std::vector<std::pair<QString, QString>> variables{
        {QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(start.qtPlatform)}};
    if (start.sessionVariables) {
        variables.emplace_back(QStringLiteral("WAYLAND_DISPLAY"), QString::fromStdString(weston.waylandDisplay()));
        variables.emplace_back(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    }
    // A Wayland desktop sets DISPLAY to Xwayland's for the X11 programs.
    startProgram(weston.xwaylandDisplayName(), std::move(variables));

    ASSERT_TRUE(choose(startOpenSession)) << "no " << startOpenSession << " in " << joined(menu());
    const std::vector<std::string> expected{"Start 5-min session", startOpenSession,  "---",
                                            inputGroupHint[0],     inputGroupHint[1], "---"};
    const std::vector<std::string> shown = waitForMenuTop(expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shown.begin())) << joined(shown);
    EXPECT_EQ(platformPluginOf(program->processId()), start.plugin);
    EXPECT_EQ(stored("SELECT count(*) FROM sessions"), "0");
    EXPECT_EQ(program->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Weston, KeySourceInAWaylandSession,
                         ::testing::Values(WaylandStart{"QtOnWayland", "", true, "wayland"},
                                           WaylandStart{"QtOnXwayland", "xcb", true, "xcb"},
                                           WaylandStart{"QtOnXwaylandWithoutTheSessionVariables", "xcb", false, "xcb"}),
                         [](const ::testing::TestParamInfo<WaylandStart>& info) { return info.param.name; });

// In an X11 session the same start records through the X server, the one the program shows on: `-display` names
// it over $DISPLAY, and keys typed on the display in $DISPLAY do not count.
TEST_F(KeySourceEndToEnd, InAnX11SessionStartRecordsTheKeysOfTheDisplayTheProgramShowsOn)
{
    XvfbServer shown;
    XvfbServer other;
    XTestKeyboard shownKeyboard(shown.displayName());
    XTestKeyboard otherKeyboard(other.displayName());
    startTray();
    startProgram(other.displayName(), {}, {QStringLiteral("-display"), QString::fromStdString(shown.displayName())});

    ASSERT_TRUE(choose(startOpenSession)) << "no " << startOpenSession << " in " << joined(menu());
    ASSERT_EQ(waitForMenuTop({"Recording"}).at(0), "Recording") << joined(menu());
    otherKeyboard.typeLetters("xyz");
    shownKeyboard.typeLetters("hello");
    ASSERT_EQ(waitForMenuTop({"Recording", "0 backspace / 5 others"}).at(1), "0 backspace / 5 others")
        << joined(menu());
    // By now the keys typed on the other display long before would have arrived too, had the tap listened there.
    shownKeyboard.type(XK_BackSpace);
    ASSERT_EQ(waitForMenuTop({"Recording", "1 backspace / 5 others"}).at(1), "1 backspace / 5 others")
        << joined(menu());

    ASSERT_TRUE(choose("End session")) << joined(menu());
    waitForMenuTop({"Start 5-min session"});
    EXPECT_EQ(stored("SELECT group_concat(kind || '=' || count, ' ') FROM key_counts"), "backspace=1 other=5");
    EXPECT_EQ(stored("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL"), "1");
}

} // namespace
