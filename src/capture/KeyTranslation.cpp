#include "capture/KeyTranslation.h"

#include "capture/Keycodes.h"

#include <linux/input-event-codes.h>

static_assert(linuxKeyCount == KEY_CNT);
// The one clash between the engine's backspace code and the Linux key numbers, undone by typingKeyCode.
static_assert(KEY_COMMA == keycodes::backspace);

namespace {

constexpr unsigned xKeycodeOffset = 8;

struct KeyRange {
    std::uint16_t first;
    std::uint16_t last;
};

// The keys to which xkeyboard-config's evdev keymap, the one X11 and Wayland desktops use, gives an XF86 keysym:
// volume, brightness, media, power, sleep and launcher keys and their kind. Neither morlindo's X11 backend, which
// reads the keysyms, nor its evdev backend counts them, so both agree.
constexpr KeyRange xf86Keys[]{
    {KEY_MUTE, KEY_POWER},
    {KEY_SCALE, KEY_SCALE},
    {KEY_COPY, KEY_PASTE},
    {KEY_CUT, KEY_CUT},
    {KEY_MENU, KEY_CALC},
    {KEY_SLEEP, KEY_SENDFILE},
    {KEY_XFER, KEY_FORWARD},
    {KEY_EJECTCD, KEY_PHONE},
    {KEY_CONFIG, KEY_EXIT},
    {KEY_SCROLLUP, KEY_SCROLLDOWN},
    {KEY_NEW, KEY_NEW},
    {KEY_F13, KEY_F18},
    {KEY_F20, KEY_F23},
    {KEY_PLAYCD, KEY_FASTFORWARD},
    {KEY_CAMERA, KEY_SOUND},
    {KEY_EMAIL, KEY_SHOP},
    {KEY_BRIGHTNESSDOWN, KEY_UWB},
    {KEY_VIDEO_NEXT, KEY_MICMUTE},
    {KEY_INFO, KEY_INFO},
    {KEY_FAVORITES, KEY_FAVORITES},
    {KEY_ANGLE, KEY_FULL_SCREEN},
    {KEY_KEYBOARD, KEY_ASPECT_RATIO},
    {KEY_DVD, KEY_DVD},
    {KEY_AUDIO, KEY_VIDEO},
    {KEY_CALENDAR, KEY_CALENDAR},
    {KEY_CHANNELUP, KEY_CHANNELDOWN},
    {KEY_SHUFFLE, KEY_BREAK},
    {KEY_VIDEOPHONE, KEY_LOGOFF},
    {KEY_FRAMEBACK, KEY_IMAGES},
    {KEY_NOTIFICATION_CENTER, KEY_HANGUP_PHONE},
    {KEY_FN, KEY_FN_ESC},
    {KEY_FN_RIGHT_SHIFT, KEY_FN_RIGHT_SHIFT},
    {KEY_NUMERIC_0, KEY_LIGHTS_TOGGLE},
    {KEY_ALS_TOGGLE, KEY_ROTATE_LOCK_TOGGLE},
    {KEY_BUTTONCONFIG, KEY_ASSISTANT},
    {KEY_EMOJI_PICKER, KEY_EMOJI_PICKER},
    {KEY_BRIGHTNESS_MIN, KEY_BRIGHTNESS_MAX},
    {KEY_KBDINPUTASSIST_PREV, KEY_SELECTIVE_SCREENSHOT},
    {KEY_MACRO1, KEY_MACRO30},
    {KEY_MACRO_RECORD_START, KEY_MACRO_PRESET3},
    {KEY_KBD_LCD_MENU1, KEY_KBD_LCD_MENU5},
};

// Mouse, joystick and gamepad buttons share the EV_KEY numbers with keys; a combined keyboard and touchpad
// reports them on the keyboard's device. They are not typing.
constexpr KeyRange buttons[]{
    {BTN_MISC, KEY_OK - 1},
    {BTN_DPAD_UP, BTN_DPAD_RIGHT},
    {BTN_TRIGGER_HAPPY, BTN_TRIGGER_HAPPY40},
};

struct Role {
    std::uint16_t key;
    KeyRole role;
};

// AltGr is the right Alt key.
constexpr Role printedModifiers[]{
    {KEY_LEFTSHIFT, KeyRole::shift},   {KEY_RIGHTSHIFT, KeyRole::shift},  {KEY_LEFTCTRL, KeyRole::control},
    {KEY_RIGHTCTRL, KeyRole::control}, {KEY_LEFTALT, KeyRole::option},    {KEY_RIGHTALT, KeyRole::option},
    {KEY_LEFTMETA, KeyRole::command},  {KEY_RIGHTMETA, KeyRole::command}, {KEY_CAPSLOCK, KeyRole::capsLock},
    {KEY_FN, KeyRole::modifier},
};

constexpr KeyRoles makePrintedKeyRoles()
{
    KeyRoles roles{};
    roles.fill(KeyRole::typing);
    for (const KeyRange& range : xf86Keys) {
        for (unsigned key = range.first; key <= range.last; ++key)
            roles[key] = KeyRole::notTyping;
    }
    for (const KeyRange& range : buttons) {
        for (unsigned key = range.first; key <= range.last; ++key)
            roles[key] = KeyRole::notTyping;
    }
    for (const Role& modifier : printedModifiers)
        roles[modifier.key] = modifier.role;
    roles[KEY_RESERVED] = KeyRole::notTyping;
    roles[KEY_BACKSPACE] = KeyRole::backspace;
    return roles;
}

constexpr KeyRoles printedRoles = makePrintedKeyRoles();

constexpr std::size_t flagIndex(KeyRole role)
{
    return static_cast<std::size_t>(role) - static_cast<std::size_t>(KeyRole::shift);
}

constexpr bool isFlagRole(KeyRole role)
{
    return role >= KeyRole::shift && role <= KeyRole::command;
}

// Keys whose being down matters while they are held. Caps Lock is not among them: what counts is whether its
// light is on, which each press of the key changes.
constexpr bool isHeldModifierRole(KeyRole role)
{
    return isFlagRole(role) || role == KeyRole::modifier;
}

// The flag of each of shift, control, option and command, in the order of KeyRole.
constexpr std::array<std::uint64_t, 4> roleFlags{
    keycodes::shiftFlag,
    keycodes::controlFlag,
    keycodes::optionFlag,
    keycodes::commandFlag,
};

} // namespace

