#include "session/Log.h"

#include <syslog.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

constexpr const char* syslogIdent = "morlindo";

LogSink& redirectedSink()
{
    static LogSink sink;
    return sink;
}

void writeToSystem(std::string_view line)
{
    // One write for line and newline, so that lines of other processes on the same terminal do not cut in.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);

    static const bool opened = [] {
        openlog(syslogIdent, LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    // Every line reports a failure, hence the error priority.
    syslog(LOG_ERR, "%.*s", static_cast<int>(line.size()), line.data());
}

} // namespace

void logLine(std::string_view line)
{
    if (const LogSink& sink = redirectedSink())
        sink(line);
    else
        writeToSystem(line);
}

void logFailure(std::string_view prefix, const std::exception& error)
{
    std::string line(prefix);
    line += error.what();
    logLine(line);
}

LogSink setLogSink(LogSink sink)
{
    return std::exchange(redirectedSink(), std::move(sink));
}
