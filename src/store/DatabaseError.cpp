#include "store/DatabaseError.h"

DatabaseError::DatabaseError(int code, const std::string& message, int extendedCode)
    : std::runtime_error("SQLite error " + std::to_string(code) + ": " + message)
    , m_code(code)
    , m_extendedCode(extendedCode < 0 ? code : extendedCode)
{
}
