#pragma once

// Helpers of the statistics window's tests: a data file to open the window on, the desktop's formats and ICU's
// default time zone for one test, grabs kept for looking at, and readable texts in failures.
#include "stats/StatsView.h"
#include "store/Database.h"
#include "support/EnvironmentVariable.h"
#include "support/TempDir.h"

#include <QImage>
#include <QString>

#include <unicode/timezone.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// A data file in its own temporary folder, written through the store with a clock that the test sets.
class HistoryFile {
public:
    Database& db() { return m_db; }

    // Opens the window as the application does: a fresh view, shown, so that it loads.
    std::unique_ptr<StatsView> openView()
    {
        auto view = std::make_unique<StatsView>(m_db, nullptr, m_viewClock);
        view->show();
        return view;
    }

protected:
    std::filesystem::path dataFile() const { return m_folder / "morlindo.sqlite"; }

    Database::TimePoint m_now; // the store's clock: when the next write happens
    Database::Clock m_viewClock = Database::systemNow; // the moment an opened view counts practice days up to

private:
    TempDir m_folder;
    Database m_db{dataFile(), [this] { return m_now; }};
};

// The locale variables of the desktop session for one test, as the window reads them; an absent one is unset.
struct FormatVariables {
    std::optional<std::string> all; // LC_ALL
    std::optional<std::string> time; // LC_TIME
    std::optional<std::string> numeric; // LC_NUMERIC
    std::optional<std::string> lang; // LANG
};

// Sets the desktop's formats for one test and puts the previous ones back.
class DesktopFormats {
public:
    // One locale for every format, as LC_ALL gives it.
    explicit DesktopFormats(const char* locale)
        : DesktopFormats(FormatVariables{locale, std::nullopt, std::nullopt, std::nullopt})
    {
    }
    explicit DesktopFormats(const FormatVariables& variables)
        : m_all("LC_ALL", variables.all)
        , m_time("LC_TIME", variables.time)
        , m_numeric("LC_NUMERIC", variables.numeric)
        , m_lang("LANG", variables.lang)
    {
    }

private:
    EnvironmentVariable m_all;
    EnvironmentVariable m_time;
    EnvironmentVariable m_numeric;
    EnvironmentVariable m_lang;
};

// Sets ICU's default time zone, the user's zone to the window, for one test and puts the previous one back.
class DefaultTimeZone {
public:
    explicit DefaultTimeZone(const char* zone)
        : m_previous(icu::TimeZone::createDefault())
    {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~DefaultTimeZone() { icu::TimeZone::adoptDefault(m_previous.release()); }
    DefaultTimeZone(const DefaultTimeZone&) = delete;
    DefaultTimeZone& operator=(const DefaultTimeZone&) = delete;

private:
    std::unique_ptr<icu::TimeZone> m_previous;
};

// With MORLINDO_GRAB_DIR set, the tests leave their grabs there to be looked at.
inline void keepGrab(const QImage& grab, const QString& name)
{
    const QString folder = qEnvironmentVariable("MORLINDO_GRAB_DIR");
    if (!folder.isEmpty())
        grab.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
