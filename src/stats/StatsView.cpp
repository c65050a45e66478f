/*
 * Builds the progress content and loads the history it shows. The constructor lays out three
 * summary cards in a row above the accuracy card; the two streak cards read the view's fields and
 * refresh on loaded(). load() runs on the first show, and again on a later show or a
 * loadAgainIfIncomplete() call while the last load had a failed read. It sends its three reads
 * through one HistoryReads, so they share one deadline for a held data file and one record of the
 * first failure, then stores the results and emits loaded() before loadFailed().
 */
#include "stats/StatsView.h"

#include "stats/AccuracyCard.h"
#include "stats/SummaryCards.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <unicode/calendar.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int contentWidth = 640;
constexpr int contentHeight = 460;

// The reads of one load: each waits for a held data file as long as is left of the load's time, and a read that
// fails gives way to its empty value and the next read runs. The first failure is kept.
class HistoryReads {
public:
    // The deadline is fixed here, so the reads of one load share the budget: with 500 ms, a first
    // read that waits 300 ms leaves the second at most 200.
    HistoryReads(Database& db, std::chrono::milliseconds heldFileWait)
        : m_db(db)
        , m_deadline(std::chrono::steady_clock::now() + heldFileWait)
    {
    }

    template <typename T, typename Read> T readOr(T substitute, Read read)
    {
        // Rounding up keeps a remainder such as 0.4 ms at 1 ms instead of 0; once the deadline has
        // passed, the negative remainder is raised to zero below.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        // The wait scope raises the busy timeout for this read only and sets it back to zero when
        // it ends, which also happens when read() throws.
        const Database::HeldFileWait wait(m_db, std::max(left, std::chrono::milliseconds::zero()));
        try {
            return read();
        } catch (const std::exception& error) {
            // A later failure still returns its substitute, but its description is dropped.
            if (!m_failure)
                m_failure = QString::fromUtf8(error.what());
            return substitute;
        }
    }

    const std::optional<QString>& failure() const { return m_failure; }

private:
    Database& m_db;
    std::chrono::steady_clock::time_point m_deadline;
    std::optional<QString> m_failure;
};

} // namespace

// The pointer is the address of an element inside `points`, so it stays valid only until that
// vector is reassigned, as each load does.
const Database::SessionStat* findHoveredPoint(const std::vector<Database::SessionStat>& points,
                                              std::optional<std::int64_t> id)
{
    if (!id)
        return nullptr;
    for (const auto& point : points) {
        if (point.id == *id)
            return &point;
    }
    return nullptr;
}

QColor StatsView::accuracyColor()
{
    return QColor::fromRgb(71, 71, 186);
}

QColor StatsView::wpmColor()
{
    return QColor::fromRgb(16, 16, 19);
}

StatsView::StatsView(Database& db, QWidget* parent, Database::Clock clock, std::chrono::milliseconds heldFileWait)
    : QWidget(parent)
    , m_db(db)
    , m_clock(std::move(clock))
    , m_heldFileWait(heldFileWait)
{
    setFixedSize(contentWidth, contentHeight);

    // The grid of 16 serves as both the margin around the content and the gap between cards.
    const int spacing = static_cast<int>(grid);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(new StreakBox(*this));
    row->addWidget(new BestStreakBox(*this));
    row->addWidget(new RequestBox);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing, spacing, spacing, spacing);
    column->setSpacing(spacing);
    column->addLayout(row);
    // Stretch factor 1 gives the accuracy card all the height that the fixed-height card row
    // leaves.
    column->addWidget(new AccuracyCard(*this, this), 1);

    // The platform's shortcut that closes a window (Ctrl+W) closes the one this content fills.
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, [this] { window()->close(); });
}

void StatsView::setHoveredID(std::optional<std::int64_t> id)
{
    m_hoveredID = id;
    emit hoveredIDChanged();
}

void StatsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hasLoaded && !m_loadFailed)
        return;
    // Set before load() so that a show after a successful load returns early.
    m_hasLoaded = true;
    load();
}

void StatsView::loadAgainIfIncomplete()
{
    if (m_loadFailed)
        load();
}

void StatsView::load()
{
    // A new HistoryReads for every load gives each load a fresh deadline and clears the previous
    // failure.
    HistoryReads reads(m_db, m_heldFileWait);
    m_points = reads.readOr(std::vector<Database::SessionStat>{}, [this] { return m_db.sessionStats(); });
    m_dayStreak = reads.readOr<std::int64_t>(0, [this]() -> std::int64_t {
        // The user's calendar, in the dates' locale and the default time zone.
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(m_formats.dates, status));
        // A calendar that cannot be made yields a streak of 0 without throwing, so it is not
        // counted as a failed read.
        if (U_FAILURE(status) || !calendar)
            return 0;
        return m_db.currentDayStreak(*calendar, m_clock());
    });
    m_bestStreak
        = reads.readOr<std::optional<Database::BestStreak>>(std::nullopt, [this] { return m_db.bestTypingStreak(); });
    // This flag decides whether the next show or loadAgainIfIncomplete() loads again.
    m_loadFailed = reads.failure().has_value();
    // Emitted after failed reads too, so the cards show the substituted empty values.
    emit loaded();
    if (reads.failure())
        emit loadFailed(*reads.failure());
}
