#include "platform/util/Locale.h"

#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr const char* kFallbackIdentifier = "en_US";

struct State {
    std::mutex mutex;
    std::optional<std::string> testIdentifier;
    std::vector<std::string> testLanguages;
};

State& state() {
    static State* s = new State();  // never destroyed: may be read during exit
    return *s;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetterOrDigit(char c) { return isLetter(c) || isDigit(c); }
bool allOf(std::string_view text, bool (*test)(char)) { return std::all_of(text.begin(), text.end(), test); }

// The subtags of a locale, in their order: language, then optionally script, region and
// variants (as in language tags; "en_US_POSIX" has a variant).
bool isLanguage(std::string_view s) { return (s.size() == 2 || s.size() == 3 || (s.size() >= 5 && s.size() <= 8)) && allOf(s, isLetter); }
bool isScript(std::string_view s) { return s.size() == 4 && allOf(s, isLetter); }
bool isRegion(std::string_view s) { return (s.size() == 2 && allOf(s, isLetter)) || (s.size() == 3 && allOf(s, isDigit)); }
bool isVariant(std::string_view s) {
    return ((s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && isDigit(s[0]))) && allOf(s, isLetterOrDigit);
}

// "en_US" for "en-US", "en_US.UTF-8" or "en_US@euro"; nullopt for the C locale and for text that
// is no locale, which ICU would otherwise read as one (a language "e", a region "U8").
std::optional<std::string> parseIdentifier(const std::string& text) {
    std::string identifier = text.substr(0, text.find_first_of(".@"));
    if (identifier == "C" || identifier == "POSIX") return std::nullopt;
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    std::vector<std::string_view> subtags;
    for (size_t start = 0;;) {
        const size_t end = std::min(identifier.find('_', start), identifier.size());
        subtags.emplace_back(identifier.data() + start, end - start);
        if (end == identifier.size()) break;
        start = end + 1;
    }
    size_t i = 0;
    if (!isLanguage(subtags[i++])) return std::nullopt;
    if (i < subtags.size() && isScript(subtags[i])) ++i;
    if (i < subtags.size() && isRegion(subtags[i])) ++i;
    while (i < subtags.size() && isVariant(subtags[i])) ++i;
    if (i < subtags.size()) return std::nullopt;
    return identifier;
}

std::string identifierFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = environment(name);
        if (!value.empty()) return Locale::identifierFromPosixOrTag(value);
    }
    return kFallbackIdentifier;
}

std::string currentLocked(State& s) { return s.testIdentifier ? *s.testIdentifier : identifierFromEnvironment(); }

}  // namespace

std::string Locale::identifierFromPosixOrTag(const std::string& text) {
    return parseIdentifier(text).value_or(kFallbackIdentifier);
}

std::string Locale::languageTagFromIdentifier(const std::string& identifier) {
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_toLanguageTag(identifier.c_str(), tag, sizeof tag, false, &status);
    if (U_FAILURE(status) || length <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) {
        return "en-US";
    }
    return std::string(tag, static_cast<size_t>(length));
}

std::string Locale::currentIdentifier() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return currentLocked(s);
}

std::string Locale::languageCode() {
    const std::string identifier = currentIdentifier();
    char language[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLanguage(identifier.c_str(), language, sizeof language, &status);
    if (U_FAILURE(status) || length <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) {
        return "en";
    }
    return std::string(language, static_cast<size_t>(length));
}

std::optional<std::string> Locale::regionCode() {
    const std::string identifier = currentIdentifier();
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getCountry(identifier.c_str(), country, sizeof country, &status);
    if (U_FAILURE(status) || length <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) {
        return std::nullopt;
    }
    return std::string(country, static_cast<size_t>(length));
}

std::string Locale::decimalSeparator() {
    const std::string identifier = currentIdentifier();
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, identifier.c_str(), nullptr, &status);
    UChar symbol[16] = {};
    int32_t length = 0;
    if (U_SUCCESS(status)) length = unum_getSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL, symbol, 16, &status);
    if (format) unum_close(format);
    char text[64] = {};
    int32_t textLength = 0;
    if (U_SUCCESS(status) && length > 0 && length < 16) u_strToUTF8(text, sizeof text, &textLength, symbol, length, &status);
    if (U_FAILURE(status) || textLength <= 0 || status == U_STRING_NOT_TERMINATED_WARNING) return ".";
    return std::string(text, static_cast<size_t>(textLength));
}

std::vector<std::string> Locale::preferredLanguages() {
    State& s = state();
    std::string identifier;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.testLanguages.empty()) {
            return s.testLanguages;
        }
        identifier = currentLocked(s);
        if (s.testIdentifier) {
            return {languageTagFromIdentifier(identifier)};
        }
    }
    std::vector<std::string> languages;
    const std::string list = environment("LANGUAGE");
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        const size_t end = std::min(list.find(':', start), list.size());
        // Entries that name no locale are skipped, as the C library skips them.
        if (const auto entry = parseIdentifier(list.substr(start, end - start))) {
            languages.push_back(languageTagFromIdentifier(*entry));
        }
        start = end + 1;
    }
    if (languages.empty()) {
        languages.push_back(languageTagFromIdentifier(identifier));
    }
    return languages;
}

void Locale::setCurrentForTesting(const std::string& identifier, const std::vector<std::string>& preferredLanguages) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.testIdentifier = identifierFromPosixOrTag(identifier);
    s.testLanguages = preferredLanguages;
}

void Locale::resetForTesting() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.testIdentifier.reset();
    s.testLanguages.clear();
}

}  // namespace platform
