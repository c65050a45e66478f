#pragma once

#include "capture/KeyTapBackend.h"
#include "capture/evdev/EvdevDecoder.h"
#include "capture/evdev/UniqueFd.h"

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// The keys down and the Caps Lock light of the device open on `fd`, read with EVIOCGKEY and EVIOCGLED; none when
// the device does not answer.
std::optional<DeviceKeyState> readDeviceKeyState(int fd);

// One open keyboard device: reads its input_event records whenever the main loop finds them waiting and hands each
// key-down to the tap's handler. Reads only; never grabs the device.
class EvdevKeyboard {
public:
    // How the keyboard reads its device's state: readDeviceKeyState, or a test's own.
    using StateReader = std::function<std::optional<DeviceKeyState>(int fd)>;

    // Takes the device, open for reading and non-blocking, and reads its state at once. modifiers and onKey must
    // outlive the keyboard, and onKey must not destroy it.
    EvdevKeyboard(UniqueFd device, HeldModifiers& modifiers, const KeyTapBackend::KeyHandler& onKey,
                  StateReader readState = readDeviceKeyState);
    ~EvdevKeyboard();

    EvdevKeyboard(const EvdevKeyboard&) = delete;
    EvdevKeyboard& operator=(const EvdevKeyboard&) = delete;

    // True once the device went away (unplugged, or its file came to an end). It is closed then, quietly, lets go
    // of the keys it held and delivers nothing more.
    bool isGone() const { return !m_device; }

private:
    void readEvents();
    void close();

    UniqueFd m_device;
    StateReader m_readState;
    EvdevDecoder m_decoder;
    const KeyTapBackend::KeyHandler& m_onKey;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
