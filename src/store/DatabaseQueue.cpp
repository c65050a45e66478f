#include "store/DatabaseQueue.h"

#include <sqlite3.h>

DatabaseQueue::DatabaseQueue(const std::filesystem::path& path)
    : m_connection(
        translatingErrors([&] { return SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); }))
{
    inDatabase([](SQLite::Database& connection) { connection.exec("PRAGMA foreign_keys = ON"); });
}

void DatabaseQueue::throwDatabaseError(const SQLite::Exception& error)
{
    // SQLiteCpp reports its own misuse with code -1; those are faults of the program, not of the file.
    throw DatabaseError(error.getErrorCode() >= 0 ? error.getErrorCode() : SQLITE_MISUSE, error.what());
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
