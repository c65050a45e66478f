// The accuracy chart on a heavy history (20,000 sessions: five years of a heavy user, as in the store's benchmark)
// and on a typical one (2,000 sessions over a year), whose sessions vary from one to the next: building the chart
// and laying it out (which draws its layers), its first paint, and one hover move (the walk to the nearest session
// and the repaint that it causes). Building and the first paint together stay under 50 ms on the heavy history.
#include "BenchHistory.h"
#include "stats/AccuracyChart.h"
#include "stats/StatsView.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The chart reads no streaks.
constexpr HistoryShape heavy{heavyHistory.sessions, heavyHistory.days, 0};
constexpr HistoryShape typical{typicalHistory.sessions, typicalHistory.days, 0};

// The accuracy card's chart space in the window: 608 wide, 262 high less the padding and the title.
constexpr QSize chartSize{576, 206};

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

// One pointer move over the window's chart that hovers another session: the walk over every session, the
// points, the rule and the tooltip changed in place, and the repaint of what changed. The window's own chart, as
// the user hovers it: every chart of the view follows its selection, so a second chart would add its work.
void BM_hoverMove(benchmark::State& state, HistoryShape shape)
{
    const auto view = loadedView(shape);
    auto* chart = view->findChild<AccuracyChart*>();
    if (!chart)
        std::abort();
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
