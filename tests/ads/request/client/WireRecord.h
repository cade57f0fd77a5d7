/*
 * Turns encoded bytes or Base64 text into a flat list of fields that a test can look up by number.
 * Text is decoded by parseText and passed to parseWire, which reads a key and then a value until
 * the input ends. Nested messages are not expanded on the way: their bytes are kept, and sub()
 * parses them on request. Malformed input doesn't throw but clears the record's valid flag, so a
 * test should check that flag before relying on the fields.
 */
#pragma once
// A small protocol-buffer wire reader for the tests, independent of the encoders' layouts:
// each field of a record as its number with either a varint or the bytes of a length-delimited
// value, in wire order.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/util/Base64.h"

namespace clienttest {

struct WireField {
    int number = 0;
    std::optional<uint64_t> varint;  // wire type 0
    std::string bytes;               // wire type 2
};

// When valid is false, the fields read before the fault are still in the list.
struct WireRecord {
    std::vector<WireField> fields;
    bool valid = true;

    std::vector<int> numbers() const {
        std::vector<int> out;
        for (const auto& field : fields) out.push_back(field.number);
        return out;
    }
    // The pointer leads into this record's own list, so the record must outlive it and stay
    // unchanged. The same holds for all().
    const WireField* first(int number) const {
        for (const auto& field : fields) {
            if (field.number == number) return &field;
        }
        return nullptr;
    }
    std::vector<const WireField*> all(int number) const {
        std::vector<const WireField*> out;
        for (const auto& field : fields) {
            if (field.number == number) out.push_back(&field);
        }
        return out;
    }
    WireRecord sub(int number) const;
};

// Each byte carries seven bits, lowest group first, and its top bit says that more follow. The
// bytes AC 02 give 0x2C + (2 << 7) = 300. It fails when the input ends early or a tenth byte still
// asks for more.
inline bool readVarint(const std::string& in, size_t& at, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const uint8_t byte = static_cast<uint8_t>(in[at++]);
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

inline WireRecord parseWire(const std::string& in) {
    WireRecord record;
    size_t at = 0;
    while (at < in.size()) {
        uint64_t key = 0;
        if (!readVarint(in, at, key)) return record.valid = false, record;
        WireField field;
        // The key holds the number above three bits of wire type: 0x12 is field 2 with type 2.
        field.number = static_cast<int>(key >> 3);
        if ((key & 7) == 0) {
            uint64_t value = 0;
            if (!readVarint(in, at, value)) return record.valid = false, record;
            field.varint = value;
        } else if ((key & 7) == 2) {
            uint64_t length = 0;
            // Comparing with the bytes left, instead of adding length to at, can't overflow on a
            // huge length.
            if (!readVarint(in, at, length) || length > in.size() - at) return record.valid = false, record;
            field.bytes = in.substr(at, length);
            at += length;
        } else {
            return record.valid = false, record;
        }
        record.fields.push_back(std::move(field));
    }
    return record;
}

// Only the first field with the number is parsed, and a missing one yields an invalid record.
inline WireRecord WireRecord::sub(int number) const {
    const WireField* field = first(number);
    return field ? parseWire(field->bytes) : WireRecord{{}, false};
}

// Dot-padded web-safe Base64 text to the record.
inline WireRecord parseText(std::string text) {
    std::replace(text.begin(), text.end(), '.', '=');
    const auto bytes = platform::base64Decode(text, {.alphabet = platform::Base64Alphabet::WebSafe});
    if (!bytes) return WireRecord{{}, false};
    return parseWire(std::string(bytes->begin(), bytes->end()));
}

}  // namespace clienttest
