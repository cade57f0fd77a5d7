#pragma once
// Reads a response head line by line, as the transfer hands the lines over: a status line
// ("HTTP/1.1 200 OK", or "ICY 200 OK" from stream servers) starts a head and forgets the fields
// of any earlier one (interim 1xx answers), field lines add to it, and the empty line ends it.
// Field names are trimmed and compared case-insensitively; a repeated field's non-empty values
// are joined with ", ", and "Set-Cookie" values, which cannot be joined, are also kept one by one. Lines
// that are not HTTP are ignored: status lines whose version has control characters, obsolete
// folded lines, lines without a colon, names that are not tokens, values with control
// characters other than tab.
//
// Not thread-safe; one parser belongs to one transfer.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HTTPHeaderFields.h"

namespace platform {

class HTTPResponseHeadParser {
public:
    enum class Line { StatusLine, Field, Ignored, End };

    // One line, with or without its line break.
    Line feed(std::string_view line);
    // Forgets the head read so far.
    void clear();

    // The first word of the status line ("HTTP/1.1", "ICY").
    const std::string& httpVersion() const { return httpVersion_; }
    const HTTPHeaderFields& fields() const { return fields_; }
    // Hands the fields over to a response, leaving none: a head is read once per request.
    HTTPHeaderFields takeFields() { return std::exchange(fields_, {}); }
    const std::vector<std::string>& setCookieValues() const { return setCookieValues_; }

private:
    std::string httpVersion_;
    HTTPHeaderFields fields_;
    std::vector<std::string> setCookieValues_;
};

}  // namespace platform
