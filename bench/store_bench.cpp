// The store's operations on the history of a heavy user of five years: 20,000 sessions, 2,000,000 streak rows
// and some 40,000 key_counts rows.
#include "BenchHistory.h"
#include "store/Database.h"

#include <benchmark/benchmark.h>
#include <unicode/timezone.h>

#include <memory>
#include <vector>

namespace {

// The session that the writes go to: the newest of the history.
constexpr std::int64_t lastSession = heavyHistory.sessions;

void BM_allTimeLongestStreak(benchmark::State& state)
{
    auto& db = history(heavyHistory);
    for (auto _ : state)
        benchmark::DoNotOptimize(db.allTimeLongestStreak());
}
BENCHMARK(BM_allTimeLongestStreak)->Unit(benchmark::kMillisecond);

void BM_bestTypingStreak(benchmark::State& state)
{
    auto& db = history(heavyHistory);
    for (auto _ : state)
        benchmark::DoNotOptimize(db.bestTypingStreak());
}
BENCHMARK(BM_bestTypingStreak)->Unit(benchmark::kMillisecond);

void BM_sessionStats(benchmark::State& state)
{
    auto& db = history(heavyHistory);
    for (auto _ : state)
        benchmark::DoNotOptimize(db.sessionStats());
}
BENCHMARK(BM_sessionStats)->Unit(benchmark::kMillisecond);

void BM_currentDayStreak(benchmark::State& state)
{
    auto& db = history(heavyHistory);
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
    auto& db = history(heavyHistory);
    KeyCounts deltas;
    deltas[KeyKind::backspace] = 3;
    deltas[KeyKind::other] = 41;
    for (auto _ : state)
        db.incrementCounts(lastSession, deltas);
}
BENCHMARK(BM_incrementCounts)->Unit(benchmark::kMicrosecond);

void BM_recordStreak(benchmark::State& state)
{
    auto& db = history(heavyHistory);
    for (auto _ : state)
        db.recordStreak(lastSession, 23, 4.2);
}
BENCHMARK(BM_recordStreak)->Unit(benchmark::kMicrosecond);

// What is left to write after the file was locked for a while: streaks and counts of several flushes, in one
// transaction.
void BM_recordBatch(benchmark::State& state)
{
    auto& db = history(heavyHistory);
    const std::vector<Database::StreakRecord> streaks(static_cast<std::size_t>(state.range(0)), {lastSession, 23, 4.2});
    KeyCounts deltas;
    deltas[KeyKind::backspace] = 3;
    deltas[KeyKind::other] = 41;
    const std::vector<Database::CountsRecord> counts(static_cast<std::size_t>(state.range(0)) / 10,
                                                     {lastSession, deltas});
    for (auto _ : state)
        db.recordBatch(streaks, counts);
}
BENCHMARK(BM_recordBatch)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
