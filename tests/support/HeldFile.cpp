#include "support/HeldFile.h"

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <fstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Only a failure waits this long: the waiter never came.
constexpr auto patience = 60s;

// Whether thread `tid` sleeps, which is what SQLite's busy handler does between its tries; an idle Qt event loop
// waits in poll() instead.
bool sleeps(pid_t tid)
{
    std::ifstream in("/proc/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

} // namespace

pid_t thisThread()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

HeldFile::HeldFile(const std::filesystem::path& file, Kind kind, pid_t waiter)
    : m_waiter(waiter)
{
    std::promise<void> opened;
    std::future<void> isOpen = opened.get_future();
    std::promise<bool> waitedOn;
    m_waitedOn = waitedOn.get_future();
    m_thread = std::thread([this, file, kind, opened = std::move(opened), waitedOn = std::move(waitedOn),
                            stop = m_stop.get_future()]() mutable {
        try {
            SQLite::Database connection(file, SQLite::OPEN_READWRITE);
            // The program may be in the middle of a write of its own just then.
            connection.setBusyTimeout(static_cast<int>(std::chrono::milliseconds(patience).count()));
            if (kind == Kind::read) {
                connection.exec("BEGIN");
                connection.execAndGet("SELECT count(*) FROM sqlite_schema");
            } else {
                connection.exec("BEGIN EXCLUSIVE");
            }
            opened.set_value();
            const auto deadline = std::chrono::steady_clock::now() + patience;
            bool waited = false;
            while (!waited && stop.wait_for(1ms) == std::future_status::timeout
                   && std::chrono::steady_clock::now() < deadline)
                waited = m_waiter != 0 && sleeps(m_waiter);
            connection.exec("COMMIT");
            waitedOn.set_value(waited);
        } catch (...) {
            try {
                opened.set_exception(std::current_exception());
            } catch (const std::future_error&) {
                waitedOn.set_exception(std::current_exception());
            }
        }
    });
    try {
        isOpen.get();
    } catch (...) {
        m_thread.join();
        throw;
    }
}

HeldFile::~HeldFile()
{
    if (!m_waitedOn.valid())
        return;
    try {
        letGo();
    } catch (...) {
    }
}

bool HeldFile::letGo()
{
    m_stop.set_value();
    m_thread.join();
    return m_waitedOn.get();
}
