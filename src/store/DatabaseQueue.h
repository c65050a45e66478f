#pragma once

#include "store/DatabaseError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <chrono>
#include <filesystem>
#include <type_traits>

// The one connection to a data file, and the only way statements reach it: every block runs synchronously on the
// calling thread. The program calls it from the main thread only, so blocks never overlap and need no lock.
// Every SQLite failure leaves a block as a DatabaseError.
class DatabaseQueue {
public:
    // Opens the file for reading and writing, creating it when missing, and enforces foreign keys on the
    // connection. SQLite's default journal mode; no busy timeout, so a file locked by someone else fails at once
    // instead of stalling the caller. A file that can be opened for reading only fails with SQLITE_READONLY.
    explicit DatabaseQueue(const std::filesystem::path& path);

    // How long the following blocks wait for a file that another connection holds before they fail with
    // SQLITE_BUSY; zero: not at all.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    // Runs block(connection) in one immediate transaction and commits it. When the block or the commit fails,
    // the transaction is rolled back, so a failed write leaves the file as it was.
    template <typename Block> auto write(Block&& block)
    {
        return translatingErrors([&] { return inTransaction("BEGIN IMMEDIATE TRANSACTION", block); });
    }

    // Runs block(connection) in a deferred transaction with the connection set to query only, so that a read
    // block cannot change the file.
    template <typename Block> auto read(Block&& block)
    {
        return translatingErrors([&] {
            m_connection.exec("PRAGMA query_only = 1");
            QueryOnlyScope scope{*this};
            return inTransaction("BEGIN DEFERRED TRANSACTION", block);
        });
    }

    // Runs block(connection) outside any transaction: for the migrator, which manages its own.
    template <typename Block> auto inDatabase(Block&& block)
    {
        return translatingErrors([&] { return block(m_connection); });
    }

private:
    struct QueryOnlyScope {
        DatabaseQueue& queue;
        ~QueryOnlyScope() { queue.leaveQueryOnly(); }
    };

    template <typename Block> auto inTransaction(const char* begin, Block& block)
    {
        m_connection.exec(begin);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Block&, SQLite::Database&>>) {
                block(m_connection);
                m_connection.exec("COMMIT TRANSACTION");
            } else {
                auto result = block(m_connection);
                m_connection.exec("COMMIT TRANSACTION");
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    template <typename Body> static auto translatingErrors(Body&& body)
    {
        try {
            return body();
        } catch (const SQLite::Exception& error) {
            throwDatabaseError(error);
        }
    }

    [[noreturn]] static void throwDatabaseError(const SQLite::Exception& error);
    // Rolls back the open transaction, if SQLite has not already done so; never throws.
    void rollback() noexcept;
    void leaveQueryOnly() noexcept;

    SQLite::Database m_connection;
};
