/*
 * Exercises each `Database` operation on a fresh file. Writes go through `db()` with the fixture's
 * settable `now`. Results are mostly read back over a separate raw SQLite connection, so tests see
 * what reached the file and not only what the store returns. Derived numbers are checked against
 * worked values: accuracy is other keys over all keys times 100, and words per minute is other
 * keys divided by five over the minutes between start and end. `StoreValues` builds its own
 * `Database` per case and alters the file beneath it.
 */
#include "StoreFixture.h"
#include "support/FileChangeCounter.h"

#include <cmath>

using namespace std::chrono_literals;

// An empty subclass that gives these fixture tests their own suite name.
class StoreOperations : public StoreFixture { };

// An empty file yields zeros, no best streak and no stats, and none of these throw.
TEST_F(StoreOperations, ANewFileAnswersEveryQueryWithNothing)
{
    const auto longest = db().allTimeLongestStreak();
    EXPECT_EQ(longest.count, 0);
    EXPECT_EQ(longest.duration, 0);
    EXPECT_EQ(db().bestTypingStreak(), std::nullopt);
    EXPECT_TRUE(db().sessionStats().empty());
    EXPECT_EQ(db().currentDayStreak(*calendarIn("Etc/UTC"), now), 0);
}

TEST_F(StoreOperations, StartSessionInsertsRowsWithIncreasingIds)
{
    const auto timed = db().startSession(std::nullopt, 300);
    now += 1s;
    // `open` and `labelled` share one start time, yet their ids still increase, so ids follow
    // insertion order, not time.
    const auto open = db().startSession(std::nullopt, std::nullopt);
    const auto labelled = db().startSession(std::string("warm-up"), std::nullopt);

    EXPECT_LT(timed, open);
    EXPECT_LT(open, labelled);
    auto connection = rawConnection();
    // `quote()` renders NULL as the text NULL and strings in single quotes, so one string
    // comparison tells an absent label or target from a present one.
    SQLite::Statement rows(connection,
                           "SELECT id, started_at, ended_at IS NULL, quote(label), quote(target_seconds) "
                           "FROM sessions ORDER BY id");
    const struct {
        std::int64_t id;
        const char* startedAt;
        const char* label;
        const char* target;
    } expected[] = {
        {timed, "2026-05-04 10:00:00.000", "NULL", "300"},
        {open, "2026-05-04 10:00:01.000", "NULL", "NULL"},
        {labelled, "2026-05-04 10:00:01.000", "'warm-up'", "NULL"},
    };
    for (const auto& row : expected) {
        ASSERT_TRUE(rows.executeStep());
        EXPECT_EQ(rows.getColumn(0).getInt64(), row.id);
        EXPECT_EQ(rows.getColumn(1).getString(), row.startedAt);
        EXPECT_EQ(rows.getColumn(2).getInt(), 1) << "a new session has no end";
        EXPECT_EQ(rows.getColumn(3).getString(), row.label);
        EXPECT_EQ(rows.getColumn(4).getString(), row.target);
    }
    EXPECT_FALSE(rows.executeStep());
}

TEST_F(StoreOperations, EndSessionStoresNowAndOverwritesAnEarlierEnd)
{
    const auto id = db().startSession(std::nullopt, std::nullopt);
    now += 90s;
    db().endSession(id);
    EXPECT_EQ(queryText("SELECT ended_at FROM sessions"), "2026-05-04 10:01:30.000");

    now += 10s;
    db().endSession(id);
    EXPECT_EQ(queryText("SELECT ended_at FROM sessions"), "2026-05-04 10:01:40.000");

    // Ending an unknown session changes zero rows silently. `incrementCounts` and `recordStreak`
    // instead fail on the foreign key for an unknown session.
    db().endSession(id + 1000); // no such row: nothing changes, no failure
    EXPECT_EQ(queryInt("SELECT count(*) FROM sessions"), 1);
}

