#pragma once

#include "ChildProcess.h"
#include "X11Desktop.h"
#include "support/TempDir.h"

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// xsm, the X session manager, running a desktop session of its own on a test's display (in a home folder of its
// own), and driven as a person drives it: with clicks on its buttons and keys typed into its dialog.
class XsmSession {
public:
    // Throws std::runtime_error when xsm does not come up.
    explicit XsmSession(const std::string& displayName);

    XsmSession(const XsmSession&) = delete;
    XsmSession& operator=(const XsmSession&) = delete;

    // What a program of this desktop session has in its environment: SESSION_MANAGER and ICEAUTHORITY.
    std::vector<std::pair<QString, QString>> variables() const;

    // "Checkpoint": saves the desktop session under `name` without ending it, asking every registered program to
    // save its state, and returns whether xsm wrote the session file, which it does once every program answered.
    // `typeName` types `name` into xsm's dialog, whose field has the keys while the pointer is over it, and returns
    // false when that failed.
    bool checkpoint(X11Desktop& desktop, const std::string& name, const std::function<bool()>& typeName);

private:
    TempDir m_home;
    ChildProcess m_xsm;
    QString m_address;
};
