#include "session/SessionManager.h"

#include "session/Log.h"
#include "session/Preferences.h"
#include "store/DatabaseError.h"

#include <QTimer>

#include <cmath>
#include <exception>
#include <utility>

namespace {

double secondsBetween(SessionManager::TimePoint from, SessionManager::TimePoint to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The whole seconds of a target, truncated; none for a target the data file cannot hold.
std::optional<std::int64_t> wholeSeconds(std::optional<double> target)
{
    if (!target || !(std::trunc(*target) >= -0x1p63 && std::trunc(*target) < 0x1p63))
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*target));
}

} // namespace

SessionManager::SessionManager(Database& db, Preferences& preferences, std::unique_ptr<KeyTapBackend> keyTapBackend,
                               std::function<void()> playBell, Clock clock, std::chrono::milliseconds heldFileWait,
                               QObject* parent)
    : QObject(parent)
    , m_playBell(std::move(playBell))
    , m_clock(std::move(clock))
    , m_now(m_clock())
    , m_db(db)
    , m_preferences(preferences)
    // The tap dies with the engine, so its callback can never reach an engine that is gone.
    , m_tap([this](std::int64_t keyCode, std::uint64_t flags) { record(keyCode, flags); }, std::move(keyTapBackend))
    , m_heldFileWait(heldFileWait)
    , m_retryQueue(
          db, [this] { return m_currentSessionID; }, [this] { leaveLostSession(); })
{
}

SessionManager::~SessionManager() = default;

void SessionManager::startSession(std::optional<double> targetDuration)
{
    if (m_isRecording)
        return;
    if (!m_tap.hasPermission()) {
        publish(m_needsPermission, true);
        m_tap.requestPermission();
        return;
    }
    publish(m_needsPermission, false);
    m_targetDuration = targetDuration;

    const auto insertRow = [&] { return m_db.startSession(std::nullopt, wholeSeconds(targetDuration)); };
    std::int64_t sessionID = 0;
    try {
        try {
            sessionID = insertRow();
        } catch (const DataFileMoved& moved) {
            // A data file deleted or replaced since the last write: this start goes to the file at its place, which
            // the store has opened anew. The line says why, when it could not.
            m_retryQueue.leaveMovedFile(moved);
            if (moved.reopenFailure())
                return;
            sessionID = insertRow();
        }
    } catch (const std::exception& error) {
        logFailure("morlindo: failed to start session: ", error);
        return;
    }
    m_currentSessionID = sessionID;

    // What an earlier session could not write goes to its own session before this one's figures start.
    m_retryQueue.write(std::nullopt, RetryQueue::flushFailed);
    m_pending = {};
    publish(m_backspaceCount, std::int64_t{0});
    publish(m_totalKeystrokes, std::int64_t{0});
    publish(m_currentStreak, std::int64_t{0});
    m_currentStreakStart.reset();
    publish(m_sessionLongestCount, std::int64_t{0});
    m_sessionLongestDuration = 0;

    const TimePoint start = currentTime();
    publish(m_now, start);
    m_sessionStart = start;

    try {
        const auto longest = m_db.allTimeLongestStreak();
        m_historicalLongestCount = longest.count;
        m_historicalLongestDuration = longest.duration;
    } catch (const std::exception&) {
        m_historicalLongestCount = 0;
        m_historicalLongestDuration = 0;
    }

    if (!m_tap.start()) {
        logLine("morlindo: failed to start key tap");
        return;
    }

    startRepeatingTimer(m_flushTimer, flushInterval, &SessionManager::flush);
    startRepeatingTimer(m_uiTimer, tickInterval, &SessionManager::tick);

    publish(m_isRecording, true);
    if (m_targetDuration && m_preferences.boolValue(PreferenceKey::playSessionBell))
        m_playBell();
}

void SessionManager::tick()
{
    publish(m_now, currentTime());
    if (!m_targetDuration || !m_sessionStart)
        return;
    // A target that is not a number never compares as reached: the session goes on.
    if (*m_targetDuration <= secondsBetween(*m_sessionStart, m_now)) {
        if (m_preferences.boolValue(PreferenceKey::playSessionBell))
            m_playBell();
        endSession();
    }
}

void SessionManager::endSession()
{
    end(RetryQueue::Attempt::ordinary);
}

void SessionManager::shutDown()
{
    if (m_isRecording && m_currentSessionID)
        end(RetryQueue::Attempt::last);
    else
        writeKept(RetryQueue::Attempt::last, RetryQueue::flushFailed);
}

void SessionManager::end(RetryQueue::Attempt attempt)
{
    if (!m_isRecording || !m_currentSessionID || m_isEnding)
        return;
    // Each step below announces its changes; a slot that ends the session again must find nothing to do.
    m_isEnding = true;
    m_tap.stop();
    stopTimers();
    // The last streak (kept while ending), the counts and the end time go behind whatever is kept, and all of it
    // is written in one transaction: nothing comes after this write that it could hold up, so it may wait.
    finalizeStreak();
    const std::int64_t sessionID = *m_currentSessionID;
    if (!m_pending.empty())
        m_retryQueue.keep(Database::CountsRecord{sessionID, std::exchange(m_pending, {})});
    m_retryQueue.keep(Database::EndRecord{sessionID, currentTime()});
    writeKept(attempt, RetryQueue::endFailed);
    m_currentSessionID.reset();
    m_isEnding = false;
    publish(m_isRecording, false);
    m_targetDuration.reset();
}

