#include "store/PracticeDays.h"

#include <memory>
#include <optional>
#include <set>

namespace {

UDate toUDate(std::chrono::system_clock::time_point instant)
{
    return static_cast<UDate>(std::chrono::floor<std::chrono::milliseconds>(instant).time_since_epoch().count());
}

// Day arithmetic on a private copy of the caller's calendar.
class CalendarDays {
public:
    explicit CalendarDays(const icu::Calendar& calendar)
        : m_calendar(calendar.clone())
    {
    }

    // The first moment of the day that holds `instant`. When the clock skips midnight, that is the moment the
    // day's clock starts.
    std::optional<UDate> startOfDay(UDate instant)
    {
        if (!m_calendar)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(instant, status);
        m_calendar->set(UCAL_HOUR_OF_DAY, 0);
        m_calendar->set(UCAL_MINUTE, 0);
        m_calendar->set(UCAL_SECOND, 0);
        m_calendar->set(UCAL_MILLISECOND, 0);
        const UDate start = m_calendar->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return start;
    }

    // The start of the day before the day that starts at `dayStart`. Taken as the start of that day rather than
    // the same wall time a day earlier, which is not a day start when `dayStart` lies after a skipped midnight.
    std::optional<UDate> dayBefore(UDate dayStart)
    {
        if (!m_calendar)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        m_calendar->setTime(dayStart, status);
        m_calendar->add(UCAL_DATE, -1, status);
        const UDate earlier = m_calendar->getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
        return startOfDay(earlier);
    }

private:
    std::unique_ptr<icu::Calendar> m_calendar;
};

} // namespace

std::int64_t practiceDayRun(const icu::Calendar& calendar,
                            const std::vector<std::chrono::system_clock::time_point>& sessionStarts,
                            std::chrono::system_clock::time_point now)
{
    CalendarDays days(calendar);
    std::set<UDate> practiceDays;
    for (auto start : sessionStarts) {
        if (auto day = days.startOfDay(toUDate(start)))
            practiceDays.insert(*day);
    }
    if (practiceDays.empty())
        return 0;

    const auto today = days.startOfDay(toUDate(now));
    if (!today)
        return 0;
    const auto yesterday = days.dayBefore(*today);
    if (!yesterday)
        return 0;

    std::optional<UDate> cursor;
    if (practiceDays.contains(*today))
        cursor = today;
    else if (practiceDays.contains(*yesterday))
        cursor = yesterday;
    else
        return 0;

    std::int64_t count = 0;
    while (cursor && practiceDays.contains(*cursor)) {
        ++count;
        cursor = days.dayBefore(*cursor);
    }
    return count;
}
