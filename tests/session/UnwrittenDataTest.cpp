// Nothing counted is lost while the data file can still be written: what the file refused for a passing reason
// (locked by another program, a folder turned read-only) is written at the next opportunity, all of it in one
// transaction and in the order it was typed; what it refuses for good is dropped. Writes that start failing leave one
// line, and one more when they get through again.
#include "EngineFixture.h"
#include "support/FileChangeCounter.h"
#include "support/HeldFile.h"
#include "support/ImmutablePath.h"

#include <QCoreApplication>

using UnwrittenData = EngineFixture;

TEST_F(UnwrittenData, AStreakTheFileRefusedIsWrittenAtTheNextFlush)
{
    engine.startSession(std::nullopt);
    type("abc");
    advance(2);
    {
        WriteLock lock(dataFile());
        backspace();
        EXPECT_EQ(logLines, std::vector<std::string>{persistFailed});
        EXPECT_EQ(engine.currentStreak(), 0);
        EXPECT_EQ(engine.sessionLongestCount(), 3) << "the streak counts for the session all the same";

        engine.flush();
        EXPECT_EQ(logLines, std::vector<std::string>{persistFailed})
            << "the flush that tries the streak again while the file stays locked says nothing more";
    }
    EXPECT_EQ(storedStreaks(), "");

    engine.flush();
    EXPECT_EQ(storedStreaks(), "3:2000");
    EXPECT_EQ(storedCounts(1), "backspace=1,other=3");
    EXPECT_EQ(logLines, (std::vector<std::string>{persistFailed, writingAgain}));
}

TEST_F(UnwrittenData, EverythingKeptIsWrittenInOneTransaction)
{
    engine.startSession(std::nullopt);
    {
        WriteLock lock(dataFile());
        type("ab");
        backspace();
        type("cde");
        backspace();
        type("f");
        engine.flush();
    }
    logLines.clear();

    const std::uint32_t transactions = fileChangeCounter(dataFile());
    engine.flush();
    EXPECT_EQ(fileChangeCounter(dataFile()), transactions + 1);
    EXPECT_EQ(storedStreaks(), "2:0,3:0");
    EXPECT_EQ(storedCounts(1), "backspace=2,other=6");
    EXPECT_EQ(logLines, std::vector<std::string>{writingAgain});
}

TEST_F(UnwrittenData, NewStreaksGoBehindTheKeptOnes)
{
    engine.startSession(std::nullopt);
    type("abc");
    advance(1);
    {
        WriteLock lock(dataFile());
        backspace();
    }
    // The file takes writes again, but the first streak waits for the next flush: the second goes behind it.
    type("def");
    advance(2);
    backspace();
    engine.flush();

    EXPECT_EQ(storedStreaks(), "3:1000,3:2000");
    EXPECT_EQ(db.allTimeLongestStreak().duration, 1.0) << "of two equal streaks the earlier one counts";
}

TEST_F(UnwrittenData, WhatTheFileRefusesForGoodIsLoggedOnceAndDropped)
{
    engine.startSession(std::nullopt);
    type("abc");
    // Another program removes the running session's row: nothing of it can be written any more.
    SQLite::Database(dataFile(), SQLite::OPEN_READWRITE).exec("DELETE FROM sessions");
    backspace();
    engine.flush();
    const std::string refused = ": SQLite error 19: FOREIGN KEY constraint failed";
    EXPECT_EQ(
        logLines,
        (std::vector<std::string>{"morlindo: failed to persist streak" + refused, "morlindo: flush failed" + refused}));

    engine.flush();
    engine.endSession();
    engine.startSession(std::nullopt);
    engine.flush();
    EXPECT_EQ(logLines.size(), 2u) << "nothing is tried again";
    EXPECT_EQ(sqlInt("SELECT count(*) FROM key_counts") + sqlInt("SELECT count(*) FROM streaks"), 0);
}

