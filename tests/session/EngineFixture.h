#pragma once

#include "session/Log.h"
#include "session/Preferences.h"
#include "session/SessionManager.h"
#include "store/DatabaseDate.h"
#include "support/FakeKeyTapBackend.h"
#include "support/TempDir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

// Holds the data file's write lock from a second connection, as another program would, until released.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file)
        : m_connection(file, SQLite::OPEN_READWRITE)
    {
        m_connection.exec("BEGIN IMMEDIATE");
    }
    ~WriteLock() { release(); }
    void release()
    {
        if (!m_released)
            m_connection.exec("ROLLBACK");
        m_released = true;
    }

private:
    SQLite::Database m_connection;
    bool m_released = false;
};

inline constexpr const char* lockedFile = "SQLite error 5: database is locked";

// The engine's log lines for writes that failed because another program holds the write lock.
inline const std::string startFailed = std::string("morlindo: failed to start session: ") + lockedFile;
inline const std::string persistFailed = std::string("morlindo: failed to persist streak: ") + lockedFile;
inline const std::string flushFailed = std::string("morlindo: flush failed: ") + lockedFile;
inline const std::string endFailed = std::string("morlindo: failed to end session: ") + lockedFile;
// When writes get through again after failing.
inline const std::string writingAgain = "morlindo: the data file takes writes again; everything kept is written";

// An engine on a real data file in a temporary folder, with a clock, a keyboard and a bell the test controls.
// Preferences start as the application sets them up: "playSessionBell" registered as true.
struct EngineRig {
    using TimePoint = SessionManager::TimePoint;

    // `heldFileWait`: how long the last writes of a session wait for a held file; by default not at all, so that a
    // test that holds the file itself sees the failure at once.
    explicit EngineRig(std::chrono::milliseconds heldFileWait = std::chrono::milliseconds::zero())
        : heldFileWait(heldFileWait)
    {
        preferences.registerDefaults({{PreferenceKey::playSessionBell, true}});
    }

    std::filesystem::path dataFile() const { return folder / "morlindo.sqlite"; }

    void advance(double seconds)
    {
        now += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
    }

    // Reads of the data file, from a connection of their own.
    std::int64_t sqlInt(const std::string& sql) const
    {
        SQLite::Database connection(dataFile(), SQLite::OPEN_READONLY);
        return connection.execAndGet(sql).getInt64();
    }
    std::string sqlText(const std::string& sql) const
    {
        SQLite::Database connection(dataFile(), SQLite::OPEN_READONLY);
        return connection.execAndGet(sql).getString();
    }
    // "backspace=1,other=7" for one session; "" without rows.
    std::string storedCounts(std::int64_t sessionID) const
    {
        return sqlText("SELECT ifnull(group_concat(kind || '=' || count), '') FROM (SELECT * FROM key_counts "
                       "WHERE session_id = "
                       + std::to_string(sessionID) + " ORDER BY kind)");
    }
    // "5:1500,2:300" (length:duration_ms) in the order written; "" without rows.
    std::string storedStreaks() const
    {
        return sqlText("SELECT ifnull(group_concat(length || ':' || duration_ms), '') FROM "
                       "(SELECT * FROM streaks ORDER BY id)");
    }
    std::int64_t lastSessionID() const { return sqlInt("SELECT ifnull(max(id), 0) FROM sessions"); }

    std::chrono::milliseconds heldFileWait;
    TempDir folder;
    TimePoint now = *parseDatabaseDate("2026-05-04 10:00:00.000");
    Database db{dataFile(), [this] { return now; }};
    Preferences preferences{QString::fromStdString((folder / "morlindo.conf").string())};
    FakeKeyboard keyboard;
    // One entry per ring of the bell: whether the session was recording at that moment.
    std::vector<bool> rings;
    SessionManager engine{db, preferences, std::make_unique<FakeKeyTapBackend>(keyboard),
                          [this] { rings.push_back(engine.isRecording()); }, [this] { return now; }, heldFileWait};
};

// The rig, with the engine's log lines caught for the test, and helpers to type.
class EngineFixture : public ::testing::Test, protected EngineRig {
protected:
    explicit EngineFixture(std::chrono::milliseconds heldFileWait = std::chrono::milliseconds::zero())
        : EngineRig(heldFileWait)
    {
        m_previousSink = setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    ~EngineFixture() override { setLogSink(m_previousSink); }
    // Lets `seconds` pass with a tick at every second, as the running timer would.
    void tickFor(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            advance(1);
            engine.tick();
        }
    }

    static constexpr std::int64_t letterKey = 0;
    void type(std::string_view letters)
    {
        for (std::size_t i = 0; i < letters.size(); ++i)
            keyboard.press(letterKey);
    }
    void backspace(std::uint64_t flags = 0) { keyboard.press(keycodes::backspace, flags); }

    // The timers the engine owns and that still run.
    std::vector<int> runningTimerIntervals() const
    {
        std::vector<int> intervals;
        for (const QTimer* timer : engine.findChildren<QTimer*>()) {
            if (timer->isActive())
                intervals.push_back(timer->interval());
        }
        std::sort(intervals.begin(), intervals.end());
        return intervals;
    }

    std::vector<std::string> logLines;

private:
    LogSink m_previousSink;
};