TEST_F(StoreOperations, IncrementCountsAddsToTheStoredCountsAndSkipsZeros)
{
    const auto id = db().startSession(std::nullopt, std::nullopt);

    db().incrementCounts(id, counts(0, 3));
    EXPECT_EQ(queryText("SELECT group_concat(kind || '=' || count) FROM key_counts"), "other=3");

    // The backspace row appears only now, with 1, and other becomes 3 + 2 = 5. The empty
    // `KeyCounts` then adds nothing.
    db().incrementCounts(id, counts(1, 2));
    db().incrementCounts(id, KeyCounts{});
    EXPECT_EQ(queryText("SELECT group_concat(kind || '=' || count) FROM (SELECT * FROM key_counts ORDER BY kind)"),
              "backspace=1,other=5");
}

// Durations are cut, not rounded: 1.9999 s is stored as 1999 ms, and 0.0009 s as 0.
TEST_F(StoreOperations, RecordStreakStoresWholeMillisecondsTruncated)
{
    const struct {
        double seconds;
        std::int64_t milliseconds;
    } cases[] = {
        {1.9999, 1999}, {1.2345, 1234}, {0.0009, 0}, {0.0, 0}, {4.35, 4350}, {3600.5, 3600500},
    };
    const auto id = db().startSession(std::nullopt, std::nullopt);
    for (const auto& c : cases) {
        db().recordStreak(id, 7, c.seconds);
        // The newest row is the one just written, because ids increase.
        EXPECT_EQ(queryInt("SELECT duration_ms FROM streaks ORDER BY id DESC LIMIT 1"), c.milliseconds) << c.seconds;
    }
    // Each call appends a row and none replaces another, so all six remain.
    EXPECT_EQ(queryInt("SELECT count(*) FROM streaks WHERE length = 7 AND session_id = " + std::to_string(id)),
              std::ssize(cases));
}

TEST_F(StoreOperations, RecordBatchWritesAllInOneTransactionOrNothing)
{
    const auto first = db().startSession(std::nullopt, std::nullopt);
    const auto second = db().startSession(std::nullopt, std::nullopt);
    const Database::StreakRecord streaks[] = {{first, 4, 1.5}, {second, 2, 0.2509}};
    const Database::CountsRecord records[] = {{first, counts(1, 4)}, {second, counts(0, 2)}, {first, counts(0, 1)}};

    // The file's change counter must rise by exactly one, which shows all streaks and counts were
    // committed together.
    const std::uint32_t transactions = fileChangeCounter(dataFile());
    db().recordBatch(streaks, records);
    EXPECT_EQ(fileChangeCounter(dataFile()), transactions + 1);
    const std::string storedStreaks = "SELECT group_concat(session_id || ':' || length || ':' || duration_ms) FROM "
                                      "(SELECT * FROM streaks ORDER BY id)";
    const std::string storedCounts = "SELECT group_concat(session_id || ':' || kind || '=' || count) FROM "
                                     "(SELECT * FROM key_counts ORDER BY session_id, kind)";
    // 0.2509 s is stored as 250 ms. The first session's counts merge across two records: backspace
    // 1, and other 4 + 1 = 5.
    const std::string written = std::to_string(first) + ":4:1500," + std::to_string(second) + ":2:250";
    EXPECT_EQ(queryText(storedStreaks), written);
    const std::string counted = std::to_string(first) + ":backspace=1," + std::to_string(first) + ":other=5,"
        + std::to_string(second) + ":other=2";
    EXPECT_EQ(queryText(storedCounts), counted);

    // The last streak's session does not exist: nothing of the batch is written.
    const Database::StreakRecord refused[] = {{first, 9, 1.0}, {second + 100, 1, 0.0}};
    // The first streak alone would be valid. The missing session of the second makes the whole
    // batch, counts included, leave the file unchanged.
    EXPECT_THROW(db().recordBatch(refused, records), DatabaseError);
    EXPECT_EQ(queryText(storedStreaks), written);
    EXPECT_EQ(queryText(storedCounts), counted);
}

