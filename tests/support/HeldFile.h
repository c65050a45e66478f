#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

// Another program's connection to a data file, on a thread of its own, holding a transaction as a backup tool or an
// sqlite3 shell would: a read (BEGIN; SELECT ...), which lets others read and write but not commit; or an exclusive
// lock (BEGIN EXCLUSIVE), which lets nobody else even read. It lets go as soon as the thread `waiter` (a thread of
// this process, or the main thread of another) sleeps in SQLite's busy handler, waiting for the file; or else when
// told to. So a write that waits for the file gets it, and one that does not fails.
class HeldFile {
public:
    enum class Kind { read, exclusive };

    // Returns once the transaction is open. No waiter yet: setWaiter() names it.
    HeldFile(const std::filesystem::path& file, Kind kind, pid_t waiter = 0);
    ~HeldFile();

    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // For a waiter that can only be named once the file is held: a program started after.
    void setWaiter(pid_t waiter) { m_waiter = waiter; }

    // Lets go now, if it has not yet, and tells whether it let go because the waiter waited for it.
    bool letGo();

private:
    std::atomic<pid_t> m_waiter;
    std::promise<void> m_stop;
    std::future<bool> m_waitedOn;
    std::thread m_thread;
};

// The calling thread, as a waiter.
pid_t thisThread();
