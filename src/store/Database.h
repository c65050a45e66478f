#pragma once

#include "capture/Keycodes.h"
#include "store/DatabaseQueue.h"

#include <unicode/calendar.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The typing history: one SQLite file per user with the tables sessions, key_counts and streaks, and every
// statement the program runs against it. Each operation is one transaction that either returns its result or
// throws DatabaseError; the store never logs, retries or shows anything. Main thread only.
class Database {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // One row per session whose stored counts add up to more than zero.
    struct SessionStat {
        std::int64_t id;
        TimePoint date;
        double accuracy; // percent of the stored keys that were not backspaces
        std::optional<double> wpm; // absent without an end after the start
    };

    struct LongestStreak {
        std::int64_t count = 0;
        double duration = 0; // seconds
    };

    struct BestStreak {
        std::int64_t count;
        TimePoint date; // start of the session the streak was typed in
    };

    // What recordStreak and incrementCounts take, for writing several of them at once.
    struct StreakRecord {
        std::int64_t sessionID;
        std::int64_t length;
        double duration; // seconds
    };
    struct CountsRecord {
        std::int64_t sessionID;
        KeyCounts deltas;
    };
    // A session's end, kept with the moment it ended.
    struct EndRecord {
        std::int64_t sessionID;
        TimePoint endedAt;
    };

    // How long opening the store, and the writes under a HeldFileWait, wait for a data file that another program
    // holds (a backup tool or an sqlite3 shell in the middle of a transaction) before they fail.
    static constexpr std::chrono::milliseconds heldFileWait{5000};

    // While it lives, the store's operations wait up to `wait` for a data file that another program holds,
    // instead of failing at once with SQLITE_BUSY. For the writes that nothing comes after: at the end of a session
    // and at quit; never on the key path.
    class HeldFileWait {
    public:
        HeldFileWait(Database& db, std::chrono::milliseconds wait);
        ~HeldFileWait();
        HeldFileWait(const HeldFileWait&) = delete;
        HeldFileWait& operator=(const HeldFileWait&) = delete;

    private:
        Database& m_db;
    };

    static TimePoint systemNow() { return std::chrono::system_clock::now(); }

    // <XDG data home>/morlindo/morlindo.sqlite. Computes the location only: creates and opens nothing.
    static std::filesystem::path fileURL();

    // Creates the data folder when missing and opens fileURL(). Throws std::filesystem::filesystem_error when
    // the folder cannot be made, DatabaseError when the file cannot be opened or migrated.
    explicit Database(Clock clock = systemNow);
    // Opens the file at `path` and brings its schema up to date, waiting up to heldFileWait for a file that
    // another program holds. Throws DatabaseError.
    //
    // When a write finds that the file it opened was deleted or replaced, it fails with DataFileMoved after the
    // store has left that file and opened the one at `path` (its folder and the file made anew, with the schema,
    // when they are missing), so that the following operations reach it. Should that file not open, the store holds
    // none: each following operation tries to open it and fails with the reason while it cannot.
    explicit Database(const std::filesystem::path& path, Clock clock = systemNow);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Called when the store has made the data file's folder anew, before it opens the file there: for what else
    // belongs in that folder.
    void setOnFolderMade(std::function<void()> handler) { m_onFolderMade = std::move(handler); }

    // Inserts a session row started now and returns its id.
    std::int64_t startSession(const std::optional<std::string>& label, std::optional<std::int64_t> targetSeconds);
    // Stores now as the session's end. An unknown id changes nothing.
    void endSession(std::int64_t sessionID);
    // Adds every non-zero count to the session's key_counts rows, all together or none.
    void incrementCounts(std::int64_t sessionID, const KeyCounts& deltas);
    // Stores one closed streak; the duration in seconds is stored as whole milliseconds, truncated.
    void recordStreak(std::int64_t sessionID, std::int64_t length, double duration);
    // Stores the streaks, in order, then adds the counts and then stores the ends, as recordStreak, incrementCounts
    // and endSession would (each end with its own time), in one transaction: all of them or none.
    void recordBatch(std::span<const StreakRecord> streaks, std::span<const CountsRecord> counts,
                     std::span<const EndRecord> ends = {});

    // The longest streak ever stored, (0, 0) when there is none.
    LongestStreak allTimeLongestStreak();
    std::optional<BestStreak> bestTypingStreak();
    // Oldest start first.
    std::vector<SessionStat> sessionStats();
    // The run of consecutive practice days in `calendar`'s days that ends today or yesterday.
    std::int64_t currentDayStreak(const icu::Calendar& calendar, TimePoint now);

private:
    template <typename Block> auto write(Block&& block);
    // The queue on the data file, opened at its place when the store holds none.
    DatabaseQueue& queue();
    // Leaves the file that was moved and opens the one at its place; tells what failed, if it did.
    std::optional<std::string> reopen() noexcept;
    void setBusyTimeout(std::chrono::milliseconds timeout);

    std::filesystem::path m_path;
    // Null after the data file was moved and the one at its place could not be opened.
    std::unique_ptr<DatabaseQueue> m_dbQueue;
    Clock m_clock;
    std::chrono::milliseconds m_busyTimeout{0};
    std::function<void()> m_onFolderMade;
};
