#include "platform/util/Locale.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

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

std::string identifierFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = environment(name);
        if (!value.empty()) {
            const std::string identifier = Locale::identifierFromPosixOrTag(value);
            return identifier.empty() ? kFallbackIdentifier : identifier;
        }
    }
    return kFallbackIdentifier;
}

std::string currentLocked(State& s) { return s.testIdentifier ? *s.testIdentifier : identifierFromEnvironment(); }

}  // namespace

std::string Locale::identifierFromPosixOrTag(const std::string& text) {
    std::string identifier = text.substr(0, text.find_first_of(".@"));
    if (identifier == "C" || identifier == "POSIX") {
        return kFallbackIdentifier;
    }
    for (char& c : identifier) {
        if (c == '-') {
            c = '_';
        }
    }
    // Keep only what a locale identifier may hold.
    for (const char c : identifier) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed) {
            return kFallbackIdentifier;
        }
    }
    return identifier.empty() ? kFallbackIdentifier : identifier;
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
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty()) {
            languages.push_back(languageTagFromIdentifier(identifierFromPosixOrTag(entry)));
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
