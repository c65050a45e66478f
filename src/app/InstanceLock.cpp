#include "app/InstanceLock.h"

#include <QFile>

#include <system_error>

namespace {

QString lockPath(const std::filesystem::path& dataFile)
{
    return QFile::decodeName((dataFile.parent_path() / "morlindo.lock").c_str());
}

} // namespace

InstanceLock::InstanceLock(const std::filesystem::path& dataFile)
    : m_lock(lockPath(dataFile))
{
    std::error_code ignored;
    std::filesystem::create_directories(dataFile.parent_path(), ignored);
    // Held for as long as the program runs: only a lock whose process is gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
    m_heldByAnother = !m_lock.tryLock(0) && m_lock.error() == QLockFile::LockFailedError;
}
