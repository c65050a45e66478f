#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// The file change counter in the header of an SQLite file, which SQLite (in its default rollback-journal mode) adds
// one to at the end of every transaction that changed the file: the difference between two readings is the number
// of write transactions in between.
inline std::uint32_t fileChangeCounter(const std::filesystem::path& file)
{
    constexpr std::streamoff counterOffset = 24;
    std::ifstream in(file, std::ios::binary);
    unsigned char bytes[4] = {};
    if (!in.seekg(counterOffset) || !in.read(reinterpret_cast<char*>(bytes), sizeof(bytes)))
        throw std::runtime_error("cannot read the header of " + file.string());
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8)
        | std::uint32_t{bytes[3]};
}
