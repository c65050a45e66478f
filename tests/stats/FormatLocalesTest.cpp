/*
 * Checks how a locale name is picked from the environment's locale variables and how a POSIX
 * locale name maps to an ICU locale, each through a table of cases.
 */
#include "stats/FormatLocales.h"

#include <gtest/gtest.h>

// Precedence runs LC_ALL, then the category's own variable, then LANG. A null and an empty value
// both count as unset, and with nothing set the result is "C".
TEST(FormatLocales, CategoryTakesLcAllThenItsOwnVariableThenLang)
{
    const struct {
        const char* name;
        const char* all;
        const char* category;
        const char* lang;
        const char* locale;
    } cases[] = {
        {"all three set: LC_ALL", "fr_FR.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8"},
        {"the category over LANG", nullptr, "de_DE.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8"},
        {"LANG alone", nullptr, nullptr, "en_GB.UTF-8", "en_GB.UTF-8"},
        {"an empty LC_ALL counts as unset", "", "de_DE.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8"},
        {"an empty category counts as unset", nullptr, "", "en_GB.UTF-8", "en_GB.UTF-8"},
        {"nothing set", nullptr, nullptr, nullptr, "C"},
        {"all empty", "", "", "", "C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(categoryLocaleName(c.all, c.category, c.lang), c.locale) << c.name;
}

// The encoding after the dot is dropped. A script modifier after @ becomes an ICU script subtag,
// and other modifiers are dropped. "C", "C.UTF-8", "POSIX" and the empty name all map to
// en_US_POSIX.
TEST(FormatLocales, PosixNamesBecomeIcuLocales)
{
    const struct {
        const char* posix;
        const char* icu;
    } cases[] = {
        {"de_DE.UTF-8", "de_DE"},
        {"de_DE", "de_DE"},
        {"el_GR.utf8", "el_GR"},
        {"pt", "pt"},
        {"de_DE.ISO-8859-15@euro", "de_DE"},
        {"ca_ES@valencia", "ca_ES"},
        {"sr_RS@latin", "sr_Latn_RS"},
        {"sr_RS.UTF-8@latin", "sr_Latn_RS"},
        {"uz_UZ@cyrillic", "uz_Cyrl_UZ"},
        {"C", "en_US_POSIX"},
        {"C.UTF-8", "en_US_POSIX"},
        {"POSIX", "en_US_POSIX"},
        {"", "en_US_POSIX"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(icuLocale(c.posix).getName(), c.icu) << c.posix;
}
