#include "capture/KeyTap.h"
#include "capture/x11/X11KeyTapBackend.h"

#include "PrintKeyDown.h"
#include "capture/Keycodes.h"
#include "support/EnvironmentVariable.h"
#include "support/EventLoop.h"
#include "support/XTestKeyboard.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

// Xlib after Qt (through EventLoop's users) and gtest: its macros clash with their names.
#include "capture/x11/X11RawKeyDecoder.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <linux/input-event-codes.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class X11KeyTapTest : public ::testing::Test {
protected:
    X11KeyTapTest()
    {
        auto backend = std::make_unique<X11KeyTapBackend>(m_server.displayName());
        m_backend = backend.get();
        m_tap = std::make_unique<KeyTap>(
            [this](std::int64_t code, std::uint64_t flags) {
                m_keys.push_back({code, flags});
            },
            std::move(backend));
    }

    bool waitForKeys(std::size_t count)
    {
        return processEventsUntil([&] { return m_keys.size() >= count; });
    }

    XvfbServer m_server;
    std::optional<XTestKeyboard> m_keyboard{std::in_place, m_server.displayName()};
    std::vector<KeyDown> m_keys;
    X11KeyTapBackend* m_backend = nullptr;
    std::unique_ptr<KeyTap> m_tap;
};

