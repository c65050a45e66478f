#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// The one error of the store: SQLite's primary result code and its message, and the extended result code that
// tells some causes apart (a data file deleted or replaced while open is one kind of read-only file). what() names
// the primary code and the message, for example "SQLite error 26: file is not a database".
class DatabaseError : public std::runtime_error {
public:
    // An extended code below 0 stands for the primary code itself.
    DatabaseError(int code, const std::string& message, int extendedCode = -1);

    int code() const noexcept { return m_code; }
    int extendedCode() const noexcept { return m_extendedCode; }

private:
    int m_code;
    int m_extendedCode;
};

// A write found that the data file it had open was deleted or replaced (the extended code SQLITE_READONLY_DBMOVED).
// The store has left that file and tried the file at its place: reopenFailure() is empty when it opened that one,
// else it tells what kept it from doing so.
class DataFileMoved : public DatabaseError {
public:
    DataFileMoved(const DatabaseError& error, std::optional<std::string> reopenFailure);

    const std::optional<std::string>& reopenFailure() const noexcept { return m_reopenFailure; }

private:
    std::optional<std::string> m_reopenFailure;
};
