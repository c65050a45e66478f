#include "capture/KeySource.h"

KeySource keySourceFor(const SessionFacts& session)
{
    const bool waylandSession
        = !session.waylandDisplay.empty() || session.sessionType == "wayland" || session.xServerIsXwayland;
    return session.qtPlatform == "xcb" && !waylandSession ? KeySource::x11 : KeySource::evdev;
}
