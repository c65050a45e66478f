/*
 * Builds the store's exceptions, which carry the text for what(), the primary code and the
 * extended code.
 */
#include "store/DatabaseError.h"

#include <utility>

// A negative extended code, which includes the default -1, copies the primary code, so
// extendedCode() always returns a code.
DatabaseError::DatabaseError(int code, const std::string& message, int extendedCode)
    : std::runtime_error("SQLite error " + std::to_string(code) + ": " + message)
    , m_code(code)
    , m_extendedCode(extendedCode < 0 ? code : extendedCode)
{
}

// Keeps the message and both codes of the given error and adds what the reopen reported.
DataFileMoved::DataFileMoved(const DatabaseError& error, std::optional<std::string> reopenFailure)
    : DatabaseError(error)
    , m_reopenFailure(std::move(reopenFailure))
{
}
