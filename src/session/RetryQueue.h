#pragma once

#include "store/Database.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Streaks, counts and session ends that the data file refused for a passing reason (busy, locked, an I/O error, a
// full disk, a read-only file or folder, a journal that cannot be made): kept in memory in the order they came and
// written again at the next opportunity, all of them in one transaction, so that nothing counted is lost while the
// file can still be written. A failure that no retry can cure (a constraint, a damaged file) is logged and its item
// dropped, so that it never holds up what comes after it.
//
// The recording session can no longer be written when the data file was deleted or replaced while open, or when the
// file no longer holds the session's row (a backup copied over it): one line says so, everything kept for it is
// dropped and `onRecordingLost` is called. For a moved file that is everything kept, since it belonged to the old
// file.
//
// Logging: one line when writes start failing for a passing reason, then none while they keep failing, and one line
// when a write gets through again. A failure that is not retried is logged when it starts, once for each kind
// (its error), and not again until the sort of write that failed (streaks, counts or ends) has got through since.
// Main thread only.
class RetryQueue {
public:
    // The lines of the writes that fail, each followed by the error.
    static constexpr const char* persistFailed = "morlindo: failed to persist streak: ";
    static constexpr const char* flushFailed = "morlindo: flush failed: ";
    static constexpr const char* endFailed = "morlindo: failed to end session: ";

    // How hard a write tries.
    enum class Attempt {
        ordinary, // what the file refuses for a passing reason is kept for later
        last, // the program ends: what the file still refuses is lost, and that is always logged
    };

    // `recordingSession` tells which session records, if any; `onRecordingLost` is called once that session can no
    // longer be written, after what was kept for it has been dropped.
    RetryQueue(Database& db, std::function<std::optional<std::int64_t>()> recordingSession,
               std::function<void()> onRecordingLost);

    // Stores one closed streak now; while writes fail or items are kept, keeps it behind them instead, so that
    // streak rows stand in the order they were typed. A failure logs "morlindo: failed to persist streak: " and
    // the error.
    void storeStreak(const Database::StreakRecord& streak);

    // Keep items for the next write, behind those kept already.
    void keep(const Database::StreakRecord& streak);
    void keep(const Database::CountsRecord& counts);
    void keep(const Database::EndRecord& end);

    // Writes everything kept, together with `current` (the counts of the running session, if any) in one
    // transaction; without anything kept, calls the store only for `current`. Returns what of `current` must stay
    // pending: all of it when the file refused it for a passing reason on an ordinary attempt, else nothing. A
    // failure logs `failurePrefix` (flushFailed, endFailed) and the error; the single items that a batch refused
    // for good log their own lines. The last attempt drops whatever it could not write.
    KeyCounts write(const std::optional<Database::CountsRecord>& current, const char* failurePrefix,
                    Attempt attempt = Attempt::ordinary);

    // When `error` says that the data file was deleted or replaced: logs it, with whether the file at its place
    // could be opened, drops everything kept, calls onRecordingLost and returns true. Else false.
    bool leaveMovedFile(const std::exception& error);

    bool empty() const { return m_streaks.empty() && m_counts.empty() && m_ends.empty(); }

private:
    enum class Outcome { written, refusedForNow, refusedForGood, fileMoved, recordingLost };
    // The sorts of write, as bits: a refusal that is not retried lasts until each sort it hit has got through.
    using Sorts = unsigned;
    struct Refusal {
        std::string error;
        Sorts sorts;
    };

    KeyCounts writeKept(const std::optional<Database::CountsRecord>& current, const char* failurePrefix,
                        Attempt attempt);
    template <typename Item> Outcome writeAlone(const Item& item, const char* failurePrefix, Attempt attempt);
    template <typename Item> Outcome writeEach(std::vector<Item>& items, const char* failurePrefix, Attempt attempt);
    bool leaveLostRecording(std::int64_t sessionID, const std::exception& error);
    void refusedForNow(const char* failurePrefix, const std::exception& error, Attempt attempt);
    void refusedForGood(const char* failurePrefix, const std::exception& error, Sorts sort);
    void gotThrough(Sorts sorts);
    Sorts keptSorts() const;
    void clear();

    Database& m_db;
    std::function<std::optional<std::int64_t>()> m_recordingSession;
    std::function<void()> m_onRecordingLost;
    std::vector<Database::StreakRecord> m_streaks;
    std::vector<Database::CountsRecord> m_counts;
    std::vector<Database::EndRecord> m_ends;
    // Writes have failed for a passing reason since the last one that got through; further such failures are not
    // logged.
    bool m_failing = false;
    // The refusals that are not retried and have been logged, while they last.
    std::vector<Refusal> m_refusals;
};
