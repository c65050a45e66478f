#include "app/MenuView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// One line per item, as a person reads the menu: "---" a divider, "(text)" a line that cannot be chosen,
// "[x] " / "[ ] " a toggle, otherwise a command.
std::vector<std::string> shown(const std::vector<MenuItem>& items)
{
    std::vector<std::string> lines;
    for (const MenuItem& item : items) {
        const std::string text = item.text.toStdString();
        switch (item.kind) {
        case MenuItemKind::divider:
            lines.push_back("---");
            break;
        case MenuItemKind::text:
            lines.push_back("(" + text + ")");
            break;
        case MenuItemKind::toggle:
            lines.push_back((item.checked ? "[x] " : "[ ] ") + text);
            break;
        case MenuItemKind::button:
            lines.push_back(text);
            break;
        }
    }
    return lines;
}

std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const std::vector<std::string> idleCommands{"Start 5-min session", "Start an open session"};
const std::vector<std::string> permissionHint{"---", "(Add yourself to the “input” group,)",
                                              "(then log in again and relaunch morlindo.)"};
const std::vector<std::string> alwaysShown{
    "---",
    "[x] Show accuracy in menu bar",
    "[x] Play session bells",
    "---",
    "Show stats",
    "Open data folder",
    "---",
    "Request a feature…",
    "What’s new…",
    "---",
    "(morlindo v1.2.3)",
    "Quit morlindo",
};

MenuFigures recording()
{
    MenuFigures figures;
    figures.isRecording = true;
    return figures;
}

} // namespace

TEST(MenuView, TheItemsForEachStateOfTheEngine)
{
    const auto withTarget = [](MenuFigures figures, double remaining) {
        figures.timeRemaining = remaining;
        return figures;
    };
    MenuFigures afterRefusedStart;
    afterRefusedStart.needsPermission = true;
    MenuFigures withHistory = recording();
    withHistory.longestCount = 40;
    withHistory.longestDuration = 20;
    MenuFigures typing = recording();
    typing.totalKeystrokes = 120;
    typing.backspaceCount = 3;
    typing.currentStreak = 42;
    typing.currentStreakDuration = 17;
    typing.longestCount = 25;
    typing.longestDuration = 120;
    typing.wpm = 2.5;
    MenuFigures streakAfterLastTick = recording();
    streakAfterLastTick.currentStreak = 1;
    streakAfterLastTick.currentStreakDuration = -0.4;
    streakAfterLastTick.wpm = 47.49;

    const struct {
        const char* name;
        MenuFigures figures;
        std::vector<std::string> expected;
    } cases[] = {
        {"idle", MenuFigures{}, concat(idleCommands, alwaysShown)},
        {"after a start without permission", afterRefusedStart,
         concat(concat(idleCommands, permissionHint), alwaysShown)},
        {"right after Start 5-min session, no history", withTarget(recording(), 300),
         concat({"(Recording)", "(time remaining: 05:00)", "(0 backspace / 0 others)",
                 "(current streak: 0 characters, 00:00 (0 wpm))", "(longest streak: 0 characters, 00:00 (0 wpm))",
                 "(words per minute: 0)", "End session"},
                alwaysShown)},
        {"right after Start 5-min session, with history", withTarget(withHistory, 300),
         concat({"(Recording)", "(time remaining: 05:00)", "(0 backspace / 0 others)",
                 "(current streak: 0 characters, 00:00 (0 wpm))", "(longest streak: 40 characters, 00:20 (24 wpm))",
                 "(words per minute: 0)", "End session"},
                alwaysShown)},
        {"an open session has no time remaining", withHistory,
         concat({"(Recording)", "(0 backspace / 0 others)", "(current streak: 0 characters, 00:00 (0 wpm))",
                 "(longest streak: 40 characters, 00:20 (24 wpm))", "(words per minute: 0)", "End session"},
                alwaysShown)},
        {"120 keys with 3 backspaces; 42 characters in 17 s; 25 in 120 s; 2.5 wpm rounds up", withTarget(typing, 4.9),
         concat({"(Recording)", "(time remaining: 00:04)", "(3 backspace / 117 others)",
                 "(current streak: 42 characters, 00:17 (30 wpm))", "(longest streak: 25 characters, 02:00 (3 wpm))",
                 "(words per minute: 3)", "End session"},
                alwaysShown)},
        {"a streak begun after the last tick", streakAfterLastTick,
         concat({"(Recording)", "(0 backspace / 0 others)", "(current streak: 1 characters, 00:00 (0 wpm))",
                 "(longest streak: 0 characters, 00:00 (0 wpm))", "(words per minute: 47)", "End session"},
                alwaysShown)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(menuItems(c.figures, true, true, QStringLiteral("v1.2.3"))), c.expected);
    }
}

