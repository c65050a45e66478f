// The real program at start-up, with a tray of the test's own that counts the icons asking to dock.
#include "RunningProgram.h"
#include "Wait.h"
#include "X11Desktop.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

std::vector<std::filesystem::path> contents(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(StartUp, AStoreThatCannotBeOpenedStopsTheProgramBeforeAnythingIsShownOrMade)
{
    XvfbServer display;
    X11Desktop desktop(display.displayName());
    desktop.ownTraySelection();
    TempDir home;
    // The data home is a regular file, so the data folder cannot be made in it.
    std::ofstream(home / "data") << "not a folder";
    const auto before = contents(home.path());

    RunningProgram program({display.displayName(), home / "data", home / "config", {}, {}, {}});
    ASSERT_EQ(program.waitForExit(), 1);

    const std::string standardError = program.readAllStandardError().toStdString();
    const std::string prefix = "morlindo: could not open database: ";
    EXPECT_EQ(standardError.rfind(prefix, 0), 0u) << standardError;
    EXPECT_GT(standardError.size(), prefix.size() + 1) << "the reason is missing";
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
    ASSERT_TRUE(pollUntil([&] { return desktop.dockRequests() == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(std::filesystem::exists(home / "data" / "morlindo" / "morlindo.sqlite"));

    program.sendSignal(SIGTERM);
    EXPECT_EQ(program.waitForExit(), 0);
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
}
