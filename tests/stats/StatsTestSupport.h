#pragma once

// Helpers of the statistics window's tests: ICU's default locale for one test, grabs kept for looking at, and
// readable texts in failures.
#include <QImage>
#include <QString>

#include <unicode/locid.h>

#include <ostream>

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
