/*
 * Makes a uniquely named folder with mkdtemp on construction and removes it, with its contents, on
 * destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

TempDir::TempDir()
{
    // mkdtemp replaces the X's in place, so the pattern is kept in a writable string that then
    // becomes the path.
    std::string pattern = (std::filesystem::temp_directory_path() / "morlindo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Gives the owner full rights back first, so a folder a test made read-only can still be
    // emptied; errors are ignored because a destructor must not throw.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}
