/*
 * Creates, parses and prints UUIDs held as 16 bytes, with the text form's hyphens handled by
 * position.
 */
#include "platform/util/UUID.h"

#include <algorithm>

#include "platform/util/Hex.h"
#include "platform/util/Random.h"

namespace platform {
namespace {

bool isHyphenPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

UUID::UUID() {
    const std::vector<uint8_t> random = secureRandomBytes(bytes_.size());
    std::copy(random.begin(), random.end(), bytes_.begin());
    // The high four bits of byte 6 become version 4 and the top two of byte 8 the variant: 0xFF
    // turns into 0x4F here and 0xBF below. The other 122 bits stay random.
    bytes_[6] = static_cast<uint8_t>((bytes_[6] & 0x0F) | 0x40);
    bytes_[8] = static_cast<uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    // Must start zeroed, because the digits are OR-ed in: "E6" makes 0xE0, then 0xE6.
    Bytes bytes{};
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            continue;
        }
        const int value = hexDigitValue(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
        ++nibble;
    }
    // The 36 characters less four hyphens are 32 digits, exactly filling the 16 bytes.
    return UUID(bytes);
}

std::string UUID::UUIDString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // These count bytes, not characters: byte 4 follows eight digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += kDigits[bytes_[i] >> 4];
        out += kDigits[bytes_[i] & 0x0F];
    }
    return out;
}

}  // namespace platform
