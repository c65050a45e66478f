// Ordinary faults of the data file, met with the real program as a person meets them: another program holding the
// file while the statistics window opens, a file the program cannot write, a backup put back while a session
// records, a damaged file, a file replaced by one that cannot be opened, and the data folder deleted. Each ends in a
// state the person can see and in one line of the log that says what happened.
#include "EndToEndFixture.h"
#include "store/Database.h"
#include "support/ImmutablePath.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const std::string fileMoved
    = "morlindo: the data file was deleted or replaced; dropped what was not yet written to it, "
      "and opened the file at its place anew\n";

// Whether a grab of the statistics window shows sessions: the accuracy card below the row of cards draws their
// points and line in the accuracy colour.
bool drawsSessions(const QImage& window)
{
    const QRgb accuracy = qRgb(71, 71, 186);
    constexpr int belowTheCards = 190;
    int found = 0;
    for (int y = belowTheCards; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x)
            found += window.pixel(x, y) == accuracy;
    }
    return found > 20;
}

// Whether it shows none: no sessions drawn, and "No sessions recorded yet." written across the accuracy card's middle.
bool drawsNoSessions(const QImage& window)
{
    const QRect middle(200, 310, 240, 25);
    const QRgb background = window.pixel(middle.topLeft());
    bool written = false;
    for (int y = middle.top(); y <= middle.bottom() && !written; ++y) {
        for (int x = middle.left(); x <= middle.right() && !written; ++x)
            written = window.pixel(x, y) != background;
    }
    return written && !drawsSessions(window);
}

// Overwrites the first byte of the pages that hold the tables `streaks` and `key_counts`, as a failing disk or a
// tool that writes where it should not would: every write to them fails as malformed, while the sessions, the
// migration record and the schema stay readable.
void damageCountsAndStreaks(const std::filesystem::path& file)
{
    std::vector<std::int64_t> pages;
    std::int64_t pageSize = 0;
    {
        SQLite::Database data(file, SQLite::OPEN_READONLY);
        pageSize = data.execAndGet("PRAGMA page_size").getInt64();
        SQLite::Statement roots(data, "SELECT rootpage FROM sqlite_schema WHERE name IN ('streaks', 'key_counts')");
        while (roots.executeStep())
            pages.push_back(roots.getColumn(0).getInt64());
    }
    ASSERT_EQ(pages.size(), 2u);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    for (std::int64_t page : pages) {
        out.seekp((page - 1) * pageSize);
        out.put('\xff');
    }
    ASSERT_TRUE(out.good());
}

} // namespace

class FileFaults : public EndToEnd {
protected:
    // What the program has written to standard error so far.
    const std::string& errorOutput()
    {
        m_errors += program->readAllStandardError().toStdString();
        return m_errors;
    }

    ProgramSetting setting() const
    {
        return {display.displayName(), home / "data", home / "config", bus.address(), home / "bin", {}};
    }

    // Starts the program on the data file as it is and waits for its idle icon; a program still running ends first.
    std::optional<QImage> restartProgram()
    {
        if (program) {
            program->sendSignal(SIGTERM);
            EXPECT_EQ(program->waitForExit(), 0);
        }
        m_errors.clear();
        startProgram();
        return waitForIdleIcon();
    }

    // A data file written as the program writes it, with one ended session on each of the last `days` days.
    void seedHistory(int days)
    {
        std::filesystem::create_directories(dataFile().parent_path());
        const Database::TimePoint now = Database::systemNow();
        Database::TimePoint at = now;
        Database seed(dataFile(), [&] { return at; });
        for (int day = days - 1; day >= 0; --day) {
            at = now - 24h * day - 10min;
            const std::int64_t id = seed.startSession(std::nullopt, 300);
            KeyCounts counts;
            counts[KeyKind::backspace] = day % 7;
            counts[KeyKind::other] = 200 + 10 * day;
            seed.incrementCounts(id, counts);
            seed.recordStreak(id, 20 + day, 6.0);
            at += 5min;
            seed.endSession(id);
        }
    }

    // Waits for the statistics window to open and to show what `shows` accepts; false if it does not.
    bool statsWindowShows(const std::function<bool(const QImage&)>& shows)
    {
        std::optional<X11Desktop::Window> window;
        return waitFor([&] { return (window = statsWindow()) && shows(desktop->grab(window->geometry)); });
    }

    void closeStatsWindow()
    {
        const std::optional<X11Desktop::Window> window = statsWindow();
        ASSERT_TRUE(window);
        desktop->requestClose(window->id);
        ASSERT_TRUE(waitFor([this] { return !statsWindow(); }));
    }

    // Waits until the icon shows something else than `before` and returns it; an empty image when it does not.
    QImage changedIcon(const QImage& before) { return waitForNewIcon(before).value_or(QImage()); }

private:
    std::string m_errors;
};

