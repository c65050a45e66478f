#pragma once

// Histories for the benchmarks, in temporary data files made exactly as the program makes them.
#include "store/Database.h"
#include "support/TempDir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

struct HistoryShape {
    int sessions;
    int days; // the sessions are spread evenly over this many days, ending now
    int streaksPerSession = 100;
    // Accuracy that changes from one session to the next and every tenth session never ended (no words per
    // minute), as a chart has to draw them; otherwise every session has as many backspaces as other keys.
    bool varied = false;
};

// Five years of a heavy user, as in the store's benchmark, and a year of a typical one.
inline constexpr HistoryShape heavyHistory{20'000, 5 * 365};
inline constexpr HistoryShape typicalHistory{2'000, 365};

// Writes the history with a few set-based statements: five-minute sessions with both kinds of counts (40 to 739
// other keys) and streaks of 1 to 120 keys.
inline void buildHistory(const std::filesystem::path& file, const HistoryShape& shape)
{
    {
        Database created(file);
    } // the schema, exactly as the program makes it

    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double spacing = shape.days * 86'400.0 / shape.sessions;
    SQLite::Database connection(file, SQLite::OPEN_READWRITE);
    connection.exec("BEGIN");
    SQLite::Statement sessions(
        connection,
        "WITH RECURSIVE n(i) AS (SELECT 0 WHERE ?1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO sessions (id, started_at, ended_at, target_seconds) "
        "SELECT i + 1, strftime('%Y-%m-%d %H:%M:%f', ?2 + i * ?3, 'unixepoch'), "
        "CASE WHEN ?4 AND i % 10 = 9 THEN NULL "
        "ELSE strftime('%Y-%m-%d %H:%M:%f', ?2 + i * ?3 + 300, 'unixepoch') END, 300 FROM n");
    sessions.bind(1, shape.sessions);
    sessions.bind(2, static_cast<double>(now) - shape.days * 86'400.0);
    sessions.bind(3, spacing);
    sessions.bind(4, shape.varied);
    sessions.exec();
    SQLite::Statement counts(connection,
                             "INSERT INTO key_counts (session_id, kind, count) "
                             "SELECT id, 'other', 40 + id % 700 FROM sessions UNION ALL "
                             "SELECT id, 'backspace', CASE WHEN ?1 THEN (id * 7919) % 97 ELSE 40 + id % 700 END "
                             "FROM sessions WHERE NOT ?1 OR (id * 7919) % 97 > 0");
    counts.bind(1, shape.varied);
    counts.exec();
    SQLite::Statement streaks(connection,
                              "WITH RECURSIVE k(j) AS (SELECT 0 WHERE ?1 > 0 UNION ALL SELECT j + 1 FROM k "
                              "WHERE j + 1 < ?1) "
                              "INSERT INTO streaks (session_id, length, duration_ms) "
                              "SELECT id, 1 + (id * 7919 + j * 104729) % 120, (1 + (id * 7919 + j * 104729) % 120) "
                              "* 210 FROM sessions, k");
    streaks.bind(1, shape.streaksPerSession);
    streaks.exec();
    connection.exec("COMMIT");
}

// The store on a history of `shape`, made at the first call for that shape and kept until the benchmarks end.
inline Database& history(const HistoryShape& shape)
{
    static const TempDir folder;
    static std::map<std::string, std::unique_ptr<Database>> histories;
    const std::string name = std::to_string(shape.sessions) + "-" + std::to_string(shape.days) + "-"
        + std::to_string(shape.streaksPerSession) + (shape.varied ? "-varied" : "");
    auto& db = histories[name];
    if (!db) {
        const auto file = folder / (name + ".sqlite");
        buildHistory(file, shape);
        db = std::make_unique<Database>(file);
    }
    return *db;
}
