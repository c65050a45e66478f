/*
 * Tests TrayIcon over EngineFixture's engine: its rows follow the session, its toggles write the
 * preferences file, ContextMenu over its StatusNotifierItem opens and closes the menu, other
 * commands leave through commandChosen, and a screen reader reads each row. The fixture drives the
 * engine with type, backspace, advance and tickFor. The tray catches up through queued calls, so
 * each test calls settle before it reads the label or the rows, and shownLines or statusLines turn
 * the menu into text to compare.
 */
#include "app/TrayIcon.h"

#include "app/StatusNotifierItem.h"

#include "session/EngineFixture.h"
#include "support/EventLoop.h"

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tray over the engine tests' engine: a data file of its own, with a keyboard, a clock and a bell the test
// controls.
class TrayIconTest : public EngineFixture {
protected:
    void choose(MenuRow row)
    {
        // An ASSERT in a void helper returns only from the helper; the failure is reported with
        // the row's text.
        QAction* action = tray.action(row);
        ASSERT_TRUE(action->isVisible() && action->isEnabled()) << action->text().toStdString();
        action->trigger();
    }
    // What the menu shows, one line per visible item as MenuViewTest writes them.
    std::vector<std::string> shownLines()
    {
        std::vector<std::string> lines;
        for (const QAction* action : tray.menu().actions()) {
            if (!action->isVisible())
                continue;
            const std::string text = action->text().toStdString();
            // Separators read as "---", disabled rows in parentheses, checkable rows with a [x] or
            // [ ] mark, and other rows as their text.
            if (action->isSeparator())
                lines.push_back("---");
            else if (!action->isEnabled())
                lines.push_back(QStringLiteral("(%1)").arg(action->text()).toStdString());
            else if (action->isCheckable())
                lines.push_back((action->isChecked() ? "[x] " : "[ ] ") + text);
            else
                lines.push_back(text);
        }
        return lines;
    }
    std::vector<std::string> statusLines()
    {
        std::vector<std::string> lines = shownLines();
        // The rows before the first separator: the session's status and its start or end commands,
        // or every row when there is no separator.
        const auto end = std::find(lines.begin(), lines.end(), "---");
        return {lines.begin(), end};
    }
    // Delivers what the event loop's next pass would: the tray's queued catch-up with the engine.
    void settle() { QCoreApplication::sendPostedEvents(&tray, QEvent::MetaCall); }

    // Built after the EngineFixture base, so the engine and preferences exist when the tray takes
    // them.
    TrayIcon tray{engine, preferences, QStringLiteral("v9.9")};
};

} // namespace

