#pragma once

#include "store/Database.h"
#include "store/DatabaseDate.h"
#include "support/TempDir.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <memory>
#include <stdexcept>
#include <string>

// An instant given as UTC text in the data file's own form, for readable tests.
inline Database::TimePoint utc(const std::string& text)
{
    auto instant = parseDatabaseDate(text);
    if (!instant)
        throw std::invalid_argument("not a date: " + text);
    return *instant;
}

// A Gregorian calendar in the time zone with this IANA name.
inline std::unique_ptr<icu::Calendar> calendarIn(const char* zone)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::createTimeZone(zone), icu::Locale::getUS(), status));
    if (U_FAILURE(status))
        throw std::runtime_error("no calendar");
    return calendar;
}

inline KeyCounts counts(std::int64_t backspace, std::int64_t other)
{
    KeyCounts result;
    result[KeyKind::backspace] = backspace;
    result[KeyKind::other] = other;
    return result;
}

// A store on a fresh file in its own temporary folder, with a clock the test sets.
class StoreFixture : public ::testing::Test {
protected:
    std::filesystem::path dataFile() const { return m_folder / "morlindo.sqlite"; }

    Database& db()
    {
        if (!m_db)
            m_db = std::make_unique<Database>(dataFile(), [this] { return now; });
        return *m_db;
    }

    // A second connection to the same file, as other software would have.
    SQLite::Database rawConnection() const
    {
        return SQLite::Database(dataFile(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    }

    std::int64_t queryInt(const std::string& sql) const
    {
        auto connection = rawConnection();
        return connection.execAndGet(sql).getInt64();
    }

    std::string queryText(const std::string& sql) const
    {
        auto connection = rawConnection();
        return connection.execAndGet(sql).getString();
    }

    Database::TimePoint now = utc("2026-05-04 10:00:00.000");

private:
    TempDir m_folder;
    std::unique_ptr<Database> m_db;
};
