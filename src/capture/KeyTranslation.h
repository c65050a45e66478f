#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

// Turns the key events of either backend into what the session engine tests: a key code, where only the backspace
// key gives keycodes::backspace, and the modifier flags of keycodes. Both backends speak Linux key numbers (the
// KEY_* codes of evdev); an X server numbers the same keys 8 higher. Pure: no system headers, no system calls.

// Linux key numbers run below KEY_CNT (0x300).
inline constexpr std::size_t linuxKeyCount = 0x300;

enum class KeyAction { press, release, repeat };

// A key-down that reaches the owner of the key tap.
struct KeyDown {
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;

    bool operator==(const KeyDown&) const = default;
};

// The key code of a Linux key number: the number itself, with backspace and comma swapped, because the engine's
// backspace code 51 is KEY_COMMA among the Linux numbers.
std::int64_t keyCodeForLinuxKey(std::uint16_t linuxKey);

// The Linux key number of an X keycode; none for the codes below 8, which no key has.
std::optional<std::uint16_t> linuxKeyFromXKeycode(unsigned xKeycode);

// Follows which keys are down and which modifiers that makes, from the presses and releases it is fed, and answers
// each press that the owner should see. One per running tap; not thread-safe, allocates nothing.
class KeyTranslator {
public:
    // The key-down to deliver for this event, if any: none for releases, repeats, a press of a key that is already
    // down (the X server's own auto-repeat), modifier keys and mouse or joystick buttons.
    std::optional<KeyDown> feed(std::uint16_t linuxKey, KeyAction action);

private:
    std::uint64_t heldModifierFlags() const;

    std::bitset<linuxKeyCount> m_down;
    std::uint64_t m_heldFlags = 0;
    bool m_capsLockOn = false;
};
