#pragma once

#include <stdexcept>
#include <string>

// The one error of the store: SQLite's primary result code and its message. what() names both, for example
// "SQLite error 26: file is not a database".
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message);

    int code() const noexcept { return m_code; }

private:
    int m_code;
};
