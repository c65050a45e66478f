/*
 * Checks how the engine moves between idle and recording. A start needs keyboard permission, then
 * a written session row, then a started key tap; a failure at any step leaves the engine idle and
 * logs through the fixture's sink. Ending writes the running streak, the counts and the end time,
 * and stops the tap and the timers. The clock moves only through advance, and the engine's figures
 * only at tick and at key presses.
 */
#include "EngineFixture.h"

#include <QCoreApplication>

using Lifecycle = EngineFixture;

// A new engine opens no row, starts no tap and no timer, and has no time remaining.
TEST_F(Lifecycle, ANewEngineStartsNothingAndTouchesNothing)
{
    EXPECT_FALSE(engine.isRecording());
    EXPECT_FALSE(engine.needsPermission());
    EXPECT_EQ(engine.now(), now);
    EXPECT_EQ(keyboard.starts, 0);
    EXPECT_EQ(lastSessionID(), 0);
    EXPECT_TRUE(runningTimerIntervals().empty());
    EXPECT_EQ(engine.wpm(), 0);
    EXPECT_EQ(engine.timeRemaining(), std::nullopt);
}

// Without permission, two starts write no row, start no tap, ring nothing and log nothing. Only
// needsPermission is set, and a later start with permission clears it.
TEST_F(Lifecycle, WithoutPermissionAStartWritesNothingUntilAStartFindsIt)
{
    keyboard.permission = false;
    engine.startSession(300);
    engine.startSession(300);

    EXPECT_TRUE(engine.needsPermission());
    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(lastSessionID(), 0);
    EXPECT_EQ(keyboard.starts, 0);
    EXPECT_TRUE(rings.empty());
    EXPECT_TRUE(logLines.empty());

    keyboard.permission = true;
    engine.startSession(300);
    EXPECT_FALSE(engine.needsPermission());
    EXPECT_TRUE(engine.isRecording());
}

// The held lock makes the session row fail, so the tap, the timers and the bell never start. After
// release, the same engine starts.
TEST_F(Lifecycle, ASessionRowThatCannotBeWrittenLeavesTheEngineIdle)
{
    WriteLock lock(dataFile());
    engine.startSession(300);

    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(logLines, std::vector<std::string>{startFailed});
    EXPECT_EQ(keyboard.starts, 0);
    EXPECT_TRUE(runningTimerIntervals().empty());
    EXPECT_TRUE(rings.empty());

    lock.release();
    engine.startSession(300);
    EXPECT_TRUE(engine.isRecording());
}

// The row is written before the tap is refused, so it stays open. The next start adds a second row
// rather than reusing it.
TEST_F(Lifecycle, AKeyTapThatCannotStartLeavesOneOpenRowAndTheEngineIdle)
{
    keyboard.refuseStart = true;
    engine.startSession(std::nullopt);

    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(logLines, std::vector<std::string>{"morlindo: failed to start key tap"});
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), 1);
    EXPECT_TRUE(runningTimerIntervals().empty());
    engine.endSession(); // idle: the row is never ended
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), 1);

    keyboard.refuseStart = false;
    engine.startSession(std::nullopt);
    EXPECT_TRUE(engine.isRecording());
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions"), 2);
}

// The first session's three letters are closed by the backspace, so the second session's best to
// beat is 3. The second row starts 60 s after the fixed start time, with its 300 s target. Two
// timers run, at 1 s and 5 s.
TEST_F(Lifecycle, AStartOpensARowResetsTheFiguresAndRunsTapAndTimers)
{
    engine.startSession(std::nullopt);
    type("abc");
    backspace();
    engine.endSession();

    advance(60);
    engine.startSession(300);

    EXPECT_TRUE(engine.isRecording());
    EXPECT_TRUE(keyboard.listening);
    EXPECT_EQ(runningTimerIntervals(), (std::vector<int>{1000, 5000}));
    EXPECT_EQ(sqlText("SELECT started_at || ' ' || target_seconds FROM sessions WHERE id = "
                      + std::to_string(lastSessionID())),
              "2026-05-04 10:01:00.000 300");
    EXPECT_EQ(engine.now(), now);
    EXPECT_EQ(engine.totalKeystrokes(), 0);
    EXPECT_EQ(engine.backspaceCount(), 0);
    EXPECT_EQ(engine.currentStreak(), 0);
    EXPECT_EQ(engine.sessionLongestCount(), 0);
    EXPECT_EQ(engine.accuracy(), std::nullopt);
    EXPECT_EQ(engine.wpm(), 0);
    EXPECT_EQ(engine.timeRemaining(), 300);
    // The longest streak stored before this session is the one to beat.
    EXPECT_EQ(engine.longestCount(), 3);
    // Coarse timers may fire up to 5 % early, and a five-minute session would run one tick long.
    for (const QTimer* timer : engine.findChildren<QTimer*>())
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer) << timer->interval();
}

