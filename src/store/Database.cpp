/*
 * Keeps the practice history in an SQLite file and answers the statistics queries over it. Opening
 * goes through openMigrated, which sets the busy timeout and creates the three tables, and yields
 * a DatabaseQueue. Every write passes through write(): when SQLite reports that the file was
 * moved, the queue is dropped and a new one is opened at the same path, and DataFileMoved is
 * thrown with any error of that reopening. Reads call queue() directly, which opens the file again
 * when no queue is held. Values read back are checked one column at a time, and one of the wrong
 * kind throws DatabaseError instead of being converted. HeldFileWait raises the busy timeout for
 * one scope and sets it to zero at its end.
 */
#include "store/Database.h"

#include "store/DatabaseDate.h"
#include "store/DatabaseMigrator.h"
#include "store/PracticeDays.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace {

// Each session's key_counts and streaks rows are deleted with it through ON DELETE CASCADE.
constexpr const char* createSessions
    = R"(CREATE TABLE "sessions" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "started_at" DATETIME NOT NULL, )"
      R"("ended_at" DATETIME, "label" TEXT, "target_seconds" INTEGER))";
// The primary key allows a single row per session and kind, which the upsert below relies on.
constexpr const char* createKeyCounts
    = R"(CREATE TABLE "key_counts" ("session_id" INTEGER NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE, )"
      R"("kind" TEXT NOT NULL, "count" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("session_id", "kind")))";
constexpr const char* createStreaks
    = R"(CREATE TABLE "streaks" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "session_id" INTEGER NOT NULL )"
      R"(REFERENCES "sessions"("id") ON DELETE CASCADE, "length" INTEGER NOT NULL, "duration_ms" INTEGER NOT NULL))";

// ended_at stays NULL until the session is ended.
constexpr const char* insertSession = "INSERT INTO sessions (started_at, label, target_seconds) VALUES (?, ?, ?)";
constexpr const char* updateSessionEnd = "UPDATE sessions SET ended_at = ? WHERE id = ?";
// A second count for the same session and kind is added to the stored one: 10 stored and 5 more
// gives 15.
constexpr const char* upsertKeyCount = "INSERT INTO key_counts (session_id, kind, count)\n"
                                       "VALUES (?, ?, ?)\n"
                                       "ON CONFLICT(session_id, kind)\n"
                                       "DO UPDATE SET count = count + excluded.count";
constexpr const char* insertStreak = "INSERT INTO streaks (session_id, length, duration_ms) VALUES (?, ?, ?)";
// Only the greatest length is returned; among equal lengths, SQLite picks the row.
constexpr const char* selectLongestStreak = "SELECT length, duration_ms\n"
                                            "FROM streaks\n"
                                            "ORDER BY length DESC\n"
                                            "LIMIT 1";
constexpr const char* selectBestStreak = "SELECT st.length AS length, s.started_at AS started_at\n"
                                         "FROM streaks st\n"
                                         "JOIN sessions s ON s.id = st.session_id\n"
                                         "ORDER BY st.length DESC\n"
                                         "LIMIT 1";
// The inner join drops sessions without key_counts rows, and HAVING drops those whose counts sum
// to 0, so every returned row has a positive total to divide by.
constexpr const char* selectSessionStats
    = "SELECT\n"
      "    s.id AS id,\n"
      "    s.started_at AS started_at,\n"
      "    s.ended_at AS ended_at,\n"
      "    COALESCE(SUM(CASE WHEN kc.kind = 'backspace' THEN kc.count END), 0) AS backspace,\n"
      "    COALESCE(SUM(CASE WHEN kc.kind = 'other'     THEN kc.count END), 0) AS other\n"
      "FROM sessions s\n"
      "JOIN key_counts kc ON kc.session_id = s.id\n"
      "GROUP BY s.id, s.started_at, s.ended_at\n"
      "HAVING (backspace + other) > 0\n"
      "ORDER BY s.started_at ASC";
constexpr const char* selectSessionStarts = "SELECT started_at FROM sessions";

// A single migration, "v1", which creates the sessions, key_counts and streaks tables.
DatabaseMigrator migrator()
{
    DatabaseMigrator migrator;
    migrator.registerMigration("v1", [](SQLite::Database& connection) {
        connection.exec(createSessions);
        connection.exec(createKeyCounts);
        connection.exec(createStreaks);
    });
    return migrator;
}

