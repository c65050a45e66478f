#include "session/RetryQueue.h"

#include "session/Log.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

#include <exception>

namespace {

constexpr const char* persistFailed = "morlindo: failed to persist streak: ";
constexpr const char* flushFailed = "morlindo: flush failed: ";

// Failures that pass: the file is busy or locked by someone else, the disk is full or failing for now, the file
// or its folder is read-only for now. Anything else will fail the same way at every retry.
bool isPassing(const std::exception& error)
{
    const auto* databaseError = dynamic_cast<const DatabaseError*>(&error);
    if (databaseError == nullptr)
        return false;
    switch (databaseError->code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

void writeStreak(Database& db, const Database::StreakRecord& streak)
{
    db.recordStreak(streak.sessionID, streak.length, streak.duration);
}

void writeCounts(Database& db, const Database::CountsRecord& counts)
{
    db.incrementCounts(counts.sessionID, counts.deltas);
}

// Runs one write. A failure leaves one log line, failurePrefix and the error; returns true when the file refused the
// write for a passing reason, so that it is worth trying again, and false when it was written or is to be dropped.
template <typename Write> bool refusedForNow(const char* failurePrefix, Write write)
{
    try {
        write();
        return false;
    } catch (const std::exception& error) {
        logFailure(failurePrefix, error);
        return isPassing(error);
    }
}

// Writes each of `items` alone, in order. The first that the file refuses for a passing reason stays, with those
// after it untried, and the result is false; the others are gone, written or dropped.
template <typename Item>
bool writeEach(Database& db, std::vector<Item>& items, const char* failurePrefix, void (*write)(Database&, const Item&))
{
    for (auto item = items.begin(); item != items.end(); ++item) {
        if (refusedForNow(failurePrefix, [&] { write(db, *item); })) {
            items.erase(items.begin(), item);
            return false;
        }
    }
    items.clear();
    return true;
}

} // namespace

RetryQueue::RetryQueue(Database& db)
    : m_db(db)
{
}

void RetryQueue::storeStreak(const Database::StreakRecord& streak)
{
    if (refusedForNow(persistFailed, [&] { writeStreak(m_db, streak); }))
        m_streaks.push_back(streak);
}

void RetryQueue::keepCounts(const Database::CountsRecord& counts)
{
    m_counts.push_back(counts);
}

KeyCounts RetryQueue::write(const std::optional<Database::CountsRecord>& current)
{
    const KeyCounts stayPending = current ? current->deltas : KeyCounts{};
    if (!empty()) {
        std::vector<Database::CountsRecord> counts = m_counts;
        if (current)
            counts.push_back(*current);
        try {
            m_db.recordBatch(m_streaks, counts);
            m_streaks.clear();
            m_counts.clear();
            return {};
        } catch (const std::exception& error) {
            // A refusal for good is reported by the item that causes it, below.
            if (isPassing(error)) {
                logFailure(flushFailed, error);
                return stayPending;
            }
        }
        // Something in the batch is refused for good: each item alone, so that only what the file refuses for good
        // is dropped. A passing refusal holds up what comes after it, the running session's counts too.
        if (!writeEach(m_db, m_streaks, persistFailed, writeStreak)
            || !writeEach(m_db, m_counts, flushFailed, writeCounts))
            return stayPending;
    }
    if (current && refusedForNow(flushFailed, [&] { writeCounts(m_db, *current); }))
        return stayPending;
    return {};
}
