#pragma once

#include "capture/KeyTapBackend.h"
#include "capture/KeyTranslation.h"

#include <memory>
#include <optional>
#include <string>

// Xlib's Display, declared here so that includers do not get Xlib's macros (None, Bool, KeyPress...).
struct _XDisplay;
class QSocketNotifier;

// Listens to the raw key events of an X11 session through XInput 2 on its own connection to the display, so it
// sees every key of the desktop whichever window has the focus, and never takes a key from anyone. Keys count as
// the keysyms the current keymap gives them (X11Keymap.h), and the tap follows the keymap when it changes.
class X11KeyTapBackend : public KeyTapBackend {
public:
    // displayName: the display the application shows on; empty means $DISPLAY.
    explicit X11KeyTapBackend(std::string displayName = {});
    ~X11KeyTapBackend() override;

    // False when the display cannot be opened or has no XInput 2 or no XKB.
    bool start(KeyHandler onKey) override;
    void stop() override;
    // Whether the display can be opened and has XInput 2; an X session lets every client read the keyboard.
    bool hasPermission() override;

    // False once the connection of a started tap broke (the X server went away). The tap then quietly delivers
    // nothing until it is stopped and started again.
    bool isConnected() const { return m_connected; }

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };
    using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

    static DisplayPtr openDisplay(const std::string& name);
    static void onConnectionLost(_XDisplay* display, void* backend);
    void readEvents();
    void followKeymap();

    std::string m_displayName;
    DisplayPtr m_display;
    int m_xinputOpcode = 0;
    int m_xkbEventBase = 0;
    bool m_connected = false;
    KeyHandler m_onKey;
    HeldModifiers m_modifiers;
    std::unique_ptr<KeyRoles> m_roles;
    // Refers to the two above, so it is declared after them.
    std::optional<KeyTranslator> m_translator;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
