#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <system_error>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> quitSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler may only touch plain values.
int readEnd = -1;
volatile sig_atomic_t writeEnd = -1;

extern "C" void onQuitSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // The pipe does not block: should it ever be full, the signals already in it say enough.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

void closePipe()
{
    ::close(writeEnd);
    ::close(readEnd);
    writeEnd = -1;
    readEnd = -1;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    readEnd = fds[0];
    writeEnd = fds[1];

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restart what a signal interrupts, so that no read or write of the program fails for it.
    action.sa_flags = SA_RESTART;
    std::array<struct sigaction, quitSignals.size()> previous{};
    for (std::size_t i = 0; i < quitSignals.size(); ++i) {
        if (::sigaction(quitSignals[i], &action, &previous[i]) != 0) {
            const int error = errno;
            // What was installed goes, so that no signal is written into a pipe that nobody reads.
            for (std::size_t installed = 0; installed < i; ++installed)
                ::sigaction(quitSignals[installed], &previous[installed], nullptr);
            closePipe();
            throw std::system_error(error, std::generic_category(), "sigaction");
        }
    }

    m_notifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readPipe);
}

QuitSignals::~QuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : quitSignals)
        ::sigaction(signalNumber, &action, nullptr);
    m_notifier.reset();
    closePipe();
}

void QuitSignals::readPipe()
{
    std::array<unsigned char, 16> bytes{};
    ssize_t count = 0;
    while ((count = ::read(readEnd, bytes.data(), bytes.size())) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[static_cast<std::size_t>(i)]);
    }
}
