#include "app/MenuView.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// The texts are looked up like every text the user sees; no translations ship, so they read as composed.
QString tr(const char* text)
{
    return QCoreApplication::translate("MenuView", text);
}

MenuItem line(MenuRow row, QString text)
{
    return {row, MenuItemKind::text, std::move(text), false, false, MenuAction::none};
}

MenuItem button(MenuRow row, QString text, MenuAction action)
{
    return {row, MenuItemKind::button, std::move(text), true, false, action};
}

MenuItem toggle(MenuRow row, QString text, bool checked, MenuAction action)
{
    return {row, MenuItemKind::toggle, std::move(text), true, checked, action};
}

MenuItem divider(MenuRow row)
{
    return {row, MenuItemKind::divider, QString(), true, false, MenuAction::none};
}

QString streakLine(const char* text, std::int64_t characters, double seconds)
{
    return tr(text).arg(characters).arg(clock(seconds)).arg(streakWPM(characters, seconds));
}

} // namespace

std::vector<MenuItem> menuItems(const MenuFigures& figures, bool showAccuracy, bool playSessionBell,
                                const QString& versionText)
{
    std::vector<MenuItem> items;
    items.reserve(menuRowCount);
    if (figures.isRecording) {
        items.push_back(line(MenuRow::recording, tr("Recording")));
        if (figures.timeRemaining)
            items.push_back(line(MenuRow::timeRemaining, tr("time remaining: %1").arg(clock(*figures.timeRemaining))));
        items.push_back(line(MenuRow::keyCounts,
                             tr("%1 backspace / %2 others")
                                 .arg(figures.backspaceCount)
                                 .arg(figures.totalKeystrokes - figures.backspaceCount)));
        items.push_back(line(MenuRow::currentStreak,
                             streakLine("current streak: %1 characters, %2 (%3 wpm)", figures.currentStreak,
                                        figures.currentStreakDuration)));
        items.push_back(line(
            MenuRow::longestStreak,
            streakLine("longest streak: %1 characters, %2 (%3 wpm)", figures.longestCount, figures.longestDuration)));
        items.push_back(line(MenuRow::wordsPerMinute,
                             tr("words per minute: %1").arg(static_cast<qint64>(std::llround(figures.wpm)))));
        items.push_back(button(MenuRow::endSession, tr("End session"), MenuAction::endSession));
    } else {
        items.push_back(button(MenuRow::startTimedSession, tr("Start 5-min session"), MenuAction::startTimedSession));
        items.push_back(button(MenuRow::startOpenSession, tr("Start an open session"), MenuAction::startOpenSession));
    }
    if (figures.needsPermission) {
        items.push_back(divider(MenuRow::permissionDivider));
        items.push_back(line(MenuRow::permissionHint, tr("Add yourself to the “input” group,")));
        items.push_back(line(MenuRow::permissionHintContinued, tr("then log in again and relaunch morlindo.")));
    }
    items.push_back(divider(MenuRow::preferencesDivider));
    items.push_back(
        toggle(MenuRow::showAccuracy, tr("Show accuracy in menu bar"), showAccuracy, MenuAction::toggleShowAccuracy));
    items.push_back(
        toggle(MenuRow::playSessionBell, tr("Play session bells"), playSessionBell, MenuAction::togglePlaySessionBell));
    items.push_back(divider(MenuRow::commandsDivider));
    items.push_back(button(MenuRow::showStats, tr("Show stats"), MenuAction::showStats));
    items.push_back(button(MenuRow::openDataFolder, tr("Open data folder"), MenuAction::openDataFolder));
    items.push_back(divider(MenuRow::linksDivider));
    items.push_back(button(MenuRow::requestFeature, tr("Request a feature…"), MenuAction::requestFeature));
    items.push_back(button(MenuRow::whatsNew, tr("What’s new…"), MenuAction::whatsNew));
    items.push_back(divider(MenuRow::versionDivider));
    items.push_back(line(MenuRow::version, tr("morlindo %1").arg(versionText)));
    items.push_back(button(MenuRow::quit, tr("Quit morlindo"), MenuAction::quit));
    return items;
}

QString clock(double seconds)
{
    // Only a running streak that began after the engine's last tick is negative, by less than a second; a clock
    // held back longer than that reads 00:00 too rather than a minus sign in the seconds.
    const double whole = std::trunc(seconds);
    const std::int64_t total = whole > 0 && whole < 0x1p63 ? static_cast<std::int64_t>(whole) : 0;
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(total / 60), static_cast<long long>(total % 60));
}

std::int64_t streakWPM(std::int64_t characters, double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double words = static_cast<double>(characters) / 5.0;
    const double minutes = seconds / 60.0;
    return std::llround(words / minutes);
}

QString appVersion(std::optional<std::string_view> version)
{
    if (!version || version->empty())
        return QStringLiteral("—");
    return QStringLiteral("v") + QString::fromUtf8(version->data(), static_cast<qsizetype>(version->size()));
}
