#pragma once

#include "store/Database.h"

#include <optional>
#include <vector>

// Streaks and counts that the data file refused for a passing reason (busy, locked, an I/O error, a full disk,
// read-only): kept in memory and written again at the next opportunity, all of them in one transaction, so that
// nothing counted is lost while the file can still be written. A failure that no retry can cure (the session row
// is gone, a constraint) is logged once and its item dropped, so that it never holds up what comes after it.
// Every failed write leaves one log line. Main thread only.
class RetryQueue {
public:
    explicit RetryQueue(Database& db);

    // Stores one closed streak now; keeps it when the file refuses it for a passing reason. A failure logs
    // "morlindo: failed to persist streak: " and the error.
    void storeStreak(const Database::StreakRecord& streak);

    // Keeps counts that could not be written and that no later flush of their session will carry.
    void keepCounts(const Database::CountsRecord& counts);

    // Writes everything kept, together with `current` (the counts of the running session, if any) in one
    // transaction; without anything kept, calls the store only for `current`. Returns what of `current` must
    // stay pending: all of it when the file refused it for a passing reason, else nothing. A failure logs
    // "morlindo: flush failed: " and the error.
    KeyCounts write(const std::optional<Database::CountsRecord>& current);

    bool empty() const { return m_streaks.empty() && m_counts.empty(); }

private:
    Database& m_db;
    std::vector<Database::StreakRecord> m_streaks;
    std::vector<Database::CountsRecord> m_counts;
};
