#pragma once

#include <filesystem>

// Makes a folder immutable while it lives (the file system's immutable flag, as chattr +i sets it), as an
// administrator or a file system remounted read-only after an error would: files open in it can still be read and
// written, but nothing can be made in it, such as SQLite's journal, whose creation fails with EPERM. Unlike a mode
// without write permission, this holds for root too. Setting the flag needs CAP_LINUX_IMMUTABLE and a file system
// that keeps it (ext4, xfs, btrfs, tmpfs); available() tells whether it could be set.
class ImmutableFolder {
public:
    explicit ImmutableFolder(std::filesystem::path folder);
    ~ImmutableFolder();

    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    bool available() const { return m_set; }

private:
    bool setFlag(bool immutable) const;

    std::filesystem::path m_folder;
    bool m_set = false;
};
