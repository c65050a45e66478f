#include "session/SessionManager.h"

#include "session/Log.h"
#include "session/Preferences.h"

#include <QTimer>

#include <cmath>
#include <exception>
#include <string>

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

void logFailure(const char* prefix, const std::exception& error)
{
    logLine(std::string(prefix) + error.what());
}

} // namespace

SessionManager::SessionManager(Database& db, Preferences& preferences, std::unique_ptr<KeyTapBackend> keyTapBackend,
                               std::function<void()> playBell, Clock clock, QObject* parent)
    : QObject(parent)
    , m_playBell(std::move(playBell))
    , m_clock(std::move(clock))
    , m_now(m_clock())
    , m_db(db)
    , m_preferences(preferences)
    // The tap dies with the engine, so its callback can never reach an engine that is gone.
    , m_tap([this](std::int64_t keyCode, std::uint64_t flags) { record(keyCode, flags); }, std::move(keyTapBackend))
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

    std::int64_t sessionID = 0;
    try {
        sessionID = m_db.startSession(std::nullopt, wholeSeconds(targetDuration));
    } catch (const std::exception& error) {
        logFailure("morlindo: failed to start session: ", error);
        return;
    }
    m_currentSessionID = sessionID;

    // What an earlier session could not write goes to its own session before this one's figures start.
    writeUnwritten();
    m_liveTotals = {};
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

    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(flushInterval);
    connect(m_flushTimer, &QTimer::timeout, this, &SessionManager::flush);
    m_flushTimer->start();
    m_uiTimer = new QTimer(this);
    m_uiTimer->setInterval(tickInterval);
    connect(m_uiTimer, &QTimer::timeout, this, &SessionManager::tick);
    m_uiTimer->start();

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
    if (!m_isRecording || !m_currentSessionID)
        return;
    m_tap.stop();
    stopTimers();
    finalizeStreak();
    flush();
    try {
        m_db.endSession(*m_currentSessionID);
    } catch (const std::exception& error) {
        logFailure("morlindo: failed to end session: ", error);
    }
    if (!m_pending.empty()) {
        m_unwrittenCounts.push_back({*m_currentSessionID, m_pending});
        m_pending = {};
    }
    m_currentSessionID.reset();
    publish(m_isRecording, false);
    m_targetDuration.reset();
}

void SessionManager::stopTimers()
{
    // deleteLater: the tick may be ending the session from within its own timeout.
    for (QTimer** timer : {&m_flushTimer, &m_uiTimer}) {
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
    ++m_liveTotals[kind];
    publish(m_totalKeystrokes, m_totalKeystrokes + 1);

    if (kind == KeyKind::other) {
        if (m_currentStreak == 0)
            m_currentStreakStart = currentTime();
        publish(m_currentStreak, m_currentStreak + 1);
    } else {
        publish(m_backspaceCount, m_liveTotals[KeyKind::backspace]);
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
            const UnwrittenStreak streak{*m_currentSessionID, length, duration};
            if (!storeStreak(streak))
                m_unwrittenStreaks.push_back(streak);
        }
    }
    publish(m_currentStreak, std::int64_t{0});
    m_currentStreakStart.reset();
}

bool SessionManager::storeStreak(const UnwrittenStreak& streak)
{
    try {
        m_db.recordStreak(streak.sessionID, streak.length, streak.duration);
        return true;
    } catch (const std::exception& error) {
        logFailure("morlindo: failed to persist streak: ", error);
        return false;
    }
}

bool SessionManager::writeUnwritten()
{
    while (!m_unwrittenStreaks.empty()) {
        if (!storeStreak(m_unwrittenStreaks.front()))
            return false;
        m_unwrittenStreaks.erase(m_unwrittenStreaks.begin());
    }
    while (!m_unwrittenCounts.empty()) {
        const auto& unwritten = m_unwrittenCounts.front();
        try {
            m_db.incrementCounts(unwritten.sessionID, unwritten.counts);
        } catch (const std::exception& error) {
            logFailure("morlindo: flush failed: ", error);
            return false;
        }
        m_unwrittenCounts.erase(m_unwrittenCounts.begin());
    }
    return true;
}

void SessionManager::flush()
{
    writeUnwritten();
    if (!m_currentSessionID || m_pending.empty())
        return;
    const KeyCounts deltas = m_pending;
    m_pending = {};
    try {
        m_db.incrementCounts(*m_currentSessionID, deltas);
    } catch (const std::exception& error) {
        m_pending += deltas;
        logFailure("morlindo: flush failed: ", error);
    }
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
