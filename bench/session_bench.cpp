// The engine's key path: what one key costs between the key tap and the engine's figures, and what a flush costs.
#include "AllocationCount.h"
#include "session/Preferences.h"
#include "session/SessionManager.h"
#include "support/FakeKeyTapBackend.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// An engine recording an open session on a data file of its own.
struct EngineOnFreshFile {
    EngineOnFreshFile() { engine.startSession(std::nullopt); }

    TempDir folder;
    FakeKeyboard keyboard;
    Database db{folder / "morlindo.sqlite"};
    Preferences preferences{QString::fromStdString((folder / "morlindo.conf").string())};
    SessionManager engine{db, preferences, std::make_unique<FakeKeyTapBackend>(keyboard), [] {}};
};

constexpr std::int64_t letterKey = 0;

void BM_recordLetter(benchmark::State& state)
{
    EngineOnFreshFile fixture;
    const long before = allocationCount();
    for (auto _ : state)
        fixture.keyboard.press(letterKey);
    state.counters["allocations_per_key"]
        = benchmark::Counter(static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_recordLetter);

// A letter, then the backspace that closes its streak and stores it: one write transaction.
void BM_recordBackspaceClosingStreak(benchmark::State& state)
{
    EngineOnFreshFile fixture;
    for (auto _ : state) {
        fixture.keyboard.press(letterKey);
        fixture.keyboard.press(keycodes::backspace);
    }
}
BENCHMARK(BM_recordBackspaceClosingStreak)->Unit(benchmark::kMicrosecond);

// Five seconds of brisk typing, then the flush that writes both kinds.
void BM_flush(benchmark::State& state)
{
    EngineOnFreshFile fixture;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 30; ++i)
            fixture.keyboard.press(letterKey);
        fixture.engine.tick(); // keeps the clock moving, as the running timer would
        state.ResumeTiming();
        fixture.engine.flush();
    }
}
BENCHMARK(BM_flush)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
