#pragma once

#include <string_view>

// Where the key tap reads the desktop's keys from.
enum class KeySource {
    x11, // the X server the application shows on, through XInput 2
    evdev, // the keyboards under /dev/input
};

// What the key source is decided from: the desktop session first, then whether Qt shows on X11 at all.
struct SessionFacts {
    std::string_view waylandDisplay; // $WAYLAND_DISPLAY
    std::string_view sessionType; // $XDG_SESSION_TYPE
    std::string_view qtPlatform; // QGuiApplication::platformName()
    bool xServerIsXwayland = false; // the X server Qt shows on is Xwayland
};

// The X server only in an X11 session, and only when Qt shows on X11. A Wayland session's X server is Xwayland,
// which hands its clients only the keys typed into X11 windows: there the keys come from /dev/input also when Qt
// runs on Xwayland (without its Wayland plugin, or on GNOME, where Qt 6.4 prefers X11), as they do without X11.
KeySource keySourceFor(const SessionFacts& session);
