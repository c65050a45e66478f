#pragma once

#include <cstdio>
#include <string>

// Catches everything written to file descriptor 2 (std::fprintf(stderr), Qt's messages, libraries) from its
// construction until finish() or its destruction.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts standard error back and returns what was written meanwhile.
    std::string finish();

private:
    void restore();

    int m_savedStderr = -1;
    std::FILE* m_file = nullptr;
};
