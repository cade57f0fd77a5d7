/*
 * Checks what HTTPURLResponse derives from its header fields and how URLRequest edits its own.
 * Both look fields up without regard to case. The response turns Content-Type and Content-Length
 * into a type, an encoding and a length, with nullopt or -1 where a value is absent or unusable.
 */
#include <gtest/gtest.h>

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace platform {
namespace {

TEST(HTTPURLResponseTest, ReadsTypeEncodingAndLengthFromHeaderFields) {
    struct Case {
        HTTPHeaderFields fields;
        std::optional<std::string> mimeType;
        std::optional<std::string> encoding;
        int64_t length;
    };
    // Type and charset come out in lower case, the charset without its quotes and wherever it
    // stands among the parameters. A length may have spaces around it but must otherwise be a
    // whole non-negative number: "12abc" gives -1, not 12. An empty type or charset counts as
    // absent.
    const Case cases[] = {
        {{{"content-type", "Application/JSON; Charset=\"UTF-8\""}, {"Content-Length", "42"}}, "application/json", "utf-8", 42},
        {{{"Content-Type", "text/html"}, {"Content-Length", " 7 "}}, "text/html", std::nullopt, 7},
        {{{"Content-Type", "text/plain; format=flowed; charset=ISO-8859-1"}}, "text/plain", "iso-8859-1", -1},
        {{{"Content-Length", "-5"}}, std::nullopt, std::nullopt, -1},
        {{{"Content-Length", "12abc"}}, std::nullopt, std::nullopt, -1},
        {{{"Content-Type", ";charset="}}, std::nullopt, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        HTTPURLResponse response(*URL::fromString("http://h/"), 200, "HTTP/1.1", c.fields);
        EXPECT_EQ(response.mimeType(), c.mimeType);
        EXPECT_EQ(response.textEncodingName(), c.encoding);
        EXPECT_EQ(response.expectedContentLength(), c.length);
    }
}

TEST(HTTPURLResponseTest, HeaderNamesAreCaseInsensitive) {
    HTTPURLResponse response(*URL::fromString("http://h/"), 302, "HTTP/1.1", {{"Location", "/x"}, {"icy-metaint", "8192"}});
    EXPECT_EQ(response.valueForHTTPHeaderField("location"), "/x");
    EXPECT_EQ(response.valueForHTTPHeaderField("ICY-MetaInt"), "8192");
    // With case ignored, i sorts before l; in byte order the capital L of Location would come
    // first.
    EXPECT_EQ(response.allHeaderFields().begin()->first, "icy-metaint");  // spelling kept
    EXPECT_EQ(response.valueForHTTPHeaderField("missing"), std::nullopt);
}

TEST(URLRequestTest, HeaderFieldsAndDefaults) {
    URLRequest request(*URL::fromString("http://h/"));
    EXPECT_EQ(request.httpMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_TRUE(request.httpShouldHandleCookies());
    request.setValueForHTTPHeaderField("a", "X-One");
    request.addValueForHTTPHeaderField("b", "x-one");
    // Adding joins with a bare comma, and the differently spelled name reaches the same field.
    EXPECT_EQ(request.valueForHTTPHeaderField("X-ONE"), "a,b");
    // Setting nullopt removes the field, again whatever its spelling.
    request.setValueForHTTPHeaderField(std::nullopt, "x-one");
    EXPECT_TRUE(request.allHTTPHeaderFields().empty());
    // An empty method is not kept; the request still reports GET.
    request.setHTTPMethod("");
    EXPECT_EQ(request.httpMethod(), "GET");
}

}  // namespace
}  // namespace platform