TEST(MenuView, TheTogglesShowThePreferencesAndTheVersionLineItsText)
{
    const std::vector<std::string> lines = shown(menuItems(MenuFigures{}, false, true, QStringLiteral("—")));
    EXPECT_EQ(lines[3], "[ ] Show accuracy in menu bar");
    EXPECT_EQ(lines[4], "[x] Play session bells");
    EXPECT_EQ(lines[12], "(morlindo —)");
    EXPECT_EQ(shown(menuItems(MenuFigures{}, true, false, QStringLiteral("v1")))[4], "[ ] Play session bells");
}

TEST(MenuView, EveryItemKeepsItsRowItsActionAndOnlyCommandsCanBeChosen)
{
    MenuFigures everything = recording();
    everything.timeRemaining = 10;
    everything.needsPermission = true;
    const std::vector<MenuItem> items = menuItems(everything, true, true, QStringLiteral("v1"));
    ASSERT_EQ(items.size(), static_cast<std::size_t>(menuRowCount - 2)) << "all but the two start commands";

    MenuFigures idle;
    idle.needsPermission = true;
    const std::vector<MenuItem> idleItems = menuItems(idle, true, true, QStringLiteral("v1"));
    for (const auto* list : {&items, &idleItems}) {
        int previousRow = -1;
        for (const MenuItem& item : *list) {
            SCOPED_TRACE(item.text.toStdString());
            EXPECT_LT(previousRow, static_cast<int>(item.row)) << "rows keep the menu's order";
            previousRow = static_cast<int>(item.row);
            EXPECT_EQ(item.enabled, item.kind != MenuItemKind::text);
            EXPECT_EQ(item.action == MenuAction::none,
                      item.kind == MenuItemKind::text || item.kind == MenuItemKind::divider);
        }
    }

    const auto actionOf = [](const std::vector<MenuItem>& list, const char* text) {
        for (const MenuItem& item : list) {
            if (item.text == QString::fromUtf8(text))
                return item.action;
        }
        return MenuAction::none;
    };
    const struct {
        const std::vector<MenuItem>* list;
        const char* text;
        MenuAction action;
    } commands[] = {
        {&items, "End session", MenuAction::endSession},
        {&idleItems, "Start 5-min session", MenuAction::startTimedSession},
        {&idleItems, "Start an open session", MenuAction::startOpenSession},
        {&items, "Show accuracy in menu bar", MenuAction::toggleShowAccuracy},
        {&items, "Play session bells", MenuAction::togglePlaySessionBell},
        {&items, "Show stats", MenuAction::showStats},
        {&items, "Open data folder", MenuAction::openDataFolder},
        {&items, "Request a feature…", MenuAction::requestFeature},
        {&items, "What’s new…", MenuAction::whatsNew},
        {&items, "Quit morlindo", MenuAction::quit},
    };
    for (const auto& command : commands)
        EXPECT_EQ(actionOf(*command.list, command.text), command.action) << command.text;
}

TEST(MenuView, Clock)
{
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "00:00"},    {59.9, "00:59"}, {60, "01:00"},
        {61.5, "01:01"}, {3600, "60:00"}, {6000, "100:00"},
        {-0.5, "00:00"}, {-75, "00:00"},  {std::numeric_limits<double>::quiet_NaN(), "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clock(c.seconds).toStdString(), c.expected) << c.seconds;
}

TEST(MenuView, StreakWPM)
{
    const struct {
        std::int64_t characters;
        double seconds;
        std::int64_t expected;
    } cases[] = {
        {42, 17, 30}, {25, 120, 3}, // 2.5 rounds away from zero
        {35, 120, 4}, // 3.5
        {5, 60, 1},   {1, 0.001, 12000}, // no upper limit
        {42, 0, 0},   {42, -0.4, 0},     {0, 10, 0}, {42, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(streakWPM(c.characters, c.seconds), c.expected) << c.characters << " in " << c.seconds;
}

TEST(MenuView, AppVersion)
{
    EXPECT_EQ(appVersion("0.1.0").toStdString(), "v0.1.0");
    EXPECT_EQ(appVersion("").toStdString(), "—");
    EXPECT_EQ(appVersion(std::nullopt).toStdString(), "—");
}
