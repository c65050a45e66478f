#pragma once

#include "support/TempDir.h"

#include <string>

#include <sys/types.h>

// A Wayland session for one test: weston on its headless backend (no screen, no input devices) with Xwayland, in
// a runtime folder of its own. Xwayland starts when its first X client connects, on a display number that no
// other server uses. Ready to take connections once constructed; stopped, with everything it started, on
// destruction.
class WestonServer {
public:
    // Throws std::runtime_error, with weston's log, when weston does not take connections within ten seconds.
    WestonServer();
    ~WestonServer();

    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;

    // For WAYLAND_DISPLAY: the full path of the socket, which works whatever XDG_RUNTIME_DIR says.
    std::string waylandDisplay() const;
    // For DISPLAY: Xwayland's display, such as ":3".
    const std::string& xwaylandDisplayName() const { return m_xwaylandDisplayName; }

private:
    void stop();

    TempDir m_runtimeDir;
    pid_t m_pid = -1;
    std::string m_xwaylandDisplayName;
};
