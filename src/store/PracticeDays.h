#pragma once

#include <unicode/calendar.h>

#include <chrono>
#include <cstdint>
#include <vector>

// The number of consecutive practice days (calendar days of `calendar`, in its time zone, on which at least one
// session started) that ends today, or yesterday when today has no session yet; 0 otherwise.
std::int64_t practiceDayRun(const icu::Calendar& calendar,
                            const std::vector<std::chrono::system_clock::time_point>& sessionStarts,
                            std::chrono::system_clock::time_point now);
