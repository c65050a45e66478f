#pragma once

#include <string>

// Xlib's Display, declared here so that includers do not get Xlib's macros.
struct _XDisplay;

// What the program asks of an X server apart from its keys.

// The name a connection was opened by, as Xlib read it (from $DISPLAY when the caller gave none), such as ":1".
std::string x11DisplayName(_XDisplay* display);

// Whether the X server on displayName (empty: $DISPLAY) is Xwayland, the X server of a Wayland session. False
// when the display cannot be opened.
bool isXwaylandServer(const std::string& displayName);
