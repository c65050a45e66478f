#include "session/RetryQueue.h"

#include "session/Log.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

#include <exception>
#include <string>
#include <utility>

namespace {

constexpr const char* persistFailed = "morlindo: failed to persist streak: ";
constexpr const char* flushFailed = "morlindo: flush failed: ";

void logFailure(const char* prefix, const std::exception& error)
{
    logLine(std::string(prefix) + error.what());
}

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

} // namespace

RetryQueue::RetryQueue(Database& db)
    : m_db(db)
{
}

void RetryQueue::storeStreak(const Database::StreakRecord& streak)
{
    try {
        m_db.recordStreak(streak.sessionID, streak.length, streak.duration);
    } catch (const std::exception& error) {
        logFailure(persistFailed, error);
        if (isPassing(error))
            m_streaks.push_back(streak);
    }
}

void RetryQueue::keepCounts(const Database::CountsRecord& counts)
{
    m_counts.push_back(counts);
}

KeyCounts RetryQueue::write(const std::optional<Database::CountsRecord>& current)
{
    if (empty())
        return current ? writeCurrent(*current) : KeyCounts{};

    std::vector<Database::CountsRecord> counts = m_counts;
    if (current)
        counts.push_back(*current);
    try {
        m_db.recordBatch(m_streaks, counts);
        m_streaks.clear();
        m_counts.clear();
        return {};
    } catch (const std::exception& error) {
        if (isPassing(error)) {
            logFailure(flushFailed, error);
            return current ? current->deltas : KeyCounts{};
        }
    }
    return writeOneByOne(current);
}

KeyCounts RetryQueue::writeCurrent(const Database::CountsRecord& current)
{
    try {
        m_db.incrementCounts(current.sessionID, current.deltas);
        return {};
    } catch (const std::exception& error) {
        logFailure(flushFailed, error);
        return isPassing(error) ? current.deltas : KeyCounts{};
    }
}

template <typename Item, typename Write>
bool RetryQueue::retryEach(std::vector<Item>& items, bool refused, const char* failurePrefix, Write write)
{
    for (const Item& item : std::exchange(items, {})) {
        if (refused) {
            items.push_back(item);
            continue;
        }
        try {
            write(item);
        } catch (const std::exception& error) {
            logFailure(failurePrefix, error);
            refused = isPassing(error);
            if (refused)
                items.push_back(item);
        }
    }
    return refused;
}

KeyCounts RetryQueue::writeOneByOne(const std::optional<Database::CountsRecord>& current)
{
    bool refused = retryEach(m_streaks, false, persistFailed, [this](const Database::StreakRecord& streak) {
        m_db.recordStreak(streak.sessionID, streak.length, streak.duration);
    });
    refused = retryEach(m_counts, refused, flushFailed, [this](const Database::CountsRecord& counts) {
        m_db.incrementCounts(counts.sessionID, counts.deltas);
    });
    if (!current)
        return {};
    return refused ? current->deltas : writeCurrent(*current);
}
