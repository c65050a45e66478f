/*
 * Checks how runs of practice days are counted: `practiceDayRun` directly, and
 * `Database::currentDayStreak` on stored sessions. Each case gives local wall-clock text in a
 * named zone. `instant` turns that text into an instant through an ICU calendar in the same zone,
 * so the local dates written in a case are the days being counted. The tests then check that a run
 * counts only if it ends today or yesterday, that a missed day ends it, and that days follow the
 * calendar's zone, including days whose midnight was skipped or repeated.
 */
#include "StoreFixture.h"

#include "store/PracticeDays.h"

#include <cstdio>

namespace {

// "2026-03-08 12:00" is wall-clock time in `zone`; "2026-11-01 04:30Z" is UTC.
Database::TimePoint instant(const char* zone, const std::string& text)
{
    // A trailing Z skips the zone. The text is read as UTC and padded with seconds and
    // milliseconds to the form `utc` parses. This is how a case names one of two repeated local
    // hours, which wall-clock text alone cannot tell apart.
    if (text.ends_with('Z'))
        return utc(text.substr(0, text.size() - 1) + ":00.000");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // All five fields must be read. Anything else throws, so a mistyped case fails at once instead
    // of landing on some default instant.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute) != 5)
        throw std::invalid_argument(text);
    auto calendar = calendarIn(zone);
    // `clear` drops the fields that `createInstance` filled from the current time, so seconds and
    // milliseconds are zero and only the five given fields decide the instant.
    calendar->clear();
    // ICU counts months from zero, so the text's month 5 is set as 4.
    calendar->set(year, month - 1, day, hour, minute);
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = calendar->getTime(status);
    // A UDate is milliseconds since 1970 UTC held in a double; it is cast to whole milliseconds
    // for the store's time point.
    return Database::TimePoint{std::chrono::milliseconds(static_cast<std::int64_t>(date))};
}

} // namespace

// Several starts on one day count once: three sessions today give 1. A run whose newest day is two
// days back gives 0, not its length.
TEST(PracticeDays, CountsTheRunOfDaysEndingTodayOrYesterday)
{
    const struct {
        const char* name;
        const char* zone;
        std::vector<std::string> sessions;
        std::string now;
        std::int64_t days;
    } cases[] = {
        {"no sessions", "Europe/Berlin", {}, "2026-05-04 18:00", 0},
        {"today and the two days before",
         "Europe/Berlin",
         {"2026-05-02 09:00", "2026-05-03 21:00", "2026-05-04 08:00"},
         "2026-05-04 18:00",
         3},
        {"yesterday and the day before, none yet today",
         "Europe/Berlin",
         {"2026-05-02 09:00", "2026-05-03 21:00"},
         "2026-05-04 18:00",
         2},
        {"the last session two days ago",
         "Europe/Berlin",
         {"2026-05-01 09:00", "2026-05-02 09:00"},
         "2026-05-04 18:00",
         0},
        {"three sessions today",
         "Europe/Berlin",
         {"2026-05-04 08:00", "2026-05-04 10:00", "2026-05-04 17:59"},
         "2026-05-04 18:00",
         1},
        {"a day without a session ends the run",
         "Europe/Berlin",
         {"2026-04-30 09:00", "2026-05-01 09:00", "2026-05-03 09:00", "2026-05-04 09:00"},
         "2026-05-04 18:00",
         2},
        {"just after midnight belongs to the new day",
         "Europe/Berlin",
         {"2026-05-03 23:59", "2026-05-04 00:00"},
         "2026-05-04 00:01",
         2},
        // 00:30 in Tokyo is 15:30 UTC of the day before: the local date counts.
        {"00:30 local time east of UTC", "Asia/Tokyo", {"2026-05-03 00:30", "2026-05-04 00:30"}, "2026-05-04 23:00", 2},
        {"23:30 local time west of UTC",
         "America/New_York",
         {"2026-05-03 23:30", "2026-05-04 23:30"},
         "2026-05-04 23:45",
         2},
        {"across the spring clock change",
         "Europe/Berlin",
         {"2026-03-28 12:00", "2026-03-29 12:00", "2026-03-30 00:30"},
         "2026-03-30 13:00",
         3},
        {"across the autumn clock change",
         "Europe/Berlin",
         {"2026-10-24 12:00", "2026-10-25 02:30", "2026-10-26 12:00"},
         "2026-10-26 13:00",
         3},
        // Havana moves its clocks from 00:00 to 01:00 on 8 March 2026: that day starts at 01:00.
        {"today is a day whose midnight was skipped",
         "America/Havana",
         {"2026-03-07 20:00", "2026-03-08 12:00"},
         "2026-03-08 18:00",
         2},
        {"yesterday was a day whose midnight was skipped",
         "America/Havana",
         {"2026-03-07 20:00", "2026-03-08 12:00", "2026-03-09 08:00"},
         "2026-03-09 10:00",
         3},
        {"only yesterday, today's midnight skipped", "America/Havana", {"2026-03-07 12:00"}, "2026-03-08 18:00", 1},
        // On 1 November 2026 Havana's clocks go from 01:00 back to 00:00; 04:30 UTC is the first 00:30.
        {"a session in the first of two midnight hours",
         "America/Havana",
         {"2026-10-31 12:00", "2026-11-01 04:30Z"},
         "2026-11-01 12:00",
         2},
        {"the second of two midnight hours",
         "America/Havana",
         {"2026-10-31 12:00", "2026-11-01 05:30Z"},
         "2026-11-01 04:10Z",
         2},
    };
    for (const auto& c : cases) {
        // All cases share one test, so the trace names the failing case.
        SCOPED_TRACE(c.name);
        std::vector<Database::TimePoint> starts;
        for (const auto& session : c.sessions)
            starts.push_back(instant(c.zone, session));
        // The calendar is made in the same zone as the case's text, so local midnight, not UTC
        // midnight, separates the days.
        EXPECT_EQ(practiceDayRun(*calendarIn(c.zone), starts, instant(c.zone, c.now)), c.days);
    }
}

