/*
 * Turns a wall-clock reading in a named Olson zone into the store's instant, so tests can name
 * moments as a user in that zone sees them. sscanf parses the text and an ICU calendar in that
 * zone does the conversion.
 */
#pragma once

#include "store/Database.h"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

// Wall-clock time "2026-03-03 14:05" (seconds optional) in an Olson zone, as an instant.
inline Database::TimePoint wallClock(const char* zone, const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Five fields are enough: without seconds sscanf stops early and leaves the second at 0, so
    // "14:05" means 14:05:00.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 5)
        throw std::invalid_argument("not a wall-clock time: " + text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::createTimeZone(zone), icu::Locale::getRoot(), status));
    // Clearing drops the fields of the current time, so the milliseconds are 0 and nothing of now
    // leaks into the result.
    calendar->clear();
    // ICU counts months from 0, so March, 3 in the text, is set as 2.
    calendar->set(year, month - 1, day, hour, minute, second);
    const UDate date = calendar->getTime(status);
    if (U_FAILURE(status))
        throw std::invalid_argument("no such time: " + text);
    return Database::TimePoint(std::chrono::milliseconds(static_cast<std::int64_t>(date)));
}
