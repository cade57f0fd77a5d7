/*
 * These helpers check, cut, search and rewrite UTF-8 text. The validator decodes each sequence by
 * hand, while the chunker converts to UTF-16 so that its limit counts code units, then converts
 * each piece back. Macro replacement builds a regular expression around the key and edits the
 * caller's string in place. The functions share no state and can be called in any order.
 */
#include "ads/core/util/GADStringHelpers.h"

#include <algorithm>

#include "platform/util/RegularExpression.h"
#include "platform/util/UTF16.h"

// The lead byte gives the number of continuation bytes and the first payload bits; each
// continuation byte then adds six more. Empty text is valid.
bool GADIsValidUTF8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t codePoint;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, and this test keeps text[i + k] in
        // range: for the two bytes E2 82, extra is 2 and 0 + 2 >= 2 rejects them.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Indexed by the number of continuation bytes, this is the smallest code point that needs
        // that length. C0 80 decodes to 0, below 0x80, and is refused as overlong; surrogates and
        // values above 0x10FFFF are refused too.
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < kMinimum[extra] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::vector<std::string> GADSplitStringIntoChunks(const std::string& string, long maximumLength) {
    std::vector<std::string> pieces;
    if (string.empty()) return pieces;
    if (maximumLength <= 0) {
        pieces.push_back(string);
        return pieces;
    }
    std::u16string units = platform::utf16FromUTF8(string);
    size_t maximum = static_cast<size_t>(maximumLength);
    size_t offset = 0;
    while (offset < units.size()) {
        // With a maximum of 2 and the units A, D83D, DE00, B, the first cut shrinks to 1, giving
        // "A", then the whole pair, then "B". The cut is at least 1, so the loop advances.
        size_t cut = std::min(maximum, units.size() - offset);
        // A cut between the two halves of a surrogate pair would corrupt both pieces: the pair
        // stays together, in a shorter piece (or a longer one when the maximum is 1).
        bool splitsPair = offset + cut < units.size() && units[offset + cut - 1] >= 0xD800 && units[offset + cut - 1] <= 0xDBFF;
        if (splitsPair) cut = cut > 1 ? cut - 1 : cut + 1;
        pieces.push_back(platform::utf8FromUTF16(std::u16string_view(units).substr(offset, cut)));
        offset += cut;
    }
    return pieces;
}

bool GADStringContainsString(const std::optional<std::string_view>& string,
                             const std::optional<std::string_view>& substring) {
    // Missing differs from empty here: an empty substring is found in any string that is present.
    if (!string || !substring) return false;
    return string->find(*substring) != std::string_view::npos;
}

void GADStringByReplacingMacro(std::string& string, const std::optional<std::string>& key,
                               const std::optional<std::string>& value) {
    if (!key || !value) return;
    // The groups hold the doubled at-signs around the macro, so "@@@key@" becomes "@@" and the
    // value. In "@@key@@" no start position fits: the first at-sign is not followed by the key and
    // the second is barred by the lookbehind. An empty key cannot match, since the second
    // lookbehind would see the opening at-sign.
    std::string pattern = "(?<!@)((?:@@)*)@" + *key + "(?<!@)((?:@@)*)@";
    platform::Result<platform::RegularExpression> expression = platform::RegularExpression::make(pattern);
    // A key that makes the pattern invalid leaves the string as it was.
    if (!expression.ok()) return;
    // Escaping keeps a "$" or backslash in the value literal; without it, a value such as "$1"
    // would be read as a group reference.
    std::string replacement = "$1" + platform::RegularExpression::escapedTemplate(*value) + "$2";
    string = expression->stringByReplacingMatches(string, replacement);
}
