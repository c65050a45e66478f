// The accuracy chart on a heavy history (20,000 sessions: five years of a heavy user, as in the store's benchmark)
// and on a typical one (2,000 sessions over a year): building the chart, its first paint, and one hover move (the
// walk to the nearest session and the repaint that it causes).
#include "stats/AccuracyChart.h"
#include "stats/StatsView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtGlobal>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

struct HistoryShape {
    int sessions;
    int days; // the sessions are spread evenly over this many days, ending now
};

constexpr HistoryShape heavy{20'000, 5 * 365};
constexpr HistoryShape typical{2'000, 365};

// The accuracy card's chart space in the window: 608 wide, 262 high less the padding and the title.
constexpr QSize chartSize{576, 206};

// A temporary folder for the histories, removed when the benchmarks are done.
struct BenchFolder {
    std::filesystem::path path;
    BenchFolder()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "morlindo-chart-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        path = folder;
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
};

// Five-minute sessions with both kinds of counts: 40 to 739 other keys and a varying share of backspaces, so that
// accuracy and words per minute both zigzag; every tenth session was never ended and has no words per minute.
void buildHistory(const std::filesystem::path& file, HistoryShape shape)
{
    {
        Database created(file);
    } // the schema, exactly as the program makes it

    const auto now
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    SQLite::Database connection(file, SQLite::OPEN_READWRITE);
    connection.exec("BEGIN");
    SQLite::Statement sessions(connection,
                               "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
                               "INSERT INTO sessions (id, started_at, ended_at, target_seconds) "
                               "SELECT i + 1, strftime('%Y-%m-%d %H:%M:%f', ?2 + i * ?3, 'unixepoch'), "
                               "CASE WHEN i % 10 = 9 THEN NULL "
                               "ELSE strftime('%Y-%m-%d %H:%M:%f', ?2 + i * ?3 + 300, 'unixepoch') END, 300 FROM n");
    sessions.bind(1, shape.sessions);
    sessions.bind(2, static_cast<double>(now) - shape.days * 86'400.0);
    sessions.bind(3, shape.days * 86'400.0 / shape.sessions);
    sessions.exec();
    connection.exec("INSERT INTO key_counts (session_id, kind, count) "
                    "SELECT id, 'other', 40 + id % 700 FROM sessions UNION ALL "
                    "SELECT id, 'backspace', (id * 7919) % 97 FROM sessions WHERE (id * 7919) % 97 > 0");
    connection.exec("COMMIT");
}

Database& history(HistoryShape shape)
{
    static const BenchFolder folder;
    static std::unique_ptr<Database> heavyDB;
    static std::unique_ptr<Database> typicalDB;
    auto& db = shape.sessions == heavy.sessions ? heavyDB : typicalDB;
    if (!db) {
        const auto file = folder.path / (std::to_string(shape.sessions) + ".sqlite");
        buildHistory(file, shape);
        db = std::make_unique<Database>(file);
    }
    return *db;
}

// A loaded view, as the window holds it when the accuracy card makes its chart.
std::unique_ptr<StatsView> loadedView(HistoryShape shape)
{
    auto view = std::make_unique<StatsView>(history(shape));
    view->show();
    QApplication::processEvents();
    if (view->points().size() != std::size_t(shape.sessions))
        std::abort();
    return view;
}

// A window on screen at the chart's size, as the accuracy card is when it makes its chart.
std::unique_ptr<QWidget> shownCard()
{
    auto card = std::make_unique<QWidget>();
    card->resize(chartSize);
    card->show();
    QApplication::processEvents();
    return card;
}

// The chart made from the loaded points, shown and laid out in the card, ready to paint.
std::unique_ptr<AccuracyChart> chartIn(StatsView& view, QWidget& card)
{
    auto chart = std::make_unique<AccuracyChart>(view, &card);
    chart->setGeometry(card.rect());
    chart->show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return chart;
}

void BM_build(benchmark::State& state, HistoryShape shape)
{
    const auto view = loadedView(shape);
    const auto card = shownCard();
    for (auto _ : state) {
        auto chart = chartIn(*view, *card);
        state.PauseTiming();
        chart.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_build, heavy, heavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_build, typical, typical)->Unit(benchmark::kMillisecond);

// The first paint of a chart just built, into the window.
void BM_firstPaint(benchmark::State& state, HistoryShape shape)
{
    const auto view = loadedView(shape);
    const auto card = shownCard();
    for (auto _ : state) {
        state.PauseTiming();
        auto chart = chartIn(*view, *card);
        state.ResumeTiming();
        chart->repaint();
        state.PauseTiming();
        chart.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_firstPaint, heavy, heavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_firstPaint, typical, typical)->Unit(benchmark::kMillisecond);

// One pointer move over a chart on screen that hovers another session: the walk over every session, the
// points, the rule and the tooltip changed in place, and the repaint of what changed.
void BM_hoverMove(benchmark::State& state, HistoryShape shape)
{
    const auto view = loadedView(shape);
    const auto card = shownCard();
    const auto chart = chartIn(*view, *card);
    QApplication::processEvents();
    QWidget* area = chart->hoverArea();
    const QPointF left(area->width() * 0.3, area->height() / 2.0);
    const QPointF right(area->width() * 0.7, area->height() / 2.0);
    bool toRight = true;
    for (auto _ : state) {
        const QPointF at = toRight ? right : left;
        toRight = !toRight;
        QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        QApplication::processEvents();
    }
    if (!view->hoveredID())
        state.SkipWithError("the pointer hovered nothing");
}
BENCHMARK_CAPTURE(BM_hoverMove, heavy, heavy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_hoverMove, typical, typical)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