// Adds an XKB option to the display's keymap with setxkbmap, as a user remapping their keyboard would; true when
// setxkbmap succeeded.
bool addKeymapOption(const std::string& displayName, const std::string& option)
{
    std::string program = "setxkbmap";
    std::string displayFlag = "-display";
    std::string display = displayName;
    std::string optionFlag = "-option";
    std::string value = option;
    char* argv[] = {program.data(), displayFlag.data(), display.data(), optionFlag.data(), value.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// X keycodes of the keys as printed, in the server's default keymap.
constexpr unsigned capsLockKeycode = 66;
constexpr unsigned level3Keycode = 92; // ISO_Level3_Shift in the default keymap

} // namespace

TEST_F(X11KeyTapTest, KeysArriveInOrderWithTheHeldModifiers)
{
    EXPECT_TRUE(m_tap->hasPermission());
    ASSERT_TRUE(m_tap->start());

    m_keyboard->type(XK_a);
    m_keyboard->type(XK_BackSpace);
    m_keyboard->press(XK_Alt_L);
    m_keyboard->type(XK_BackSpace);
    m_keyboard->release(XK_Alt_L);
    m_keyboard->press(XK_Super_L);
    m_keyboard->type(XK_BackSpace);
    m_keyboard->release(XK_Super_L);
    m_keyboard->type(XK_Shift_L);
    m_keyboard->type(XK_b);

    ASSERT_TRUE(waitForKeys(5));
    const std::vector<KeyDown> expected{{KEY_A, 0},
                                        {keycodes::backspace, 0},
                                        {keycodes::backspace, keycodes::optionFlag},
                                        {keycodes::backspace, keycodes::commandFlag},
                                        {KEY_B, 0}};
    EXPECT_EQ(m_keys, expected) << "Shift alone gives nothing";
}

TEST_F(X11KeyTapTest, AKeyPressedAgainWithoutReleaseCountsOnce)
{
    ASSERT_TRUE(m_tap->start());

    // The X server passes the second press on as a raw press without a repeat flag.
    m_keyboard->press(XK_a);
    m_keyboard->press(XK_a);
    m_keyboard->release(XK_a);
    m_keyboard->type(XK_b);

    ASSERT_TRUE(waitForKeys(2));
    const std::vector<KeyDown> expected{{KEY_A, 0}, {KEY_B, 0}};
    EXPECT_EQ(m_keys, expected);
}

TEST_F(X11KeyTapTest, StartingTwiceRunsOneTap)
{
    EXPECT_TRUE(m_tap->start());
    EXPECT_TRUE(m_tap->start());

    m_keyboard->type(XK_a);
    m_keyboard->type(XK_b);

    ASSERT_TRUE(waitForKeys(2));
    const std::vector<KeyDown> expected{{KEY_A, 0}, {KEY_B, 0}};
    EXPECT_EQ(m_keys, expected) << "a second tap would deliver each key twice";
}

TEST_F(X11KeyTapTest, StopsWhenToldAndStartsAgain)
{
    m_tap->stop();
    ASSERT_TRUE(m_tap->start());
    m_keyboard->type(XK_a);
    ASSERT_TRUE(waitForKeys(1));

    m_tap->stop();
    m_keyboard->type(XK_b);
    ASSERT_TRUE(m_tap->start());
    m_keyboard->type(XK_c);

    ASSERT_TRUE(waitForKeys(2));
    const std::vector<KeyDown> expected{{KEY_A, 0}, {KEY_C, 0}};
    EXPECT_EQ(m_keys, expected) << "nothing is delivered while stopped";
}

TEST_F(X11KeyTapTest, ALostConnectionLeavesTheTapQuiet)
{
    ASSERT_TRUE(m_tap->start());
    m_keyboard->type(XK_a);
    ASSERT_TRUE(waitForKeys(1));

    m_keyboard.reset();
    m_server.stop();

    // Without care, Xlib ends the whole process here.
    ASSERT_TRUE(processEventsUntil([&] { return !m_backend->isConnected(); }));
    EXPECT_TRUE(m_tap->isStarted());
    const std::vector<KeyDown> expected{{KEY_A, 0}};
    EXPECT_EQ(m_keys, expected);

    // Closing the broken connection must not end the process either. (Whether a new start() succeeds is not
    // asked here: another test's server may already have taken the display number.)
    m_tap->stop();
    EXPECT_FALSE(m_tap->isStarted());
}

TEST_F(X11KeyTapTest, KeysCountAsTheKeymapMakesThem)
{
    ASSERT_TRUE(m_tap->start());

    m_keyboard->typeKeycode(capsLockKeycode);
    m_keyboard->type(XK_a);
    m_keyboard->typeKeycode(capsLockKeycode);
    // A key that no Linux keyboard prints as a modifier, but that the keymap makes one.
    m_keyboard->pressKeycode(level3Keycode);
    m_keyboard->type(XK_BackSpace);
    m_keyboard->releaseKeycode(level3Keycode);
    // The tap reads the keymap as it handles a key: let it handle those typed before the change first.
    ASSERT_TRUE(waitForKeys(2));

    // The tap follows a keymap changed while it runs.
    ASSERT_TRUE(addKeymapOption(m_server.displayName(), "caps:backspace"));
    m_keyboard->typeKeycode(capsLockKeycode);
    m_keyboard->type(XF86XK_AudioRaiseVolume);
    m_keyboard->type(XF86XK_MonBrightnessDown);
    m_keyboard->type(XK_b);

    ASSERT_TRUE(waitForKeys(4));
    const std::vector<KeyDown> expected{{KEY_A, keycodes::capsLockFlag},
                                        {keycodes::backspace, keycodes::optionFlag},
                                        {keycodes::backspace, 0},
                                        {KEY_B, 0}};
    EXPECT_EQ(m_keys, expected) << "Caps Lock made a backspace counts as one; volume and brightness count as nothing";
}

TEST_F(X11KeyTapTest, ModifiersHeldOrLockedBeforeTheStartCountFromTheFirstKey)
{
    m_keyboard->type(XK_Caps_Lock);
    m_keyboard->press(XK_Alt_L);
    ASSERT_TRUE(m_tap->start());

    m_keyboard->type(XK_BackSpace);
    m_keyboard->release(XK_Alt_L);
    m_keyboard->type(XK_BackSpace);

    ASSERT_TRUE(waitForKeys(2));
    const std::vector<KeyDown> expected{{keycodes::backspace, keycodes::optionFlag | keycodes::capsLockFlag},
                                        {keycodes::backspace, keycodes::capsLockFlag}};
    EXPECT_EQ(m_keys, expected);
}

TEST(X11KeyTapBackend, WithoutADisplayThereIsNoPermissionAndNoStart)
{
    const EnvironmentVariable noDisplay("DISPLAY", std::nullopt);
    X11KeyTapBackend backend;
    EXPECT_FALSE(backend.hasPermission());
    EXPECT_FALSE(backend.start([](std::int64_t, std::uint64_t) {}));
}

TEST(X11RawKeyDecoder, DropsFlaggedRepeatsAndOtherRawEvents)
{
    constexpr int backspaceKeycode = 22;
    auto raw = [](int type, int flags) {
        XIRawEvent event{};
        event.evtype = type;
        event.detail = backspaceKeycode;
        event.flags = flags;
        return event;
    };

    HeldModifiers modifiers;
    KeyTranslator translator(modifiers);
    EXPECT_EQ(decodeRawKeyEvent(raw(XI_RawKeyPress, 0), translator), (KeyDown{keycodes::backspace, 0}));
    EXPECT_EQ(decodeRawKeyEvent(raw(XI_RawKeyRelease, 0), translator), std::nullopt);
    EXPECT_EQ(decodeRawKeyEvent(raw(XI_RawKeyPress, XIKeyRepeat), translator), std::nullopt);
    EXPECT_EQ(decodeRawKeyEvent(raw(XI_RawButtonPress, 0), translator), std::nullopt);
}