// When neither HOME nor the user's password entry gives a folder, home is empty and the result is
// the relative path ".local/share".
std::filesystem::path dataHome()
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules ask.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return xdg;
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env && *env)
        home = env;
    else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        home = entry->pw_dir;
    return home / ".local" / "share";
}

std::filesystem::path dataFolder()
{
    return dataHome() / "morlindo";
}

// Values that other software may have left in the file are read strictly: a value that is not what the column
// should hold fails the operation instead of turning into a made-up number or date.
[[noreturn]] void throwUnreadable(const char* column, const char* expected)
{
    throw DatabaseError(SQLITE_MISMATCH, std::string("column ") + column + " does not hold " + expected);
}

// A float is accepted only as a whole number in range: 3.0 gives 3, while 3.5 throws. The upper
// bound 2^63 is excluded because no int64 holds it. Text, blobs and NULL throw.
std::int64_t integerColumn(const SQLite::Statement& row, const char* name)
{
    const SQLite::Column column = row.getColumn(name);
    if (column.isInteger())
        return column.getInt64();
    if (column.isFloat()) {
        const double value = column.getDouble();
        if (std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63)
            return static_cast<std::int64_t>(value);
    }
    throwUnreadable(name, "an integer");
}

// NULL means no date. Text is parsed; integers and floats are Unix seconds; blobs, and text that
// does not parse, throw.
std::optional<Database::TimePoint> optionalInstantColumn(const SQLite::Statement& row, const char* name)
{
    const SQLite::Column column = row.getColumn(name);
    std::optional<Database::TimePoint> instant;
    switch (column.getType()) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_TEXT:
        instant = parseDatabaseDate(std::string_view(column.getText(), static_cast<std::size_t>(column.getBytes())));
        break;
    case SQLITE_INTEGER:
        instant = instantFromUnixSeconds(static_cast<double>(column.getInt64()));
        break;
    case SQLITE_FLOAT:
        instant = instantFromUnixSeconds(column.getDouble());
        break;
    default:
        break;
    }
    if (!instant)
        throwUnreadable(name, "a date");
    return instant;
}

// For a required date, NULL throws as well.
Database::TimePoint instantColumn(const SQLite::Statement& row, const char* name)
{
    if (auto instant = optionalInstantColumn(row, name))
        return *instant;
    throwUnreadable(name, "a date");
}

// A streak's duration as the whole milliseconds that the file holds.
std::int64_t durationMilliseconds(double duration)
{
    // Seconds become milliseconds, truncated toward zero: 1.2345 s is stored as 1234. The negated
    // comparison below also rejects NaN, which fails both tests.
    const double milliseconds = std::trunc(duration * 1000.0);
    // A duration no clock can produce would make the conversion below undefined.
    if (!(milliseconds >= -0x1p63 && milliseconds < 0x1p63))
        throw DatabaseError(SQLITE_RANGE, "streak duration out of range");
    return static_cast<std::int64_t>(milliseconds);
}

// The statements that add streaks and counts, each prepared at its first use and reused for every further row
// of the same transaction.
class RowWriter {
public:
    // The statements use the borrowed connection, so a writer must live only inside the write
    // block that supplied it.
    explicit RowWriter(SQLite::Database& connection)
        : m_connection(connection)
    {
    }

    void addEnd(std::int64_t sessionID, Database::TimePoint endedAt)
    {
        SQLite::Statement& update = prepared(m_updateSessionEnd, updateSessionEnd);
        update.bind(1, databaseDateText(endedAt));
        update.bind(2, sessionID);
        run(update);
    }

    void addStreak(std::int64_t sessionID, std::int64_t length, std::int64_t milliseconds)
    {
        SQLite::Statement& insert = prepared(m_insertStreak, insertStreak);
        insert.bind(1, sessionID);
        insert.bind(2, length);
        insert.bind(3, milliseconds);
        run(insert);
    }

    // Adds every non-zero count to the session's key_counts rows.
    void addCounts(std::int64_t sessionID, const KeyCounts& deltas)
    {
        // Zero counts are skipped, so no key_counts row is created for a kind with no keys.
        for (KeyKind kind : allKeyKinds) {
            if (deltas[kind] == 0)
                continue;
            SQLite::Statement& upsert = prepared(m_upsertKeyCount, upsertKeyCount);
            upsert.bind(1, sessionID);
            upsert.bind(2, std::string(keyKindString(kind)));
            upsert.bind(3, deltas[kind]);
            run(upsert);
        }
    }

private:
    SQLite::Statement& prepared(std::optional<SQLite::Statement>& statement, const char* sql)
    {
        // Prepared on first use; a batch of many rows compiles each statement once.
        if (!statement)
            statement.emplace(m_connection, sql);
        return *statement;
    }

