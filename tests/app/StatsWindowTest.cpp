/*
 * Tests StatsWindow against a real database in a temporary folder. show() creates a window and a
 * StatsView only when none is open, and otherwise brings back the open one; closing destroys both.
 * A view whose read failed reads the store again on the next show(), while a complete one does
 * not. addSession supplies the finished sessions that count as chart points.
 */
#include "app/StatsWindow.h"

#include "session/Log.h"
#include "stats/StatsView.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QPointer>
#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One finished session with counted keys, so that it is a point of the chart.
void addSession(Database& db)
{
    // Both optional fields are left empty; the session needs only counted keys and an end to
    // become a point.
    const std::int64_t id = db.startSession(std::nullopt, std::nullopt);
    KeyCounts counts;
    counts[KeyKind::other] = 9;
    counts[KeyKind::backspace] = 1;
    db.incrementCounts(id, counts);
    // Ending the session is what makes it finished, and so part of the chart.
    db.endSession(id);
}

} // namespace

TEST(StatsWindow, EachOpeningLoadsAFreshViewOnceAndClosingDestroysIt)
{
    TempDir folder;
    Database db(folder / "morlindo.sqlite");
    addSession(db);
    StatsWindow scene(db);
    // No window exists before the first show().
    EXPECT_EQ(scene.window(), nullptr);

    scene.show();
    // QPointer turns null when its object is destroyed, which lets the test see the deletion after
    // close().
    QPointer<QWidget> window = scene.window();
    QPointer<StatsView> view = scene.view();
    ASSERT_TRUE(window && view);
    ASSERT_TRUE(processEventsUntil([&] { return window->isVisible(); }));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle().toStdString(), "morlindo: your progress");
    EXPECT_EQ(window->size(), QSize(640, 460));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window can be resized";
    EXPECT_EQ(view->geometry(), window->rect());
    EXPECT_EQ(view->points().size(), 1u);

    // Choosing "Show stats" again raises the open window; nothing is read again.
    int loads = 0;
    // Connected after the first load, so only a read caused by the second show() would count.
    QObject::connect(view, &StatsView::loaded, [&] { ++loads; });
    // A second session in the store would make a new read show two points instead of one.
    addSession(db);
    scene.show();
    EXPECT_EQ(scene.window(), window.data());
    EXPECT_EQ(scene.view(), view.data());
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(view->points().size(), 1u);

    window->close();
    // Deletion happens later, from the event loop, so the test processes events until both
    // pointers are null.
    ASSERT_TRUE(processEventsUntil([&] { return window.isNull() && view.isNull(); }))
        << "closing left the window or its content behind";
    EXPECT_EQ(scene.window(), nullptr);

    scene.show();
    ASSERT_NE(scene.view(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return scene.window()->isVisible(); }));
    // A new opening reads the store again and sees the session added while the first window was
    // open.
    EXPECT_EQ(scene.view()->points().size(), 2u) << "a new opening reads the store again";
}

TEST(StatsWindow, AMinimisedWindowComesBackWhenChosenAgain)
{
    TempDir folder;
    Database db(folder / "morlindo.sqlite");
    StatsWindow scene(db);
    scene.show();
    // Minimised while open, so the second show() finds an existing window to restore rather than a
    // new one.
    scene.window()->showMinimized();
    scene.show();
    EXPECT_FALSE(scene.window()->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(scene.window()->isVisible());
}

TEST(StatsWindow, AReadThatFailedIsLoggedAndTheOpenWindowChosenAgainReadsAgain)
{
    TempDir folder;
    Database db(folder / "morlindo.sqlite");
    addSession(db);
    db.recordStreak(1, 9, 2.0);
    struct CaughtLines {
        std::vector<std::string> lines;
        // Installs a sink that keeps each line and keeps the sink it replaced; the destructor puts
        // that one back, even when an assertion leaves the test early.
        LogSink previous = setLogSink([this](std::string_view line) { lines.emplace_back(line); });
        ~CaughtLines() { setLogSink(previous); }
    } log;
    std::vector<std::string>& lines = log.lines;
    // A separate connection to the same file changes the schema behind db, as another program
    // would.
    const auto otherProgram
        = [&](const char* sql) { SQLite::Database(folder / "morlindo.sqlite", SQLite::OPEN_READWRITE).exec(sql); };

    // With the streaks table renamed, reading the best streak fails while sessions can still be
    // read.
    otherProgram("ALTER TABLE streaks RENAME TO streaks_elsewhere");
    StatsWindow scene(db);
    scene.show();
    ASSERT_NE(scene.view(), nullptr);
    EXPECT_EQ(scene.view()->points().size(), 1u) << "what could be read is shown";
    EXPECT_FALSE(scene.view()->bestStreak());
    EXPECT_EQ(lines,
              std::vector<std::string>{"morlindo: failed to load stats: SQLite error 1: no such table: streaks"});

    otherProgram("ALTER TABLE streaks_elsewhere RENAME TO streaks");
    int loads = 0;
    QObject::connect(scene.view(), &StatsView::loaded, [&] { ++loads; });
    // The open window's read had failed, so this show() reads again and now finds the streak.
    scene.show();
    ASSERT_TRUE(scene.view()->bestStreak());
    EXPECT_EQ(scene.view()->bestStreak()->count, 9);
    scene.show();
    // A second show() after a complete read loads nothing more, so the count stays at 1.
    EXPECT_EQ(loads, 1) << "a window that read everything was read again";
    // The successful reads log nothing; only the first failure's line is there.
    EXPECT_EQ(lines.size(), 1u);
}
