#pragma once

#include "stats/FormatLocales.h"
#include "store/Database.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// The first session of `points` whose id is `id`; null when `id` is absent or no session carries it. The list is
// walked at every call and nothing is cached, so no pointer can outlive the list it points into.
const Database::SessionStat* findHoveredPoint(const std::vector<Database::SessionStat>& points,
                                              std::optional<std::int64_t> id);

// The content of the window "morlindo: your progress": the history loaded from the store when the content is
// first shown, the chart's hover selection, and the layout of the three summary cards above the accuracy card.
// It only reads the store, on the main thread. The reads wait a while for a data file that another program holds,
// as opening the store does; a read that fails all the same shows as its empty value, is announced by
// loadFailed(), and is tried again the next time the content is shown. The standard shortcut to close a window
// closes the window it fills.
class StatsView : public QWidget {
    Q_OBJECT
public:
    // Device-independent pixels.
    static constexpr qreal grid = 16;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal statCardHeight = 150;

    static QColor accuracyColor();
    static QColor wpmColor();

    // Reads nothing yet; the content is fixed at 640 x 460. The formats' locales are the environment's (see
    // FormatLocales), the time zone ICU's default. `clock` gives the moment the practice days are counted up to;
    // the three reads of a load together wait at most `heldFileWait` for a held data file.
    explicit StatsView(Database& db, QWidget* parent = nullptr, Database::Clock clock = Database::systemNow,
                       std::chrono::milliseconds heldFileWait = Database::heldFileWait);

    const FormatLocales& formats() const { return m_formats; }

    const std::vector<Database::SessionStat>& points() const { return m_points; }
    std::int64_t dayStreak() const { return m_dayStreak; }
    const std::optional<Database::BestStreak>& bestStreak() const { return m_bestStreak; }

    std::optional<std::int64_t> hoveredID() const { return m_hoveredID; }
    const Database::SessionStat* hoveredPoint() const { return findHoveredPoint(m_points, m_hoveredID); }
    // The hover handling's only write. Every call emits hoveredIDChanged(), also one that keeps the value.
    void setHoveredID(std::optional<std::int64_t> id);

    // For a window that is shown again while it is open (chosen again from the menu): loads the history again when
    // a read of the last load failed, else does nothing.
    void loadAgainIfIncomplete();

signals:
    void hoveredIDChanged();
    // After load() has assigned points, dayStreak and bestStreak.
    void loaded();
    // After a load in which a read failed, with the description of the first failure.
    void loadFailed(const QString& error);

protected:
    // The first show loads the history, and so does a later one after a load in which a read failed; an open
    // window that has read everything is never reloaded.
    void showEvent(QShowEvent* event) override;

private:
    void load();

    Database& m_db;
    Database::Clock m_clock;
    std::chrono::milliseconds m_heldFileWait;
    const FormatLocales m_formats = FormatLocales::fromEnvironment();
    std::vector<Database::SessionStat> m_points;
    std::int64_t m_dayStreak = 0;
    std::optional<Database::BestStreak> m_bestStreak;
    std::optional<std::int64_t> m_hoveredID;
    bool m_hasLoaded = false;
    bool m_loadFailed = false;
};
