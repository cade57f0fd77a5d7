/*
 * Takes URLs apart and puts them together again, checking each part in decoded and escaped form.
 * Parsing tests come first, then the setters, which escape what their part does not allow, and
 * last the combinations that can't be written as a URL and the handling of a base. A missing part
 * and an empty one are kept apart throughout, as nullopt against an empty value.
 */
#include <gtest/gtest.h>

#include "platform/net/URLComponents.h"

namespace platform {
namespace {

TEST(URLComponentsTest, ReadsDecodedAndEncodedParts) {
    auto c = URLComponents::fromString("https://us%20er:p%40ss@[::1]:8443/a%20b/c?x=%26y&z#f%20g");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scheme(), "https");
    EXPECT_EQ(c->user(), "us er");
    EXPECT_EQ(c->password(), "p@ss");
    EXPECT_EQ(c->host(), "[::1]");
    EXPECT_EQ(c->port(), 8443);
    EXPECT_EQ(c->path(), "/a b/c");
    EXPECT_EQ(c->percentEncodedPath(), "/a%20b/c");
    // Decoding loses structure: the escaped ampersand now looks like a separator. Splitting has to
    // start from the encoded query, where x=%26y is still one item.
    EXPECT_EQ(c->query(), "x=&y&z");
    EXPECT_EQ(c->percentEncodedQuery(), "x=%26y&z");
    EXPECT_EQ(c->fragment(), "f g");
    EXPECT_EQ(c->string(), "https://us%20er:p%40ss@[::1]:8443/a%20b/c?x=%26y&z#f%20g");
}

TEST(URLComponentsTest, NotAURLGivesNoComponents) {
    EXPECT_FALSE(URLComponents::fromString("http://a b/"));
    EXPECT_FALSE(URLComponents::fromString("http://h/%"));
    // An empty string is a valid, empty reference, unlike the two above, which have a raw space in
    // the host and a percent sign without digits.
    auto empty = URLComponents::fromString("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->string(), "");
}

TEST(URLComponentsTest, QueryItemsSplitOnAmpersandAndFirstEquals) {
    auto c = URLComponents::fromString("http://h/p?a=1&b&c=&=d&e=f=g&s=%20+");
    ASSERT_TRUE(c);
    // Only the first equals sign splits, so e=f=g gives the value f=g. An item without one has no
    // value, while c= has an empty one. The plus is not turned into a space.
    const std::vector<URLQueryItem> expected = {
        {"a", "1"}, {"b", std::nullopt}, {"c", ""}, {"", "d"}, {"e", "f=g"}, {"s", " +"}};
    EXPECT_EQ(c->queryItems(), expected);
    // A bare question mark gives an empty list; no question mark gives no list.
    EXPECT_EQ(URLComponents::fromString("http://h/p?")->queryItems(), std::vector<URLQueryItem>{});
    EXPECT_EQ(URLComponents::fromString("http://h/p")->queryItems(), std::nullopt);
}

TEST(URLComponentsTest, SettingQueryItemsEncodesWhatWouldSplitThem) {
    URLComponents c;
    c.setScheme("https");
    c.setHost("example.com");
    c.setPath("/search results");
    const std::vector<URLQueryItem> items = {
        {"q", "rock & roll = fun"}, {"flag", std::nullopt}, {"e", "caf\xc3\xa9+1/2?"}, {"a&b", "x#y"}};
    c.setQueryItems(items);
    // Ampersand and equals sign are escaped inside names and values although the query set allows
    // them, since they would split the items. Plus, slash and question mark stay as they are.
    EXPECT_EQ(c.percentEncodedQuery(), "q=rock%20%26%20roll%20%3D%20fun&flag&e=caf%C3%A9+1/2?&a%26b=x%23y");
    EXPECT_EQ(c.queryItems(), items);
    EXPECT_EQ(c.string(), "https://example.com/search%20results?q=rock%20%26%20roll%20%3D%20fun&flag&e=caf%C3%A9+1/2?&a%26b=x%23y");
    auto url = c.url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "example.com");
    // An empty list keeps the question mark in the string, and nullopt removes it.
    c.setQueryItems(std::vector<URLQueryItem>{});
    EXPECT_EQ(c.string(), "https://example.com/search%20results?");
    c.setQueryItems(std::nullopt);
    EXPECT_EQ(c.string(), "https://example.com/search%20results");
}

TEST(URLComponentsTest, DecodedSettersUseThePartsSet) {
    URLComponents c;
    c.setScheme("http");
    c.setUser("a:b@c");
    c.setPassword("p w");
    c.setHost("h st");
    c.setPort(8080);
    c.setPath("/x;y?z");
    c.setQuery("a b#c");
    c.setFragment("f#g");
    // The same character fares differently by part: the colon is escaped in the user, and #
    // becomes %23 in both query and fragment. The semicolon and question mark in the path become
    // %3B and %3F, so the path can't run into the query.
    EXPECT_EQ(c.string(), "http://a%3Ab%40c:p%20w@h%20st:8080/x%3By%3Fz?a%20b%23c#f%23g");
}

// Each string would read back as something else: a relative path would merge with the host, a
// leading double slash would announce a host, and a:b would look like scheme a. A scheme must
// begin with a letter.
TEST(URLComponentsTest, PartsThatCannotFormAURL) {
    URLComponents c;
    c.setHost("h");
    c.setPath("relative");
    EXPECT_EQ(c.string(), std::nullopt);
    URLComponents noHost;
    noHost.setPath("//double");
    EXPECT_EQ(noHost.string(), std::nullopt);
    URLComponents colon;
    colon.setPath("a:b");
    EXPECT_EQ(colon.string(), std::nullopt);
    URLComponents badScheme;
    badScheme.setScheme("1http");
    EXPECT_EQ(badScheme.string(), std::nullopt);
}

TEST(URLComponentsTest, FromURLResolvesOrKeepsRelativeParts) {
    auto base = URL::fromString("http://h/dir/");
    auto url = URL::fromString("file?x=1", *base);
    ASSERT_TRUE(url);
    // Without the second argument the base is resolved in; false keeps only the text given
    // relative to it.
    EXPECT_EQ(URLComponents::fromURL(*url).string(), "http://h/dir/file?x=1");
    EXPECT_EQ(URLComponents::fromURL(*url, false).string(), "file?x=1");
}

}  // namespace
}  // namespace platform
