/*
 * Feeds raw header lines to HTTPResponseHeadParser and checks how each is classified and what the
 * parser has gathered afterwards. The parser keeps state between lines: fields add up until a
 * status line starts a new head and discards them. A line that is not valid HTTP is reported as
 * ignored and leaves no trace in the result.
 */
#include "platform/net/HTTPResponseHeadParser.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Line = HTTPResponseHeadParser::Line;

TEST(HTTPResponseHeadParserTest, ReadsStatusLinesAndFieldsAndIgnoresWhatIsNotHTTP) {
    struct Case {
        std::string line;
        Line kind;
    };
    // One parser takes the whole table, so the order of the rows matters. The 200 line discards
    // X-Interim from the interim response. The NUL row gives its length, 12, because a plain
    // literal would end at the NUL, and "\x01" "b" is split so that b is not read as another hex
    // digit.
    const Case cases[] = {
        {"HTTP/1.1 100 Continue\r\n", Line::StatusLine},
        {"X-Interim: gone\r\n", Line::Field},
        {"HTTP/1.1 200 OK\r\n", Line::StatusLine},
        {"Content-Type: audio/mpeg\r\n", Line::Field},
        {"content-length :  12 \r\n", Line::Field},
        {"X-Dup: a\r\n", Line::Field},
        {"x-dup: b\n", Line::Field},
        {"Set-Cookie: a=1; Path=/\r\n", Line::Field},
        {"set-cookie: b=2\r\n", Line::Field},
        {"X-Empty:\r\n", Line::Field},
        {"X-Dup:   \r\n", Line::Field},
        {"X-Later:\r\n", Line::Field},
        {"X-Later: filled\r\n", Line::Field},
        {"X-Tab: a\tb\r\n", Line::Field},
        {"X-Latin: caf\xe9\r\n", Line::Field},
        {"icy-metaint:16000\r\n", Line::Field},
        {"\tfolded continuation\r\n", Line::Ignored},
        {" Leading: space\r\n", Line::Ignored},
        {"no colon here\r\n", Line::Ignored},
        {": no name\r\n", Line::Ignored},
        {"Bad Name: space inside\r\n", Line::Ignored},
        {"Bad\x01Name: control\r\n", Line::Ignored},
        {"X-Control: a\x01" "b\r\n", Line::Ignored},
        {"X-Bare-CR: a\rb\r\n", Line::Ignored},
        {std::string("X-Nul: a\0b\r\n", 12), Line::Ignored},
        {"X-Delete: a\x7f\r\n", Line::Ignored},
        {"\r\n", Line::End},
    };
    HTTPResponseHeadParser parser;
    for (const auto& c : cases) EXPECT_EQ(parser.feed(c.line), c.kind) << c.line;

    EXPECT_EQ(parser.httpVersion(), "HTTP/1.1");
    // Repeated names are joined with a comma under the first spelling, and empty values add
    // nothing: X-Dup stays "a, b" after its blank third line, and X-Later becomes "filled" with no
    // leading comma.
    const HTTPHeaderFields expected{
        {"Content-Type", "audio/mpeg"}, {"content-length", "12"},         {"X-Dup", "a, b"},
        {"Set-Cookie", "a=1; Path=/, b=2"}, {"X-Empty", ""},             {"X-Later", "filled"}, {"X-Tab", "a\tb"},
        {"X-Latin", "caf\xe9"},          {"icy-metaint", "16000"},
    };
    EXPECT_EQ(parser.fields(), expected);
    // Cookies are also kept one by one, since a comma inside an Expires date makes the joined
    // value ambiguous.
    EXPECT_EQ(parser.setCookieValues(), (std::vector<std::string>{"a=1; Path=/", "b=2"}));
}

TEST(HTTPResponseHeadParserTest, TakesTheVersionFromEveryKindOfStatusLine) {
    struct Case {
        const char* line;
        const char* version;
    };
    // The version is the line's first word, even when no status code follows or the line ends in a
    // bare newline.
    const Case cases[] = {
        {"HTTP/1.0 404 Not Found\r\n", "HTTP/1.0"},
        {"ICY 200 OK\r\n", "ICY"},
        {"HTTP/2 200\r\n", "HTTP/2"},
        {"HTTP/1.1\r\n", "HTTP/1.1"},
        {"HTTP/1.1\n", "HTTP/1.1"},
    };
    for (const auto& c : cases) {
        HTTPResponseHeadParser parser;
        // This field is accepted before any status line, then must be gone once the status line
        // arrives.
        EXPECT_EQ(parser.feed("X-Before: 1\r\n"), Line::Field);
        EXPECT_EQ(parser.feed(c.line), Line::StatusLine) << c.line;
        EXPECT_EQ(parser.httpVersion(), c.version) << c.line;
        EXPECT_TRUE(parser.fields().empty()) << c.line;
    }
    HTTPResponseHeadParser parser;
    EXPECT_EQ(parser.feed("\n"), Line::End);
    EXPECT_EQ(parser.feed("icy 200 OK\r\n"), Line::Ignored) << "the status line's words are case-sensitive";
    // A carriage return belongs only to the line ending; one inside the line, like the NUL in the
    // next case, spoils it.
    EXPECT_EQ(parser.feed("HTTP/1\r1 200 OK\r\n"), Line::Ignored);
    EXPECT_EQ(parser.feed(std::string("HTTP/1.1\0 200 OK\r\n", 18)), Line::Ignored);
}

}  // namespace
}  // namespace platform