void SessionManager::writeKept(RetryQueue::Attempt attempt, const char* failurePrefix)
{
    const Database::HeldFileWait wait(m_db, m_heldFileWait);
    m_retryQueue.write(std::nullopt, failurePrefix, attempt);
}

void SessionManager::leaveLostSession()
{
    // The running session's row is in a file that was moved away, or no longer in the file: nothing more of it can be
    // written. It stops recording once the current callback is over, for that may be the key tap's own, which must
    // not stop the tap under it.
    m_pending = {};
    if (!m_currentSessionID || m_isEnding)
        return;
    m_currentSessionID.reset();
    QMetaObject::invokeMethod(this, &SessionManager::endLostSession, Qt::QueuedConnection);
}

void SessionManager::endLostSession()
{
    // Not when the session has ended meanwhile, or the next one runs.
    if (!m_isRecording || m_currentSessionID)
        return;
    m_tap.stop();
    stopTimers();
    publish(m_currentStreak, std::int64_t{0});
    m_currentStreakStart.reset();
    publish(m_isRecording, false);
    m_targetDuration.reset();
}

void SessionManager::startRepeatingTimer(QTimer*& timer, std::chrono::milliseconds interval,
                                         void (SessionManager::*onTimeout)())
{
    timer = new QTimer(this);
    // A coarse timer may fire up to 5 % early: the 300th tick of a five-minute session would see less than 300 s
    // and the session would run one tick long.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, onTimeout);
    timer->start();
}

void SessionManager::stopTimers()
{
    // deleteLater: the tick may be ending the session from within its own timeout. Safe when the timers are gone.
    for (QTimer** timer : {&m_flushTimer, &m_uiTimer}) {
        if (*timer == nullptr)
            continue;
        (*timer)->stop();
        (*timer)->deleteLater();
        *timer = nullptr;
    }
}

void SessionManager::record(std::int64_t keyCode, std::uint64_t flags)
{
    const KeyKind kind = keyCode == keycodes::backspace ? KeyKind::backspace : KeyKind::other;
    // Option or Command with backspace deletes a word or a line at once: not a typing slip to count.
    if (kind == KeyKind::backspace && (flags & (keycodes::optionFlag | keycodes::commandFlag)) != 0)
        return;

    ++m_pending[kind];
    publish(m_totalKeystrokes, m_totalKeystrokes + 1);

    if (kind == KeyKind::other) {
        if (m_currentStreak == 0)
            m_currentStreakStart = currentTime();
        publish(m_currentStreak, m_currentStreak + 1);
    } else {
        publish(m_backspaceCount, m_backspaceCount + 1);
        finalizeStreak();
    }
}

void SessionManager::finalizeStreak()
{
    const std::int64_t length = m_currentStreak;
    const double duration = m_currentStreakStart ? secondsBetween(*m_currentStreakStart, currentTime()) : 0.0;
    if (length >= 1) {
        if (m_sessionLongestCount < length) {
            publish(m_sessionLongestCount, length);
            m_sessionLongestDuration = duration;
        }
        if (m_currentSessionID) {
            const Database::StreakRecord streak{*m_currentSessionID, length, duration};
            if (m_isEnding)
                m_retryQueue.keep(streak);
            else
                m_retryQueue.storeStreak(streak);
        }
    }
    publish(m_currentStreak, std::int64_t{0});
    m_currentStreakStart.reset();
}

void SessionManager::flush()
{
    // Writes what earlier attempts could not together with the pending counts, in one transaction.
    std::optional<Database::CountsRecord> current;
    if (m_currentSessionID && !m_pending.empty())
        current = Database::CountsRecord{*m_currentSessionID, std::exchange(m_pending, {})};
    m_pending += m_retryQueue.write(current, RetryQueue::flushFailed);
}

std::optional<double> SessionManager::timeRemaining() const
{
    if (!m_targetDuration || !m_sessionStart)
        return std::nullopt;
    const double remaining = *m_targetDuration - secondsBetween(*m_sessionStart, m_now);
    return remaining >= 0 ? remaining : 0.0;
}

double SessionManager::wpm() const
{
    if (!m_sessionStart)
        return 0;
    const double minutes = secondsBetween(*m_sessionStart, m_now) / 60.0;
    if (!(minutes > 0))
        return 0;
    return static_cast<double>(m_totalKeystrokes - m_backspaceCount) / 5.0 / minutes;
}

std::optional<double> SessionManager::accuracy() const
{
    if (!m_isRecording || m_totalKeystrokes < 1)
        return std::nullopt;
    return static_cast<double>(m_totalKeystrokes - m_backspaceCount) / static_cast<double>(m_totalKeystrokes) * 100.0;
}

double SessionManager::currentStreakDuration() const
{
    return m_currentStreakStart ? secondsBetween(*m_currentStreakStart, m_now) : 0.0;
}

std::int64_t SessionManager::longestCount() const
{
    return m_historicalLongestCount > m_sessionLongestCount ? m_historicalLongestCount : m_sessionLongestCount;
}

double SessionManager::longestDuration() const
{
    return m_sessionLongestCount < m_historicalLongestCount ? m_historicalLongestDuration : m_sessionLongestDuration;
}
