/*
 * Checks the path of a cookie from a Set-Cookie field to the Cookie header of a later request. The
 * parsing tests hand in a fixed time, so expiry dates can be compared exactly, and cover bad
 * fields, date formats and several cookies joined in one field. The storage test then fills one
 * HTTPCookieStorage with parsed cookies and asks which of them match a URL. Its steps build on
 * each other: every replacement or deletion changes what the later expectations see.
 */
#include <gtest/gtest.h>

#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPCookieStorage.h"

namespace platform {
namespace {

// Stands for the current time in seconds since 1970. It lies after the 2015 dates used below, so a
// cookie with such a date has already expired when it is parsed.
constexpr double kNow = 1.7e9;

// The text must be a URL that fromString accepts, because the result is dereferenced at once.
URL url(const char* text) { return *URL::fromString(text); }

// Spaces around the name and value are dropped, and attribute values such as the domain and
// SameSite come out in lower case. The leading dot of the stored domain marks a cookie that
// subdomains share, which is why isHostOnly is false.
TEST(HTTPCookieTest, ParsesAttributes) {
    auto cookie = HTTPCookie::parseSetCookie(
        " sid = abc ; Path=/app; Domain=.Example.com; Secure; HttpOnly; Max-Age=60; SameSite=Lax",
        url("https://www.example.com/app/page"), kNow);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name, "sid");
    EXPECT_EQ(cookie->value, "abc");
    EXPECT_EQ(cookie->domain, ".example.com");
    EXPECT_EQ(cookie->path, "/app");
    EXPECT_TRUE(cookie->isSecure);
    EXPECT_TRUE(cookie->isHTTPOnly);
    EXPECT_EQ(cookie->expiresDate, kNow + 60);
    EXPECT_EQ(cookie->sameSitePolicy, "lax");
    EXPECT_FALSE(cookie->isHostOnly());
}

// Without a Domain attribute the host itself is stored, with no leading dot. The default path is
// the URL's path up to its last slash, so /a/b/c gives /a/b.
TEST(HTTPCookieTest, DefaultsAndRejections) {
    auto hostOnly = HTTPCookie::parseSetCookie("a=1", url("http://h.example/a/b/c"), kNow);
    ASSERT_TRUE(hostOnly);
    EXPECT_EQ(hostOnly->domain, "h.example");
    EXPECT_EQ(hostOnly->path, "/a/b");
    EXPECT_TRUE(hostOnly->isSessionOnly());

    struct Case {
        const char* field;
        const char* from;
    };
    // A field needs a name and an equals sign, and its domain must cover the sending host at a
    // label boundary: "ample" ends h.example as text but not as a label. Single labels such as
    // "example" and ".com" are refused even though the host lies below them, and 0.0.1 is refused
    // because an IP address has no parent domains. The last case holds a control character.
    const Case rejected[] = {
        {"novalue", "http://h.example/"},
        {"=1", "http://h.example/"},
        {"a=1; Domain=other.example", "http://h.example/"},
        {"a=1; Domain=ample", "http://h.example/"},
        {"a=1; Domain=example", "http://h.example/"},
        {"a=1; Domain=.com", "http://www.site.com/"},
        {"a=1; Domain=0.0.1", "http://127.0.0.1/"},
        {"a=1\x01", "http://h.example/"},
    };
    for (const auto& c : rejected) EXPECT_FALSE(HTTPCookie::parseSetCookie(c.field, url(c.from), kNow)) << c.field;
}

TEST(HTTPCookieTest, ExpiryFromMaxAgeOrDate) {
    const URL from = url("http://h.example/");
    // A date in the past does not make the parser refuse the cookie; the storage needs such a
    // cookie to delete its twin.
    EXPECT_EQ(HTTPCookie::parseSetCookie("a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", from, kNow)->expiresDate,
              1445412480.0);
    // Max-Age wins over Expires, whatever their order.
    EXPECT_EQ(HTTPCookie::parseSetCookie("a=1; Max-Age=10; Expires=Wed, 21 Oct 2015 07:28:00 GMT", from, kNow)->expiresDate,
              kNow + 10);
    // Zero gives the epoch itself and not kNow, so the cookie counts as expired whatever clock it
    // is compared with.
    EXPECT_EQ(HTTPCookie::parseSetCookie("a=1; Max-Age=0", from, kNow)->expiresDate, 0.0);
    // An unreadable Max-Age or Expires is ignored and the cookie is kept for the session.
    EXPECT_TRUE(HTTPCookie::parseSetCookie("a=1; Max-Age=abc", from, kNow)->isSessionOnly());
    EXPECT_TRUE(HTTPCookie::parseSetCookie("a=1; Expires=never", from, kNow)->isSessionOnly());
}

TEST(HTTPCookieTest, CookieDates) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // The first three spellings name the same instant, and the two-digit year 15 is read as 2015.
    // The epoch must come back as 0.0, distinct from the nullopt of a date that cannot be read:
    // one without a time, with day 32, with an unknown month, or empty.
    const Case cases[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480.0},
        {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480.0},
        {"Wed Oct 21 07:28:00 2015", 1445412480.0},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0.0},
        {"Wed, 21 Oct 2015", std::nullopt},
        {"Wed, 32 Oct 2015 07:28:00 GMT", std::nullopt},
        {"Wed, 21 Foo 2015 07:28:00 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCookieDate(c.text), c.expected) << c.text;
}

