/*
 * Composes short display texts from values passed in, the main bundle's strings, the preferred
 * languages and the local time zone. The functions keep no state between calls and return new
 * strings.
 */
#include "app/screens/ScreenText.h"

#include <cstdio>
#include <ctime>

#include "platform/foundation/Bundle.h"
#include "platform/util/UTF16.h"

namespace app {

std::string localized(std::string_view key, std::string_view defaultValue) {
    return platform::Bundle::main()->localizedString(key, defaultValue);
}

// Only the first placeholder takes the argument and later ones are dropped: "%@ / %1$@ 5%%" with
// "Jazz" gives "Jazz /  5%".
std::string formatWithStringArgument(std::string_view format, std::string_view argument) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // For a "%" at the very end this is an empty view, so the "%" is copied as it stands.
        const std::string_view rest = format.substr(i + 1);
        if (rest.starts_with("%")) {
            out += '%';
            i += 1;
        } else if (rest.starts_with("@") || rest.starts_with("1$@")) {
            if (!used) out += argument;
            used = true;
            // Skips "@" or "1$@"; the loop's own step passes the "%".
            i += rest.starts_with("@") ? 1 : 3;
        } else {
            out += '%';
        }
    }
    return out;
}

std::string countdownText(long seconds) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02ld:%02ld", seconds / 60, seconds % 60);
    return buffer;
}

std::string shortTimeText(double secondsSince1970) {
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&time, &local);
    const auto languages = platform::Bundle::preferredLanguages();
    const bool twelveHour = languages.empty() || languages.front().starts_with("en");
    char buffer[32];
    if (twelveHour) {
        // Hours 0 and 12 both show as 12: 00:05 is "12:05 AM" and 13:07 is "1:07 PM".
        const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
        std::snprintf(buffer, sizeof buffer, "%d:%02d %s", hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", local.tm_hour, local.tm_min);
    }
    return buffer;
}

std::string menuRowTitle(std::string_view title) {
    size_t end = 0;
    // `end` moves by whole characters, so the cut never splits a valid UTF-8 sequence.
    for (size_t characters = 0; end < title.size() && characters < kMenuRowTitleCharacters; ++characters) {
        size_t length = 0;
        platform::decodeUTF8(title, end, length);
        end += length == 0 ? 1 : length;  // an invalid byte counts as one character
    }
    // A title of exactly 200 characters ends here and gets no "…".
    if (end == title.size()) return std::string(title);
    return std::string(title.substr(0, end)) + "…";
}

}  // namespace app
