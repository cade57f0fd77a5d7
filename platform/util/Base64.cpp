/*
 * Turns bytes into Base64 text and back. The encoder packs three bytes into a 24-bit number, cuts
 * it into four 6-bit indexes and looks each up in the chosen alphabet. The decoder runs the other
 * way through a 256-entry table, collecting digits in an accumulator that is flushed every fourth
 * digit. Leftover digits and the count of '=' are judged only after the whole text has been read.
 */
#include "platform/util/Base64.h"

#include <array>

namespace platform {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr int8_t kUnknown = -1;

std::array<int8_t, 256> decodingTable(Base64Alphabet alphabet) {
    std::array<int8_t, 256> table;
    table.fill(kUnknown);
    for (int i = 0; i < 64; ++i) {
        // The cast to unsigned matters where char is signed, since a negative index would fall
        // outside the table.
        table[static_cast<uint8_t>(kStandard[i])] = static_cast<int8_t>(i);
    }
    // The standard entries stay in place, so with the web-safe table '+' and '-' both decode to
    // 62, '/' and '_' both to 63.
    if (alphabet == Base64Alphabet::WebSafe) {
        table['-'] = 62;
        table['_'] = 63;
    }
    return table;
}

}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes, Base64Alphabet alphabet, Base64Padding padding) {
    const char* chars = alphabet == Base64Alphabet::WebSafe ? kWebSafe : kStandard;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += chars[(n >> 18) & 63];
        out += chars[(n >> 12) & 63];
        out += chars[(n >> 6) & 63];
        out += chars[n & 63];
    }
    // One or two bytes may remain, filled up with zero bits. The single byte 0x4D gives the
    // indexes 19 and 16, so "TQ", then 3 - 1 = 2 padding characters.
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (rest == 2) {
            n |= uint32_t(bytes[i + 1]) << 8;
        }
        out += chars[(n >> 18) & 63];
        out += chars[(n >> 12) & 63];
        if (rest == 2) {
            out += chars[(n >> 6) & 63];
        }
        if (padding == Base64Padding::Include) {
            out.append(3 - rest, '=');
        }
    }
    return out;
}

std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet, Base64Padding padding) {
    return base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                        alphabet, padding);
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, Base64DecodingOptions options) {
    // Both tables are built on the first call and shared by later ones.
    static const std::array<int8_t, 256> standardTable = decodingTable(Base64Alphabet::Standard);
    static const std::array<int8_t, 256> webSafeTable = decodingTable(Base64Alphabet::WebSafe);
    const auto& table = options.alphabet == Base64Alphabet::WebSafe ? webSafeTable : standardTable;

    std::vector<uint8_t> out;
    // Seven unpadded digits give 7 / 4 * 3 + 2 = 5 bytes, the exact need.
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t accumulator = 0;
    size_t digits = 0;   // alphabet characters seen
    size_t padding = 0;  // '=' seen; nothing but more '=' may follow the first
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int8_t value = table[static_cast<uint8_t>(c)];
        if (value == kUnknown) {
            if (options.ignoreUnknownCharacters) {
                continue;
            }
            return std::nullopt;
        }
        // Skipped characters may still follow '=', but another alphabet character may not.
        if (padding > 0) {
            return std::nullopt;
        }
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        ++digits;
        if (digits % 4 == 0) {
            out.push_back(static_cast<uint8_t>(accumulator >> 16));
            out.push_back(static_cast<uint8_t>(accumulator >> 8));
            out.push_back(static_cast<uint8_t>(accumulator));
            accumulator = 0;
        }
    }
    const size_t rest = digits % 4;
    // A lone digit carries six bits, too few for a byte.
    if (rest == 1) {
        return std::nullopt;
    }
    const size_t expectedPadding = rest == 0 ? 0 : 4 - rest;
    const bool paddingOptional = options.alphabet == Base64Alphabet::WebSafe;
    // Web-safe text may drop its padding entirely but not partly: "TQ=" fails with either
    // alphabet, as two are expected.
    if (padding != expectedPadding && !(paddingOptional && padding == 0)) {
        return std::nullopt;
    }
    // Two digits hold 12 bits, of which the top 8 are the byte: "TQ" is 19 * 64 + 16 = 1232, and
    // 1232 >> 4 is 0x4D.
    if (rest == 2) {
        out.push_back(static_cast<uint8_t>(accumulator >> 4));
    } else if (rest == 3) {
        out.push_back(static_cast<uint8_t>(accumulator >> 10));
        out.push_back(static_cast<uint8_t>(accumulator >> 2));
    }
    return out;
}

}  // namespace platform
