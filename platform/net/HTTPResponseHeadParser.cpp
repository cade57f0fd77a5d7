/*
 * Collects the head of an HTTP response from lines fed one at a time. Each line is classified as a
 * status line, a field, the end of the head or something to ignore, and the result tells the
 * caller which. A status line discards what was gathered before, so after several heads in a row
 * only the last one remains. Repeated fields are joined into one value, while Set-Cookie values
 * are also kept separately.
 */
#include "platform/net/HTTPResponseHeadParser.h"

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the same characters, so it is valid only as long as the line is.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// RFC 9110 token characters.
bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds upper case onto lower case, so one range covers both.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isTokenChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool isVisible(std::string_view text) {
    for (char c : text) {
        // Bytes from 0x80 up fail either way: they are negative where char is signed and above
        // 0x7e where it is not.
        if (c < 0x21 || c > 0x7e) return false;
    }
    return true;
}

bool sameName(std::string_view a, std::string_view b) {
    const CaseInsensitiveLess less;
    // Two names are equal when neither sorts before the other, the same rule the field map uses.
    return !less(a, b) && !less(b, a);
}

// Allows tabs and bytes from 0x80 up; a carriage return left inside the value fails.
bool isFieldValue(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
    }
    return true;
}

}  // namespace

HTTPResponseHeadParser::Line HTTPResponseHeadParser::feed(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return Line::End;
    if (line.rfind("HTTP/", 0) == 0 || line.rfind("ICY ", 0) == 0) {
        const std::string_view version = line.substr(0, line.find(' '));
        // Tested before clear(), so a malformed status line leaves the gathered fields untouched.
        if (!isVisible(version)) return Line::Ignored;
        clear();
        httpVersion_ = std::string(version);
        return Line::StatusLine;
    }
    if (isBlank(line.front())) return Line::Ignored;  // obsolete folding
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Line::Ignored;
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (!isToken(name) || !isFieldValue(value)) return Line::Ignored;
    auto it = fields_.find(name);
    if (it == fields_.end()) {
        fields_.emplace(std::string(name), std::string(value));
    } else if (it->second.empty()) {
        it->second = value;
    } else if (!value.empty()) {
        // Empty members of a list mean nothing; skipping them keeps the joined value trimmed.
        it->second += ", ";
        it->second += value;
    }
    // Commas also occur inside cookie dates, so the separate list keeps the boundaries that
    // joining blurs.
    if (sameName(name, "Set-Cookie")) setCookieValues_.emplace_back(value);
    return Line::Field;
}

void HTTPResponseHeadParser::clear() {
    httpVersion_.clear();
    fields_.clear();
    setCookieValues_.clear();
}

}  // namespace platform
