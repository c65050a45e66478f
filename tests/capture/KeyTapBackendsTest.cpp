#include "capture/KeyTapBackends.h"
#include "capture/KeySource.h"

#include "capture/evdev/EvdevKeyTapBackend.h"
#include "capture/x11/X11KeyTapBackend.h"
#include "capture/x11/X11Server.h"
#include "support/EnvironmentVariable.h"
#include "support/WestonServer.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const char* nameOf(KeySource source)
{
    return source == KeySource::x11 ? "x11" : "evdev";
}

} // namespace

// The keys come from the X server only in a plain X11 session that Qt shows on: in a Wayland session Xwayland
// hands an X client only the keys typed into X11 windows, however Qt ended up on it.
TEST(KeySource, TheSessionNotQtsPlatformChoosesTheSource)
{
    struct Case {
        const char* what;
        SessionFacts session;
        KeySource expected;
    };
    const Case cases[] = {
        {"an X11 session", {"", "x11", "xcb", false}, KeySource::x11},
        {"an X11 session started from a console (startx)", {"", "tty", "xcb", false}, KeySource::x11},
        {"an X11 session that does not say what it is", {"", "", "xcb", false}, KeySource::x11},
        {"Qt on Wayland", {"wayland-0", "wayland", "wayland", false}, KeySource::evdev},
        {"Qt on Xwayland (no Wayland plugin, or on GNOME)", {"wayland-0", "wayland", "xcb", true}, KeySource::evdev},
        {"Qt on Xwayland, only WAYLAND_DISPLAY tells", {"wayland-0", "", "xcb", false}, KeySource::evdev},
        {"Qt on Xwayland, only the session type tells", {"", "wayland", "xcb", false}, KeySource::evdev},
        {"Qt on Xwayland, only the server tells (a shell that lost the session's variables)",
         {"", "", "xcb", true},
         KeySource::evdev},
        {"Qt on Xwayland in a session that calls itself x11", {"", "x11", "xcb", true}, KeySource::evdev},
        {"no display at all", {"", "tty", "eglfs", false}, KeySource::evdev},
        {"an X11 session with Qt drawing off the screen", {"", "x11", "offscreen", false}, KeySource::evdev},
    };
    for (const Case& row : cases)
        EXPECT_STREQ(nameOf(keySourceFor(row.session)), nameOf(row.expected)) << row.what;
}

TEST(X11Server, TellsXwaylandFromAPlainXServer)
{
    XvfbServer plain;
    WestonServer wayland;
    EXPECT_FALSE(isXwaylandServer(plain.displayName()));
    EXPECT_TRUE(isXwaylandServer(wayland.xwaylandDisplayName()));
    EXPECT_FALSE(isXwaylandServer("unix:/nonexistent/morlindo-test-display:0")) << "a display that is not there";
}

// The choice as the program makes it, from the variables that the desktop session sets and the X server Qt
// shows on.
TEST(KeyTapBackends, TheEnvironmentAndTheXServerChooseTheBackend)
{
    XvfbServer plain;
    WestonServer wayland;
    struct Case {
        const char* what;
        std::optional<std::string> waylandDisplay;
        std::optional<std::string> sessionType;
        std::string qtPlatform;
        std::string x11Display;
        bool x11;
    };
    const Case cases[] = {
        {"an X11 session", std::nullopt, "x11", "xcb", plain.displayName(), true},
        {"Qt on Xwayland, nothing set", std::nullopt, std::nullopt, "xcb", wayland.xwaylandDisplayName(), false},
        {"WAYLAND_DISPLAY set", wayland.waylandDisplay(), std::nullopt, "xcb", plain.displayName(), false},
        {"XDG_SESSION_TYPE=wayland", std::nullopt, "wayland", "xcb", plain.displayName(), false},
        {"Qt on Wayland", wayland.waylandDisplay(), "wayland", "wayland", "", false},
    };
    for (const Case& row : cases) {
        const EnvironmentVariable waylandDisplay("WAYLAND_DISPLAY", row.waylandDisplay);
        const EnvironmentVariable sessionType("XDG_SESSION_TYPE", row.sessionType);
        const std::unique_ptr<KeyTapBackend> backend = chooseKeyTapBackend(row.qtPlatform, row.x11Display);
        if (row.x11)
            EXPECT_NE(dynamic_cast<X11KeyTapBackend*>(backend.get()), nullptr) << row.what;
        else
            EXPECT_NE(dynamic_cast<EvdevKeyTapBackend*>(backend.get()), nullptr) << row.what;
    }
}
