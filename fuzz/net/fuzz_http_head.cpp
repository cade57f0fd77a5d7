// Response heads from servers, line by line as the transfer reads them: parsing never fails
// unsafely, every field it keeps is well-formed HTTP, the fields written out again parse back to
// the same fields, and the response read from them answers its accessors sanely.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/HTTPResponseHeadParser.h"
#include "platform/net/HTTPURLResponse.h"

using namespace platform;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void checkField(const std::string& name, const std::string& value) {
    check(!name.empty());
    check(name.find_first_of(" \t:\r\n") == std::string::npos);
    check(value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    check(value.empty() || (!isBlank(value.front()) && !isBlank(value.back())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    HTTPResponseHeadParser parser;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());
        parser.feed(line);
    }
    for (char c : parser.httpVersion()) check(c > 0x20 && c < 0x7f);
    for (const auto& [name, value] : parser.fields()) checkField(name, value);

    HTTPResponseHeadParser again;
    check(again.feed("HTTP/1.1 200 OK\r\n") == HTTPResponseHeadParser::Line::StatusLine);
    for (const auto& [name, value] : parser.fields()) {
        check(again.feed(name + ": " + value + "\r\n") == HTTPResponseHeadParser::Line::Field);
    }
    check(again.feed("\r\n") == HTTPResponseHeadParser::Line::End);
    check(again.fields() == parser.fields());

    const HTTPURLResponse response(*URL::fromString("https://example.com/"), 200, parser.httpVersion(), parser.fields());
    check(response.expectedContentLength() >= -1);
    if (auto type = response.mimeType()) check(!type->empty() && type->find(';') == std::string::npos);
    if (auto charset = response.textEncodingName()) check(!charset->empty());
    return 0;
}
