// The real program as a person uses it: a tray on a private X server (trayer, where Qt draws the menu, or a
// StatusNotifierItem tray, which draws the menu itself), a private session bus with a file manager, an xdg-open
// that records what it is given, and only the pointer and the keyboard (through XTest) to drive it. Screenshots go
// to $MORLINDO_TEST_GRABS when it is set, to be looked at.
#include "EndToEndFixture.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>

TEST_F(EndToEnd, TwoSessionsFromTheTrayMenuTheWindowTheDesktopAndSigterm)
{
    startFileManager();
    startTray();
    startProgram();
    trayArea = waitForTrayIcon();
    ASSERT_TRUE(trayArea.isValid()) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    const std::optional<QImage> drawnIcon = waitForNewIcon();
    ASSERT_TRUE(drawnIcon) << "the icon was never drawn; " << saveGrab("blank-icon.png");
    const QImage idleIcon = *drawnIcon;
    saveGrab("1-idle.png");

    // 1. A left click on the icon opens the menu; "Start an open session".
    choose(idleMenu, 1, "2-idle-menu.png");
    const std::optional<QImage> recordingIcon = waitForNewIcon(idleIcon);
    ASSERT_TRUE(recordingIcon) << "the icon did not show the recording; " << saveGrab("not-recording.png");

    // 2. Typing, as anywhere on the desktop.
    keyboard->typeLetters("hello");
    keyboard->type(XK_BackSpace);
    keyboard->typeLetters("ab");
    ASSERT_TRUE(waitForNewIcon(*recordingIcon)) << "the icon shows no accuracy; " << saveGrab("no-accuracy.png");
    saveGrab("3-recording.png");

    // 3. A right click opens the same menu, now with the recording lines, which follow the engine's ticks while
    // the menu stays open.
    {
        const std::optional<X11Desktop::Window> menu = openMenu(X11Desktop::Button::right);
        ASSERT_TRUE(menu);
        const std::vector<Band> bands = bandsOf(desktop->grab(menu->geometry));
        ASSERT_EQ(shapeOf(bands), recordingMenu) << saveGrab("unexpected-menu.png");
        saveGrab("4-recording-menu.png");
        const QRect lines(menu->geometry.topLeft() + QPoint(0, bands[0].top),
                          QSize(menu->geometry.width(), bands[4].top + bands[4].height));
        const QImage before = desktop->grab(lines);
        ASSERT_TRUE(waitFor([&] { return desktop->grab(lines) != before; })) << "the open menu did not change";
        const std::optional<X11Desktop::Window> stillOpen = openMenuWindow();
        ASSERT_TRUE(stillOpen) << "the menu closed";
        EXPECT_EQ(stillOpen->id, menu->id) << "the menu was opened anew";
        EXPECT_EQ(stillOpen->geometry, menu->geometry);
        saveGrab("5-recording-menu-a-tick-later.png");
        // 4. "End session", from the menu already open.
        const Band& end = bands[5];
        desktop->click(menu->geometry.topLeft() + QPoint(menu->geometry.width() / 2, end.top + end.height / 2));
        ASSERT_TRUE(waitFor([this] { return !openMenuWindow(); }));
    }
    ASSERT_TRUE(waitFor([&] { return trayImage() == idleIcon; })) << saveGrab("not-idle.png");

    // 5. "Show stats" opens the window; closing it leaves the program running.
    choose(idleMenu, 6);
    std::optional<X11Desktop::Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = statsWindow()).has_value(); })) << saveGrab("no-window.png");
    EXPECT_EQ(window->geometry.size(), QSize(640, 460));
    // The chart settles after its first paint: wait for two grabs alike.
    waitForSettled([&] { return desktop->grab(window->geometry); }, [](const QImage&) { return true; });
    saveGrab("6-stats-window.png");
    desktop->requestClose(window->id);
    ASSERT_TRUE(waitFor([this] { return !statsWindow(); }));
    EXPECT_EQ(program->state(), QProcess::Running);

    // 6. "Open data folder" shows the file in the file manager; "Request a feature…" hands the mail address on.
    choose(idleMenu, 7);
    const std::string shown = "ShowItems " + fileUri(dataFile()) + "\n";
    EXPECT_TRUE(waitFor([&] { return fileText(home / "file-manager.log") == shown; }))
        << fileText(home / "file-manager.log");
    choose(idleMenu, 9);
    EXPECT_TRUE(waitFor([&] { return !fileText(home / "xdg-open.log").empty(); }));
    EXPECT_EQ(fileText(home / "xdg-open.log"), "mailto:feedback@morlindo.example\n")
        << "the data folder was opened as well, or another address was";

    // 7. A five-minute session, ended by SIGTERM in the middle of a streak.
    choose(idleMenu, 0);
    const std::optional<QImage> timedIcon = waitForNewIcon(idleIcon);
    ASSERT_TRUE(timedIcon) << saveGrab("not-recording.png");
    keyboard->typeLetters("abc");
    ASSERT_TRUE(waitForNewIcon(*timedIcon)) << saveGrab("no-accuracy.png");
    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0) << program->readAllStandardError().toStdString();

    EXPECT_EQ(sessionsStored(),
              (std::vector<std::string>{"1:-:1 2:300:1", "1:backspace=1 1:other=7 2:other=3", "1:5 1:2 2:3"}));
}

