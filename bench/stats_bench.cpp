// The statistics window on a heavy history (20,000 sessions and 2,000,000 streaks: five years of a heavy user, as
// in the store's benchmark) and on a typical one (2,000 sessions and 200,000 streaks over a year): load() with its
// three reads, the three reads alone, and the first paint; and load() on an empty history, where it is almost
// only the window's own work. The window's own work is load minus the reads, plus the paint.
#include "stats/StatsView.h"

#include <QApplication>
#include <QPixmap>
#include <QtGlobal>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <unicode/calendar.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace {

constexpr int streaksPerSession = 100;

struct HistoryShape {
    int sessions;
    int days; // the sessions are spread evenly over this many days, ending now
};

constexpr HistoryShape heavy{20'000, 5 * 365};
constexpr HistoryShape typical{2'000, 365};
// Reads that cost next to nothing: load() here is almost only the window's own work.
constexpr HistoryShape empty{0, 1};

// A temporary folder for the histories, removed when the benchmarks are done.
struct BenchFolder {
    std::filesystem::path path;
    BenchFolder()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "morlindo-stats-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        path = folder;
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
};

// Writes the history with a few set-based statements: five-minute sessions with both kinds of counts and a
// hundred streaks of 1 to 120 keys each.
void buildHistory(const std::filesystem::path& file, HistoryShape shape)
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
        "strftime('%Y-%m-%d %H:%M:%f', ?2 + i * ?3 + 300, 'unixepoch'), 300 FROM n");
    sessions.bind(1, shape.sessions);
    sessions.bind(2, static_cast<double>(now) - shape.days * 86'400.0);
    sessions.bind(3, spacing);
    sessions.exec();
    connection.exec("INSERT INTO key_counts (session_id, kind, count) "
                    "SELECT id, kind, 40 + id % 700 FROM sessions, (SELECT 'backspace' AS kind UNION ALL SELECT "
                    "'other')");
    SQLite::Statement streaks(connection,
                              "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j + 1 < ?1) "
                              "INSERT INTO streaks (session_id, length, duration_ms) "
                              "SELECT id, 1 + (id * 7919 + j * 104729) % 120, (1 + (id * 7919 + j * 104729) % 120) "
                              "* 210 FROM sessions, k");
    streaks.bind(1, streaksPerSession);
    streaks.exec();
    connection.exec("COMMIT");
}

Database& history(HistoryShape shape)
{
    static const BenchFolder folder;
    static std::map<int, std::unique_ptr<Database>> histories;
    auto& db = histories[shape.sessions];
    if (!db) {
        const auto file = folder.path / (std::to_string(shape.sessions) + ".sqlite");
        buildHistory(file, shape);
        db = std::make_unique<Database>(file);
    }
    return *db;
}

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
BENCHMARK_CAPTURE(BM_reads, empty, empty)->Unit(benchmark::kMillisecond);

// Showing a fresh view inside a window already on screen, as the application does at each opening: load() with
// its reads, the cards taking the values, the layout.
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
        benchmark::DoNotOptimize(view->points().data());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_load, heavy, heavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_load, typical, typical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_load, empty, empty)->Unit(benchmark::kMillisecond);

// The first paint of a loaded view. Each iteration loads a fresh view outside the timing first, which on the heavy
// history takes far longer than the paint: a fixed number of iterations keeps the run short.
void BM_firstPaint(benchmark::State& state, HistoryShape shape)
{
    auto& db = history(shape);
    QWidget window;
    window.show();
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<StatsView>(db, &window);
        view->show();
        state.ResumeTiming();
        benchmark::DoNotOptimize(view->grab());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_firstPaint, heavy, heavy)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_firstPaint, typical, typical)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
