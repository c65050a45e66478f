#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// What the tray menu shows, computed from the engine's figures and the two preferences without any display, so
// that every text can be checked by a table. TrayIcon draws the items into a QMenu.

enum class MenuItemKind {
    text, // a line that cannot be chosen
    button,
    toggle, // a command with a check mark
    divider,
};

enum class MenuAction {
    none,
    endSession,
    startTimedSession,
    startOpenSession,
    toggleShowAccuracy,
    togglePlaySessionBell,
    showStats,
    openDataFolder,
    requestFeature,
    whatsNew,
    quit,
};

// Every item the menu can hold, in the menu's order. An item keeps its place whichever others are shown, so that
// an open menu can be updated in place.
enum class MenuRow {
    recording,
    timeRemaining,
    keyCounts,
    currentStreak,
    longestStreak,
    wordsPerMinute,
    endSession,
    startTimedSession,
    startOpenSession,
    permissionDivider,
    permissionHint,
    permissionHintContinued,
    preferencesDivider,
    showAccuracy,
    playSessionBell,
    commandsDivider,
    showStats,
    openDataFolder,
    linksDivider,
    requestFeature,
    whatsNew,
    versionDivider,
    version,
    quit,
};
inline constexpr int menuRowCount = static_cast<int>(MenuRow::quit) + 1;

struct MenuItem {
    MenuRow row;
    MenuItemKind kind;
    QString text;
    bool enabled;
    bool checked;
    MenuAction action;

    bool operator==(const MenuItem&) const = default;
};

// The engine's figures that the menu reads; durations in seconds.
struct MenuFigures {
    bool isRecording = false;
    bool needsPermission = false;
    std::optional<double> timeRemaining;
    std::int64_t backspaceCount = 0;
    std::int64_t totalKeystrokes = 0;
    std::int64_t currentStreak = 0;
    double currentStreakDuration = 0;
    std::int64_t longestCount = 0;
    double longestDuration = 0;
    double wpm = 0;
};

// The five-minute session of "Start 5-min session".
inline constexpr double timedSessionSeconds = 300;

// The shown items, in order. versionText is what follows "morlindo " on the version line (see appVersion).
std::vector<MenuItem> menuItems(const MenuFigures& figures, bool showAccuracy, bool playSessionBell,
                                const QString& versionText);

// "mm:ss" of whole seconds, truncated; minutes do not wrap at 60. Less than a second, a negative duration and a
// duration that is not a number read 00:00.
QString clock(double seconds);
// Words per minute of a streak (a word is five characters), rounded half away from zero; 0 unless seconds > 0.
std::int64_t streakWPM(std::int64_t characters, double seconds);
// "v" and the compiled-in version; "—" when there is none or it is empty.
QString appVersion(std::optional<std::string_view> version);