TEST_F(EndToEnd, ATrayAtTheBottomComingAfterTheProgramGetsTheIconTheMenuAboveItAndQuitEndsTheSessionFirst)
{
    startProgram();
    // Up and waiting in its event loop, with the tray icon asked for and no tray to show it.
    ASSERT_TRUE(
        waitFor([this] { return std::filesystem::exists(dataFile()) && waitsInEventLoop(program->processId()); }));
    EXPECT_FALSE(trayIcon());

    startTray(Edge::bottom);
    trayArea = waitForTrayIcon();
    ASSERT_TRUE(trayArea.isValid()) << "no icon in the tray; " << saveGrab("no-late-tray-icon.png");
    const std::optional<QImage> idleIcon = waitForNewIcon();
    ASSERT_TRUE(idleIcon) << "the icon was never drawn; " << saveGrab("blank-late-icon.png");
    saveGrab("late-tray.png");

    // The menu opens above the icon; a second click on the icon, with either button, closes it.
    for (X11Desktop::Button button : {X11Desktop::Button::left, X11Desktop::Button::right}) {
        ASSERT_TRUE(openMenu(button)) << saveGrab("no-menu.png");
        saveGrab("late-tray-menu.png");
        desktop->click(trayArea.center(), button);
        EXPECT_TRUE(waitFor([this] { return !openMenuWindow(); })) << "the second click left the menu open";
    }

    // The late icon works as any: a session from its menu, ended by "Quit morlindo" in the middle of a streak.
    ASSERT_TRUE(startRecording(*idleIcon, 1, "xy")) << saveGrab("not-recording.png");
    choose(recordingMenu, recordingMenu.size() - 1);
    EXPECT_EQ(program->waitForExit(), 0);

    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=2", "2"}));
}

TEST_F(EndToEnd, TheXServerEndingWithTheDesktopSessionEndsTheRecordingSessionFirst)
{
    startTray();
    startProgram();
    const std::optional<QImage> idleIcon = waitForIdleIcon();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    ASSERT_TRUE(startRecording(*idleIcon, 1, "abcd")) << saveGrab("not-recording.png");

    // Xlib would end this test when a connection of its own breaks.
    keyboard.reset();
    desktop.reset();
    display.stop();
    // Qt ends the program itself, with its own status, once it finds the display gone.
    EXPECT_GE(program->waitForExit(), 0) << "the program did not end, or crashed";

    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=4", "4"}));
}

