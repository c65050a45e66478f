#include "store/DatabaseQueue.h"

#include <sqlite3.h>

DatabaseQueue::DatabaseQueue(const std::filesystem::path& path)
    : m_connection(
        translatingErrors([&] { return SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); }))
{
    // SQLite opens a file that this process may not write (no write permission, the immutable flag, a read-only
    // file system) for reading only, without a word, and every write would fail later.
    if (sqlite3_db_readonly(m_connection.getHandle(), "main") == 1)
        throw DatabaseError(SQLITE_READONLY, "file is read-only");
    inDatabase([](SQLite::Database& connection) { connection.exec("PRAGMA foreign_keys = ON"); });
}

void DatabaseQueue::setBusyTimeout(std::chrono::milliseconds timeout)
{
    sqlite3_busy_timeout(m_connection.getHandle(), static_cast<int>(timeout.count()));
}

void DatabaseQueue::throwDatabaseError(const SQLite::Exception& error)
{
    // SQLiteCpp reports its own misuse with code -1; those are faults of the program, not of the file.
    if (error.getErrorCode() < 0)
        throw DatabaseError(SQLITE_MISUSE, error.what());
    throw DatabaseError(error.getErrorCode(), error.what(), error.getExtendedErrorCode());
}

void DatabaseQueue::rollback() noexcept
{
    // Some failures (a full disk, an I/O error) make SQLite roll the transaction back by itself.
    if (sqlite3_get_autocommit(m_connection.getHandle()) == 0)
        m_connection.tryExec("ROLLBACK TRANSACTION");
}

void DatabaseQueue::leaveQueryOnly() noexcept
{
    m_connection.tryExec("PRAGMA query_only = 0");
}
