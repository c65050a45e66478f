/*
 * Sets the file system's immutable flag on a folder on construction and clears it on destruction,
 * but only if setting it succeeded. Both steps go through setFlag, which reads the folder's flags,
 * changes only the immutable bit and writes them back.
 */
#include "support/ImmutableFolder.h"

#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

ImmutableFolder::ImmutableFolder(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    m_set = setFlag(true);
}

ImmutableFolder::~ImmutableFolder()
{
    if (m_set)
        setFlag(false);
}

bool ImmutableFolder::setFlag(bool immutable) const
{
    const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reading the flags first leaves every other flag the folder has as it was.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
