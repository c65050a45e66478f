/*
 * Turns the process's locale variables into ICU locales for dates and numbers. categoryLocaleName
 * picks the first set variable. icuLocale drops the codeset and modifier from that POSIX name,
 * maps the C locales to en_US_POSIX, and inserts a script for the latin and cyrillic modifiers.
 */
#include "stats/FormatLocales.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool isSet(const char* value)
{
    // Null and empty both count as unset, so an empty LC_ALL falls through to the category.
    return value && *value;
}

} // namespace

std::string categoryLocaleName(const char* all, const char* category, const char* lang)
{
    for (const char* value : {all, category, lang}) {
        if (isSet(value))
            return value;
    }
    return "C";
}

icu::Locale icuLocale(const std::string& posixName)
{
    // language[_territory][.codeset][@modifier]
    const auto at = posixName.find('@');
    const std::string modifier = at == std::string::npos ? std::string() : posixName.substr(at + 1);
    // For "sr_RS.UTF-8@latin", the dot at 5 comes before the at sign at 11, giving the name
    // "sr_RS"; whichever of the two is npos drops out of the min.
    const std::string name = posixName.substr(0, std::min(posixName.find('.'), at));
    if (name.empty() || name == "C" || name == "POSIX")
        return icu::Locale("en_US_POSIX");
    // The modifiers that name a script; ICU writes the script between language and territory.
    const char* script = modifier == "latin" ? "Latn" : modifier == "cyrillic" ? "Cyrl" : nullptr;
    std::string id = name;
    if (script) {
        const auto underscore = name.find('_');
        // "sr_RS" becomes "sr_Latn_RS", and a name without a territory, such as "sr", becomes
        // "sr_Latn".
        id = name.substr(0, underscore) + "_" + script
            + (underscore == std::string::npos ? std::string() : name.substr(underscore));
    }
    return icu::Locale(id.c_str());
}

FormatLocales FormatLocales::fromEnvironment()
{
    const char* all = std::getenv("LC_ALL");
    const char* lang = std::getenv("LANG");
    return {icuLocale(categoryLocaleName(all, std::getenv("LC_TIME"), lang)),
            icuLocale(categoryLocaleName(all, std::getenv("LC_NUMERIC"), lang))};
}
