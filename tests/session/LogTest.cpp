/*
 * Checks the log routing. setLogSink installs a receiver for logLine and returns the previous one.
 * logLine hands each line to the installed sink, or with no sink writes it to standard error
 * followed by a newline.
 */
#include "session/Log.h"

#include "StderrCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, RedirectedLinesReachTheSinkOnceAndUnchanged)
{
    const std::string lines[] = {
        "morlindo: failed to start key tap",
        "morlindo: flush failed: database is locked",
        "morlindo: failed to end session: disk I/O error (code 10, extended 266)",
    };
    for (const std::string& line : lines) {
        std::vector<std::string> received;
        StderrCapture stderrCapture;
        // The previous sink is restored right after the call, so later tests log as before.
        const LogSink previous = setLogSink([&](std::string_view text) { received.emplace_back(text); });
        logLine(line);
        setLogSink(previous);

        EXPECT_EQ(received, std::vector<std::string>{line});
        EXPECT_EQ(stderrCapture.finish(), "") << "a redirected line must not reach standard error too";
    }
}

TEST(Log, WithoutRedirectionALineGoesToStandardErrorOnce)
{
    int redirectedLines = 0;
    // Installing a sink and restoring the old one at once shows that the restore alone ends the
    // redirection.
    const LogSink previous = setLogSink([&](std::string_view) { ++redirectedLines; });
    setLogSink(previous);

    StderrCapture stderrCapture;
    logLine("morlindo: failed to start session: no such table: sessions");
    EXPECT_EQ(stderrCapture.finish(), "morlindo: failed to start session: no such table: sessions\n");
    EXPECT_EQ(redirectedLines, 0) << "putting the previous sink back must end the redirection";
}
