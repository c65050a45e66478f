#pragma once

#include <memory>
#include <string>

struct _XDisplay;

// Types on a test's X server as a person would, through XTest. Keys are X keysyms (XK_a, XK_BackSpace...); each
// call returns once the server has taken the key.
class XTestKeyboard {
public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit XTestKeyboard(const std::string& displayName);
    ~XTestKeyboard();

    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    void press(unsigned long keysym);
    void release(unsigned long keysym);
    void type(unsigned long keysym);
    // Types each lower-case letter of `letters` in turn.
    void typeLetters(const std::string& letters);
    // The key with this X keycode, whatever the keymap makes of it.
    void pressKeycode(unsigned keycode);
    void releaseKeycode(unsigned keycode);
    void typeKeycode(unsigned keycode);

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };
    void fake(unsigned long keysym, bool down);
    void fakeKeycode(unsigned keycode, bool down);

    std::unique_ptr<_XDisplay, DisplayCloser> m_display;
};
