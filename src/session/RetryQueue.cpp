#include "session/RetryQueue.h"

#include "session/Log.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

#include <algorithm>
#include <span>
#include <utility>

namespace {

constexpr const char* fileMovedLine
    = "morlindo: the data file was deleted or replaced; dropped what was not yet written to it, and ";
constexpr const char* reopenedEnd = "opened the file at its place anew";
constexpr const char* notReopenedEnd = "could not open the file at its place: ";
constexpr const char* recordingGoneLine = "morlindo: the data file no longer holds the recording session; ended it and "
                                          "dropped what was not yet written of it";
constexpr const char* writingAgainLine = "morlindo: the data file takes writes again; everything kept is written";

constexpr unsigned streakSort = 1;
constexpr unsigned countsSort = 2;
constexpr unsigned endSort = 4;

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

// The session a streak or counts belong to is not in the file: the only foreign key of those rows is their session.
bool isSessionMissing(const std::exception& error)
{
    const DatabaseError* failure = databaseError(error);
    return failure != nullptr && failure->extendedCode() == SQLITE_CONSTRAINT_FOREIGNKEY;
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

unsigned sortOf(const Database::StreakRecord&)
{
    return streakSort;
}

unsigned sortOf(const Database::CountsRecord&)
{
    return countsSort;
}

unsigned sortOf(const Database::EndRecord&)
{
    return endSort;
}

} // namespace

RetryQueue::RetryQueue(Database& db, std::function<std::optional<std::int64_t>()> recordingSession,
                       std::function<void()> onRecordingLost)
    : m_db(db)
    , m_recordingSession(std::move(recordingSession))
    , m_onRecordingLost(std::move(onRecordingLost))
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
            const unsigned sorts = keptSorts() | (current ? countsSort : 0);
            clear();
            gotThrough(sorts);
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
        Outcome outcome = writeEach(m_streaks, persistFailed, attempt);
        if (outcome == Outcome::written)
            outcome = writeEach(m_counts, flushFailed, attempt);
        if (outcome == Outcome::written)
            outcome = writeEach(m_ends, endFailed, attempt);
        if (outcome == Outcome::fileMoved)
            return {};
        if (outcome == Outcome::refusedForNow)
            return stayPending;
    }
    // Not when the session they belong to was lost above.
    if (!current || current->sessionID != m_recordingSession())
        return {};
    if (writeAlone(*current, failurePrefix, attempt) == Outcome::refusedForNow)
        return stayPending;
    return {};
}

bool RetryQueue::leaveMovedFile(const std::exception& error)
{
    const auto* moved = dynamic_cast<const DataFileMoved*>(&error);
    if (moved == nullptr)
        return false;
    std::string line = fileMovedLine;
    if (const std::optional<std::string>& failure = moved->reopenFailure())
        line += notReopenedEnd + *failure;
    else
        line += reopenedEnd;
    logLine(line);
    // What failed belonged to the old file.
    clear();
    m_failing = false;
    m_refusals.clear();
    if (m_recordingSession())
        m_onRecordingLost();
    return true;
}

bool RetryQueue::leaveLostRecording(std::int64_t sessionID, const std::exception& error)
{
    if (!isSessionMissing(error) || m_recordingSession() != sessionID)
        return false;
    logLine(recordingGoneLine);
    const auto ofSession = [sessionID](const auto& item) { return item.sessionID == sessionID; };
    std::erase_if(m_streaks, ofSession);
    std::erase_if(m_counts, ofSession);
    std::erase_if(m_ends, ofSession);
    m_onRecordingLost();
    return true;
}

template <typename Item>
RetryQueue::Outcome RetryQueue::writeAlone(const Item& item, const char* failurePrefix, Attempt attempt)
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
        if (leaveLostRecording(item.sessionID, error))
            return Outcome::recordingLost;
        refusedForGood(failurePrefix, error, sortOf(item));
        return Outcome::refusedForGood;
    }
    gotThrough(sortOf(item));
    return Outcome::written;
}

// Writes each of `items` alone, in order. The first that the file refuses for a passing reason stays, with those
// after it untried (on an ordinary attempt); the others are gone, written or dropped.
template <typename Item>
RetryQueue::Outcome RetryQueue::writeEach(std::vector<Item>& items, const char* failurePrefix, Attempt attempt)
{
    while (!items.empty()) {
        // A copy: a lost recording takes its items out of the list.
        const Item item = items.front();
        switch (writeAlone(item, failurePrefix, attempt)) {
        case Outcome::fileMoved:
            // Everything kept is gone already.
            return Outcome::fileMoved;
        case Outcome::refusedForNow:
            return Outcome::refusedForNow;
        case Outcome::recordingLost:
            // Gone already, with the rest of its session.
            break;
        default:
            items.erase(items.begin());
            break;
        }
    }
    return Outcome::written;
}

void RetryQueue::refusedForNow(const char* failurePrefix, const std::exception& error, Attempt attempt)
{
    // The last attempt always says so: what it could not write is lost.
    if (!m_failing || attempt == Attempt::last)
        logFailure(failurePrefix, error);
    m_failing = true;
}

void RetryQueue::refusedForGood(const char* failurePrefix, const std::exception& error, Sorts sort)
{
    const auto known = std::find_if(m_refusals.begin(), m_refusals.end(),
                                    [&](const Refusal& refusal) { return refusal.error == error.what(); });
    if (known != m_refusals.end()) {
        known->sorts |= sort;
        return;
    }
    logFailure(failurePrefix, error);
    m_refusals.push_back({error.what(), sort});
}

void RetryQueue::gotThrough(Sorts sorts)
{
    for (Refusal& refusal : m_refusals)
        refusal.sorts &= ~sorts;
    std::erase_if(m_refusals, [](const Refusal& refusal) { return refusal.sorts == 0; });
    if (std::exchange(m_failing, false))
        logLine(writingAgainLine);
}

RetryQueue::Sorts RetryQueue::keptSorts() const
{
    return (m_streaks.empty() ? 0 : streakSort) | (m_counts.empty() ? 0 : countsSort) | (m_ends.empty() ? 0 : endSort);
}

void RetryQueue::clear()
{
    m_streaks.clear();
    m_counts.clear();
    m_ends.clear();
}
