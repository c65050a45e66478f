// Nothing counted is lost while the data file can still be written: what the file refused for a passing reason
// (here: locked by another program) is written at the next opportunity, all of it in one transaction; what it
// refuses for good is dropped. Each failed attempt leaves its one log line.
#include "EngineFixture.h"
#include "support/FileChangeCounter.h"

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
        EXPECT_EQ(logLines, (std::vector<std::string>{persistFailed, flushFailed}))
            << "the flush that tries the streak again fails once, with one line";
    }
    EXPECT_EQ(storedStreaks(), "");

    engine.flush();
    EXPECT_EQ(storedStreaks(), "3:2000");
    EXPECT_EQ(storedCounts(1), "backspace=1,other=3");
    EXPECT_EQ(logLines.size(), 2u);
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
    EXPECT_TRUE(logLines.empty());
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
    // From now on the file refuses the first session's streaks for good, but takes its counts.
    SQLite::Database(dataFile(), SQLite::OPEN_READWRITE)
        .exec("CREATE TRIGGER no_streaks BEFORE INSERT ON streaks WHEN NEW.session_id = 1 "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    logLines.clear();

    engine.startSession(std::nullopt);
    EXPECT_EQ(storedCounts(1), "other=3");
    EXPECT_EQ(logLines, std::vector<std::string>{"morlindo: failed to persist streak: SQLite error 19: refused"});
    type("ab");
    engine.flush();
    engine.flush();
    EXPECT_EQ(storedCounts(2), "other=2");
    EXPECT_EQ(logLines.size(), 1u) << "the refused streak is not tried again";
}

TEST_F(UnwrittenData, CountsAndStreakOfAFailedEndGoToTheirSessionAtTheNextStart)
{
    engine.startSession(300);
    type("hello");
    advance(3);
    {
        WriteLock lock(dataFile());
        engine.endSession();
    }
    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(logLines, (std::vector<std::string>{persistFailed, flushFailed, endFailed}))
        << "one line for each write that failed";
    EXPECT_EQ(storedCounts(1), "");

    advance(60);
    engine.startSession(std::nullopt);
    ASSERT_TRUE(engine.isRecording());

    EXPECT_EQ(storedCounts(1), "other=5");
    EXPECT_EQ(storedStreaks(), "5:3000");
    EXPECT_EQ(sqlInt("SELECT count(*) FROM streaks WHERE session_id = 1"), 1);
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
    EXPECT_TRUE(logLines.empty());
}

TEST_F(UnwrittenData, AFlushWhileTheFileStaysLockedLogsEachAttempt)
{
    engine.startSession(std::nullopt);
    type("ab");
    WriteLock lock(dataFile());
    engine.flush();
    engine.flush();
    EXPECT_EQ(logLines, (std::vector<std::string>{flushFailed, flushFailed}));
    lock.release();
    engine.flush();
    EXPECT_EQ(storedCounts(1), "other=2");
}
