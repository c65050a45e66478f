// A whole session with the real X11 key tap: keys typed on a private X server reach the data file.
#include "capture/x11/X11KeyTapBackend.h"
#include "session/Preferences.h"
#include "session/SessionManager.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "support/XTestKeyboard.h"
#include "support/XvfbServer.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

TEST(X11Session, TypedKeysReachTheDataFile)
{
    XvfbServer server;
    TempDir folder;
    Database db(folder / "morlindo.sqlite");
    Preferences preferences(QString::fromStdString((folder / "morlindo.conf").string()));
    // The key tap listens on the private server's display, the same one the XTest keyboard below
    // types into.
    SessionManager engine(db, preferences, std::make_unique<X11KeyTapBackend>(server.displayName()), [] {});
    XTestKeyboard keyboard(server.displayName());

    engine.startSession(std::nullopt);
    ASSERT_TRUE(engine.isRecording());
    keyboard.typeLetters("hello");
    keyboard.type(XK_BackSpace);
    keyboard.typeLetters("ab");
    // The events are processed until all eight presses (five letters, one backspace, two letters)
    // are counted; on a timeout the message shows how many were.
    ASSERT_TRUE(processEventsUntil([&] { return engine.totalKeystrokes() == 8; }))
        << "keys counted: " << engine.totalKeystrokes();
    engine.endSession();

    // A fresh read-only connection checks what endSession() stored, not the engine's own state.
    SQLite::Database file(folder / "morlindo.sqlite", SQLite::OPEN_READONLY);
    EXPECT_EQ(file.execAndGet("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL").getInt64(), 1);
    EXPECT_EQ(file.execAndGet("SELECT count(*) FROM sessions").getInt64(), 1);
    // The backspace is counted apart and the seven letters as other.
    EXPECT_EQ(file.execAndGet("SELECT group_concat(kind || '=' || count) FROM "
                              "(SELECT * FROM key_counts ORDER BY kind)")
                  .getString(),
              "backspace=1,other=7");
    // The backspace closes the first streak at 5, and the last two letters make the second.
    EXPECT_EQ(file.execAndGet("SELECT group_concat(length) FROM (SELECT length FROM streaks ORDER BY id)").getString(),
              "5,2");
}