TEST_F(FileFaults, TheStatisticsWindowWaitsForAHeldFileAndWhatItCouldNotReadIsLoggedAndLoadedAtTheNextOpening)
{
    seedHistory(30);
    startTray();
    ASSERT_TRUE(restartProgram()) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    const auto programThread = static_cast<pid_t>(program->processId());

    // 1. Another program holds the file when "Show stats" is chosen, and lets go once morlindo waits for it.
    {
        HeldFile held(dataFile(), HeldFile::Kind::exclusive, programThread);
        choose(idleMenu, 6);
        EXPECT_TRUE(statsWindowShows(drawsSessions)) << saveGrab("held-stats-window-without-sessions.png");
        EXPECT_TRUE(held.letGo()) << "the window did not wait for the file";
        saveGrab("held-stats-window.png");
    }
    closeStatsWindow();
    EXPECT_EQ(errorOutput(), "");

    // 2. Held for longer than the window waits: what it could not read is logged, and shown as it is.
    const std::string failedToLoad = "morlindo: failed to load stats: SQLite error 5: database is locked\n";
    {
        HeldFile held(dataFile(), HeldFile::Kind::exclusive);
        choose(idleMenu, 6);
        EXPECT_TRUE(waitFor([&] { return errorOutput() == failedToLoad; })) << errorOutput();
        EXPECT_TRUE(statsWindowShows(drawsNoSessions)) << saveGrab("unread-stats-window.png");
        saveGrab("still-held-stats-window.png");
    }

    // 3. The next opening reads the file again.
    closeStatsWindow();
    choose(idleMenu, 6);
    EXPECT_TRUE(statsWindowShows(drawsSessions)) << saveGrab("reopened-stats-window-without-sessions.png");
    saveGrab("reopened-stats-window.png");

    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0);
    EXPECT_EQ(errorOutput(), failedToLoad);
}

// A data file that SQLite can open for reading only stops the start, as a file it cannot open at all does. As root,
// only the file system's immutable flag makes a file read-only; for others a mode without write permission does too.
TEST(FileFaultsAtStart, AFileThatCanOnlyBeReadStopsTheStartWithOneLineAndStaysAsItWas)
{
    XvfbServer display;
    X11Desktop desktop(display.displayName());
    desktop.ownTraySelection();
    TempDir home;
    const std::filesystem::path dataFile = home / "data" / "morlindo" / "morlindo.sqlite";
    std::filesystem::create_directories(dataFile.parent_path());
    {
        Database seed(dataFile);
        seed.endSession(seed.startSession(std::nullopt, std::nullopt));
    }
    const std::string before = fileText(dataFile);

    int tried = 0;
    for (const bool immutable : {false, true}) {
        SCOPED_TRACE(immutable ? "immutable" : "mode 444");
        std::unique_ptr<ImmutablePath> flag;
        if (immutable) {
            ASSERT_EQ(::chmod(dataFile.c_str(), 0644), 0);
            flag = std::make_unique<ImmutablePath>(dataFile);
            if (!flag->available())
                continue;
        } else if (::geteuid() == 0) {
            continue; // root writes to it all the same
        } else {
            ASSERT_EQ(::chmod(dataFile.c_str(), 0444), 0);
        }
        ++tried;
        RunningProgram program({display.displayName(), home / "data", home / "config", {}, {}, {}});
        EXPECT_EQ(program.waitForExit(), 1);
        EXPECT_EQ(program.readAllStandardError().toStdString(),
                  "morlindo: could not open database: SQLite error 8: file is read-only\n");
        EXPECT_EQ(desktop.dockRequests(), 0) << "a tray icon was shown";
        EXPECT_EQ(fileText(dataFile), before) << "the file was changed";
    }
    if (tried == 0)
        GTEST_SKIP() << "as root, a file can be made read-only only by the immutable flag, which this file system or "
                        "user cannot set";
}

// An older backup put back over the data file while a session records, by moving it into place or by copying it over
// the file: the recording session's row is not in it.
TEST_F(FileFaults, ABackupPutBackWhileRecordingEndsTheSessionWithOneLineAndTheNextGoesToIt)
{
    const std::string sessionGone = "morlindo: the data file no longer holds the recording session; ended it and "
                                    "dropped what was not yet written of it\n";
    const struct {
        const char* name;
        bool copied; // else moved into place
        std::string line;
    } cases[] = {
        {"moved into place", false, fileMoved},
        {"copied over the file", true, sessionGone},
    };
    startTray();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home / "data");
        const std::optional<QImage> idleIcon = restartProgram();
        ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
        const std::filesystem::path backup = home / "backup.sqlite";
        std::filesystem::copy_file(dataFile(), backup, std::filesystem::copy_options::overwrite_existing);

        ASSERT_TRUE(startRecording(*idleIcon, 1, "abc")) << saveGrab("not-recording.png");
        const QImage beforeBackspace = trayImage();
        keyboard->type(XK_BackSpace);
        ASSERT_FALSE(changedIcon(beforeBackspace).isNull()) << "the backspace was not counted";
        ASSERT_EQ(stored("SELECT count(*) FROM streaks"), "1");

        if (c.copied)
            std::filesystem::copy_file(backup, dataFile(), std::filesystem::copy_options::overwrite_existing);
        else
            std::filesystem::rename(backup, dataFile());
        keyboard->typeLetters("de");
        keyboard->type(XK_BackSpace);
        ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("still-recording.png");
        EXPECT_EQ(errorOutput(), c.line);

        ASSERT_TRUE(startRecording(*idleIcon, 1, "xy")) << saveGrab("not-recording-again.png");
        choose(recordingMenu, 5);
        ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
        EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=2", "2"}));
        EXPECT_EQ(errorOutput(), c.line) << "one line, and nothing more";
    }
}

