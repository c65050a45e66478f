#include "session/RetryQueue.h"

#include "session/Log.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

#include <span>
#include <utility>

namespace {

constexpr const char* fileMovedLine
    = "morlindo: the data file was deleted or replaced; dropped what was not yet written to it, and opened the file "
      "at its place anew";
constexpr const char* writingAgainLine = "morlindo: the data file takes writes again; everything kept is written";

const DatabaseError* databaseError(const std::exception& error)
{
    return dynamic_cast<const DatabaseError*>(&error);
}

// Failures that pass: the file is busy or locked by someone else, the disk is full or failing for now, the file or
// its folder is read-only for now, or its journal cannot be made there (a folder turned read-only, a full quota).
// Anything else will fail the same way at every retry.
bool isPassing(const std::exception& error)
{
    const DatabaseError* failure = databaseError(error);
    if (failure == nullptr)
        return false;
    switch (failure->code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
        return true;
    default:
        return false;
    }
}

bool isFileMoved(const std::exception& error)
{
    const DatabaseError* failure = databaseError(error);
    return failure != nullptr && failure->extendedCode() == SQLITE_READONLY_DBMOVED;
}

void writeOne(Database& db, const Database::StreakRecord& streak)
{
    db.recordStreak(streak.sessionID, streak.length, streak.duration);
}

void writeOne(Database& db, const Database::CountsRecord& counts)
{
    db.incrementCounts(counts.sessionID, counts.deltas);
}

void writeOne(Database& db, const Database::EndRecord& end)
{
    db.recordBatch({}, {}, std::span(&end, 1));
}

} // namespace

RetryQueue::RetryQueue(Database& db, std::function<void()> onFileMoved)
    : m_db(db)
    , m_onFileMoved(std::move(onFileMoved))
{
}

void RetryQueue::storeStreak(const Database::StreakRecord& streak)
{
    if (m_failing || !empty() || writeAlone(streak, persistFailed, Attempt::ordinary) == Outcome::refusedForNow)
        m_streaks.push_back(streak);
}

void RetryQueue::keep(const Database::StreakRecord& streak)
{
    m_streaks.push_back(streak);
}

void RetryQueue::keep(const Database::CountsRecord& counts)
{
    m_counts.push_back(counts);
}

void RetryQueue::keep(const Database::EndRecord& end)
{
    m_ends.push_back(end);
}

KeyCounts RetryQueue::write(const std::optional<Database::CountsRecord>& current, const char* failurePrefix,
                            Attempt attempt)
{
    const KeyCounts stayPending = writeKept(current, failurePrefix, attempt);
    if (attempt == Attempt::ordinary)
        return stayPending;
    // What the last attempt could not write is lost.
    clear();
    return {};
}

KeyCounts RetryQueue::writeKept(const std::optional<Database::CountsRecord>& current, const char* failurePrefix,
                                Attempt attempt)
{
    const KeyCounts stayPending = current ? current->deltas : KeyCounts{};
    if (!empty()) {
        std::vector<Database::CountsRecord> counts = m_counts;
        if (current)
            counts.push_back(*current);
        try {
            m_db.recordBatch(m_streaks, counts, m_ends);
            clear();
            gotThrough();
            return {};
        } catch (const std::exception& error) {
            // The running session's counts belonged to the moved file too.
            if (leaveMovedFile(error))
                return {};
            if (isPassing(error)) {
                refusedForNow(failurePrefix, error, attempt);
                return stayPending;
            }
            // A refusal for good is reported by the item that causes it, below.
        }
        // Something in the batch is refused for good: each item alone, so that only what the file refuses for good
        // is dropped. A passing refusal holds up what comes after it, the running session's counts too.
        for (Outcome outcome : {writeEach(m_streaks, persistFailed, attempt), writeEach(m_counts, flushFailed, attempt),
                                writeEach(m_ends, endFailed, attempt)}) {
            if (outcome == Outcome::fileMoved)
                return {};
            if (outcome == Outcome::refusedForNow)
                return stayPending;
        }
    }
    if (current && writeAlone(*current, failurePrefix, attempt) == Outcome::refusedForNow)
        return stayPending;
    return {};
}

bool RetryQueue::leaveMovedFile(const std::exception& error)
{
    if (!isFileMoved(error))
        return false;
    logLine(fileMovedLine);
    clear();
    m_failing = false;
    if (m_onFileMoved)
        m_onFileMoved();
    return true;
}

template <typename Item> RetryQueue::Outcome RetryQueue::writeAlone(const Item& item, const char* failurePrefix,
                                                                    Attempt attempt)
{
    try {
        writeOne(m_db, item);
    } catch (const std::exception& error) {
        if (leaveMovedFile(error))
            return Outcome::fileMoved;
        if (isPassing(error)) {
            refusedForNow(failurePrefix, error, attempt);
            return Outcome::refusedForNow;
        }
        logFailure(failurePrefix, error);
        return Outcome::refusedForGood;
    }
    gotThrough();
    return Outcome::written;
}

// Writes each of `items` alone, in order. The first that the file refuses for a passing reason stays, with those
// after it untried (on an ordinary attempt); the others are gone, written or dropped.
template <typename Item>
RetryQueue::Outcome RetryQueue::writeEach(std::vector<Item>& items, const char* failurePrefix, Attempt attempt)
{
    for (auto item = items.begin(); item != items.end(); ++item) {
        switch (writeAlone(*item, failurePrefix, attempt)) {
        case Outcome::fileMoved:
            // Everything kept is gone already.
            return Outcome::fileMoved;
        case Outcome::refusedForNow:
            items.erase(items.begin(), item);
            return Outcome::refusedForNow;
        default:
            break;
        }
    }
    items.clear();
    return Outcome::written;
}

void RetryQueue::refusedForNow(const char* failurePrefix, const std::exception& error, Attempt attempt)
{
    // The last attempt always says so: what it could not write is lost.
    if (!m_failing || attempt == Attempt::last)
        logFailure(failurePrefix, error);
    m_failing = true;
}

void RetryQueue::gotThrough()
{
    if (std::exchange(m_failing, false))
        logLine(writingAgainLine);
}

void RetryQueue::clear()
{
    m_streaks.clear();
    m_counts.clear();
    m_ends.clear();
}
