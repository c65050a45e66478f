/*
 * Redirects file descriptor 2 into an unnamed temporary file; restore() puts the saved descriptor
 * back once, and finish() then reads the file from its start.
 */
#include "StderrCapture.h"

#include <unistd.h>

#include <stdexcept>

StderrCapture::StderrCapture()
    : m_savedStderr(::dup(STDERR_FILENO))
    , m_file(std::tmpfile())
{
    if (m_savedStderr < 0 || m_file == nullptr) {
        if (m_savedStderr >= 0)
            ::close(m_savedStderr);
        if (m_file != nullptr)
            std::fclose(m_file);
        throw std::runtime_error("cannot redirect standard error");
    }
    // Flushing first keeps text buffered before the capture out of the file.
    std::fflush(stderr);
    ::dup2(::fileno(m_file), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    restore();
    std::fclose(m_file);
}

std::string StderrCapture::finish()
{
    restore();
    std::string text;
    std::rewind(m_file);
    char chunk[4096];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, m_file))
        text.append(chunk, n);
    return text;
}

void StderrCapture::restore()
{
    if (m_savedStderr < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStderr);
    // Setting -1 makes the destructor's restore() after finish() do nothing.
    m_savedStderr = -1;
}
