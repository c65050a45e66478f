#pragma once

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
