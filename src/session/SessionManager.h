#pragma once

#include "capture/KeyTap.h"
#include "capture/Keycodes.h"
#include "session/RetryQueue.h"
#include "store/Database.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Preferences;
class QTimer;

// The session engine: starts and ends typing sessions, counts the keys the key tap delivers, tracks typing
// streaks, writes counts to the store every five seconds and publishes live figures for the menu and the tray.
// Everything runs on the main thread: the key tap's callback and both timers call in there.
//
// changed() is emitted at every assignment of a published property (isRecording, needsPermission,
// backspaceCount, totalKeystrokes, currentStreak, sessionLongestCount, now), also one that stores the value
// already held.
class SessionManager : public QObject {
    Q_OBJECT

public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr std::chrono::milliseconds flushInterval{5000};
    static constexpr std::chrono::milliseconds tickInterval{1000};

    // Creates the key tap over `keyTapBackend` but starts nothing and touches neither the store nor the
    // permission. `playBell` rings the session bell; `clock` gives the current time. The last writes of a session
    // and of the program wait up to `heldFileWait` for a data file that another program holds; no other write
    // waits, so that neither typing nor the menu ever stalls on the file.
    SessionManager(Database& db, Preferences& preferences, std::unique_ptr<KeyTapBackend> keyTapBackend,
                   std::function<void()> playBell, Clock clock = Database::systemNow,
                   std::chrono::milliseconds heldFileWait = Database::heldFileWait, QObject* parent = nullptr);
    ~SessionManager() override;

    bool isRecording() const { return m_isRecording; }
    bool needsPermission() const { return m_needsPermission; }
    std::int64_t backspaceCount() const { return m_backspaceCount; }
    std::int64_t totalKeystrokes() const { return m_totalKeystrokes; }
    std::int64_t currentStreak() const { return m_currentStreak; }
    std::int64_t sessionLongestCount() const { return m_sessionLongestCount; }
    // The engine's clock: set when a session starts and at every tick.
    TimePoint now() const { return m_now; }

    // Seconds left of a timed session, never below 0; absent for an open session and after the end.
    std::optional<double> timeRemaining() const;
    // Live words per minute: keys other than backspace, over five, per minute since the start.
    double wpm() const;
    // Percent of the counted keys that were not backspaces; absent unless recording with a key counted.
    std::optional<double> accuracy() const;
    // Seconds from the current streak's first key to now(); negative until the next tick after that key.
    double currentStreakDuration() const;
    // The longer of this session's best streak and the longest stored before it started.
    std::int64_t longestCount() const;
    double longestDuration() const;

    // `targetDuration` in seconds for a timed session, absent for an open one. Does nothing while recording.
    void startSession(std::optional<double> targetDuration);
    // Does nothing unless recording, nor when called again while the session ends (from a slot of changed()).
    // The last streak, the counts and the end time are written together; what the file refuses for a passing
    // reason is kept and written at the next opportunity.
    void endSession();
    // For the end of the program: ends a recording session and writes everything kept. What still cannot be
    // written then is lost, with one log line. Safe to call again.
    void shutDown();

    // What the two timers do while a session records; public so that tests can fire them without waiting.
    void tick();
    void flush();

signals:
    void changed();

private:
    void record(std::int64_t keyCode, std::uint64_t flags);
    void finalizeStreak();
    void end(RetryQueue::Attempt attempt);
    // Writes everything kept, waiting a while for a file that another program holds.
    void writeKept(RetryQueue::Attempt attempt, const char* failurePrefix);
    void leaveLostSession();
    void endLostSession();
    void startRepeatingTimer(QTimer*& timer, std::chrono::milliseconds interval, void (SessionManager::*onTimeout)());
    void stopTimers();
    TimePoint currentTime() const { return m_clock(); }

    template <typename T> void publish(T& property, T value)
    {
        property = std::move(value);
        emit changed();
    }

    bool m_isRecording = false;
    bool m_isEnding = false;
    // The session's totals: the other keys are the difference, so no per-kind map is kept beside them.
    std::int64_t m_backspaceCount = 0;
    std::int64_t m_totalKeystrokes = 0;
    std::int64_t m_currentStreak = 0;
    std::int64_t m_sessionLongestCount = 0;
    double m_sessionLongestDuration = 0;
    std::int64_t m_historicalLongestCount = 0;
    double m_historicalLongestDuration = 0;
    std::optional<TimePoint> m_currentStreakStart;
    std::optional<TimePoint> m_sessionStart;
    std::optional<double> m_targetDuration;
    std::function<void()> m_playBell;
    Clock m_clock;
    TimePoint m_now;
    QTimer* m_uiTimer = nullptr;
    bool m_needsPermission = false;
    Database& m_db;
    Preferences& m_preferences;
    KeyTap m_tap;
    std::optional<std::int64_t> m_currentSessionID;
    KeyCounts m_pending;
    QTimer* m_flushTimer = nullptr;
    std::chrono::milliseconds m_heldFileWait;
    // What the file refused for a passing reason, written again at the next opportunity.
    RetryQueue m_retryQueue;
};
