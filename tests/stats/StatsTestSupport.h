#pragma once

// Helpers of the statistics window's tests: a data file to open the window on, ICU's default locale for one test,
// grabs kept for looking at, and readable texts in failures.
#include "stats/StatsView.h"
#include "store/Database.h"
#include "support/TempDir.h"

#include <QImage>
#include <QString>

#include <unicode/locid.h>

#include <filesystem>
#include <memory>
#include <ostream>

// A data file in its own temporary folder, written through the store with a clock that the test sets.
class HistoryFile {
public:
    Database& db() { return m_db; }

    // Opens the window as the application does: a fresh view, shown, so that it loads.
    std::unique_ptr<StatsView> openView()
    {
        auto view = std::make_unique<StatsView>(m_db);
        view->show();
        return view;
    }

protected:
    std::filesystem::path dataFile() const { return m_folder / "morlindo.sqlite"; }

    Database::TimePoint m_now; // the store's clock: when the next write happens

private:
    TempDir m_folder;
    Database m_db{dataFile(), [this] { return m_now; }};
};

// Sets ICU's default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name)
        : m_previous(icu::Locale::getDefault())
    {
        set(icu::Locale(name));
    }
    ~DefaultLocale() { set(m_previous); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    static void set(const icu::Locale& locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }
    icu::Locale m_previous;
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