// A backup tool or an sqlite3 shell in the middle of a transaction on the data file, at three moments: the start
// waits for it, and so do "End session" and the quit, so that every key, streak and end reaches the file.
TEST_F(EndToEnd, AnotherProgramHoldingTheDataFileAtTheStartTheEndAndTheQuitCostsNothing)
{
    startTray();
    // An empty file is an empty database, which another program can hold before morlindo ever opens it.
    std::filesystem::create_directories(dataFile().parent_path());
    std::ofstream{dataFile()};
    std::optional<QImage> idleIcon;
    {
        HeldFile held(dataFile(), HeldFile::Kind::exclusive);
        startProgram();
        held.setWaiter(static_cast<pid_t>(program->processId()));
        idleIcon = waitForIdleIcon();
        ASSERT_TRUE(idleIcon) << "no icon in the tray; " << program->readAllStandardError().toStdString();
        EXPECT_TRUE(held.letGo()) << "the start did not wait for the file";
    }

    ASSERT_TRUE(startRecording(*idleIcon, 1, "hello")) << saveGrab("not-recording.png");
    keyboard->type(XK_BackSpace);
    keyboard->typeLetters("ab");
    {
        HeldFile reader(dataFile(), HeldFile::Kind::read, static_cast<pid_t>(program->processId()));
        choose(recordingMenu, 5);
        ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
        EXPECT_TRUE(reader.letGo()) << "\"End session\" did not wait for the file";
    }

    ASSERT_TRUE(startRecording(*idleIcon, 0, "abc")) << saveGrab("not-recording.png");
    {
        HeldFile reader(dataFile(), HeldFile::Kind::read, static_cast<pid_t>(program->processId()));
        program->sendSignal(SIGTERM);
        EXPECT_EQ(program->waitForExit(), 0) << program->readAllStandardError().toStdString();
        EXPECT_TRUE(reader.letGo()) << "the quit did not wait for the file";
    }

    EXPECT_EQ(sessionsStored(),
              (std::vector<std::string>{"1:-:1 2:300:1", "1:backspace=1 1:other=7 2:other=3", "1:5 1:2 2:3"}));
}

// The data file deleted while a session records: that session stops, and the next one goes to a new file at the
// same place, without a restart.
TEST_F(EndToEnd, ADataFileDeletedWhileRecordingStopsTheSessionAndTheNextGoesToANewFile)
{
    startTray();
    startProgram();
    const std::optional<QImage> idleIcon = waitForIdleIcon();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    ASSERT_TRUE(startRecording(*idleIcon, 1, "abc")) << saveGrab("not-recording.png");

    std::filesystem::remove(dataFile());
    // The streak this closes is the first write to find the file gone.
    keyboard->type(XK_BackSpace);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("still-recording.png");
    EXPECT_TRUE(std::filesystem::exists(dataFile()));

    ASSERT_TRUE(startRecording(*idleIcon, 1, "xy")) << saveGrab("not-recording.png");
    choose(recordingMenu, 5);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0);

    EXPECT_EQ(program->readAllStandardError().toStdString(),
              "morlindo: the data file was deleted or replaced; dropped what was not yet written to it, and opened "
              "the file at its place anew\n");
    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=2", "2"}));
}

// xsm's "Checkpoint" saves the desktop session without ending it: morlindo writes what is pending and goes on
// recording; the session ends when the user ends it.
TEST_F(EndToEnd, ACheckpointOfTheDesktopSessionLeavesTheRecordingSessionRunning)
{
    XsmSession xsm(display.displayName());
    startTray();
    startProgram(xsm.variables());
    const std::optional<QImage> idleIcon = waitForIdleIcon();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    ASSERT_TRUE(startRecording(*idleIcon, 1, "abc")) << saveGrab("not-recording.png");

    // The session's name, typed into xsm's dialog, counts all the same: "cpx" and a backspace. The backspace changes
    // the label, which shows that the program has every key of the name before xsm asks it to save.
    const QImage beforeName = trayImage();
    ASSERT_TRUE(xsm.checkpoint(*desktop, "cp", [&] {
        keyboard->typeLetters("cpx");
        keyboard->type(XK_BackSpace);
        return waitForNewIcon(beforeName).has_value();
    })) << saveGrab("no-checkpoint.png");
    EXPECT_EQ(stored("SELECT count(*) FROM sessions WHERE ended_at IS NULL"), "1");
    EXPECT_EQ(stored("SELECT ifnull(sum(count), 0) FROM key_counts"), "7") << "what was pending is written at once";
    saveGrab("checkpoint-still-recording.png");

    keyboard->typeLetters("de");
    keyboard->type(XK_BackSpace);
    choose(recordingMenu, 5);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
    EXPECT_EQ(program->state(), QProcess::Running);

    EXPECT_EQ(stored("SELECT group_concat(id || ':' || (ended_at IS NOT NULL), ' ') FROM sessions"), "1:1");
    EXPECT_EQ(stored("SELECT group_concat(kind || '=' || count, ' ') FROM (SELECT * FROM key_counts ORDER BY kind)"),
              "backspace=2 other=8");
    EXPECT_EQ(stored("SELECT group_concat(length, ' ') FROM (SELECT * FROM streaks ORDER BY id)"), "6 2");
}

