// The store's operations on the history of a heavy user of five years: 20,000 sessions, 2,000,000 streak rows
// and 40,000 key_counts rows.
#include "BenchHistory.h"
#include "store/Database.h"
#include "store/DatabaseDate.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int sessionCount = 20'000;
constexpr int streaksPerSession = 100;

std::filesystem::path historyFile()
{
    static const BenchFolder folder;
    return folder.path / "morlindo.sqlite";
}

void buildHistory(const std::filesystem::path& file)
{
    {
        Database created(file);
    } // the schema, exactly as the program makes it

    SQLite::Database connection(file, SQLite::OPEN_READWRITE);
    connection.exec("BEGIN");
    SQLite::Statement session(connection,
                              "INSERT INTO sessions (started_at, ended_at, target_seconds) "
                              "VALUES (?, ?, ?)");
    SQLite::Statement count(connection, "INSERT INTO key_counts (session_id, kind, count) VALUES (?, ?, ?)");
    SQLite::Statement streak(connection, "INSERT INTO streaks (session_id, length, duration_ms) VALUES (?, ?, ?)");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(1, 120);

    // About eleven sessions a day over five years, ending today.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const auto spacing
        = std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::days(5 * 365)) / sessionCount;
    for (int i = 0; i < sessionCount; ++i) {
        const auto start = today - std::chrono::days(5 * 365) + spacing * i;
        session.bind(1, databaseDateText(start));
        session.bind(2, databaseDateText(start + std::chrono::minutes(5)));
        session.bind(3, 300);
        session.exec();
        session.reset();
        const auto id = connection.getLastInsertRowid();
        for (const char* kind : {"backspace", "other"}) {
            count.bind(1, id);
            count.bind(2, kind);
            count.bind(3, 40 + i % 700);
            count.exec();
            count.reset();
        }
        for (int s = 0; s < streaksPerSession; ++s) {
            const int keys = length(random);
            streak.bind(1, id);
            streak.bind(2, keys);
            streak.bind(3, keys * 210);
            streak.exec();
            streak.reset();
        }
    }
    connection.exec("COMMIT");
}

Database& history()
{
    static std::unique_ptr<Database> db = [] {
        buildHistory(historyFile());
        return std::make_unique<Database>(historyFile());
    }();
    return *db;
}

void BM_allTimeLongestStreak(benchmark::State& state)
{
    auto& db = history();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.allTimeLongestStreak());
}
BENCHMARK(BM_allTimeLongestStreak)->Unit(benchmark::kMillisecond);

void BM_bestTypingStreak(benchmark::State& state)
{
    auto& db = history();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.bestTypingStreak());
}
BENCHMARK(BM_bestTypingStreak)->Unit(benchmark::kMillisecond);

void BM_sessionStats(benchmark::State& state)
{
    auto& db = history();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.sessionStats());
}
BENCHMARK(BM_sessionStats)->Unit(benchmark::kMillisecond);

void BM_currentDayStreak(benchmark::State& state)
{
    auto& db = history();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::createTimeZone("Europe/Berlin"), icu::Locale::getUS(), status));
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.currentDayStreak(*calendar, now));
}
BENCHMARK(BM_currentDayStreak)->Unit(benchmark::kMillisecond);

// One flush: both kinds, into a session that already has its rows.
void BM_incrementCounts(benchmark::State& state)
{
    auto& db = history();
    KeyCounts deltas;
    deltas[KeyKind::backspace] = 3;
    deltas[KeyKind::other] = 41;
    for (auto _ : state)
        db.incrementCounts(sessionCount, deltas);
}
BENCHMARK(BM_incrementCounts)->Unit(benchmark::kMicrosecond);

void BM_recordStreak(benchmark::State& state)
{
    auto& db = history();
    for (auto _ : state)
        db.recordStreak(sessionCount, 23, 4.2);
}
BENCHMARK(BM_recordStreak)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
