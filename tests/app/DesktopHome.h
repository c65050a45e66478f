#pragma once

#include "support/TempDir.h"

#include <QProcessEnvironment>

#include <filesystem>

class SessionBus;

// The folders of a desktop session's user in a test's temporary folder (HOME, the XDG base folders and an
// XDG_RUNTIME_DIR of mode 0700, as the desktops insist), so that a desktop keeps its settings, caches and sockets
// there and desktops of tests running side by side never meet.
class DesktopHome {
public:
    DesktopHome();

    DesktopHome(const DesktopHome&) = delete;
    DesktopHome& operator=(const DesktopHome&) = delete;

    std::filesystem::path config() const { return m_dir / "config"; }
    std::filesystem::path data() const { return m_dir / "data"; }
    std::filesystem::path runtime() const { return m_dir / "runtime"; }
    // For the desktop's own logs.
    std::filesystem::path logs() const { return m_dir / "logs"; }

    // The test's environment for a desktop program on bus: these folders, and none of the session the tests
    // themselves may run in (its display, desktop name, accessibility modules, system bus, Qt platform).
    QProcessEnvironment environment(const SessionBus& bus) const;

private:
    TempDir m_dir;
};
