// Nothing counted is lost while the data file can still be written: what a locked file refused is written at
// the next opportunity, each failed attempt leaving its one log line.
#include "EngineFixture.h"

namespace {
const std::string persistFailed = std::string("morlindo: failed to persist streak: ") + lockedFile;
const std::string flushFailed = std::string("morlindo: flush failed: ") + lockedFile;
const std::string endFailed = std::string("morlindo: failed to end session: ") + lockedFile;
} // namespace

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
        EXPECT_EQ(logLines, (std::vector<std::string>{persistFailed, persistFailed, flushFailed}));
    }
    EXPECT_EQ(storedStreaks(), "");

    engine.flush();
    EXPECT_EQ(storedStreaks(), "3:2000");
    EXPECT_EQ(storedCounts(1), "backspace=1,other=3");
    EXPECT_EQ(logLines.size(), 3u);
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
    EXPECT_EQ(logLines, (std::vector<std::string>{persistFailed, persistFailed, flushFailed, endFailed}));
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