// The failed start still sets the new target, so the remaining time shows 0 rather than -100.
TEST_F(Lifecycle, AFailedTimedStartAfterALongOpenSessionHasNoTimeLeft)
{
    engine.startSession(std::nullopt);
    tickFor(400);
    engine.endSession();

    WriteLock lock(dataFile());
    engine.startSession(300);
    ASSERT_FALSE(engine.isRecording());
    // The new target against the last session's start and clock: 300 s minus 400 s.
    EXPECT_EQ(engine.timeRemaining(), 0.0);
}

// The second start adds no row and no ring. The one ring is the timed session's start, and 10 s
// later 290 s remain.
TEST_F(Lifecycle, AStartWhileRecordingChangesNothing)
{
    engine.startSession(300);
    advance(10);
    engine.tick();
    engine.startSession(std::nullopt);

    EXPECT_EQ(lastSessionID(), 1);
    EXPECT_EQ(engine.timeRemaining(), 290);
    EXPECT_EQ(rings.size(), 1u);
}

// Ending while idle emits no change and stops no tap.
TEST_F(Lifecycle, EndWhileIdleChangesNothing)
{
    int changes = 0;
    QObject::connect(&engine, &SessionManager::changed, [&] { ++changes; });
    engine.endSession();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(keyboard.stops, 0);
}

TEST_F(Lifecycle, EndingStopsTapAndTimersAndStoresTheLastStreakCountsAndEnd)
{
    engine.startSession(300);
    type("ab");
    advance(42);
    engine.tick();
    engine.endSession();
    // Timers freed with deferred deletion are deleted here, so findChildren sees them gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_FALSE(engine.isRecording());
    EXPECT_FALSE(keyboard.listening);
    EXPECT_TRUE(engine.findChildren<QTimer*>().empty());
    // Two keys at 0 s and an end at 42 s give the row 2:42000. wpm uses 2/5 of a word over 0.7
    // min.
    EXPECT_EQ(storedStreaks(), "2:42000");
    EXPECT_EQ(storedCounts(1), "other=2");
    EXPECT_EQ(sqlText("SELECT ended_at FROM sessions"), "2026-05-04 10:00:42.000");
    // The last session's figures stay until the next start; what needs a running session goes.
    EXPECT_EQ(engine.totalKeystrokes(), 2);
    EXPECT_EQ(engine.currentStreak(), 0);
    EXPECT_EQ(engine.sessionLongestCount(), 2);
    EXPECT_DOUBLE_EQ(engine.wpm(), 2.0 / 5.0 / (42.0 / 60.0));
    EXPECT_EQ(engine.now(), now);
    EXPECT_EQ(engine.accuracy(), std::nullopt);
    EXPECT_EQ(engine.timeRemaining(), std::nullopt);
    EXPECT_EQ(rings.size(), 1u) << "ended from the menu, a timed session rings only at its start";
}

