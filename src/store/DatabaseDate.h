#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Points in time in the data file: "yyyy-MM-dd HH:mm:ss.SSS" in UTC. Every instant is written in this one
// fixed-width form, so comparing two stored instants as text orders them in time.

// Fractions below a millisecond are dropped.
std::string databaseDateText(std::chrono::system_clock::time_point instant);

// Reads "yyyy-MM-dd HH:mm:ss" with an optional fraction of any number of digits, as UTC. Anything else, and any
// instant the clock cannot hold, gives nothing.
std::optional<std::chrono::system_clock::time_point> parseDatabaseDate(std::string_view text);

// A number of seconds since 1970-01-01 00:00:00 UTC, as other writers of the file may store an instant. Gives
// nothing for a value that is not finite or that the clock cannot hold.
std::optional<std::chrono::system_clock::time_point> instantFromUnixSeconds(double seconds);
