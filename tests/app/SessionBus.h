#pragma once

#include "ChildProcess.h"
#include "support/TempDir.h"

#include <QString>

// A private D-Bus session bus for one test: a dbus-daemon of its own that activates no services, so that only
// what the test starts answers on it. Stopped on destruction.
class SessionBus {
public:
    // Throws std::runtime_error when the daemon does not start.
    SessionBus();

    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    const QString& address() const { return m_address; }

    // Whether name has an owner on this bus.
    bool hasOwner(const QString& name) const;

private:
    TempDir m_dir;
    ChildProcess m_daemon;
    QString m_address;
};
