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
    : m_path(lockPath(dataFile))
    , m_lock(m_path)
{
    std::error_code ignored;
    std::filesystem::create_directories(dataFile.parent_path(), ignored);
    // Held for as long as the program runs: only a lock whose process is gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
    m_heldByAnother = !m_lock.tryLock(0) && m_lock.error() == QLockFile::LockFailedError;
}

void InstanceLock::takeAgain()
{
    if (m_lock.isLocked()) {
        // Releasing the lock removes its file, and QLockFile warns on standard error when that file is gone already:
        // an empty one in its place goes instead.
        QFile(m_path).open(QIODevice::WriteOnly | QIODevice::NewOnly);
        m_lock.unlock();
    }
    m_heldByAnother = !m_lock.tryLock(0) && m_lock.error() == QLockFile::LockFailedError;
}
