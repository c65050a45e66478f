#include "capture/evdev/EvdevDecoder.h"

namespace {

// The values of an EV_KEY event.
constexpr int keyReleased = 0;
constexpr int keyPressed = 1;
constexpr int keyRepeated = 2;

} // namespace

std::optional<KeyDown> EvdevDecoder::decode(const input_event& event)
{
    if (event.type == EV_SYN) {
        if (event.code == SYN_DROPPED)
            m_skippingToReport = true;
        else if (event.code == SYN_REPORT)
            m_skippingToReport = false;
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
