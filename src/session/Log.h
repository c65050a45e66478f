#pragma once

#include <exception>
#include <functional>
#include <string_view>

// The program's failure lines ("morlindo: flush failed: ..."). Each goes, with a newline added, to standard error
// and to the system log under the ident "morlindo". There are no levels. Main thread only.
void logLine(std::string_view line);
// One line: prefix ("morlindo: flush failed: "), then the error's description.
void logFailure(std::string_view prefix, const std::exception& error);

using LogSink = std::function<void(std::string_view line)>;

// Sends the following lines to sink instead of standard error and the system log; an empty sink sends them there
// again. Returns the sink that was in place, so that a test can put it back.
LogSink setLogSink(LogSink sink);
