#pragma once

#include "support/TempDir.h"

#include <string>

#include <sys/types.h>

// A private X server for one test: Xvfb on a display number that no other server uses (so tests may run in
// parallel), listening on a local socket only. Ready to take connections once constructed; stopped on
// destruction.
class XvfbServer {
public:
    // Throws std::runtime_error, with Xvfb's own messages, when the server does not answer within ten seconds.
    XvfbServer();
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The name to open it by, such as ":3".
    const std::string& displayName() const { return m_displayName; }

    // Ends the server now, as a crash or the end of the desktop session would. Safe to call twice.
    void stop();

private:
    TempDir m_logDir;
    pid_t m_pid = -1;
    std::string m_displayName;
};