TEST_F(EndToEnd, OnAStatusNotifierTrayTheDesktopsOwnMenuShowsTheLiveLinesAndFollowsTheSession)
{
    startStatusNotifierTray();
    startProgram();
    trayArea = waitForStatusNotifierIcon();
    ASSERT_TRUE(trayArea.isValid()) << "no icon in the tray; " << saveGrab("no-sni-icon.png");
    const std::optional<QImage> idleIcon = waitForNewIcon();
    ASSERT_TRUE(idleIcon) << "the icon was never drawn; " << saveGrab("blank-sni-icon.png");

    // 1. A right click shows the tray's own menu, with the program's items; the program opens none of its own.
    desktop->click(trayArea.center(), X11Desktop::Button::right);
    EXPECT_EQ(trayDrawnMenu(), idleLines) << saveGrab("unexpected-sni-menu.png");
    saveGrab("sni-1-idle-menu.png");
    EXPECT_FALSE(openMenuWindow());

    // 2. "Start an open session", chosen there with the keyboard; then typing, as anywhere on the desktop.
    keyboard->type(XK_Down);
    keyboard->type(XK_Down);
    keyboard->type(XK_Return);
    const std::optional<QImage> recordingIcon = waitForNewIcon(*idleIcon);
    ASSERT_TRUE(recordingIcon) << "the icon did not show the recording; " << saveGrab("sni-not-recording.png");
    keyboard->typeLetters("hello");
    keyboard->type(XK_BackSpace);
    keyboard->typeLetters("ab");
    ASSERT_TRUE(waitForNewIcon(*recordingIcon)) << "the icon shows no accuracy; " << saveGrab("sni-no-accuracy.png");

    // 3. A right click again: the tray's menu reads the live lines as they are now, and follows the engine's
    // ticks while it stays open.
    desktop->click(trayArea.center(), X11Desktop::Button::right);
    const std::vector<std::string> recording = trayDrawnMenu();
    saveGrab("sni-2-recording-menu.png");
    ASSERT_GE(recording.size(), 6u) << saveGrab("unexpected-sni-menu.png");
    EXPECT_EQ(recording[0], "(Recording)");
    EXPECT_EQ(recording[1], "(1 backspace / 7 others)");
    const std::regex currentStreak(R"(\(current streak: 2 characters, 00:\d\d \(\d+ wpm\)\))");
    EXPECT_TRUE(std::regex_match(recording[2], currentStreak)) << recording[2];
    EXPECT_TRUE(std::regex_match(recording[3], std::regex(R"(\(longest streak: 5 characters, 00:00 \(\d+ wpm\)\))")))
        << recording[3];
    EXPECT_TRUE(std::regex_match(recording[4], std::regex(R"(\(words per minute: \d+\))"))) << recording[4];
    EXPECT_EQ(recording[5], "End session");
    EXPECT_EQ(std::vector<std::string>(recording.begin() + 6, recording.end()),
              std::vector<std::string>(idleLines.begin() + 2, idleLines.end()));
    const std::vector<AccessibleDesktop::MenuEntry> rows = accessible->openMenu(statusNotifierTray);
    ASSERT_GT(rows.size(), 2u);
    const QImage streakBefore = desktop->grab(rows[2].area);
    EXPECT_TRUE(waitFor([&] {
        const std::vector<std::string> now = readTrayDrawnMenu();
        return now.size() > 2 && now[2] != recording[2] && std::regex_match(now[2], currentStreak)
            && desktop->grab(rows[2].area) != streakBefore;
    })) << "the open menu did not follow the session";
    saveGrab("sni-3-recording-menu-a-tick-later.png");

    // 4. "End session", clicked in the tray's menu.
    ASSERT_GT(rows.size(), 5u);
    desktop->click(rows[5].area.center());
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("sni-not-idle.png");
    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "backspace=1 other=7", "5 2"}));

    // 5. A left click shows the tray's own menu as well; a second click on the icon closes it.
    desktop->click(trayArea.center());
    EXPECT_EQ(trayDrawnMenu(), idleLines) << saveGrab("unexpected-sni-left-click-menu.png");
    saveGrab("sni-4-left-click-menu.png");
    EXPECT_FALSE(openMenuWindow()) << "the program opened a menu of its own as well";
    desktop->click(trayArea.center());
    EXPECT_TRUE(waitFor([this] { return accessible->openMenu(statusNotifierTray).empty(); }))
        << "the second click left the menu open; " << saveGrab("sni-menu-left-open.png");
    EXPECT_EQ(program->state(), QProcess::Running);
}