// 500 years in nanoseconds exceed a signed 64-bit range of about 292 years, so the span must not
// be computed that way.
TEST_F(StoreOperations, WordsPerMinuteOfASessionThatSpansCenturies)
{
    // Further apart than 64 bits of nanoseconds reach, as a file written elsewhere may hold.
    const auto id = db().startSession(std::nullopt, std::nullopt);
    db().incrementCounts(id, counts(0, 500));
    rawConnection().exec(
        "UPDATE sessions SET started_at = '1700-01-01 00:00:00.000', ended_at = '2200-01-01 00:00:00.000'");

    using namespace std::chrono;
    // The expected value is computed in double seconds, so it does not overflow either. 500 keys
    // are 100 words.
    const double minutes
        = duration<double>(sys_days{2200y / January / 1} - sys_days{1700y / January / 1}).count() / 60.0;
    const auto stats = db().sessionStats();
    ASSERT_EQ(stats.size(), 1u);
    ASSERT_TRUE(stats[0].wpm.has_value());
    EXPECT_DOUBLE_EQ(*stats[0].wpm, 100.0 / minutes);
}

TEST_F(StoreOperations, LongestAndBestStreakComeFromTheLongestRow)
{
    const auto first = db().startSession(std::nullopt, std::nullopt);
    now += 24h;
    const auto second = db().startSession(std::nullopt, std::nullopt);
    db().recordStreak(first, 5, 2.0);
    db().recordStreak(second, 31, 1.9999);
    db().recordStreak(first, 30, 9.0);

    const auto longest = db().allTimeLongestStreak();
    EXPECT_EQ(longest.count, 31);
    // The 1.9999 s duration comes back as 1.999, the truncated milliseconds. The best streak's
    // date is its session's start, a day after the first.
    EXPECT_DOUBLE_EQ(longest.duration, 1.999);

    const auto best = db().bestTypingStreak();
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->count, 31);
    EXPECT_EQ(best->date, utc("2026-05-05 10:00:00.000"));
}

TEST_F(StoreOperations, TiedLongestStreaksGiveEitherOne)
{
    const auto first = db().startSession(std::nullopt, std::nullopt);
    now += 24h;
    const auto second = db().startSession(std::nullopt, std::nullopt);
    db().recordStreak(first, 9, 1.0);
    db().recordStreak(second, 9, 2.0);

    const auto longest = db().allTimeLongestStreak();
    EXPECT_EQ(longest.count, 9);
    // Equal lengths leave the pick unordered, so either row's duration and date must be accepted.
    EXPECT_TRUE(longest.duration == 1.0 || longest.duration == 2.0) << longest.duration;
    const auto best = db().bestTypingStreak();
    ASSERT_TRUE(best.has_value());
    EXPECT_TRUE(best->date == utc("2026-05-04 10:00:00.000") || best->date == utc("2026-05-05 10:00:00.000"));
}

TEST_F(StoreOperations, SessionStatsGiveAccuracyAndWordsPerMinute)
{
    const struct {
        const char* name;
        std::int64_t backspace;
        std::int64_t other;
        std::optional<std::chrono::seconds> length; // absent: never ended
        double accuracy;
        std::optional<double> wpm;
    } cases[] = {
        {"ended after two minutes", 1, 3, 120s, 75.0, 0.3},
        {"never ended", 1, 3, std::nullopt, 75.0, std::nullopt},
        {"ended at its start", 1, 3, 0s, 75.0, std::nullopt},
        {"ended before its start", 1, 3, -5s, 75.0, std::nullopt},
        {"only backspaces", 4, 0, 60s, 0.0, 0.0},
        {"a real minute of typing", 10, 290, 60s, 290.0 / 300.0 * 100.0, 58.0},
    };
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) {
        now += 1h;
        const auto id = db().startSession(std::nullopt, std::nullopt);
        ids.push_back(id);
        db().incrementCounts(id, counts(c.backspace, c.other));
        if (c.length) {
            // `now` is moved forward only to stamp the end, then put back, so each session still
            // starts one hour after the previous one, whatever its length.
            const auto start = now;
            now += *c.length;
            db().endSession(id);
            now = start;
        }
    }

    const auto stats = db().sessionStats();
    ASSERT_EQ(stats.size(), std::size(cases));
    for (std::size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Starts increase by an hour, so the order of stats matches the order of ids.
        EXPECT_EQ(stats[i].id, ids[i]);
        EXPECT_DOUBLE_EQ(stats[i].accuracy, cases[i].accuracy);
        ASSERT_EQ(stats[i].wpm.has_value(), cases[i].wpm.has_value());
        if (cases[i].wpm) {
            EXPECT_NEAR(*stats[i].wpm, *cases[i].wpm, 1e-9);
        }
    }
}