// The starts are at 16:30 local in Los Angeles and now is 18:00 local on the 3rd, so there too the
// run is yesterday and today, giving 2.
TEST(PracticeDays, TheCalendarsTimeZoneDecidesTheDay)
{
    // 23:30 UTC on two days: in Tokyo those are the mornings of the next days.
    const std::vector<Database::TimePoint> starts{utc("2026-05-02 23:30:00.000"), utc("2026-05-03 23:30:00.000")};
    const auto now = utc("2026-05-04 01:00:00.000");

    EXPECT_EQ(practiceDayRun(*calendarIn("Etc/UTC"), starts, now), 2); // 2 and 3 May; now is 4 May
    EXPECT_EQ(practiceDayRun(*calendarIn("Asia/Tokyo"), starts, now), 2); // 3 and 4 May; now is 4 May
    EXPECT_EQ(practiceDayRun(*calendarIn("America/Los_Angeles"), starts, now), 2);
    // At midnight UTC on the 5th, in UTC the newest start is two days back, giving 0. In Tokyo it
    // is 09:00 on the 5th, and the newest start falls on the 4th, yesterday, so the run still
    // counts 2.
    EXPECT_EQ(practiceDayRun(*calendarIn("Etc/UTC"), starts, utc("2026-05-05 00:00:00.000")), 0);
    EXPECT_EQ(practiceDayRun(*calendarIn("Asia/Tokyo"), starts, utc("2026-05-05 00:00:00.000")), 2);
}

// Runs the streak through the store, so it reads the sessions as stored.
class CurrentDayStreak : public StoreFixture { };

TEST_F(CurrentDayStreak, EverySessionCountsEndedOrNotWithOrWithoutKeys)
{
    auto calendar = calendarIn("Europe/Berlin");
    // `now` is the fixture's clock, which the store reads as each session's start time.
    now = utc("2026-05-02 10:00:00.000");
    const auto ended = db().startSession(std::nullopt, std::nullopt);
    db().endSession(ended);
    now = utc("2026-05-03 10:00:00.000");
    const auto withKeys = db().startSession(std::nullopt, 300);
    db().incrementCounts(withKeys, counts(0, 3));
    now = utc("2026-05-04 10:00:00.000");
    db().startSession(std::nullopt, std::nullopt); // never ended, no keys

    // `sessionStats` leaves out the two sessions without keys, yet the day streak still counts all
    // three starts.
    EXPECT_EQ(db().sessionStats().size(), 1u);
    EXPECT_EQ(db().currentDayStreak(*calendar, now), 3);
}
