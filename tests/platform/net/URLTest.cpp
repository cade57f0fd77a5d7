#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/net/URL.h"

namespace platform {
namespace {

struct ParseCase {
    const char* text;
    bool valid;
    std::optional<std::string> scheme = std::nullopt;
    std::optional<std::string> host = std::nullopt;
    std::optional<int> port = std::nullopt;
    std::string path = "";
    std::optional<std::string> query = std::nullopt;
    std::optional<std::string> fragment = std::nullopt;
};

class URLParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(URLParseTest, ParsesLikeFoundation) {
    const ParseCase& c = GetParam();
    auto url = URL::fromString(c.text);
    ASSERT_EQ(url.has_value(), c.valid) << c.text;
    if (!url) return;
    EXPECT_EQ(url->absoluteString(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
    EXPECT_EQ(url->fragment(), c.fragment);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, URLParseTest,
    ::testing::Values(
        ParseCase{"http://example.com", true, "http", "example.com"},
        ParseCase{"https://user:pa%20ss@example.com:8443/a/b/?q=1&r=%20#frag", true, "https", "example.com",
                  8443, "/a/b", "q=1&r=%20", "frag"},
        ParseCase{"HTTP://Example.COM/", true, "HTTP", "Example.COM", std::nullopt, "/"},
        ParseCase{"http://ex%41mple.com/%41%20b", true, "http", "exAmple.com", std::nullopt, "/A b"},
        ParseCase{"http://[::1]:8080/x", true, "http", "::1", 8080, "/x"},
        ParseCase{"http://[2001:db8::7]/", true, "http", "2001:db8::7", std::nullopt, "/"},
        ParseCase{"http://[fe80::1%25en0]/", true, "http", "fe80::1%en0", std::nullopt, "/"},
        ParseCase{"http://example.com:/p", true, "http", "example.com", std::nullopt, "/p"},
        ParseCase{"http://example.com/?", true, "http", "example.com", std::nullopt, "/", ""},
        ParseCase{"http://example.com/p?a=1?b=/c:d@e#f?g/h", true, "http", "example.com", std::nullopt, "/p",
                  "a=1?b=/c:d@e", "f?g/h"},
        ParseCase{"mailto:someone@example.com", true, "mailto", std::nullopt, std::nullopt, "someone@example.com"},
        ParseCase{"relative/path?x", true, std::nullopt, std::nullopt, std::nullopt, "relative/path", "x"},
        ParseCase{"1abc:def", true, std::nullopt, std::nullopt, std::nullopt, "1abc:def"},
        // Not URLs: characters that must be percent-encoded first.
        ParseCase{"", false},
        ParseCase{"http://a b.com/", false},
        ParseCase{"http://example.com/a b", false},
        ParseCase{"http://example.com/?q=a b", false},
        ParseCase{"http://example.com/100%", false},
        ParseCase{"http://example.com/%zz", false},
        ParseCase{"http://example.com/%4", false},
        ParseCase{"http://example.com/#a#b", false},
        ParseCase{"http://example.com/caf\xc3\xa9", false},
        ParseCase{"http://\xc3\xa9xample.com/", false},
        ParseCase{"http://example.com/a\"b", false},
        ParseCase{"http://example.com/a<b>", false},
        ParseCase{"http://example.com/a{b}", false},
        ParseCase{"http://example.com/a|b", false},
        ParseCase{"http://example.com/a\\b", false},
        ParseCase{"http://example.com/a[1]", false},
        ParseCase{"http://[::1/", false},
        ParseCase{"http://[::g]/", false},
        ParseCase{"http://[]/", false},
        ParseCase{"http://example.com:8a/", false},
        ParseCase{"http://example.com/\n", false}));

struct ResolveCase {
    const char* reference;
    const char* expected;
};

class URLResolveTest : public ::testing::TestWithParam<ResolveCase> {};

// The reference resolution examples of RFC 3986, section 5.4.
TEST_P(URLResolveTest, ResolvesAgainstBase) {
    auto base = URL::fromString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    auto url = URL::fromString(GetParam().reference, *base);
    ASSERT_TRUE(url) << GetParam().reference;
    EXPECT_EQ(url->absoluteString(), GetParam().expected) << GetParam().reference;
    EXPECT_EQ(url->relativeString(), GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc3986, URLResolveTest,
    ::testing::Values(ResolveCase{"g:h", "g:h"}, ResolveCase{"g", "http://a/b/c/g"},
                      ResolveCase{"./g", "http://a/b/c/g"}, ResolveCase{"g/", "http://a/b/c/g/"},
                      ResolveCase{"/g", "http://a/g"}, ResolveCase{"//g", "http://g"},
                      ResolveCase{"?y", "http://a/b/c/d;p?y"}, ResolveCase{"g?y", "http://a/b/c/g?y"},
                      ResolveCase{"#s", "http://a/b/c/d;p?q#s"}, ResolveCase{"g#s", "http://a/b/c/g#s"},
                      ResolveCase{"", "http://a/b/c/d;p?q"}, ResolveCase{".", "http://a/b/c/"},
                      ResolveCase{"..", "http://a/b/"}, ResolveCase{"../g", "http://a/b/g"},
                      ResolveCase{"../..", "http://a/"}, ResolveCase{"../../../g", "http://a/g"},
                      ResolveCase{"/./g", "http://a/g"}, ResolveCase{"/../g", "http://a/g"},
                      ResolveCase{"g.", "http://a/b/c/g."}, ResolveCase{"..g", "http://a/b/c/..g"},
                      ResolveCase{"./g/.", "http://a/b/c/g/"}, ResolveCase{"g;x=1/../y", "http://a/b/c/y"},
                      ResolveCase{"g?y/./x", "http://a/b/c/g?y/./x"}));

TEST(URLTest, RelativeURLReadsItsResolvedParts) {
    auto base = URL::fromString("https://h.example:444/dir/page.html?x=1");
    ASSERT_TRUE(base);
    auto url = URL::fromString("../img/logo%20big.png?v=2", *base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "h.example");
    EXPECT_EQ(url->port(), 444);
    EXPECT_EQ(url->path(), "/img/logo big.png");
    EXPECT_EQ(url->lastPathComponent(), "logo big.png");
    EXPECT_EQ(url->query(), "v=2");
    ASSERT_NE(url->baseURL(), nullptr);
    EXPECT_EQ(*url->baseURL(), *base);
    EXPECT_EQ(url->absoluteURL(), *URL::fromString("https://h.example:444/img/logo%20big.png?v=2"));
    // Equality is of the string and the base, as Foundation's.
    EXPECT_NE(*url, url->absoluteURL());
    EXPECT_FALSE(URL::fromString("a b", *base));
}

// A URL that stands on its own (a page's message may be megabytes) keeps its text once.
TEST(URLTest, AURLWithoutBaseKeepsItsTextOnce) {
    auto url = URL::fromString("raru://sdkcore/result?id=1&result=%7B%7D");
    ASSERT_TRUE(url);
    EXPECT_EQ(&url->absoluteString(), &url->relativeString());
    auto base = URL::fromString("http://a/b");
    ASSERT_TRUE(base);
    auto withScheme = URL::fromString("raru://sdkcore/result?id=1", *base);
    ASSERT_TRUE(withScheme);
    EXPECT_EQ(&withScheme->absoluteString(), &withScheme->relativeString());
}

TEST(URLTest, ResourceSpecifierAndFileURLs) {
    EXPECT_EQ(URL::fromString("http://h/p?q")->resourceSpecifier(), "//h/p?q");
    EXPECT_EQ(URL::fromString("mailto:x@y")->resourceSpecifier(), "x@y");
    auto file = URL::fileURLWithPath("/tmp/a b/c%d.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->absoluteString(), "file:///tmp/a%20b/c%25d.txt");
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path(), "/tmp/a b/c%d.txt");
    EXPECT_FALSE(URL::fileURLWithPath("relative"));
}

}  // namespace
}  // namespace platform
