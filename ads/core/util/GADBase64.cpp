/*
 * Converts bytes and text to and from Base64, in the standard and the web-safe alphabet. The
 * platform functions do the coding, and the web-safe variants only swap characters after encoding
 * or before decoding. Text is checked as UTF-8 in both directions, before encoding and after
 * decoding.
 */
#include "ads/core/util/GADBase64.h"

#include <algorithm>

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADStringHelpers.h"
#include "platform/util/Base64.h"

std::string GADBase64EncodedStringFromData(std::span<const uint8_t> data) { return platform::base64Encode(data); }

std::string GADBase64EncodedStringFromString(std::string_view string) {
    if (!GADIsValidUTF8(string)) {
        GADLogErrorEventWithFormat(nullptr, "Could not represent string as UTF-8 data.\nString: %@", string);
        return platform::base64Encode(std::string_view());
    }
    return platform::base64Encode(string);
}

std::string GADWebSafeBase64EncodedStringFromData(std::span<const uint8_t> data) {
    std::string text = platform::base64Encode(data);
    // The bytes FB FF encode as "+/8=", which becomes "-_8=" here and "-_8." in the dot-padded
    // form.
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::string GADWebSafeBase64EncodedStringDotPadded(std::span<const uint8_t> data) {
    std::string text = GADWebSafeBase64EncodedStringFromData(data);
    std::replace(text.begin(), text.end(), '=', '.');
    return text;
}

// Characters of the standard alphabet pass through unchanged, so either alphabet is accepted. A
// "." is not turned back into "=".
std::optional<std::vector<uint8_t>> GADDataFromWebSafeBase64String(std::string_view string) {
    std::string text(string);
    std::replace(text.begin(), text.end(), '-', '+');
    std::replace(text.begin(), text.end(), '_', '/');
    return platform::base64Decode(text);
}

// A missing string and one that does not decode both leave the bytes empty and carry on, so the
// UTF-8 check is the only place that returns none.
std::optional<std::string> GADStringFromBase64String(const std::optional<std::string_view>& string) {
    std::vector<uint8_t> bytes;
    if (!string) {
        GADLogErrorEventWithFormat(nullptr, "String cannot be nil");
    } else if (std::optional<std::vector<uint8_t>> decoded = platform::base64Decode(*string)) {
        bytes = std::move(*decoded);
    } else {
        GADLogErrorEventWithFormat(nullptr, "Could not represent string as UTF-8 data.\nString: %@", *string);
    }
    std::string text(bytes.begin(), bytes.end());
    if (!GADIsValidUTF8(text)) return std::nullopt;
    return text;
}
