#pragma once

#include <unicode/locid.h>

#include <string>

// The locales of the window's formats. The Linux desktops keep the user's "Formats" choice in LC_TIME and
// LC_NUMERIC, apart from the language in LANG: dates (ordinals, month names, the axis's and the tooltip's dates)
// follow LC_TIME and numbers LC_NUMERIC, LC_ALL overrides both and LANG stands in for an unset one, as in every C
// and Qt program.
struct FormatLocales {
    icu::Locale dates;
    icu::Locale numbers;

    // From the process's environment.
    static FormatLocales fromEnvironment();
};

// The POSIX locale name of one category: `all` (LC_ALL) when set and not empty, else `category` (such as
// LC_TIME), else `lang` (LANG), else "C". Null stands for an unset variable.
std::string categoryLocaleName(const char* all, const char* category, const char* lang);

// The ICU locale of a POSIX locale name: "de_DE.UTF-8" is de_DE, "sr_RS@latin" sr_Latn_RS (another modifier, such
// as "@euro", changes nothing that ICU formats); "C" and "POSIX" are ICU's en_US_POSIX.
icu::Locale icuLocale(const std::string& posixName);
