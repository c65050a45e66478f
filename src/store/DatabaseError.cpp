#include "store/DatabaseError.h"

DatabaseError::DatabaseError(int code, const std::string& message)
    : std::runtime_error("SQLite error " + std::to_string(code) + ": " + message)
    , m_code(code)
{
}
