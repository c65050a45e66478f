#include "capture/x11/X11Server.h"

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <cstring>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Xwayland 23.1 and later announce themselves with an extension of that name.
bool hasXwaylandExtension(Display* display)
{
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    return XQueryExtension(display, "XWAYLAND", &opcode, &firstEvent, &firstError) != 0;
}

// Earlier ones (Debian 12 has 22.1) emulate the video mode extension for old games and call its monitor's model
// "XWAYLAND"; a real X server names the monitor of its configuration.
bool hasXwaylandMonitor(Display* display)
{
    int firstEvent = 0;
    int firstError = 0;
    if (!XF86VidModeQueryExtension(display, &firstEvent, &firstError))
        return false;
    XF86VidModeMonitor monitor{};
    if (!XF86VidModeGetMonitor(display, DefaultScreen(display), &monitor))
        return false;
    const bool xwayland = monitor.model != nullptr && std::strcmp(monitor.model, "XWAYLAND") == 0;
    XFree(monitor.vendor);
    XFree(monitor.model);
    XFree(monitor.hsync);
    XFree(monitor.vsync);
    return xwayland;
}

} // namespace

std::string x11DisplayName(_XDisplay* display)
{
    return XDisplayString(display);
}

bool isXwaylandServer(const std::string& displayName)
{
    const std::unique_ptr<Display, DisplayCloser> display(
        XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    return display && (hasXwaylandExtension(display.get()) || hasXwaylandMonitor(display.get()));
}
