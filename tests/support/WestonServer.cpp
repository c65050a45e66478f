/*
 * Starts weston headless with Xwayland in a child process, in a private runtime folder, and stops
 * it on destruction. The constructor builds the argument and environment arrays before forking, so
 * the child only has to exec. The parent then reads weston's log every 10 ms until Xwayland's
 * display line appears and the Wayland socket exists. It gives up when the child exits or after
 * ten seconds. On failure, stop() kills and reaps the child; the same stop() runs in the
 * destructor and does nothing once m_pid is no longer positive.
 */
#include "support/WestonServer.h"

#include "support/FileText.h"

#include <cerrno>
#include <chrono>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::chrono::seconds startTimeout{10};
constexpr std::chrono::milliseconds pollInterval{10};
constexpr const char* socketName = "wayland-morlindo";

// The environment weston runs in: this one, with its own runtime folder and without a display to connect to.
std::vector<std::string> westonEnvironment(const std::string& runtimeDir)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // Drops every variable that points at the test's own session, so nothing from it reaches
        // weston.
        if (!entry.starts_with("XDG_RUNTIME_DIR=") && !entry.starts_with("WAYLAND_DISPLAY=")
            && !entry.starts_with("WAYLAND_SOCKET=") && !entry.starts_with("DISPLAY="))
            variables.push_back(entry);
    }
    // Weston makes its socket in XDG_RUNTIME_DIR, which puts it at the path that waylandDisplay()
    // builds.
    variables.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    return variables;
}

// The pointers point into `strings`, which must outlive them and stay unchanged; the trailing null
// ends the list as exec requires.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

WestonServer::WestonServer()
{
    const std::string runtimeDir = m_runtimeDir.path().string();
    const std::string log = (m_runtimeDir / "weston.log").string();
    std::vector<std::string> arguments{"weston",        "--backend=headless-backend.so",
                                       "--xwayland",    std::string("--socket=") + socketName,
                                       "--idle-time=0", "--no-config",
                                       "--log=" + log};
    std::vector<std::string> environment = westonEnvironment(runtimeDir);
    // Built before the fork: the child may only make async-signal-safe calls until exec.
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(environment);

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (m_pid == 0) {
        // Ends with the test, also when the test crashes; weston then ends Xwayland and its own clients.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Weston's output is thrown away; what the parent reads goes to the --log file instead.
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execvpe("weston", argv.data(), envp.data());
        ::_exit(127);
    }

    // Weston writes Xwayland's display into its log once it listens there; its own socket is made before that.
    const std::regex xwaylandLine("xserver listening on display (:[0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    for (;;) {
        std::smatch match;
        const std::string text = fileText(log);
        // Ready only when both checks hold; for example, a log containing "xserver listening on
        // display :3" sets the display name to ":3".
        if (std::regex_search(text, match, xwaylandLine) && ::access(waylandDisplay().c_str(), F_OK) == 0) {
            m_xwaylandDisplayName = match[1];
            break;
        }
        // A weston that already exited is reaped here, and m_pid becomes -1 so that stop() does
        // not signal a pid that may have been reused.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(pollInterval);
    }
    // An empty name covers every failure here: an early exit or the deadline passing.
    if (m_xwaylandDisplayName.empty()) {
        stop();
        throw std::runtime_error("weston did not start: " + fileText(log));
    }
}

WestonServer::~WestonServer()
{
    stop();
}

std::string WestonServer::waylandDisplay() const
{
    return (m_runtimeDir / socketName).string();
}

void WestonServer::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Retries only when a signal interrupts the wait, so the child is always reaped before m_pid
    // is cleared.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
}
