#pragma once

#include <chrono>
#include <functional>

// Runs the Qt event loop of this thread until done() holds or the timeout passes; returns done(). Sleeps only
// while no event is waiting.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