TEST_F(Lifecycle, EndingAgainFromASlotOfTheChangeSignalDoesNothing)
{
    engine.startSession(std::nullopt);
    type("abc");
    advance(2);
    // A view that ends the session whenever it sees one recording: it reacts to the changes of the end itself.
    int endsFromTheSlot = 0;
    // The slot ends the session again while the engine still reports recording. The streak, the
    // counts and the end must each be written once, with no log line.
    QObject::connect(&engine, &SessionManager::changed, [&] {
        if (engine.isRecording()) {
            ++endsFromTheSlot;
            engine.endSession();
        }
    });
    engine.endSession();

    EXPECT_GT(endsFromTheSlot, 0);
    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(storedStreaks(), "3:2000") << "the streak is written once";
    EXPECT_EQ(storedCounts(1), "other=3");
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL"), 1);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(Lifecycle, EndingWritesTheRunningStreakThenTheCountsThenTheEnd)
{
    {
        // The triggers, made on a connection closed before the engine starts, log each insert into
        // streaks and key_counts and each end-time update in the order they happen.
        SQLite::Database connection(dataFile(), SQLite::OPEN_READWRITE);
        connection.exec("CREATE TABLE writes (what TEXT)");
        connection.exec("CREATE TRIGGER streak_written AFTER INSERT ON streaks "
                        "BEGIN INSERT INTO writes VALUES ('streak'); END");
        connection.exec("CREATE TRIGGER counts_written AFTER INSERT ON key_counts "
                        "BEGIN INSERT INTO writes VALUES ('counts'); END");
        connection.exec("CREATE TRIGGER end_written AFTER UPDATE OF ended_at ON sessions "
                        "BEGIN INSERT INTO writes VALUES ('end'); END");
    }
    engine.startSession(std::nullopt);
    type("hello");
    engine.endSession();

    EXPECT_EQ(sqlText("SELECT group_concat(what) FROM (SELECT what FROM writes ORDER BY rowid)"), "streak,counts,end");
}

TEST_F(Lifecycle, AnEndTimeThatCannotBeWrittenStillEndsTheSession)
{
    engine.startSession(std::nullopt);
    // The flush leaves only the end time to write, so the held lock causes endFailed alone. The
    // row stays open after release.
    engine.flush();
    WriteLock lock(dataFile());
    engine.endSession();

    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(logLines, std::vector<std::string>{endFailed});
    lock.release();
    EXPECT_EQ(sqlInt("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), 1);
}

TEST_F(Lifecycle, TimedSessionsEndAtTheirTargetAndRingTheBell)
{
    const struct {
        const char* name;
        std::optional<double> target;
        bool bellPreference;
        bool endFromMenuAfter10s;
        int endsAtTick; // 0: does not end by itself within the hour
        std::vector<bool> rings;
    } cases[] = {
        {"five minutes", 300, true, false, 300, {true, true}},
        {"five minutes, bell off", 300, false, false, 300, {}},
        {"five minutes ended from the menu", 300, true, true, 0, {true}},
        {"open session", std::nullopt, true, false, 0, {}},
        {"a target of zero ends at the first tick", 0, true, false, 1, {true, true}},
        {"a target that is not a number never ends", std::nan(""), true, false, 0, {true}},
    };
    // Each ring records whether the engine was still recording at that moment. A timed session
    // rings at its start, and at its target before it stops recording. A NaN target rings only at
    // its start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.preferences.setBool(PreferenceKey::playSessionBell, c.bellPreference);
        rig.engine.startSession(c.target);
        int endedAt = 0;
        for (int tick = 1; tick <= 3600 && rig.engine.isRecording(); ++tick) {
            rig.advance(1);
            // The menu end replaces that tick, so the tick loop cannot record an end there.
            if (c.endFromMenuAfter10s && tick == 10) {
                rig.engine.endSession();
                break;
            }
            rig.engine.tick();
            // Set only when a tick itself ended the session, so an end from the menu leaves 0.
            if (!rig.engine.isRecording())
                endedAt = tick;
        }
        EXPECT_EQ(endedAt, c.endsAtTick);
        EXPECT_EQ(rig.rings, c.rings);
    }
}

TEST_F(Lifecycle, TheTickAdvancesTheClockAndTheFigures)
{
    // After 30 s with ten keys, which make two words in half a minute, the engine shows 4 wpm,
    // with 270 s left.
    engine.startSession(300);
    type("abcdefghij");
    tickFor(30);

    EXPECT_EQ(engine.now(), now);
    EXPECT_EQ(engine.timeRemaining(), 270);
    EXPECT_DOUBLE_EQ(engine.wpm(), 10.0 / 5.0 / 0.5);
}

TEST_F(Lifecycle, EveryAssignmentOfAPublishedFigureIsAnnounced)
{
    int changes = 0;
    QObject::connect(&engine, &SessionManager::changed, [&] { ++changes; });

    engine.startSession(std::nullopt);
    EXPECT_GT(changes, 0);

    // Typing a key, a backspace and a tick must each emit changed at least once.
    for (auto step : {std::function<void()>([&] { type("a"); }), std::function<void()>([&] { backspace(); }),
                      std::function<void()>([&] { engine.tick(); })}) {
        changes = 0;
        step();
        EXPECT_GT(changes, 0);
    }
}
