/*
 * Checks the URL helpers on text alone; nothing here goes over the network. Most tests run a table
 * of inputs against the exact text or map expected, so escaping, order and letter case all count.
 * Many helpers take an optional URL, and the tests pass an empty one to pin down the answer: no
 * value, an empty result or false.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ErrorReports.h"
#include "ads/core/net/GADQueryParameters.h"
#include "ads/core/net/GADURLHelpers.h"

namespace {

using platform::URL;
using platform::Value;

// Throws on a bad string, so a slip in a test table fails that test instead of reading an empty
// optional.
URL url(const std::string& string) {
    std::optional<URL> u = URL::fromString(string);
    if (!u) throw std::invalid_argument(string);
    return *u;
}

struct AddingCase {
    const char* url;
    Value::Dictionary parameters;
    const char* expected;
};

// Everything after "adurl=" belongs to the landing page, even a further "&z=3", so new parameters
// go in front of it. Behind it, they would become part of the landing page's address.
TEST(URLHelpers, AddingQueryParametersKeepsTheLandingPageParameterLast) {
    // New names come out in sorted order (b and a go in, a comes first), and an empty value gives
    // the bare name without "=".
    const AddingCase cases[] = {
        {"http://h.test/p?x=1&adurl=http://l.test/q?y=2&z=3", {{"a", Value(1)}},
         "http://h.test/p?x=1&a=1&adurl=http://l.test/q?y=2&z=3"},
        {"http://h.test/p", {{"a", Value(1)}}, "http://h.test/p?a=1"},
        {"http://h.test/p", {{"a", Value("")}}, "http://h.test/p?a"},
        {"http://h.test/p?adurl=http://l.test/", {{"a", Value(1)}}, "http://h.test/p?a=1&adurl=http://l.test/"},
        {"http://h.test/p?x=1", {{"b", Value(2)}, {"a", Value("x y/z")}}, "http://h.test/p?x=1&a=x%20y%2Fz&b=2"},
        {"http://h.test/p?x=1", {}, "http://h.test/p?x=1"},
        // Names are encoded as values are: none of these can add a parameter or a fragment.
        {"http://h.test/p", {{"a&b=c#d", Value(1)}}, "http://h.test/p?a%26b%3Dc%23d=1"},
    };
    for (const AddingCase& c : cases) {
        std::optional<URL> result = GADURLByAddingQueryParameters(url(c.url), c.parameters);
        ASSERT_TRUE(result) << c.url;
        EXPECT_EQ(result->absoluteString(), c.expected) << c.url;
    }
}

TEST(URLHelpers, AnInjectedNameStaysOneParameter) {
    std::optional<URL> result =
        GADURLByAddingQueryParameters(url("http://h.test/p?x=1"), {{"evil&x", Value(2)}});
    ASSERT_TRUE(result);
    // Had the "&" gone in unescaped, x would appear a second time here. Reading decodes the name
    // again, so the original spelling finds the value.
    EXPECT_EQ(GADQueryValuesForKey(result, "x"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(GADFirstQueryValueForKey(result, "evil&x"), "2");
}

TEST(URLHelpers, CanonicalURLs) {
    // The fragment and trailing slashes go, an explicit port stays, and a missing one becomes 80,
    // for https as for http. The query is kept, and the mailto URL passes through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"https://h.test/p/#frag", "https://h.test:80/p"},
        {"http://h.test:8080/a//", "http://h.test:8080/a"},
        {"http://h.test", "http://h.test:80"},
        {"http://h.test/a?q=1#f", "http://h.test:80/a?q=1"},
        {"mailto:someone@h.test", "mailto:someone@h.test"},
    };
    for (const auto& [input, expected] : cases) {
        std::optional<URL> canonical = GADCanonicalURLString(url(input));
        ASSERT_TRUE(canonical) << input;
        EXPECT_EQ(canonical->absoluteString(), expected) << input;
    }
    EXPECT_FALSE(GADCanonicalURLString(std::nullopt));
}

// Holds what each of the two parsers makes of the same URL; the maps differ where the parsers
// disagree.
struct QueryCase {
    const char* url;
    GADQueryNameCase nameCase;
    std::map<std::string, std::string> byItems;
    std::map<std::string, std::string> byText;
};

TEST(URLHelpers, BothQueryParsers) {
    // The text parser also splits at ";" and drops a pair with a second "=", so "b=1=2" survives
    // only in the item parser. A name without "=" is dropped by both, and of equal names the last
    // wins: "a=1&a=" gives an empty value.
    const QueryCase cases[] = {
        {"http://h.test/?A=1&a=2", GADQueryNameCase::LowerCased, {{"a", "2"}}, {{"a", "2"}}},
        {"http://h.test/?A=1&a=2", GADQueryNameCase::AsWritten, {{"A", "1"}, {"a", "2"}}, {{"A", "1"}, {"a", "2"}}},
        {"http://h.test/?a=1;b=2", GADQueryNameCase::AsWritten, {{"a", "1;b=2"}}, {{"a", "1"}, {"b", "2"}}},
        {"http://h.test/?a&b=1=2&c=3", GADQueryNameCase::AsWritten, {{"b", "1=2"}, {"c", "3"}}, {{"c", "3"}}},
        {"http://h.test/?n%20m=v%2Fw", GADQueryNameCase::AsWritten, {{"n m", "v/w"}}, {{"n m", "v/w"}}},
        {"http://h.test/?a=1&a=", GADQueryNameCase::AsWritten, {{"a", ""}}, {{"a", ""}}},
        {"http://h.test/path", GADQueryNameCase::AsWritten, {}, {}},
    };
    for (const QueryCase& c : cases) {
        EXPECT_EQ(GADQueryParametersFromQueryItems(url(c.url), c.nameCase), c.byItems) << c.url;
        EXPECT_EQ(GADQueryParametersFromQueryText(url(c.url), c.nameCase), c.byText) << c.url;
    }
    // These bytes are not valid UTF-8, so the text parser drops that pair and keeps the rest.
    EXPECT_EQ(GADQueryParametersFromQueryText(url("http://h.test/?a=%C3%28&b=2"), GADQueryNameCase::AsWritten),
              (std::map<std::string, std::string>{{"b", "2"}}));
    // The setting's default picks the query items.
    EXPECT_EQ(GADQueryParametersFromURL(url("http://h.test/?a=1;b=2"), GADQueryNameCase::AsWritten),
              (std::map<std::string, std::string>{{"a", "1;b=2"}}));
    EXPECT_TRUE(GADQueryParametersFromURL(std::nullopt, GADQueryNameCase::AsWritten).empty());
}

TEST(URLHelpers, QueryValuesAreCaseSensitiveAndDecoded) {
    // Unlike the maps above, this lookup keeps the values of a repeated name, in order. A name
    // that is absent gives no value, not an empty list.
    const URL u = url("http://h.test/?a=1&A=2&a=x%20y&b");
    EXPECT_EQ(GADQueryValuesForKey(u, "a"), (std::vector<std::string>{"1", "x y"}));
    EXPECT_EQ(GADFirstQueryValueForKey(u, "A"), "2");
    EXPECT_FALSE(GADQueryValuesForKey(u, "c"));
    EXPECT_FALSE(GADQueryValuesForKey(u, std::nullopt));
    EXPECT_FALSE(GADFirstQueryValueForKey(std::nullopt, "a"));
}

TEST(URLHelpers, ComparingAndMatching) {
    EXPECT_TRUE(GADURLsEqualWithoutFragment(url("http://h.test/a#x"), url("http://h.test/a#y")));
    EXPECT_FALSE(GADURLsEqualWithoutFragment(url("http://h.test/a"), url("http://h.test/b")));
    // Two missing URLs count as equal, a missing and a present one don't.
    EXPECT_TRUE(GADURLsEqualWithoutFragment(std::nullopt, std::nullopt));
    EXPECT_FALSE(GADURLsEqualWithoutFragment(url("http://h.test/a"), std::nullopt));
    EXPECT_EQ(GADURLStringWithoutFragment(url("http://h.test/a?q#f")), "http://h.test/a?q");

    EXPECT_TRUE(GADURLHasScheme(url("HTTPS://h.test/"), "https"));
    EXPECT_FALSE(GADURLHasScheme(url("http://h.test/"), "https"));
    EXPECT_FALSE(GADURLHasScheme(url("relative/path"), "http"));

    adstest::ErrorReports reports;
    // The broken pattern is skipped and the next one still tried. Matching ignores case and may
    // start anywhere in the URL.
    EXPECT_TRUE(GADURLMatchesAnyPattern(url("http://H.test/Ad"), {"(", "h\\.test/ad$"}));
    EXPECT_EQ(reports.messages().size(), 1u) << "a pattern that does not compile is reported";
    EXPECT_FALSE(GADURLMatchesAnyPattern(url("http://h.test/"), {"("}));
    EXPECT_FALSE(GADURLMatchesAnyPattern(url("http://h.test/"), {}));
    // The pattern "." fits any non-empty text, so the false here comes from the missing URL.
    EXPECT_FALSE(GADURLMatchesAnyPattern(std::nullopt, {"."}));
}

TEST(URLHelpers, StringsToURLs) {
    EXPECT_FALSE(GADURLWithString(std::nullopt));
    EXPECT_FALSE(GADURLWithString("http://a b"));
    // A string that doesn't parse is left out, so the result can be shorter than the input and
    // indexes may not line up.
    std::vector<URL> urls = GADURLsFromStrings({"http://a.test/", "http://a b", "http://b.test/"});
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].absoluteString(), "http://a.test/");
    EXPECT_EQ(urls[1].absoluteString(), "http://b.test/");
    // Escaping works on UTF-8 bytes, so "é" turns into two escapes, while "-._~" stay as they are.
    EXPECT_EQ(GADPercentEncodedString("a-._~ /&=é"), "a-._~%20%2F%26%3D%C3%A9");
}

}  // namespace