    static void run(SQLite::Statement& statement)
    {
        statement.exec();
        // Reset after each run, so the same statement can be bound and run again for the next row.
        statement.reset();
    }

    SQLite::Database& m_connection;
    std::optional<SQLite::Statement> m_insertStreak;
    std::optional<SQLite::Statement> m_upsertKeyCount;
    std::optional<SQLite::Statement> m_updateSessionEnd;
};

// An empty optional binds SQL NULL.
template <typename T> void bindOptional(SQLite::Statement& statement, int index, const std::optional<T>& value)
{
    if (value)
        statement.bind(index, *value);
    else
        statement.bind(index);
}

// The queue on the file at `path`, its schema brought up to date; waits up to `wait` for a file held by another
// program while it does so, and afterwards.
std::unique_ptr<DatabaseQueue> openMigrated(const std::filesystem::path& path, std::chrono::milliseconds wait)
{
    auto queue = std::make_unique<DatabaseQueue>(path);
    // Set before migrating, so creating the tables also waits for a held file.
    queue->setBusyTimeout(wait);
    migrator().migrate(*queue);
    return queue;
}

} // namespace

Database::HeldFileWait::HeldFileWait(Database& db, std::chrono::milliseconds wait)
    : m_db(db)
{
    m_db.setBusyTimeout(wait);
}

Database::HeldFileWait::~HeldFileWait()
{
    m_db.setBusyTimeout(std::chrono::milliseconds::zero());
}

std::filesystem::path Database::fileURL()
{
    return dataFolder() / "morlindo.sqlite";
}

// The comma operator makes the data folder before the delegated constructor opens the file in it.
Database::Database(Clock clock)
    : Database((std::filesystem::create_directories(dataFolder()), fileURL()), std::move(clock))
{
}

Database::Database(const std::filesystem::path& path, Clock clock)
    : m_path(path)
    , m_dbQueue(openMigrated(path, heldFileWait))
    , m_clock(std::move(clock))
{
    m_dbQueue->setBusyTimeout(m_busyTimeout);
}

Database::~Database() = default;

// Only a moved file is turned into DataFileMoved; every other error passes on unchanged, and the
// block is not run again.
template <typename Block> auto Database::write(Block&& block)
{
    DatabaseQueue& current = queue();
    try {
        return current.write(std::forward<Block>(block));
    } catch (const DatabaseError& error) {
        if (error.extendedCode() != SQLITE_READONLY_DBMOVED)
            throw;
        throw DataFileMoved(error, reopen());
    }
}

DatabaseQueue& Database::queue()
{
    // The queue is empty after reopen() dropped it, including a reopen that failed, so every later
    // operation tries to open the file again.
    if (!m_dbQueue) {
        // Opened as at start-up, but waiting for a held file only as long as the operation that opens it would:
        // this may be a write on the key path.
        std::error_code error;
        // The error_code overload does not throw, and it returns true only when it actually made a
        // folder.
        const bool folderMade
            = m_path.has_parent_path() && std::filesystem::create_directories(m_path.parent_path(), error);
        if (error)
            throw DatabaseError(SQLITE_CANTOPEN, "cannot make the data folder: " + error.message());
        if (folderMade && m_onFolderMade)
            m_onFolderMade();
        m_dbQueue = openMigrated(m_path, m_busyTimeout);
    }
    return *m_dbQueue;
}

// Returns no value on success, or the description of the error that prevented opening, without
// throwing.
std::optional<std::string> Database::reopen() noexcept
{
    // Nothing more can reach the file that was moved; whatever the old connection still reads is gone for the user.
    m_dbQueue.reset();
    try {
        queue();
        return std::nullopt;
    } catch (const std::exception& error) {
        return error.what();
    }
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout)
{
    // Stored, so that a queue opened later by queue() gets the same timeout.
    m_busyTimeout = timeout;
    if (m_dbQueue)
        m_dbQueue->setBusyTimeout(timeout);
}

std::int64_t Database::startSession(const std::optional<std::string>& label, std::optional<std::int64_t> targetSeconds)
{
    return write([&](SQLite::Database& connection) {
        SQLite::Statement insert(connection, insertSession);
        insert.bind(1, databaseDateText(m_clock()));
        bindOptional(insert, 2, label);
        bindOptional(insert, 3, targetSeconds);
        insert.exec();
        // The new row's id is returned as the session's id.
        return connection.getLastInsertRowid();
    });
}