// A comma splits the field only where a new name=value pair follows, with or without a space. The
// comma after "Wed" is followed by "21 Oct 2015", so the date stays whole.
TEST(HTTPCookieTest, JoinedFieldsSplitOutsideDates) {
    EXPECT_EQ(splitJoinedSetCookie("a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2; Path=/,c=3"),
              (std::vector<std::string>{"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "b=2; Path=/", "c=3"}));
    HTTPHeaderFields fields{{"set-cookie", "a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT, b=2"}};
    const auto cookies = HTTPCookie::cookiesWithResponseHeaderFields(fields, url("http://h.example/"), kNow);
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name, "a");
    EXPECT_EQ(cookies[1].name, "b");
}

TEST(HTTPCookieStorageTest, MatchesDomainPathSchemeAndExpiry) {
    HTTPCookieStorage storage;
    auto add = [&](const char* field, const char* from) {
        // Parsing at time 0 makes Max-Age the expiry date itself: 99999999999 seconds after 1970,
        // far in the future.
        storage.setCookie(*HTTPCookie::parseSetCookie(field, url(from), 0));
    };
    add("root=1; Path=/; Max-Age=99999999999", "http://www.example.com/");
    add("deep=2; Path=/a/b", "http://www.example.com/");
    add("dom=3; Domain=example.com; Path=/", "http://www.example.com/");
    add("sec=4; Secure; Path=/", "http://www.example.com/");
    add("old=5; Path=/; Expires=Thu, 01 Jan 1998 00:00:00 GMT", "http://www.example.com/");

    auto names = [&](const char* text) {
        std::string out;
        for (const auto& c : storage.cookiesForURL(url(text))) out += c.name + " ";
        return out;
    };
    // The longer path comes first, then the order in which cookies were set. Path /a/b covers
    // /a/b/c but not /a/bc, the Secure cookie needs https, and only the cookie with a Domain
    // attribute reaches other.example.com.
    EXPECT_EQ(names("http://www.example.com/a/b/c"), "deep root dom ");
    EXPECT_EQ(names("http://www.example.com/a/bc"), "root dom ");
    EXPECT_EQ(names("https://www.example.com/"), "root dom sec ");
    EXPECT_EQ(names("http://other.example.com/"), "dom ");
    EXPECT_EQ(names("http://example.com.evil/"), "");
    EXPECT_EQ(HTTPCookie::requestHeaderValue(storage.cookiesForURL(url("http://www.example.com/a/b"))),
              "deep=2; root=1; dom=3");

    // Same name, domain and path replaces; an expired twin deletes.
    add("root=changed; Path=/", "http://www.example.com/");
    EXPECT_EQ(storage.cookiesForURL(url("http://www.example.com/x"))[0].value, "changed");
    add("root=x; Path=/; Max-Age=0", "http://www.example.com/");
    EXPECT_EQ(names("http://www.example.com/x"), "dom ");

    // Deletes just what the URL would be sent: the http URL does not match the Secure cookie, so
    // that one is left.
    storage.deleteCookiesForURL(url("http://www.example.com/a/b"));
    EXPECT_EQ(names("https://www.example.com/a/b"), "sec ");
    storage.removeAllCookies();
    EXPECT_TRUE(storage.cookies().empty());
}

}  // namespace
}  // namespace platform
