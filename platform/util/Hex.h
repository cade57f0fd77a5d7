#pragma once
// Hexadecimal text: encoding bytes, and scanning an unsigned number the way the phone's
// scanner does (scanHexInt / scanHexLongLong).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class HexCase { Lower, Upper };

// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigitValue(char c);

// Two digits per byte.
std::string hexEncode(std::span<const uint8_t> bytes, HexCase letterCase = HexCase::Lower);

struct HexScan {
    uint64_t value = 0;
    // Bytes consumed from the start of the text, skipped white space included.
    size_t consumed = 0;
    // The digits did not fit; `value` is then the type's maximum.
    bool overflow = false;
};

// Skips leading white space and newlines (Unicode's, as Trimming.h), accepts an optional "0x"
// or "0X" and reads hexadecimal digits up to the first character that is not one. nullopt when there is no digit at all
// (nothing is consumed then). A "0x" without digits after it scans as the number 0.
// All digits are consumed even past an overflow, which saturates the value.
std::optional<HexScan> scanHexLongLong(std::string_view text);
// The same, saturating at 32 bits.
std::optional<HexScan> scanHexInt(std::string_view text);

}  // namespace platform
