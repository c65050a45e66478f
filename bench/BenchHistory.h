#pragma once

// Histories for the benchmarks, in temporary data files made exactly as the program makes them.
#include "store/Database.h"
#include "support/TempDir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

struct HistoryShape {
    int sessions;
    int days; // the sessions are spread evenly over this many days, ending now
    int streaksPerSession = 100;
};

// Five years of a heavy user, as in the store's benchmark, and a year of a typical one.
inline constexpr HistoryShape heavyHistory{20'000, 5 * 365};
inline constexpr HistoryShape typicalHistory{2'000, 365};

// Writes the history with a few set-based statements: five-minute sessions, every tenth never ended (no words per
// minute), and streaks of 1 to 120 keys. Each session's counts are drawn at random, as real sessions vary from one
// to the next: 40 to 739 other keys and 0 to 96 backspaces (no row for 0, as the program writes none). The seed is
// fixed and the engine's sequence is the same everywhere, so every run draws the same history. The days end at
// `end` (seconds since the epoch), now unless given.
inline void buildHistory(const std::filesystem::path& file, const HistoryShape& shape,
                         std::optional<std::int64_t> end = std::nullopt)
{
    {
        Database created(file);
    } // the schema, exactly as the program makes it

    const auto now = end.value_or(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const double spacing = shape.days * 86'400.0 / shape.sessions;
    SQLite::Database connection(file, SQLite::OPEN_READWRITE);
    connection.exec("BEGIN");
    SQLite::Statement sessions(
        connection,
        "WITH RECURSIVE n(i) AS (SELECT 0 WHERE ?1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO sessions (id, started_at, ended_at, target_seconds) "
        "SELECT i + 1, strftime('%Y-%m-%d %H:%M:%f', ?2 + i * ?3, 'unixepoch'), "
        "CASE WHEN i % 10 = 9 THEN NULL "
        "ELSE strftime('%Y-%m-%d %H:%M:%f', ?2 + i * ?3 + 300, 'unixepoch') END, 300 FROM n");
    sessions.bind(1, shape.sessions);
    sessions.bind(2, static_cast<double>(now) - shape.days * 86'400.0);
    sessions.bind(3, spacing);
    sessions.exec();

    std::mt19937 random(20'240'301);
    SQLite::Statement count(connection, "INSERT INTO key_counts (session_id, kind, count) VALUES (?, ?, ?)");
    const auto insert = [&count](int session, const char* kind, std::uint32_t keys) {
        count.bind(1, session);
        count.bind(2, kind);
        count.bind(3, static_cast<std::int64_t>(keys));
        count.exec();
        count.reset();
    };
    for (int session = 1; session <= shape.sessions; ++session) {
        insert(session, "other", 40 + random() % 700);
        if (const auto backspace = random() % 97; backspace > 0)
            insert(session, "backspace", backspace);
    }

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
        + std::to_string(shape.streaksPerSession);
    auto& db = histories[name];
    if (!db) {
        const auto file = folder / (name + ".sqlite");
        buildHistory(file, shape);
        db = std::make_unique<Database>(file);
    }
    return *db;
}
