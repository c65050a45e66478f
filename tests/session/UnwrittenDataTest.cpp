// Nothing counted is lost while the data file can still be written: what the file refused for a passing reason
// (locked by another program, a folder turned read-only) is written at the next opportunity, all of it in one
// transaction and in the order it was typed; what it refuses for good is dropped. Writes that start failing leave one
// line, and one more when they get through again.
#include "EngineFixture.h"
#include "support/FileChangeCounter.h"
#include "support/HeldFile.h"
#include "support/ImmutablePath.h"

#include <QCoreApplication>

#include <fstream>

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

// The recording session's row no longer in the file: another program removed it, or copied an older backup over the
// file. Nothing more of the session can be written, so it ends, and the next one goes to the file as it now is.
TEST_F(UnwrittenData, TheRecordingSessionsRowGoneEndsItWithOneLineAndTheNextStartGoesToTheFileAsItIs)
{
    const std::string gone = "morlindo: the data file no longer holds the recording session; ended it and dropped what "
                             "was not yet written of it";
    enum class Found { byAStreak, byTheFlush, byTheEnd };
    const struct {
        const char* name;
        bool backupCopied; // else the row is deleted
        Found found;
    } cases[] = {
        {"deleted, found by a streak", false, Found::byAStreak},
        {"deleted, found by the flush", false, Found::byTheFlush},
        {"a backup copied over the file, found by a streak", true, Found::byAStreak},
        {"a backup copied over the file, found by the end", true, Found::byTheEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        logLines.clear();
        const auto backup = rig.folder / "backup.sqlite";
        std::filesystem::copy_file(rig.dataFile(), backup);
        rig.engine.startSession(std::nullopt);
        rig.keyboard.press(letterKey);
        rig.keyboard.press(keycodes::backspace);
        rig.keyboard.press(letterKey);
        if (c.backupCopied)
            std::filesystem::copy_file(backup, rig.dataFile(), std::filesystem::copy_options::overwrite_existing);
        else
            SQLite::Database(rig.dataFile(), SQLite::OPEN_READWRITE)
                .exec("PRAGMA foreign_keys = ON; DELETE FROM sessions");

        switch (c.found) {
        case Found::byAStreak:
            rig.keyboard.press(keycodes::backspace);
            break;
        case Found::byTheFlush:
            rig.engine.flush();
            break;
        case Found::byTheEnd:
            rig.engine.endSession();
            break;
        }
        EXPECT_EQ(logLines, std::vector<std::string>{gone});
        QCoreApplication::sendPostedEvents(&rig.engine);
        EXPECT_FALSE(rig.engine.isRecording());
        EXPECT_FALSE(rig.keyboard.listening);
        rig.engine.flush();
        rig.engine.endSession();

        rig.engine.startSession(std::nullopt);
        ASSERT_TRUE(rig.engine.isRecording());
        rig.keyboard.press(letterKey);
        rig.keyboard.press(letterKey);
        rig.engine.endSession();
        EXPECT_EQ(rig.storedCounts(rig.lastSessionID()), "other=2");
        EXPECT_EQ(rig.sqlInt("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL"), 1);
        EXPECT_EQ(rig.storedStreaks(), "2:0");
        EXPECT_EQ(logLines.size(), 1u);
    }
}

// Failures that no retry cures (a damaged file, a schema that refuses the rows) would fail at every streak and every
// flush: each kind is logged when it starts, and again only after the writes it hit have got through.
TEST_F(UnwrittenData, ARefusalThatNoRetryCuresIsLoggedOncePerRunOfFailures)
{
    const auto execute
        = [this](const std::string& sql) { SQLite::Database(dataFile(), SQLite::OPEN_READWRITE).exec(sql); };
    const auto refuse = [&](const char* table, const char* when, const char* message) {
        execute(std::string("CREATE TRIGGER refuse_") + table + " BEFORE " + when + " ON " + table
                + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END");
    };
    const std::string refused = "morlindo: failed to persist streak: SQLite error 19: refused";

    engine.startSession(std::nullopt);
    refuse("streaks", "INSERT", "refused");
    refuse("key_counts", "INSERT", "refused");
    for (int round = 0; round < 3; ++round) {
        type("abc");
        backspace();
        engine.flush();
    }
    EXPECT_EQ(logLines, std::vector<std::string>{refused}) << "one line for the streaks and the counts refused alike";

    // Another kind: the end refused too. The end writes the last streak and counts alone after the batch failed.
    refuse("sessions", "UPDATE", "no end");
    type("d");
    backspace();
    engine.endSession();
    EXPECT_EQ(logLines,
              (std::vector<std::string>{refused, "morlindo: failed to end session: SQLite error 19: no end"}));

    // Once everything gets through, the run is over: the same refusal later is a new line.
    execute("DROP TRIGGER refuse_streaks; DROP TRIGGER refuse_key_counts; DROP TRIGGER refuse_sessions");
    engine.startSession(std::nullopt);
    type("ab");
    backspace();
    engine.endSession();
    EXPECT_EQ(logLines.size(), 2u);
    EXPECT_EQ(storedStreaks(), "2:0");
    refuse("streaks", "INSERT", "refused");
    engine.startSession(std::nullopt);
    type("ab");
    backspace();
    EXPECT_EQ(logLines.size(), 3u);
    EXPECT_EQ(logLines.back(), refused);

    EXPECT_EQ(storedCounts(1), "") << "what was refused is dropped";
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions WHERE id = 1 AND ended_at IS NULL"), 1);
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

// The data file replaced by one that cannot be opened: the line says so, with the reason, and each start after it
// says why it fails; the moved file is not reported again.
TEST_F(UnwrittenData, AFileReplacedByOneThatCannotBeOpenedIsNamedOnceAndEachStartSaysWhy)
{
    const std::string notOpened
        = "morlindo: the data file was deleted or replaced; dropped what was not yet written to "
          "it, and could not open the file at its place: SQLite error 26: file is not a database";
    const std::string startFailed = "morlindo: failed to start session: SQLite error 26: file is not a database";
    for (const bool whileRecording : {true, false}) {
        SCOPED_TRACE(whileRecording ? "found while recording" : "found by a start");
        EngineRig rig;
        logLines.clear();
        if (whileRecording) {
            rig.engine.startSession(std::nullopt);
            rig.keyboard.press(letterKey);
        }
        std::ofstream(rig.folder / "replacement") << "not a database, but long enough for SQLite to refuse its header";
        std::filesystem::rename(rig.folder / "replacement", rig.dataFile());
        if (whileRecording) {
            rig.keyboard.press(keycodes::backspace);
            QCoreApplication::sendPostedEvents(&rig.engine);
            EXPECT_FALSE(rig.engine.isRecording());
        }

        rig.engine.startSession(std::nullopt);
        rig.engine.startSession(std::nullopt);
        EXPECT_FALSE(rig.engine.isRecording());
        EXPECT_EQ(logLines,
                  (whileRecording ? std::vector<std::string>{notOpened, startFailed, startFailed}
                                  : std::vector<std::string>{notOpened, startFailed}));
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
