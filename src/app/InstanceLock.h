#pragma once

#include <QLockFile>
#include <QString>

#include <filesystem>

// Keeps a second morlindo off the data file this one uses: a lock file beside it, "morlindo.lock", held until the
// object goes. A lock left behind by a program that ended without removing it (a crash, SIGKILL) is taken over:
// QLockFile finds that the process named in it is gone.
class InstanceLock {
public:
    // Makes the data file's folder when it is missing, then takes the lock.
    explicit InstanceLock(const std::filesystem::path& dataFile);

    // Whether another running program holds the lock. A lock that cannot be made at all (the folder cannot be
    // made or written) keeps nobody out: the store then reports what is wrong with the folder.
    bool heldByAnother() const { return m_heldByAnother; }

    // Takes the lock again in a folder that was made anew: the lock file went with the old one.
    void takeAgain();

private:
    QString m_path;
    QLockFile m_lock;
    bool m_heldByAnother = false;
};
