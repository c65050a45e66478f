/*
 * Checks how the engine counts keys, closes streaks and tracks the longest one, driving it only
 * through the fake keyboard and the test-controlled clock. The table test builds a fresh EngineRig
 * for each case, so each case starts on an empty data file. The other tests use the fixture's own
 * engine. Stored rows are read back through separate read-only connections, so a test sees in the
 * file only what the engine has committed.
 */
#include "EngineFixture.h"

#include <cmath>

namespace {

// One step of a typing sequence: a key, with flags, after some seconds on the clock.
struct Key {
    std::int64_t code;
    std::uint64_t flags = 0;
    // Applied before the key is pressed, so the first key's gap is measured from the start of the
    // session.
    double after = 0; // seconds since the previous key
};

constexpr std::int64_t a = 0;
constexpr std::int64_t forwardDelete = 117;
constexpr Key letter{a};
constexpr Key bksp{keycodes::backspace};

} // namespace

using KeyCounting = EngineFixture;

// Streak durations run from a streak's first key to the backspace that closes it. In "two letters
// and a backspace" the first letter is at 0 s, the second at 1 s and the backspace at 2.5 s, which
// gives the row 2:2500. Accuracy is the share of keys that are not counted backspaces, here 2 of
// 3, or 200/3. Option-backspace and Command-backspace count nowhere. Shift- and Control-backspace
// count and close the streak. A backspace with no streak running writes no row.
TEST_F(KeyCounting, KeysAreCountedAndStreaksClosedAsTyped)
{
    const struct {
        const char* name;
        std::vector<Key> keys;
        std::int64_t total;
        std::int64_t backspaces;
        std::int64_t currentStreak;
        std::int64_t sessionLongest;
        std::string streakRows; // length:duration_ms, in order
        std::optional<double> accuracy;
    } cases[] = {
        {"no key", {}, 0, 0, 0, 0, "", std::nullopt},
        {"two letters and a backspace",
         {letter, {a, 0, 1.0}, {keycodes::backspace, 0, 1.5}},
         3,
         1,
         0,
         2,
         "2:2500",
         200.0 / 3.0},
        {"backspace with Option is not counted",
         {letter, {keycodes::backspace, keycodes::optionFlag}, letter},
         2,
         0,
         2,
         0,
         "",
         100.0},
        {"backspace with Command is not counted",
         {letter, {keycodes::backspace, keycodes::commandFlag | keycodes::shiftFlag}},
         1,
         0,
         1,
         0,
         "",
         100.0},
        {"backspace with Shift counts and closes the streak",
         {letter, {keycodes::backspace, keycodes::shiftFlag}},
         2,
         1,
         0,
         1,
         "1:0",
         50.0},
        {"backspace with Control, Caps Lock counts and closes the streak",
         {letter, {keycodes::backspace, keycodes::controlFlag | keycodes::capsLockFlag}},
         2,
         1,
         0,
         1,
         "1:0",
         50.0},
        {"a first key that is a backspace writes no streak", {bksp, letter}, 2, 1, 1, 0, "", 50.0},
        {"two backspaces in a row close one streak", {letter, bksp, bksp}, 3, 2, 0, 1, "1:0", 100.0 / 3.0},
        {"forward delete and letters with Command are other keys",
         {{forwardDelete}, {a, keycodes::commandFlag}, bksp},
         3,
         1,
         0,
         2,
         "2:0",
         200.0 / 3.0},
        {"only backspaces", {bksp, bksp}, 2, 2, 0, 0, "", 0.0},
        {"a streak as long as the best keeps the earlier best",
         {letter, {a, 0, 4.0}, bksp, letter, {a, 0, 1.0}, bksp},
         6,
         2,
         0,
         2,
         "2:4000,2:1000",
         4.0 / 6.0 * 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case keeps each case's streak rows apart from the others.
        EngineRig rig;
        rig.engine.startSession(std::nullopt);
        for (const Key& key : c.keys) {
            rig.advance(key.after);
            rig.keyboard.press(key.code, key.flags);
        }

        EXPECT_EQ(rig.engine.totalKeystrokes(), c.total);
        EXPECT_EQ(rig.engine.backspaceCount(), c.backspaces);
        EXPECT_EQ(rig.engine.currentStreak(), c.currentStreak);
        EXPECT_EQ(rig.engine.sessionLongestCount(), c.sessionLongest);
        // Two values such as 200/3 are compared with a tolerance. If either side is empty, the
        // optionals are compared whole, so a missing value fails unless both are missing.
        if (c.accuracy && rig.engine.accuracy()) {
            EXPECT_DOUBLE_EQ(*rig.engine.accuracy(), *c.accuracy);
        } else {
            EXPECT_EQ(rig.engine.accuracy(), c.accuracy);
        }
        EXPECT_EQ(rig.storedStreaks(), c.streakRows);
    }
}

// Session id 1 holds because the data file is new. The second flush adds two to "other", so the
// stored counts are running totals per kind.
TEST_F(KeyCounting, CountsReachTheFileAtTheFlush)
{
    engine.startSession(std::nullopt);
    type("hello");
    backspace();
    EXPECT_EQ(storedCounts(1), "") << "keys are written in batches, not one by one";

    engine.flush();
    EXPECT_EQ(storedCounts(1), "backspace=1,other=5");
    type("ab");
    engine.flush();
    EXPECT_EQ(storedCounts(1), "backspace=1,other=7");
}

// With no keys pending, the flush must not even try to write. Otherwise the held lock would
// produce a flushFailed line.
TEST_F(KeyCounting, AFlushWithNothingPendingDoesNotTouchTheFile)
{
    engine.startSession(std::nullopt);
    WriteLock lock(dataFile());
    engine.flush();
    EXPECT_TRUE(logLines.empty());
}

// The lock's block ends before the second flush. The three keys kept from the failed flush are
// added to the two new ones, giving 5.
TEST_F(KeyCounting, AFailedFlushIsWrittenWithTheNextOne)
{
    engine.startSession(std::nullopt);
    type("abc");
    {
        WriteLock lock(dataFile());
        engine.flush();
    }
    EXPECT_EQ(logLines, std::vector<std::string>{flushFailed});
    EXPECT_EQ(storedCounts(1), "");

    type("de");
    engine.flush();
    EXPECT_EQ(storedCounts(1), "other=5");
}

// The engine reads its clock only at a tick. After 59 more ticks, 60 s have passed: ten keys make
// two five-letter words, so 2 wpm. The backspace lowers accuracy to 10/11 and resets the streak
// duration to 0.
TEST_F(KeyCounting, LiveFiguresFollowTheClockOfTheTicks)
{
    engine.startSession(std::nullopt);
    EXPECT_EQ(engine.wpm(), 0) << "no time has passed yet";
    EXPECT_EQ(engine.accuracy(), std::nullopt);

    advance(0.5);
    type("a");
    // The streak began after the last tick: until the next one its duration is negative.
    EXPECT_DOUBLE_EQ(engine.currentStreakDuration(), -0.5);
    advance(0.5);
    engine.tick();
    EXPECT_DOUBLE_EQ(engine.currentStreakDuration(), 0.5);

    type("bcdefghij");
    tickFor(59);
    EXPECT_DOUBLE_EQ(engine.wpm(), 2.0); // ten keys are two words, in one minute
    backspace();
    EXPECT_DOUBLE_EQ(engine.wpm(), 2.0) << "a backspace is no word";
    EXPECT_DOUBLE_EQ(*engine.accuracy(), 10.0 / 11.0 * 100.0);
    EXPECT_EQ(engine.currentStreakDuration(), 0);
}

// The earlier session's row is written directly through the rig's Database. A shorter streak
// leaves the stored best. A tie in count shows the session's duration, and a longer streak
// replaces both figures.
TEST_F(KeyCounting, TheLongestStreakIsTheStoredOneUntilTheSessionMatchesIt)
{
    // An earlier session's best: five keys in two seconds.
    const auto earlier = db.startSession(std::nullopt, std::nullopt);
    db.recordStreak(earlier, 5, 2.0);

    engine.startSession(std::nullopt);
    EXPECT_EQ(engine.longestCount(), 5);
    EXPECT_EQ(engine.longestDuration(), 2.0);

    type("abcd");
    advance(1);
    backspace();
    EXPECT_EQ(engine.longestCount(), 5);
    EXPECT_EQ(engine.longestDuration(), 2.0);

    type("abcde");
    advance(3);
    backspace();
    EXPECT_EQ(engine.longestCount(), 5);
    EXPECT_EQ(engine.longestDuration(), 3.0) << "on a tie the session's own streak is shown";

    type("abcdef");
    advance(1.5);
    backspace();
    EXPECT_EQ(engine.longestCount(), 6);
    EXPECT_EQ(engine.longestDuration(), 1.5);
}

// Between two equal streaks within one session, the later one does not replace the earlier one,
// unlike a tie with the stored best.
TEST_F(KeyCounting, OfTwoEqualStreaksTheSessionKeepsTheFirstOnesDuration)
{
    engine.startSession(std::nullopt);
    type("ab");
    advance(4);
    backspace();
    type("cd");
    advance(1);
    backspace();

    EXPECT_EQ(engine.longestCount(), 2);
    EXPECT_EQ(engine.longestDuration(), 4.0);
}

TEST_F(KeyCounting, WithoutAStoredStreakTheLongestStartsAtZero)
{
    engine.startSession(std::nullopt);
    EXPECT_EQ(engine.longestCount(), 0);
    EXPECT_EQ(engine.longestDuration(), 0);
}
