#pragma once

#include "support/EventLoop.h"

#include <QTimer>

#include <chrono>
#include <functional>

// Waits, with the event loop running, for something outside this process (a file, another program, the X
// server) that no event of ours announces: done() is asked again every few milliseconds until the timeout.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QTimer poll;
    poll.start(std::chrono::milliseconds(10));
    return processEventsUntil(done, timeout);
}