void Database::endSession(std::int64_t sessionID)
{
    // Each single write builds its own RowWriter, so its statements are prepared for that one row.
    write([&](SQLite::Database& connection) { RowWriter(connection).addEnd(sessionID, m_clock()); });
}

void Database::incrementCounts(std::int64_t sessionID, const KeyCounts& deltas)
{
    write([&](SQLite::Database& connection) { RowWriter(connection).addCounts(sessionID, deltas); });
}

void Database::recordStreak(std::int64_t sessionID, std::int64_t length, double duration)
{
    // Converted before the write, so a duration out of range throws before any write runs.
    const std::int64_t milliseconds = durationMilliseconds(duration);
    write([&](SQLite::Database& connection) { RowWriter(connection).addStreak(sessionID, length, milliseconds); });
}

void Database::recordBatch(std::span<const StreakRecord> streaks, std::span<const CountsRecord> counts,
                           std::span<const EndRecord> ends)
{
    // All rows go through one block and one RowWriter, in the order streaks, counts, ends.
    write([&](SQLite::Database& connection) {
        RowWriter writer(connection);
        for (const StreakRecord& streak : streaks)
            writer.addStreak(streak.sessionID, streak.length, durationMilliseconds(streak.duration));
        for (const CountsRecord& record : counts)
            writer.addCounts(record.sessionID, record.deltas);
        for (const EndRecord& end : ends)
            writer.addEnd(end.sessionID, end.endedAt);
    });
}

Database::LongestStreak Database::allTimeLongestStreak()
{
    return queue().read([](SQLite::Database& connection) {
        SQLite::Statement select(connection, selectLongestStreak);
        if (!select.executeStep())
            return LongestStreak{};
        // With no streaks, the default LongestStreak is returned. The stored milliseconds are
        // turned back into seconds: 1234 gives 1.234.
        return LongestStreak{integerColumn(select, "length"),
                             static_cast<double>(integerColumn(select, "duration_ms")) / 1000.0};
    });
}

std::optional<Database::BestStreak> Database::bestTypingStreak()
{
    return queue().read([](SQLite::Database& connection) -> std::optional<BestStreak> {
        SQLite::Statement select(connection, selectBestStreak);
        if (!select.executeStep())
            return std::nullopt;
        // The length together with the start of the session the streak belongs to.
        return BestStreak{integerColumn(select, "length"), instantColumn(select, "started_at")};
    });
}

std::vector<Database::SessionStat> Database::sessionStats()
{
    return queue().read([](SQLite::Database& connection) {
        std::vector<SessionStat> stats;
        SQLite::Statement select(connection, selectSessionStats);
        while (select.executeStep()) {
            // Taken as doubles for the divisions. Accuracy is other / total × 100: 5 backspaces
            // and 95 other keys give 95.
            const auto backspace = static_cast<double>(integerColumn(select, "backspace"));
            const auto other = static_cast<double>(integerColumn(select, "other"));
            const double total = backspace + other;
            const TimePoint date = instantColumn(select, "started_at");
            const std::optional<TimePoint> end = optionalInstantColumn(select, "ended_at");

            std::optional<double> wpm;
            if (end) {
                // In seconds of double: two instants centuries apart, as a file written elsewhere may hold, are
                // further apart than 64 bits of nanoseconds reach.
                const double seconds = std::chrono::duration<double>(end->time_since_epoch()).count()
                    - std::chrono::duration<double>(date.time_since_epoch()).count();
                const double minutes = seconds / 60.0;
                // Words are other keys / 5: 300 other keys over 120 s give 60 words in 2 minutes,
                // 30 wpm. A session not yet ended, or one with a non-positive length, gets no wpm.
                if (minutes > 0)
                    wpm = (other / 5.0) / minutes;
            }
            stats.push_back({integerColumn(select, "id"), date, (other / total) * 100.0, wpm});
        }
        return stats;
    });
}

std::int64_t Database::currentDayStreak(const icu::Calendar& calendar, TimePoint now)
{
    // Every session start is read, including sessions with no counted keys, and counting the run
    // of days is left to practiceDayRun.
    const auto starts = queue().read([](SQLite::Database& connection) {
        std::vector<TimePoint> instants;
        SQLite::Statement select(connection, selectSessionStarts);
        while (select.executeStep())
            instants.push_back(instantColumn(select, "started_at"));
        return instants;
    });
    return practiceDayRun(calendar, starts, now);
}