// A StatusNotifierItem tray that starts after the program (autostart racing the panel at login) and then restarts
// (a crash, a reload of the panel): the icon comes to it, and back after each restart, and only ever once. Beside
// an XEmbed tray, the StatusNotifierItem tray shows the icon and the XEmbed tray has none; without it, the XEmbed
// tray has it again.
TEST_F(EndToEnd, TheIconComesToAStatusNotifierTrayThatStartsLateOrRestartsAndIsNeverInTwoTrays)
{
    startTray();
    startProgram();
    ASSERT_TRUE(waitForIdleIcon()) << "no icon in the XEmbed tray; " << saveGrab("no-tray-icon.png");

    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("start " + std::to_string(start) + " of the StatusNotifierItem tray");
        startStatusNotifierTray();
        trayArea = waitForStatusNotifierIcon();
        ASSERT_TRUE(trayArea.isValid()) << "no icon in the tray; " << saveGrab("no-sni-icon-after-restart.png");
        EXPECT_TRUE(waitFor([&] { return registeredStatusNotifierItems() == 1; }))
            << registeredStatusNotifierItems() << " items for one program";
        EXPECT_TRUE(waitFor([&] { return !trayIcon(); }))
            << "the icon is in the XEmbed tray as well; " << saveGrab("icon-in-two-trays.png");
        if (start == 4)
            break;
        accessible.reset();
        statusNotifierHost.reset();
        EXPECT_TRUE(waitForTrayIcon().isValid())
            << "the XEmbed tray did not get the icon back; " << saveGrab("no-icon-back-in-xembed-tray.png");
    }
    saveGrab("sni-after-restarts.png");

    // The icon after the restarts works as any: its menu, from the tray, starts a session.
    const std::optional<QImage> idleIcon = waitForNewIcon();
    ASSERT_TRUE(idleIcon) << saveGrab("blank-sni-icon.png");
    desktop->click(trayArea.center(), X11Desktop::Button::right);
    ASSERT_EQ(trayDrawnMenu(), idleLines) << saveGrab("unexpected-sni-menu.png");
    keyboard->type(XK_Down);
    keyboard->type(XK_Down);
    keyboard->type(XK_Return);
    const std::optional<QImage> recordingIcon = waitForNewIcon(*idleIcon);
    ASSERT_TRUE(recordingIcon) << saveGrab("sni-not-recording.png");
    keyboard->typeLetters("abc");
    ASSERT_TRUE(waitForNewIcon(*recordingIcon)) << saveGrab("sni-no-accuracy.png");
    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0);
    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=3", "3"}));
}
