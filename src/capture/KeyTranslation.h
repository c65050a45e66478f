#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

// Turns the key events of either backend into what the session engine tests: a key code, where only the backspace
// key gives keycodes::backspace, and the modifier flags of keycodes. Both backends speak Linux key numbers (the
// KEY_* codes of evdev); an X server numbers the same keys 8 higher. Pure: no system headers, no system calls.

// Linux key numbers run below KEY_CNT (0x300).
inline constexpr std::size_t linuxKeyCount = 0x300;

// One bit per Linux key number, as EVIOCGKEY and XQueryKeymap report the keys that are down.
using KeyBits = std::bitset<linuxKeyCount>;

enum class KeyAction { press, release, repeat };

// What a key does for the count, which depends on the keymap on X11 and on the printed key elsewhere.
enum class KeyRole : std::uint8_t {
    typing, // counts as `other`
    backspace, // counts as `backspace`
    shift, // the four held modifiers that show in the flags
    control,
    option,
    command,
    capsLock, // turns Caps Lock on or off at each press
    modifier, // changes other keys (Fn) without a flag of its own
    notTyping, // volume, brightness, media, power, sleep and launcher keys, mouse and joystick buttons
};

// The role of every Linux key number.
using KeyRoles = std::array<KeyRole, linuxKeyCount>;

// The roles of the keys as they are printed, for sources that have no keymap (evdev): the backspace key is the
// backspace, Alt and AltGr are Option, Super is Command, and the keys to which the desktop's standard keymap gives
// an XF86 keysym (volume, brightness, media, power, launcher keys) are not typing.
const KeyRoles& printedKeyRoles();

// A key-down that reaches the owner of the key tap.
struct KeyDown {
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;

    bool operator==(const KeyDown&) const = default;
};

// The key code of a typing key: its Linux number, except that the comma, whose Linux number is the engine's
// backspace code 51, takes the Linux number of the backspace key instead, so that no other key ever gives 51.
std::int64_t typingKeyCode(std::uint16_t linuxKey);

// The Linux key number of an X keycode; none for the codes below 8, which no key has.
std::optional<std::uint16_t> linuxKeyFromXKeycode(unsigned xKeycode);

// The modifiers held on all the keyboards of one tap together, and Caps Lock: a modifier held on one keyboard
// applies to the keys of every other, as it does for the desktop. Not thread-safe, allocates nothing.
class HeldModifiers {
public:
    std::uint64_t flags() const { return m_flags; }

    // One more (or one fewer) key of `role` is down. Other roles change nothing.
    void hold(KeyRole role);
    void letGo(KeyRole role);

    void setCapsLock(bool on);
    void toggleCapsLock();

private:
    // How many keys hold each of shift, control, option and command.
    std::array<std::uint16_t, 4> m_holders{};
    std::uint64_t m_flags = 0;
};

// Follows which keys of one source (one evdev keyboard, or the X server) are down, keeps the shared modifiers up
// to date with them, and answers each press that the owner should see. Not thread-safe, allocates nothing.
// `modifiers` and `roles` must outlive the translator; when it goes, the keys it held are let go.
class KeyTranslator {
public:
    explicit KeyTranslator(HeldModifiers& modifiers, const KeyRoles& roles = printedKeyRoles());
    ~KeyTranslator();

    KeyTranslator(const KeyTranslator&) = delete;
    KeyTranslator& operator=(const KeyTranslator&) = delete;

    // The key-down to deliver for this event, if any: none for releases, repeats, a press of a key that is already
    // down (the X server's own auto-repeat), modifier keys and keys that are not typing.
    std::optional<KeyDown> feed(std::uint16_t linuxKey, KeyAction action);

    // For a source just opened: the keys that are down already count as held, so a modifier held before the tap
    // started applies from the first key on, and their repeats and releases are known. Delivers nothing.
    void takeHeldKeys(const KeyBits& down);

    // After the source lost events: the keys no longer down are released, and modifiers now down are held. Other
    // keys now down are left for their presses, which may still be on their way. Delivers nothing.
    void resync(const KeyBits& down);

    // The source is gone: every key it held is released.
    void releaseAll();

    // The keymap changed: the keys held keep being held, with the roles they have now. `roles` must outlive the
    // translator, or the next call of replaceRoles.
    void replaceRoles(const KeyRoles& roles);

private:
    void release(std::uint16_t linuxKey);

    HeldModifiers& m_modifiers;
    const KeyRoles* m_roles;
    KeyBits m_down;
};