const KeyRoles& printedKeyRoles()
{
    return printedRoles;
}

std::int64_t typingKeyCode(std::uint16_t linuxKey)
{
    return linuxKey == KEY_COMMA ? KEY_BACKSPACE : linuxKey;
}

std::optional<std::uint16_t> linuxKeyFromXKeycode(unsigned xKeycode)
{
    if (xKeycode < xKeycodeOffset || xKeycode - xKeycodeOffset >= linuxKeyCount)
        return std::nullopt;
    return static_cast<std::uint16_t>(xKeycode - xKeycodeOffset);
}

void HeldModifiers::hold(KeyRole role)
{
    if (!isFlagRole(role))
        return;
    const std::size_t index = flagIndex(role);
    if (m_holders[index]++ == 0)
        m_flags |= roleFlags[index];
}

void HeldModifiers::letGo(KeyRole role)
{
    if (!isFlagRole(role))
        return;
    const std::size_t index = flagIndex(role);
    if (m_holders[index] == 0)
        return;
    if (--m_holders[index] == 0)
        m_flags &= ~roleFlags[index];
}

void HeldModifiers::setCapsLock(bool on)
{
    m_flags = on ? (m_flags | keycodes::capsLockFlag) : (m_flags & ~keycodes::capsLockFlag);
}

void HeldModifiers::toggleCapsLock()
{
    m_flags ^= keycodes::capsLockFlag;
}

KeyTranslator::KeyTranslator(HeldModifiers& modifiers, const KeyRoles& roles)
    : m_modifiers(modifiers)
    , m_roles(&roles)
{
}

KeyTranslator::~KeyTranslator()
{
    releaseAll();
}

std::optional<KeyDown> KeyTranslator::feed(std::uint16_t linuxKey, KeyAction action)
{
    if (linuxKey >= linuxKeyCount)
        return std::nullopt;

    switch (action) {
    case KeyAction::repeat:
        return std::nullopt;
    case KeyAction::release:
        release(linuxKey);
        return std::nullopt;
    case KeyAction::press:
        break;
    }

    // Checked above: no further bounds checks on the key path.
    if (m_down[linuxKey])
        return std::nullopt;
    m_down[linuxKey] = true;

    const KeyRole role = (*m_roles)[linuxKey];
    switch (role) {
    case KeyRole::typing:
        return KeyDown{typingKeyCode(linuxKey), m_modifiers.flags()};
    case KeyRole::backspace:
        return KeyDown{keycodes::backspace, m_modifiers.flags()};
    case KeyRole::capsLock:
        m_modifiers.toggleCapsLock();
        return std::nullopt;
    default:
        m_modifiers.hold(role);
        return std::nullopt;
    }
}

void KeyTranslator::release(std::uint16_t linuxKey)
{
    if (!m_down[linuxKey])
        return;
    m_down[linuxKey] = false;
    const KeyRole role = (*m_roles)[linuxKey];
    if (isFlagRole(role))
        m_modifiers.letGo(role);
}

void KeyTranslator::takeHeldKeys(const KeyBits& down)
{
    for (std::size_t key = 0; key < linuxKeyCount; ++key) {
        if (down.test(key) && !m_down.test(key)) {
            m_down.set(key);
            // Caps Lock's state is the light's, not its key's.
            m_modifiers.hold((*m_roles)[key]);
        }
    }
}

void KeyTranslator::resync(const KeyBits& down)
{
    for (std::size_t key = 0; key < linuxKeyCount; ++key) {
        const auto linuxKey = static_cast<std::uint16_t>(key);
        if (m_down.test(key) && !down.test(key))
            release(linuxKey);
        else if (!m_down.test(key) && down.test(key) && isHeldModifierRole((*m_roles)[key])) {
            m_down.set(key);
            m_modifiers.hold((*m_roles)[key]);
        }
    }
}

void KeyTranslator::releaseAll()
{
    resync(KeyBits());
}

void KeyTranslator::replaceRoles(const KeyRoles& roles)
{
    for (std::size_t key = 0; key < linuxKeyCount; ++key) {
        if (m_down.test(key)) {
            m_modifiers.letGo((*m_roles)[key]);
            m_modifiers.hold(roles[key]);
        }
    }
    m_roles = &roles;
}