TEST_F(TrayIconTest, AnOpenMenuFollowsTheEngineInPlaceAndStaysOpen)
{
    QMenu& menu = tray.menu();
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
    // QPointer turns null if the action is deleted, so the closing comparison also fails when the
    // row was rebuilt.
    const QPointer<QAction> endAction = tray.action(MenuRow::endSession);
    const QSize idleSize = menu.size();
    EXPECT_EQ(statusLines(), (std::vector<std::string>{"Start 5-min session", "Start an open session"}));

    choose(MenuRow::startOpenSession);
    // Before settle the label still shows the idle keyboard, because the tray acts only on the
    // queued call.
    EXPECT_EQ(tray.label().image, TrayIconImage::keyboard) << "nothing is rebuilt inside the engine's signal";
    settle();
    EXPECT_EQ(tray.label(), (TrayLabel{TrayIconImage::keyboardFill, {}}));
    EXPECT_EQ(statusLines(),
              (std::vector<std::string>{
                  "(Recording)", "(0 backspace / 0 others)", "(current streak: 0 characters, 00:00 (0 wpm))",
                  "(longest streak: 0 characters, 00:00 (0 wpm))", "(words per minute: 0)", "End session"}));

    // The first key of a streak, typed after the last tick: its duration is negative until the next tick.
    advance(0.4);
    type("typing");
    backspace();
    type("it");
    settle();
    // 8 keys kept and 1 backspace: 8 / 9 = 88.9%.
    EXPECT_EQ(tray.label().text.toStdString(), "88.9%");
    EXPECT_EQ(statusLines().at(1), "(1 backspace / 8 others)");
    // The backspace ended the first streak, so only "it" counts.
    EXPECT_EQ(statusLines().at(2), "(current streak: 2 characters, 00:00 (0 wpm))");
    EXPECT_GT(menu.height(), idleSize.height());
    // Each status row must lie inside the menu and be wider than its text: the menu grew for the
    // longer lines instead of clipping them.
    for (MenuRow row : {MenuRow::recording, MenuRow::keyCounts, MenuRow::currentStreak, MenuRow::longestStreak,
                        MenuRow::wordsPerMinute}) {
        const QAction* line = tray.action(row);
        const QRect area = menu.actionGeometry(tray.action(row));
        EXPECT_TRUE(menu.rect().contains(area)) << line->text().toStdString();
        EXPECT_GT(area.width(), menu.fontMetrics().horizontalAdvance(line->text()))
            << "the menu made no room for " << line->text().toStdString();
    }

    tickFor(12);
    settle();
    // 2 characters in 12 seconds are 2 / 5 of a word in a fifth of a minute, which gives 2 wpm.
    // The longest streak is "typing", 6 characters, which ended before any tick.
    EXPECT_EQ(statusLines(),
              (std::vector<std::string>{
                  "(Recording)", "(1 backspace / 8 others)", "(current streak: 2 characters, 00:12 (2 wpm))",
                  "(longest streak: 6 characters, 00:00 (0 wpm))", "(words per minute: 8)", "End session"}));

    choose(MenuRow::endSession);
    settle();
    EXPECT_EQ(tray.label(), (TrayLabel{TrayIconImage::keyboard, {}}));
    EXPECT_EQ(statusLines(), (std::vector<std::string>{"Start 5-min session", "Start an open session"}));

    EXPECT_EQ(menu.height(), idleSize.height()) << "the menu kept the room of the recording lines";
    EXPECT_TRUE(menu.isVisible()) << "the menu closed under the user";
    EXPECT_EQ(endAction.data(), tray.action(MenuRow::endSession)) << "the items were made anew";
    EXPECT_EQ(&menu, &tray.menu());
}

TEST_F(TrayIconTest, RightAfterATimedStartTheLongestStreakIsTheHistorysAndATieShowsTheSessions)
{
    // History: a streak of 30 characters that took 20 seconds.
    engine.startSession(std::nullopt);
    type("the thirty letters of a streak");
    advance(20);
    // The backspace closes the streak, so it is in the history before the session ends.
    backspace();
    engine.endSession();

    // The timed session begins with 05:00 remaining. The history's 30 characters are 6 words in a
    // third of a minute, 18 wpm.
    choose(MenuRow::startTimedSession);
    settle();
    EXPECT_EQ(statusLines(),
              (std::vector<std::string>{"(Recording)", "(time remaining: 05:00)", "(0 backspace / 0 others)",
                                        "(current streak: 0 characters, 00:00 (0 wpm))",
                                        "(longest streak: 30 characters, 00:20 (18 wpm))", "(words per minute: 0)",
                                        "End session"}));

    type("the thirty letters of a streak");
    advance(10);
    backspace();
    tickFor(1);
    settle();
    // 10 seconds advanced and 1 tick make 11 seconds gone, leaving 04:49.
    EXPECT_EQ(statusLines().at(1), "(time remaining: 04:49)");
    // The session's equal 30 characters took 10 seconds, which gives 36 wpm, and the tie shows the
    // session's streak.
    EXPECT_EQ(statusLines().at(4), "(longest streak: 30 characters, 00:10 (36 wpm))");
}

