#pragma once

#include "capture/KeyTapBackend.h"

#include <memory>

// Listens to every key-down of the desktop session while started and hands each one that is not an auto-repeat
// to its owner as (key code, modifier flags). Main thread only.
class KeyTap {
public:
    using KeyHandler = KeyTapBackend::KeyHandler;

    // Creates nothing and asks the system nothing; the backend is only touched from start() on.
    KeyTap(KeyHandler onKey, std::unique_ptr<KeyTapBackend> backend);
    ~KeyTap();

    KeyTap(const KeyTap&) = delete;
    KeyTap& operator=(const KeyTap&) = delete;

    // True when the tap runs after the call, at once when it was running already.
    bool start();
    // Safe to call when stopped.
    void stop();

    bool hasPermission();
    // Linux has no dialog that grants access to the keyboard; the menu's hint explains what to do instead.
    void requestPermission();

    bool isStarted() const { return m_started; }

private:
    KeyHandler m_onKey;
    std::unique_ptr<KeyTapBackend> m_backend;
    bool m_started = false;
};