TEST_F(FileFaults, ADamagedFileLogsOneLinePerRunOfFailures)
{
    std::filesystem::create_directories(dataFile().parent_path());
    {
        const Database created(dataFile());
    }
    damageCountsAndStreaks(dataFile());
    startTray();
    const std::optional<QImage> idleIcon = restartProgram();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    const std::string damaged
        = "morlindo: failed to persist streak: SQLite error 11: database disk image is malformed\n";

    // Every streak, every flush and the end of two sessions fail to reach the damaged tables.
    for (const char* letters : {"ab", "cd"}) {
        ASSERT_TRUE(startRecording(*idleIcon, 1, letters)) << saveGrab("not-recording.png");
        for (int streak = 0; streak < 3; ++streak) {
            const QImage before = trayImage();
            keyboard->type(XK_BackSpace);
            ASSERT_FALSE(changedIcon(before).isNull()) << "the backspace was not counted";
            keyboard->typeLetters("xyz");
        }
        EXPECT_TRUE(waitFor([&] { return errorOutput() == damaged; })) << errorOutput();
        choose(recordingMenu, 5);
        ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
    }
    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0);
    EXPECT_EQ(errorOutput(), damaged);
    EXPECT_EQ(stored("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL"), "2");
}

TEST_F(FileFaults, AFileReplacedByOneThatCannotBeOpenedIsNamedOnceAndEachStartSaysWhyItFails)
{
    startTray();
    const std::optional<QImage> idleIcon = restartProgram();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");
    ASSERT_TRUE(startRecording(*idleIcon, 1, "abc")) << saveGrab("not-recording.png");

    const std::filesystem::path replacement = home / "replacement";
    std::ofstream(replacement) << "not a database, but long enough for SQLite to look at its header and refuse it";
    std::filesystem::rename(replacement, dataFile());
    keyboard->type(XK_BackSpace);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("still-recording.png");
    const std::string notOpened = "morlindo: the data file was deleted or replaced; dropped what was not yet written "
                                  "to it, and could not open the file at its place: SQLite error 26: file is not a "
                                  "database\n";
    EXPECT_EQ(errorOutput(), notOpened);

    // Each Start says why it fails.
    const std::string startFailed = "morlindo: failed to start session: SQLite error 26: file is not a database\n";
    for (int start = 1; start <= 2; ++start) {
        choose(idleMenu, 1);
        std::string expected = notOpened;
        for (int i = 0; i < start; ++i)
            expected += startFailed;
        EXPECT_TRUE(waitFor([&] { return errorOutput() == expected; })) << errorOutput();
        EXPECT_EQ(trayImage(), *idleIcon);
    }

    // Once the file is gone, the next start makes it anew.
    std::filesystem::remove(dataFile());
    ASSERT_TRUE(startRecording(*idleIcon, 1, "xy")) << saveGrab("not-recording.png");
    choose(recordingMenu, 5);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=2", "2"}));
    EXPECT_EQ(errorOutput(), notOpened + startFailed + startFailed);
}

TEST_F(FileFaults, ADataFolderDeletedWhileIdleIsMadeAnewWithItsLockSoASecondStartIsRefused)
{
    startTray();
    const std::optional<QImage> idleIcon = restartProgram();
    ASSERT_TRUE(idleIcon) << "no icon in the tray; " << saveGrab("no-tray-icon.png");

    std::filesystem::remove_all(dataFile().parent_path());
    ASSERT_TRUE(startRecording(*idleIcon, 1, "ab")) << saveGrab("not-recording.png");
    choose(recordingMenu, 5);
    ASSERT_TRUE(waitFor([&] { return trayImage() == *idleIcon; })) << saveGrab("not-idle.png");
    EXPECT_EQ(oneSessionStored(), (std::vector<std::string>{"1:1", "other=2", "2"}));
    EXPECT_TRUE(std::filesystem::exists(dataFile().parent_path() / "morlindo.lock"));

    RunningProgram second(setting());
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(), "morlindo: already running\n");
    EXPECT_EQ(program->state(), QProcess::Running);

    program->sendSignal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0);
    EXPECT_EQ(errorOutput(), fileMoved);
}
