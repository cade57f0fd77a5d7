/*
 * Cuts a metadata line into artist and song at its first two separators, and trims by decoding
 * UTF-8 one character at a time. splitStreamTitle works on views into the caller's text;
 * trimmingWhitespace copies what is left into new strings, so the result does not depend on how
 * long the input lives.
 */
#include "app/player/StreamTitle.h"

#include "platform/util/Trimming.h"
#include "platform/util/UTF16.h"

namespace app {
namespace {

constexpr std::string_view kSeparator = " - ";

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isTrimmedWhitespace(char32_t c) { return platform::isWhitespaceOrNewline(c) && !isLineBreak(c); }

}  // namespace

std::string trimmingWhitespace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 0;
        const char32_t c = platform::decodeUTF8(text, begin, length);
        if (length == 0 || !isTrimmedWhitespace(c)) break;
        begin += length;
    }
    // Walk forward to find where the trailing run of white space starts, so that invalid bytes
    // and multi-byte characters are never cut in the middle.
    size_t end = begin;
    size_t position = begin;
    while (position < text.size()) {
        size_t length = 0;
        const char32_t c = platform::decodeUTF8(text, position, length);
        // A byte that does not decode is stepped over singly and counts as text, so the loop
        // always advances and the byte is kept.
        const size_t step = length == 0 ? 1 : length;
        position += step;
        if (length == 0 || !isTrimmedWhitespace(c)) end = position;
    }
    return std::string(text.substr(begin, end - begin));
}

StreamTitle splitStreamTitle(std::string_view text) {
    const size_t first = text.find(kSeparator);
    if (first == std::string_view::npos) return {"", std::string(text)};
    const std::string_view artist = text.substr(0, first);
    std::string_view rest = text.substr(first + kSeparator.size());
    const size_t second = rest.find(kSeparator);
    // "A - B - C" leaves "B - C" in rest and "B" as the track; "A -  - B" leaves " - B", whose
    // separator is at 0, so the track is empty.
    const std::string_view track = second == std::string_view::npos ? rest : rest.substr(0, second);
    return {trimmingWhitespace(artist), trimmingWhitespace(track)};
}

}  // namespace app
