/*
 * Reads a header value as a digits-only count after trimming blanks, so signs, units and inner
 * spaces give nullopt.
 */
#include "platform/audio/ICYMetadataInterval.h"

namespace platform {

std::optional<size_t> parseICYMetadataInterval(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    size_t interval = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        interval = interval * 10 + static_cast<size_t>(c - '0');
        // Checked after each digit, so interval never exceeds 99,999,999 and cannot overflow,
        // however long the value is.
        if (interval > kICYMaxMetadataInterval) return std::nullopt;
    }
    if (interval == 0) return std::nullopt;
    return interval;
}

}  // namespace platform
