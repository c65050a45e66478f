// The statistics window on a heavy history (20,000 sessions and 2,000,000 streaks: five years of a heavy user, as
// in the store's benchmark), on a typical one (2,000 sessions and 200,000 streaks over a year) and on a month of
// practice (30 sessions): load() with its three reads and the layout, the three reads alone, and the first paint;
// and load() on an empty history, where it is almost only the window's own work. The window's own work is load
// minus the reads, plus the paint; the paint of five years should cost no more than twice that of a month.
#include "BenchHistory.h"
#include "stats/StatsView.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <unicode/calendar.h>

#include <memory>

namespace {

constexpr HistoryShape heavy = heavyHistory;
constexpr HistoryShape typical = typicalHistory;
constexpr HistoryShape month{30, 30};
// Reads that cost next to nothing: load() here is almost only the window's own work.
constexpr HistoryShape empty{0, 1};

// The three reads of load(), straight from the store: what the window cannot make cheaper.
void BM_reads(benchmark::State& state, HistoryShape shape)
{
    auto& db = history(shape);
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.sessionStats());
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
        benchmark::DoNotOptimize(db.currentDayStreak(*calendar, Database::systemNow()));
        benchmark::DoNotOptimize(db.bestTypingStreak());
    }
}
BENCHMARK_CAPTURE(BM_reads, heavy, heavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_reads, typical, typical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_reads, month, month)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_reads, empty, empty)->Unit(benchmark::kMillisecond);

// Showing a fresh view inside a window already on screen, as the application does at each opening: load() with
// its reads, the cards taking the values, the layout (in which the chart draws its layers).
void BM_load(benchmark::State& state, HistoryShape shape)
{
    auto& db = history(shape);
    QWidget window;
    window.show();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<StatsView>(db, &window);
        state.ResumeTiming();
        view->show();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(view->points().data());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_load, heavy, heavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_load, typical, typical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_load, month, month)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_load, empty, empty)->Unit(benchmark::kMillisecond);

// The window's first paint once it has appeared: a fresh view, loaded and laid out outside the timing, painted into
// the window. Each iteration loads first, which on the heavy history takes far longer than the paint: a fixed
// number of iterations keeps the run short.
void BM_firstPaint(benchmark::State& state, HistoryShape shape)
{
    auto& db = history(shape);
    QWidget window;
    window.resize(640, 460);
    window.show();
    QApplication::processEvents(); // exposed, so that a repaint paints
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<StatsView>(db, &window);
        view->show();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.ResumeTiming();
        view->repaint();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_firstPaint, heavy, heavy)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_firstPaint, typical, typical)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK_CAPTURE(BM_firstPaint, month, month)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
