// The real program at start-up, with a tray of the test's own that counts the icons asking to dock.
#include "RunningProgram.h"
#include "Wait.h"
#include "X11Desktop.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The names of the files that anyone opened in a folder from now on, read through inotify.
class OpenedFiles {
public:
    // IN_NONBLOCK makes read fail once the queue is empty instead of blocking, which is what ends
    // the loop in names(); only open events are asked for.
    explicit OpenedFiles(const std::filesystem::path& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0 || inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) < 0)
            throw std::runtime_error("cannot watch " + folder.string());
    }
    ~OpenedFiles() { ::close(m_fd); }
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    std::set<std::string> names()
    {
        // Aligned for inotify_event, so the records can be read in place from the buffer.
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        // Drains every queued event; a read of -1 (nothing left, under IN_NONBLOCK) or 0 ends the
        // loop.
        while ((length = ::read(m_fd, buffer, sizeof(buffer))) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events about the watched folder itself carry no name (len 0) and are skipped.
                if (event->len > 0)
                    m_names.insert(event->name);
                // Each record is a fixed header followed by len bytes of name, padding included;
                // with a 16-byte header and len 16, the next record starts 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // Names accumulate in m_names, so each call returns everything opened since construction,
        // not only since the last call.
        return m_names;
    }

private:
    int m_fd;
    std::set<std::string> m_names;
};

std::vector<std::filesystem::path> contents(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        found.push_back(entry.path());
    // Sorted, so a before-and-after comparison does not depend on the order in which the directory
    // is walked.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(StartUp, AStoreThatCannotBeOpenedStopsTheProgramBeforeAnythingIsShownOrMade)
{
    XvfbServer display;
    X11Desktop desktop(display.displayName());
    // Owning the tray selection makes this desktop the tray, so every icon the program shows
    // arrives as a dock request it counts.
    desktop.ownTraySelection();
    TempDir home;
    // The data home is a regular file, so the data folder cannot be made in it.
    std::ofstream(home / "data") << "not a folder";
    // Snapshot taken before the start; after the failed start the listing must match exactly.
    const auto before = contents(home.path());

    // The three empty fields mean no bus that exists, PATH as it is, and no extra variables.
    RunningProgram program({display.displayName(), home / "data", home / "config", {}, {}, {}});
    ASSERT_EQ(program.waitForExit(), 1);

    const std::string standardError = program.readAllStandardError().toStdString();
    const std::string prefix = "morlindo: could not open database: ";
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the prefix.
    EXPECT_EQ(standardError.rfind(prefix, 0), 0u) << standardError;
    // The +1 leaves room for the trailing newline, so at least one character of reason must follow
    // the prefix.
    EXPECT_GT(standardError.size(), prefix.size() + 1) << "the reason is missing";
    // The first newline being the last character means exactly one line, ending with a newline.
    EXPECT_EQ(standardError.find('\n'), standardError.size() - 1) << "one line, and nothing else: " << standardError;
    EXPECT_EQ(desktop.dockRequests(), 0) << "a tray icon was shown";
    EXPECT_EQ(contents(home.path()), before) << "something was made";
}

TEST(StartUp, AStoreThatOpensGivesATrayIconAndSigtermEndsTheProgramWithZero)
{
    XvfbServer display;
    X11Desktop desktop(display.displayName());
    desktop.ownTraySelection();
    TempDir home;

    RunningProgram program({display.displayName(), home / "data", home / "config", {}, {}, {}});
    // A dock request is the only sign of readiness the test can see; the store file is checked
    // only after it.
    ASSERT_TRUE(pollUntil([&] { return desktop.dockRequests() == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(std::filesystem::exists(home / "data" / "morlindo" / "morlindo.sqlite"));

    program.sendSignal(SIGTERM);
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
}

TEST(StartUp, ASecondStartOnTheSameDataFileSaysSoAndLeavesTheFirstAloneWhileAnotherDataHomeRunsBeside)
{
    XvfbServer display;
    X11Desktop desktop(display.displayName());
    desktop.ownTraySelection();
    TempDir home;
    const ProgramSetting setting{display.displayName(), home / "data", home / "config", {}, {}, {}};
    RunningProgram first(setting);
    ASSERT_TRUE(pollUntil([&] { return desktop.dockRequests() == 1; }, std::chrono::seconds(30)));

    // Another user's folders, or a test profile: a program of its own.
    RunningProgram beside({display.displayName(), home / "other-data", home / "other-config", {}, {}, {}});
    ASSERT_TRUE(pollUntil([&] { return desktop.dockRequests() == 2; }, std::chrono::seconds(30)))
        << beside.readAllStandardError().toStdString();
    EXPECT_TRUE(std::filesystem::exists(home / "other-data" / "morlindo" / "morlindo.sqlite"));

    // The watch starts only after both programs are up, so any open it records comes from the
    // second start.
    OpenedFiles opened(home / "data" / "morlindo");
    RunningProgram second(setting);
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(), "morlindo: already running\n");
    // Only the lock file may be opened; an open of the store file would add its name here.
    EXPECT_EQ(opened.names(), std::set<std::string>{"morlindo.lock"}) << "the second start opened the store";
    EXPECT_EQ(desktop.dockRequests(), 2) << "the second start showed an icon";

    // The second start must not have ended the first, which still answers SIGTERM with exit code
    // 0.
    EXPECT_EQ(first.state(), QProcess::Running);
    first.sendSignal(SIGTERM);
    EXPECT_EQ(first.waitForExit(), 0);
    EXPECT_EQ(first.readAllStandardError().toStdString(), "");
    beside.sendSignal(SIGTERM);
    EXPECT_EQ(beside.waitForExit(), 0);
}

TEST(StartUp, ALockLeftByAKilledProgramDoesNotStopTheNextStart)
{
    XvfbServer display;
    X11Desktop desktop(display.displayName());
    desktop.ownTraySelection();
    TempDir home;
    const ProgramSetting setting{display.displayName(), home / "data", home / "config", {}, {}, {}};
    {
        RunningProgram killed(setting);
        ASSERT_TRUE(pollUntil([&] { return desktop.dockRequests() == 1; }, std::chrono::seconds(30)));
        // SIGKILL leaves no chance to clean up, so the lock file stays; waitForExit reads the
        // crash as -1.
        killed.sendSignal(SIGKILL);
        EXPECT_EQ(killed.waitForExit(), -1);
    }
    ASSERT_TRUE(std::filesystem::exists(home / "data" / "morlindo" / "morlindo.lock")) << "no lock was left behind";

    RunningProgram next(setting);
    // The count reaches 2 because the same tray counts dock requests from both programs.
    ASSERT_TRUE(pollUntil([&] { return desktop.dockRequests() == 2; }, std::chrono::seconds(30)))
        << next.readAllStandardError().toStdString();
    next.sendSignal(SIGTERM);
    EXPECT_EQ(next.waitForExit(), 0);
    EXPECT_EQ(next.readAllStandardError().toStdString(), "");
}
