#include "support/XvfbServer.h"

#include "support/FileText.h"

#include <X11/Xlib.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::chrono::seconds startTimeout{10};
// The descriptor on which Xvfb writes its display number once it takes connections.
constexpr int displayFd = 3;

// Reads what Xvfb writes on -displayfd: the display number and a newline, written when it is ready.
std::string readDisplayNumber(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    std::string number;
    while (number.empty() || number.back() != '\n') {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0)
            return {};
        std::array<char, 16> buffer{};
        const ssize_t bytes = ::read(fd, buffer.data(), buffer.size());
        if (bytes < 0 && errno == EINTR)
            continue;
        if (bytes <= 0)
            return {}; // Xvfb ended before it was ready
        number.append(buffer.data(), static_cast<std::size_t>(bytes));
    }
    number.pop_back();
    return number;
}

} // namespace

XvfbServer::XvfbServer()
{
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    const std::string log = (m_logDir / "xvfb.log").string();

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (m_pid == 0) {
        // The child: only async-signal-safe calls until exec. The server ends with the test, also when the test
        // crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (logFd >= 0) {
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
        }
        // dup2 clears close-on-exec on the copy that Xvfb keeps.
        if (pipe[1] == displayFd)
            ::fcntl(displayFd, F_SETFD, 0);
        else
            ::dup2(pipe[1], displayFd);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }

    ::close(pipe[1]);
    const std::string number = readDisplayNumber(pipe[0]);
    ::close(pipe[0]);
    m_displayName = ":" + number;

    Display* probe = number.empty() ? nullptr : XOpenDisplay(m_displayName.c_str());
    if (probe == nullptr) {
        stop();
        throw std::runtime_error("Xvfb did not start: " + fileText(log));
    }
    XCloseDisplay(probe);
}

XvfbServer::~XvfbServer()
{
    stop();
}

void XvfbServer::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
}