TEST_F(UnwrittenData, AnItemRefusedForGoodDoesNotHoldUpThoseBehindIt)
{
    engine.startSession(std::nullopt);
    type("abc");
    {
        WriteLock lock(dataFile());
        engine.endSession();
    }
    // From now on the file refuses the first session's streaks for good, but takes its counts and its end.
    SQLite::Database(dataFile(), SQLite::OPEN_READWRITE)
        .exec("CREATE TRIGGER no_streaks BEFORE INSERT ON streaks WHEN NEW.session_id = 1 "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    logLines.clear();

    engine.startSession(std::nullopt);
    EXPECT_EQ(storedCounts(1), "other=3");
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions WHERE id = 1 AND ended_at IS NOT NULL"), 1);
    EXPECT_EQ(logLines,
              (std::vector<std::string>{"morlindo: failed to persist streak: SQLite error 19: refused", writingAgain}));
    type("ab");
    engine.flush();
    engine.flush();
    EXPECT_EQ(storedCounts(2), "other=2");
    EXPECT_EQ(logLines.size(), 2u) << "the refused streak is not tried again";
}

TEST_F(UnwrittenData, StreakCountsAndEndOfAFailedEndGoToTheirSessionAtTheNextStart)
{
    engine.startSession(300);
    type("hello");
    advance(3);
    {
        WriteLock lock(dataFile());
        engine.endSession();
    }
    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(logLines, std::vector<std::string>{endFailed}) << "the end writes all it has at once, with one line";
    EXPECT_EQ(storedCounts(1), "");

    advance(60);
    engine.startSession(std::nullopt);
    ASSERT_TRUE(engine.isRecording());

    EXPECT_EQ(storedCounts(1), "other=5");
    EXPECT_EQ(storedStreaks(), "5:3000");
    EXPECT_EQ(sqlInt("SELECT count(*) FROM streaks WHERE session_id = 1"), 1);
    EXPECT_EQ(sqlText("SELECT ended_at FROM sessions WHERE id = 1"), "2026-05-04 10:00:03.000")
        << "the end keeps the time the session ended";
    EXPECT_EQ(logLines, (std::vector<std::string>{endFailed, writingAgain}));
    EXPECT_EQ(engine.totalKeystrokes(), 0) << "the new session starts from zero";
    type("ab");
    engine.endSession();
    EXPECT_EQ(storedCounts(2), "other=2");
    EXPECT_EQ(storedCounts(1), "other=5");
}

TEST_F(UnwrittenData, WhatAnEndCouldNotWriteSurvivesAStartThatFails)
{
    engine.startSession(std::nullopt);
    type("abcd");
    {
        WriteLock lock(dataFile());
        engine.endSession();
        engine.startSession(std::nullopt); // the session row itself cannot be written
        EXPECT_FALSE(engine.isRecording());
    }
    logLines.clear();

    engine.startSession(std::nullopt);
    ASSERT_TRUE(engine.isRecording());
    EXPECT_EQ(storedCounts(1), "other=4");
    EXPECT_EQ(storedStreaks(), "4:0");
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL"), 1);
    EXPECT_EQ(logLines, std::vector<std::string>{writingAgain});
}

TEST_F(UnwrittenData, AFileThatStaysLockedIsLoggedOnceAndAgainOnlyAfterWritesGotThrough)
{
    engine.startSession(std::nullopt);
    type("ab");
    {
        WriteLock lock(dataFile());
        for (int flush = 0; flush < 10; ++flush)
            engine.flush();
        backspace();
        EXPECT_EQ(logLines, std::vector<std::string>{flushFailed}) << "one line, not one every five seconds";
    }
    engine.flush();
    EXPECT_EQ(storedCounts(1), "backspace=1,other=2");
    EXPECT_EQ(storedStreaks(), "2:0");
    EXPECT_EQ(logLines, (std::vector<std::string>{flushFailed, writingAgain}));

    type("c");
    WriteLock lock(dataFile());
    engine.flush();
    EXPECT_EQ(logLines, (std::vector<std::string>{flushFailed, writingAgain, flushFailed}))
        << "a new spell of failures is a new line";
}

TEST_F(UnwrittenData, AFolderTurnedReadOnlyKeepsEverythingUntilItCanBeWrittenAgain)
{
    engine.startSession(std::nullopt);
    type("a");
    backspace();
    engine.flush();
    {
        // SQLite cannot make its journal there: the writes fail with SQLITE_CANTOPEN.
        ImmutablePath readOnly(folder.path());
        if (!readOnly.available())
            GTEST_SKIP() << "this user or file system cannot make a folder immutable";
        type("abc");
        backspace();
        type("ab");
        backspace();
        type("ab");
        engine.flush();
        engine.flush();
    }
    EXPECT_EQ(logLines,
              std::vector<std::string>{"morlindo: failed to persist streak: SQLite error 14: unable to open database "
                                       "file"});
    EXPECT_EQ(storedCounts(1), "backspace=1,other=1");

    engine.flush();
    EXPECT_EQ(storedCounts(1), "backspace=3,other=8");
    EXPECT_EQ(storedStreaks(), "1:0,3:0,2:0");
    EXPECT_EQ(logLines.size(), 2u);
    EXPECT_EQ(logLines.back(), writingAgain);
}

// The data file deleted or replaced by another program while the session records: what belonged to the old file is
// dropped, the session stops, and the file at its place, made anew when it is missing, takes the next session.
TEST_F(UnwrittenData, ADataFileDeletedOrReplacedIsLeftOnceAndTheNextStartWorks)
{
    const std::string moved = "morlindo: the data file was deleted or replaced; dropped what was not yet written to "
                              "it, and opened the file at its place anew";
    const struct {
        const char* name;
        bool replaced; // else deleted
        bool foundByTheFlush; // else by the streak that a backspace closes
        const char* storedAfter; // per session: id, end, counts
    } cases[] = {
        {"deleted, found by a streak", false, false, "1:1:other=3"},
        {"replaced by a copy, found by the flush", true, true, "1:0:backspace=1,other=2 2:1:other=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        logLines.clear();
        rig.engine.startSession(std::nullopt);
        rig.keyboard.press(letterKey);
        rig.keyboard.press(letterKey);
        rig.keyboard.press(keycodes::backspace);
        rig.engine.flush();
        if (c.replaced) {
            std::filesystem::copy_file(rig.dataFile(), rig.folder / "copy.sqlite");
            std::filesystem::rename(rig.folder / "copy.sqlite", rig.dataFile());
        } else {
            std::filesystem::remove(rig.dataFile());
        }

        rig.keyboard.press(letterKey);
        if (c.foundByTheFlush)
            rig.engine.flush();
        else
            rig.keyboard.press(keycodes::backspace);
        EXPECT_EQ(logLines, std::vector<std::string>{moved});
        QCoreApplication::sendPostedEvents(&rig.engine);
        EXPECT_FALSE(rig.engine.isRecording());
        EXPECT_FALSE(rig.keyboard.listening);
        rig.engine.flush();

        rig.engine.startSession(std::nullopt);
        ASSERT_TRUE(rig.engine.isRecording());
        for (int key = 0; key < 3; ++key)
            rig.keyboard.press(letterKey);
        rig.engine.endSession();
        EXPECT_EQ(rig.sqlText("SELECT group_concat(id || ':' || (ended_at IS NOT NULL) || ':' || counts, ' ') FROM "
                              "(SELECT s.id, s.ended_at, group_concat(kind || '=' || count) AS counts FROM sessions s "
                              "JOIN key_counts k ON k.session_id = s.id GROUP BY s.id ORDER BY s.id)"),
                  c.storedAfter);
        EXPECT_EQ(logLines.size(), 1u);
    }
}

// The last writes of a session wait a while for a file that another program holds; the writes during it never do.
class LastWrites : public EngineFixture {
protected:
    LastWrites()
        : EngineFixture(Database::heldFileWait)
    {
    }
};

TEST_F(LastWrites, TheEndWaitsForAFileThatAnotherProgramReadsAndWritesEverything)
{
    engine.startSession(std::nullopt);
    type("abc");
    advance(1);
    {
        HeldFile reader(dataFile(), HeldFile::Kind::read, thisThread());
        backspace();
        engine.flush();
        EXPECT_FALSE(reader.letGo()) << "a write during the session waited for the file";
    }
    EXPECT_EQ(logLines, std::vector<std::string>{persistFailed});
    type("de");
    advance(1);
    {
        HeldFile reader(dataFile(), HeldFile::Kind::read, thisThread());
        engine.endSession();
        EXPECT_TRUE(reader.letGo()) << "the end did not wait for the file";
    }
    EXPECT_EQ(storedStreaks(), "3:1000,2:1000");
    EXPECT_EQ(storedCounts(1), "backspace=1,other=5");
    EXPECT_EQ(sqlText("SELECT ended_at FROM sessions"), "2026-05-04 10:00:02.000");
    EXPECT_EQ(logLines, (std::vector<std::string>{persistFailed, writingAgain}));
}

TEST_F(UnwrittenData, WhatTheLastWritesCannotStoreIsLostWithOneLine)
{
    engine.startSession(std::nullopt);
    type("abc");
    {
        WriteLock lock(dataFile());
        engine.shutDown();
        engine.shutDown();
        EXPECT_FALSE(engine.isRecording());
    }
    EXPECT_EQ(logLines, std::vector<std::string>{endFailed});
    engine.flush();
    engine.shutDown();
    EXPECT_EQ(storedCounts(1) + storedStreaks(), "");
    EXPECT_EQ(logLines.size(), 1u);
}
