#include "capture/evdev/EvdevDecoder.h"

#include <utility>

namespace {

// The values of an EV_KEY event.
constexpr int keyReleased = 0;
constexpr int keyPressed = 1;
constexpr int keyRepeated = 2;

} // namespace

EvdevDecoder::EvdevDecoder(HeldModifiers& modifiers, StateReader readState)
    : m_modifiers(modifiers)
    , m_translator(modifiers)
    , m_readState(std::move(readState))
{
}

void EvdevDecoder::open()
{
    const std::optional<DeviceKeyState> state = m_readState();
    if (!state)
        return;
    m_translator.takeHeldKeys(state->keys);
    // Only a lit light tells: a keyboard plugged in a moment ago may not have been given the desktop's state yet.
    if (state->capsLockLit)
        m_modifiers.setCapsLock(true);
}

std::optional<KeyDown> EvdevDecoder::decode(const input_event& event)
{
    if (event.type == EV_SYN) {
        if (event.code == SYN_DROPPED) {
            m_skippingToReport = true;
        } else if (event.code == SYN_REPORT && m_skippingToReport) {
            m_skippingToReport = false;
            m_resyncDue = true;
        }
        return std::nullopt;
    }
    if (m_skippingToReport || event.type != EV_KEY)
        return std::nullopt;

    switch (event.value) {
    case keyPressed:
        return m_translator.feed(event.code, KeyAction::press);
    case keyReleased:
        return m_translator.feed(event.code, KeyAction::release);
    case keyRepeated:
        return m_translator.feed(event.code, KeyAction::repeat);
    default:
        return std::nullopt;
    }
}

void EvdevDecoder::finishRead()
{
    if (std::exchange(m_resyncDue, false))
        resync();
}

void EvdevDecoder::resync()
{
    // A device that cannot tell lets go of everything: a modifier wrongly released spoils one key at most, one
    // wrongly held spoils every backspace after it.
    const std::optional<DeviceKeyState> state = m_readState();
    m_translator.resync(state ? state->keys : KeyBits());
    // A press of Caps Lock may have been among the lost events; its light tells how it stands now.
    if (state)
        m_modifiers.setCapsLock(state->capsLockLit);
}
