// The composition root's start-up, in this process, on Qt's offscreen platform.
#include "app/MorlindoApp.h"

#include "session/Log.h"
#include "support/EnvironmentVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Armed by a test: the next pipe2() of this program fails as it does in a process without a descriptor left.
std::atomic<bool> failNextPipe{false};

using Handler = void (*)(int);

std::array<Handler, 3> quitSignalHandlers()
{
    std::array<Handler, 3> handlers{};
    const std::array<int, 3> signalNumbers{SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < signalNumbers.size(); ++i) {
        struct sigaction action = {};
        ::sigaction(signalNumbers[i], nullptr, &action);
        handlers[i] = action.sa_handler;
    }
    return handlers;
}

} // namespace

// Stands in for the C library's pipe2() in this test program, which links the program's code: everything else gets
// the system's.
extern "C" int pipe2(int fds[2], int flags) noexcept
{
    if (failNextPipe.exchange(false)) {
        errno = EMFILE;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_pipe2, fds, flags));
}

// The quit signals are caught through a pipe, which cannot be made when the process has no descriptor left. The
// program is of use all the same: it says so and runs, with the signals as they were.
TEST(MorlindoApp, QuitSignalsThatCannotBeCaughtAreLoggedAndTheProgramRunsOn)
{
    TempDir home;
    const EnvironmentVariable dataHome("XDG_DATA_HOME", (home / "data").string());
    const EnvironmentVariable configHome("XDG_CONFIG_HOME", (home / "config").string());
    const EnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morlindo-tests-bus");
    struct CaughtLines {
        std::vector<std::string> lines;
        LogSink previous = setLogSink([this](std::string_view line) { lines.emplace_back(line); });
        ~CaughtLines() { setLogSink(previous); }
    } log;
    const std::array<Handler, 3> before = quitSignalHandlers();

    MorlindoApp app;
    failNextPipe = true;
    EXPECT_EQ(app.start(), MorlindoApp::StartOutcome::running);
    EXPECT_FALSE(failNextPipe) << "the start made no pipe";
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"morlindo: failed to catch quit signals, which will end morlindo "
                                       "without ending a session first: pipe2: Too many open files"});
    EXPECT_EQ(quitSignalHandlers(), before);
}
