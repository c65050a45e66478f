#pragma once

#include <filesystem>

// Makes a file or a folder immutable while it lives (the file system's immutable flag, as chattr +i sets it), as an
// administrator or a file system remounted read-only after an error would. An immutable file cannot be opened for
// writing: SQLite then opens a data file for reading only. In an immutable folder, files open in it can still be read
// and written, but nothing can be made in it, such as SQLite's journal, whose creation fails with EPERM. Unlike a
// mode without write permission, this holds for root too. Setting the flag needs CAP_LINUX_IMMUTABLE and a file
// system that keeps it (ext4, xfs, btrfs, tmpfs); available() tells whether it could be set.
class ImmutablePath {
public:
    explicit ImmutablePath(std::filesystem::path path);
    ~ImmutablePath();

    ImmutablePath(const ImmutablePath&) = delete;
    ImmutablePath& operator=(const ImmutablePath&) = delete;

    bool available() const { return m_set; }

private:
    bool setFlag(bool immutable) const;

    std::filesystem::path m_path;
    bool m_set = false;
};
