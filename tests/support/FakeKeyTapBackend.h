#pragma once

#include "capture/KeyTapBackend.h"

#include <cstdint>
#include <utility>

// The keyboard behind FakeKeyTapBackend: the test presses keys on it and decides what the system allows.
struct FakeKeyboard {
    bool permission = true;
    bool refuseStart = false;
    int starts = 0;
    int stops = 0;
    bool listening = false;
    KeyTapBackend::KeyHandler handler;

    // Delivers a key-down as a real backend would: only while the tap listens.
    void press(std::int64_t keyCode, std::uint64_t flags = 0)
    {
        if (listening)
            handler(keyCode, flags);
    }
};

// A key tap backend that a test drives through its FakeKeyboard, which must outlive it.
class FakeKeyTapBackend : public KeyTapBackend {
public:
    explicit FakeKeyTapBackend(FakeKeyboard& keyboard)
        : m_keyboard(keyboard)
    {
    }

    bool start(KeyHandler onKey) override
    {
        ++m_keyboard.starts;
        if (m_keyboard.refuseStart)
            return false;
        m_keyboard.handler = std::move(onKey);
        m_keyboard.listening = true;
        return true;
    }

    void stop() override
    {
        ++m_keyboard.stops;
        m_keyboard.listening = false;
    }

    bool hasPermission() override { return m_keyboard.permission; }

private:
    FakeKeyboard& m_keyboard;
};
