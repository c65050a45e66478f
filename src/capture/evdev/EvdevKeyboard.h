#pragma once

#include "capture/KeyTapBackend.h"
#include "capture/evdev/EvdevDecoder.h"
#include "capture/evdev/UniqueFd.h"

#include <memory>

class QSocketNotifier;

// One open keyboard device: reads its input_event records whenever the main loop finds them waiting and hands each
// key-down to the tap's handler. Reads only; never grabs the device.
class EvdevKeyboard {
public:
    // Takes the device, open for reading and non-blocking. translator and onKey must outlive the keyboard, and
    // onKey must not destroy it.
    EvdevKeyboard(UniqueFd device, KeyTranslator& translator, const KeyTapBackend::KeyHandler& onKey);
    ~EvdevKeyboard();

    EvdevKeyboard(const EvdevKeyboard&) = delete;
    EvdevKeyboard& operator=(const EvdevKeyboard&) = delete;

    // True once the device went away (unplugged, or its file came to an end). It is closed then, quietly, and
    // delivers nothing more.
    bool isGone() const { return !m_device; }

private:
    void readEvents();
    void close();

    UniqueFd m_device;
    EvdevDecoder m_decoder;
    const KeyTapBackend::KeyHandler& m_onKey;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
