#pragma once
// The user's current locale and preferred languages, read once from the environment
// (LC_ALL, LC_MESSAGES, LANG; LANGUAGE for the preference list) and settable by tests.
// Safe from any thread.

#include <optional>
#include <string>
#include <vector>

namespace platform {

class Locale {
public:
    // "en_US" style; "en_US" when the environment names none (or the C/POSIX locale).
    static std::string currentIdentifier();
    // The language of the current locale, "en".
    static std::string languageCode();
    // The region of the current locale, "US"; nullopt when it names none.
    static std::optional<std::string> regionCode();
    // Language tags in order of preference, "en-US" style; never empty.
    static std::vector<std::string> preferredLanguages();
    // The current locale's decimal separator as UTF-8 text: "." for "en_US", "," for "de_DE".
    static std::string decimalSeparator();

    // Replaces the environment's answers until resetForTesting. An empty preference list means
    // the current locale's language tag alone.
    static void setCurrentForTesting(const std::string& identifier,
                                     const std::vector<std::string>& preferredLanguages = {});
    static void resetForTesting();

    // "en_US" for "en-US", "en_US.UTF-8" or "en_US@euro"; "en_US" for the C locale and for text
    // that names no locale. Exposed for its rules to be tested.
    static std::string identifierFromPosixOrTag(const std::string& text);
    // "en-US" for "en_US".
    static std::string languageTagFromIdentifier(const std::string& identifier);
};

}  // namespace platform
