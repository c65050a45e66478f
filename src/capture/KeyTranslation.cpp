#include "capture/KeyTranslation.h"

#include "capture/Keycodes.h"

#include <linux/input-event-codes.h>

#include <array>

static_assert(linuxKeyCount == KEY_CNT);
// The one clash between the engine's backspace code and the Linux key numbers, undone by a swap below.
static_assert(KEY_COMMA == keycodes::backspace);

namespace {

constexpr unsigned xKeycodeOffset = 8;

struct Modifier {
    std::uint16_t key;
    std::uint64_t flag;
};

// The keys whose being held shows in the flags. AltGr is the right Alt key.
constexpr std::array heldModifiers{
    Modifier{KEY_LEFTSHIFT, keycodes::shiftFlag},  Modifier{KEY_RIGHTSHIFT, keycodes::shiftFlag},
    Modifier{KEY_LEFTCTRL, keycodes::controlFlag}, Modifier{KEY_RIGHTCTRL, keycodes::controlFlag},
    Modifier{KEY_LEFTALT, keycodes::optionFlag},   Modifier{KEY_RIGHTALT, keycodes::optionFlag},
    Modifier{KEY_LEFTMETA, keycodes::commandFlag}, Modifier{KEY_RIGHTMETA, keycodes::commandFlag},
};

// Keys that only change what other keys mean; pressed alone they give nothing.
constexpr bool isModifier(std::uint16_t key)
{
    switch (key) {
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
    case KEY_LEFTCTRL:
    case KEY_RIGHTCTRL:
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
    case KEY_CAPSLOCK:
    case KEY_FN:
        return true;
    default:
        return false;
    }
}

// Mouse, joystick and gamepad buttons share the EV_KEY numbers with keys; a combined keyboard and touchpad
// reports them on the keyboard's device. They are not typing.
constexpr bool isButton(std::uint16_t key)
{
    return (key >= BTN_MISC && key < KEY_OK) || (key >= BTN_DPAD_UP && key <= BTN_DPAD_RIGHT)
        || (key >= BTN_TRIGGER_HAPPY && key <= BTN_TRIGGER_HAPPY40);
}

} // namespace

std::int64_t keyCodeForLinuxKey(std::uint16_t linuxKey)
{
    switch (linuxKey) {
    case KEY_BACKSPACE:
        return keycodes::backspace;
    case KEY_COMMA:
        return KEY_BACKSPACE;
    default:
        return linuxKey;
    }
}

std::optional<std::uint16_t> linuxKeyFromXKeycode(unsigned xKeycode)
{
    if (xKeycode < xKeycodeOffset || xKeycode - xKeycodeOffset >= linuxKeyCount)
        return std::nullopt;
    return static_cast<std::uint16_t>(xKeycode - xKeycodeOffset);
}

std::optional<KeyDown> KeyTranslator::feed(std::uint16_t linuxKey, KeyAction action)
{
    if (linuxKey == KEY_RESERVED || linuxKey >= linuxKeyCount || isButton(linuxKey))
        return std::nullopt;

    switch (action) {
    case KeyAction::repeat:
        return std::nullopt;
    case KeyAction::release:
        m_down.reset(linuxKey);
        if (isModifier(linuxKey))
            m_heldFlags = heldModifierFlags();
        return std::nullopt;
    case KeyAction::press:
        break;
    }

    if (m_down.test(linuxKey))
        return std::nullopt;
    m_down.set(linuxKey);

    if (linuxKey == KEY_CAPSLOCK)
        m_capsLockOn = !m_capsLockOn;
    if (isModifier(linuxKey)) {
        m_heldFlags = heldModifierFlags();
        return std::nullopt;
    }
    return KeyDown{keyCodeForLinuxKey(linuxKey), m_heldFlags | (m_capsLockOn ? keycodes::capsLockFlag : 0)};
}

std::uint64_t KeyTranslator::heldModifierFlags() const
{
    std::uint64_t flags = 0;
    for (const Modifier& modifier : heldModifiers) {
        if (m_down.test(modifier.key))
            flags |= modifier.flag;
    }
    return flags;
}