TEST_F(StoreOperations, SessionStatsLeaveOutSessionsWithoutStoredKeysAndComeOldestFirst)
{
    now = utc("2026-05-04 12:00:00.000");
    // `later` gets the smaller id but the later start. The expected order then shows stats are
    // sorted by start time, not id.
    const auto later = db().startSession(std::nullopt, std::nullopt);
    now = utc("2026-05-04 09:00:00.000");
    const auto earlier = db().startSession(std::nullopt, std::nullopt);
    const auto withoutRows = db().startSession(std::nullopt, std::nullopt);
    const auto withZeros = db().startSession(std::nullopt, std::nullopt);

    db().incrementCounts(later, counts(0, 2));
    db().incrementCounts(earlier, counts(1, 0));
    auto connection = rawConnection();
    // Inserted directly because `incrementCounts` skips zeros. A row holding only zero still
    // leaves the session out of the stats.
    connection.exec("INSERT INTO key_counts VALUES (" + std::to_string(withZeros) + ", 'other', 0)");

    const auto stats = db().sessionStats();
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].id, earlier);
    EXPECT_EQ(stats[0].date, utc("2026-05-04 09:00:00.000"));
    EXPECT_EQ(stats[1].id, later);
    EXPECT_NE(withoutRows, later);
}

TEST(StoreValues, ValuesOtherSoftwareLeftAreReadStrictly)
{
    const struct {
        const char* change;
        bool statsFail;
        bool bestFail;
    } cases[] = {
        {"UPDATE sessions SET started_at = 'last tuesday'", true, true},
        {"UPDATE sessions SET started_at = X'00'", true, true},
        {"UPDATE sessions SET started_at = NULL", true, true},
        {"UPDATE sessions SET ended_at = 'soon'", true, false},
        {"UPDATE sessions SET started_at = 1777888800", false, false},
        {"UPDATE streaks SET length = 'many'", false, true},
        {"UPDATE streaks SET length = 5.5", false, true},
        {"UPDATE streaks SET length = 6.0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TempDir folder;
        Database db(folder / "morlindo.sqlite");
        const auto id = db.startSession(std::nullopt, std::nullopt);
        db.incrementCounts(id, counts(0, 5));
        db.recordStreak(id, 5, 1.0);
        {
            // The file as other software may leave it: the schema's own rules set aside.
            SQLite::Database connection(folder / "morlindo.sqlite", SQLite::OPEN_READWRITE);
            // Removing NOT NULL from the stored schema text lets the later change write a NULL
            // start. The connection closes at the end of the block, before the change is made.
            connection.exec("PRAGMA writable_schema = ON");
            connection.exec("UPDATE sqlite_master SET sql = replace(sql, 'NOT NULL', '') WHERE name = 'sessions'");
        }
        SQLite::Database(folder / "morlindo.sqlite", SQLite::OPEN_READWRITE).exec(c.change);

        if (c.statsFail)
            EXPECT_THROW(db.sessionStats(), DatabaseError);
        else
            EXPECT_NO_THROW(db.sessionStats());
        if (c.bestFail)
            EXPECT_THROW(db.bestTypingStreak(), DatabaseError);
        else
            EXPECT_NO_THROW(db.bestTypingStreak());
    }
}

TEST_F(StoreOperations, NumbersStoredAsInstantsAreSecondsSince1970)
{
    const auto id = db().startSession(std::nullopt, std::nullopt);
    db().recordStreak(id, 3, 1.0);
    auto connection = rawConnection();
    // A numeric start is read as seconds since 1970, and its fraction is kept as milliseconds: .25
    // becomes .250.
    connection.exec("UPDATE sessions SET started_at = 1777888800.25");

    EXPECT_EQ(db().bestTypingStreak()->date, utc("2026-05-04 10:00:00.250"));
}
