#include "support/ImmutablePath.h"

#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

ImmutablePath::ImmutablePath(std::filesystem::path path)
    : m_path(std::move(path))
{
    m_set = setFlag(true);
}

ImmutablePath::~ImmutablePath()
{
    if (m_set)
        setFlag(false);
}

bool ImmutablePath::setFlag(bool immutable) const
{
    // Read-only: the flag is set through any descriptor, and an immutable file can be opened no other way.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
