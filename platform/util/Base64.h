#pragma once
// Base64 text (RFC 4648): the standard alphabet and the web-safe one ("-" and "_" in place of
// "+" and "/"). Encoding never breaks lines.
//
// Decoding is strict unless told otherwise: any character outside the alphabet (line breaks
// included) makes it fail, as does misplaced or wrong padding. Standard text must be padded to
// a multiple of four characters; web-safe text may leave the padding out, and also accepts the
// standard alphabet's two characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Base64Alphabet { Standard, WebSafe };
enum class Base64Padding { Include, Omit };

std::string base64Encode(std::span<const uint8_t> bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                         Base64Padding padding = Base64Padding::Include);
std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard,
                         Base64Padding padding = Base64Padding::Include);

struct Base64DecodingOptions {
    Base64Alphabet alphabet = Base64Alphabet::Standard;
    // Skip characters that are neither in the alphabet nor padding instead of failing.
    bool ignoreUnknownCharacters = false;
};

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, Base64DecodingOptions options = {});

}  // namespace platform