TEST_F(TrayIconTest, TheTogglesWriteThePreferencesAndTheLabelFollowsAtOnce)
{
    // Reads the file anew through its own Preferences, so the check sees what reached disk; an
    // absent key reads as true.
    const auto stored = [this](const QString& key) {
        return Preferences(QString::fromStdString((folder / "morlindo.conf").string())).boolValue(key, true);
    };
    engine.startSession(std::nullopt);
    type("abc");
    backspace();
    settle();
    // 3 keys and 1 backspace: 3 / 4 = 75.0%.
    EXPECT_EQ(tray.label().text.toStdString(), "75.0%");

    choose(MenuRow::showAccuracy);
    settle();
    EXPECT_FALSE(stored(PreferenceKey::showAccuracyInMenuBar));
    EXPECT_EQ(tray.label(), (TrayLabel{TrayIconImage::keyboardFill, {}}));
    EXPECT_FALSE(tray.action(MenuRow::showAccuracy)->isChecked());

    choose(MenuRow::showAccuracy);
    settle();
    EXPECT_TRUE(stored(PreferenceKey::showAccuracyInMenuBar));
    EXPECT_EQ(tray.label().text.toStdString(), "75.0%");
    EXPECT_TRUE(tray.action(MenuRow::showAccuracy)->isChecked());
    engine.endSession();

    // The bell follows its toggle from the next ring on.
    choose(MenuRow::playSessionBell);
    settle();
    EXPECT_FALSE(stored(PreferenceKey::playSessionBell));
    EXPECT_FALSE(tray.action(MenuRow::playSessionBell)->isChecked());
    choose(MenuRow::startTimedSession);
    // With the bell off, the timed start rings nothing.
    EXPECT_EQ(rings.size(), 0u);
    engine.endSession();
    choose(MenuRow::playSessionBell);
    settle();
    choose(MenuRow::startTimedSession);
    // With the bell on again, the next timed start rings once.
    EXPECT_EQ(rings.size(), 1u);
}

TEST_F(TrayIconTest, ADesktopThatAsksForTheMenuGetsItClearOfTheIconAndASecondAskClosesIt)
{
    // ContextMenu at a point on an icon in a bottom panel.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A point 30 pixels in from the left and 10 above the bottom of the available area, where an
    // icon in a bottom panel sits.
    const QPoint onIcon(screen.left() + 30, screen.bottom() - 10);
    tray.statusNotifierItem().ContextMenu(onIcon.x(), onIcon.y());
    ASSERT_TRUE(processEventsUntil([this] { return tray.menu().isVisible(); }));
    const QRect menu = tray.menu().geometry();
    EXPECT_LT(menu.bottom(), onIcon.y() - 16) << "the menu covers the icon, where a second click would land";
    EXPECT_TRUE(screen.contains(menu));

    // The same request while the menu is open closes it.
    tray.statusNotifierItem().ContextMenu(onIcon.x(), onIcon.y());
    EXPECT_TRUE(processEventsUntil([this] { return !tray.menu().isVisible(); })) << "the second click left it open";
    EXPECT_EQ(tray.protocol(), TrayProtocol::none) << "nothing was shown, so no tray was chosen";
}

TEST_F(TrayIconTest, TheOtherCommandsAreHandedOn)
{
    std::vector<MenuAction> handedOn;
    // Records the commands in the order the tray emits them, one for each row chosen.
    QObject::connect(&tray, &TrayIcon::commandChosen, [&](MenuAction action) { handedOn.push_back(action); });
    for (MenuRow row :
         {MenuRow::showStats, MenuRow::openDataFolder, MenuRow::requestFeature, MenuRow::whatsNew, MenuRow::quit})
        choose(row);
    EXPECT_EQ(handedOn,
              (std::vector<MenuAction>{MenuAction::showStats, MenuAction::openDataFolder, MenuAction::requestFeature,
                                       MenuAction::whatsNew, MenuAction::quit}));
}

TEST_F(TrayIconTest, EveryItemIsAPlainActionAndAScreenReaderReadsItsText)
{
    engine.startSession(std::nullopt);
    type("abc");
    backspace();
    settle();
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&tray.menu());
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> read;
    // Child i of the accessible menu is taken to be action i of the menu.
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* item = menu->child(i);
        const QAction* action = tray.menu().actions().at(i);
        EXPECT_FALSE(qobject_cast<const QWidgetAction*>(action)) << "a widget in the menu: the desktop cannot show it";
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QString name = item->text(QAccessible::Name);
        EXPECT_EQ(name, action->text());
        // Disabled rows are read in parentheses, as shownLines writes them.
        read.push_back((item->state().disabled ? QStringLiteral("(%1)").arg(name) : name).toStdString());
    }
    // Only the status rows and End session are compared; "abc" and a backspace leave a current
    // streak of 0 and a longest of 3.
    EXPECT_EQ(std::vector<std::string>(read.begin(), read.begin() + 6),
              (std::vector<std::string>{
                  "(Recording)", "(1 backspace / 3 others)", "(current streak: 0 characters, 00:00 (0 wpm))",
                  "(longest streak: 3 characters, 00:00 (0 wpm))", "(words per minute: 0)", "End session"}));
}
