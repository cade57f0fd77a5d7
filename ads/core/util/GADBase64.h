#pragma once
// Base64 helpers of the SDK (RFC 4648 alphabets, no line breaks).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

std::string GADBase64EncodedStringFromData(std::span<const uint8_t> data);
// Base64 of the UTF-8 bytes; text that is not valid UTF-8 is reported and encodes empty data.
std::string GADBase64EncodedStringFromString(std::string_view string);
// "+" -> "-", "/" -> "_", "=" padding kept.
std::string GADWebSafeBase64EncodedStringFromData(std::span<const uint8_t> data);
// The web-safe form with every "=" replaced by ".".
std::string GADWebSafeBase64EncodedStringDotPadded(std::span<const uint8_t> data);
// "-" -> "+", "_" -> "/", then standard decoding; none when the text does not decode.
std::optional<std::vector<uint8_t>> GADDataFromWebSafeBase64String(std::string_view string);
// Decodes Base64 text to a UTF-8 string; none when the bytes are not UTF-8. No string reports
// "String cannot be nil"; text that does not decode is reported and decodes as empty data.
std::optional<std::string> GADStringFromBase64String(const std::optional<std::string_view>& string);
