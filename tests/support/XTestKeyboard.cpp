/*
 * Sends fake key events through XTest on a display it opens itself and closes through
 * DisplayCloser when destroyed. Keysym calls look up a keycode in the server's current keymap and
 * end in fakeKeycode, which sends the event and then waits with XSync until the server has handled
 * it.
 */
#include "support/XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

void XTestKeyboard::DisplayCloser::operator()(_XDisplay* display) const
{
    XCloseDisplay(display);
}

XTestKeyboard::XTestKeyboard(const std::string& displayName)
    : m_display(XOpenDisplay(displayName.c_str()))
{
    if (!m_display)
        throw std::runtime_error("cannot open " + displayName);
}

XTestKeyboard::~XTestKeyboard() = default;

void XTestKeyboard::press(unsigned long keysym)
{
    fake(keysym, true);
}

void XTestKeyboard::release(unsigned long keysym)
{
    fake(keysym, false);
}

void XTestKeyboard::type(unsigned long keysym)
{
    press(keysym);
    release(keysym);
}

void XTestKeyboard::typeLetters(const std::string& letters)
{
    for (char letter : letters) {
        // XStringToKeysym takes a keysym name, and a single lower-case letter's name is the letter
        // itself.
        const char name[2] = {letter, '\0'};
        type(XStringToKeysym(name));
    }
}

void XTestKeyboard::pressKeycode(unsigned keycode)
{
    fakeKeycode(keycode, true);
}

void XTestKeyboard::releaseKeycode(unsigned keycode)
{
    fakeKeycode(keycode, false);
}

void XTestKeyboard::typeKeycode(unsigned keycode)
{
    pressKeycode(keycode);
    releaseKeycode(keycode);
}

void XTestKeyboard::fake(unsigned long keysym, bool down)
{
    // A keysym that no key in the current keymap produces gives keycode 0.
    fakeKeycode(XKeysymToKeycode(m_display.get(), keysym), down);
}

void XTestKeyboard::fakeKeycode(unsigned keycode, bool down)
{
    XTestFakeKeyEvent(m_display.get(), keycode, down ? True : False, CurrentTime);
    // XSync flushes the request and waits for the server's reply, which is why each call returns
    // only after the key has been taken; False keeps pending events queued.
    XSync(m_display.get(), False);
}
