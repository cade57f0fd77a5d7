// The request built on the device from pattern-matching actions: parameters, blob, base URL.
#include <gtest/gtest.h>

#include "BlobCheck.h"
#include "ErrorReports.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADAdRequest.h"
#include "ads/request/client/GADApplyPatternMatchingRequest.h"
#include "net/NetTestSupport.h"
#include "platform/util/Random.h"
#include "tests/ads/SDKConsole.h"

using platform::URLQueryItem;
using platform::Value;

namespace {

// The text must have an object at its top level, because the result is dereferenced unchecked. The
// dictionary is copied out before the temporary value it belongs to is destroyed.
Value::Dictionary parse(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

class AdRequest : public ::testing::Test {
protected:
    // Settings are shared by the whole process, so an override left in place would change the
    // tests that run later. The flush comes after the reset so that it works on the defaults.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
    // Repeated calls on one request add to what earlier rules left there, which several tests use.
    // `signals` matters only to rules with an "s" list, so others can omit it.
    static void apply(GADAdRequest& request, const char* rule, const char* signals = "{}") {
        GADApplyPatternMatchingRequest(request, parse(signals), parse(rule));
    }
    // Gives an empty string both when there are no components and when they form no URL.
    static std::string url(const GADAdRequest& request) {
        const auto components = request.URLComponents();
        return components ? components->string().value_or("") : "";
    }
};

TEST_F(AdRequest, TheFirstBaseURLStays) {
    adstest::ErrorReports reports;
    GADAdRequest request;
    apply(request, R"({"u": "https://ads.example/first"})");
    // The second "u" is reported and ignored, so the first rule to name a base URL decides.
    apply(request, R"({"u": "https://ads.example/second"})");
    EXPECT_EQ(request.baseURLString(), "https://ads.example/first");
    EXPECT_EQ(reports.count("Request building set the base URL string to multiple values."), 1u);
    // The debug URL takes precedence over the one from the rules, although that was set earlier.
    request.setDebugBaseURLString("https://debug.example/q");
    EXPECT_EQ(request.baseURLString(), "https://debug.example/q");
    // The switch acts when a debug URL is set, not when it is read: the new one is refused, but
    // the one accepted before stays in effect.
    adstest::setSettings({{"enable_debug_query_url", Value("0")}});
    request.setDebugBaseURLString("https://debug.example/other");
    EXPECT_EQ(request.baseURLString(), "https://debug.example/q");
}

TEST_F(AdRequest, ArrayParametersJoinWithTheirSeparator) {
    // "k" gets its own separator. The 5 given for "j" is not a string, yet "j" still collects
    // several values and joins them with a comma.
    adstest::setSettings({{"arr_params", Value(R"({"k": "|", "j": 5})")}});
    adstest::ErrorReports reports;
    GADAdRequest request;
    for (const char* value : {"a", "b", "c"}) request.addURLKey("k", std::string(value));
    request.addURLKey("j", std::string("x"));
    request.addURLKey("j", std::string("y"));
    // A key not listed in `arr_params` holds one value. The later value replaces the earlier one
    // and the clash is reported, the reverse of the base URL, where the first stays.
    request.addURLKey("single", std::string("old"));
    request.addURLKey("single", std::string("new"));
    request.addURLKey("none", std::nullopt);
    // Joining comes before encoding, so the separators are encoded too: "a|b|c" becomes
    // "a%7Cb%7Cc". The order is not that of the calls: "single" was added last but comes first,
    // and "j" precedes "k". The null value leaves no item.
    EXPECT_EQ(request.queryItems(), (std::vector<URLQueryItem>{{"single", "new"}, {"j", "x%2Cy"}, {"k", "a%7Cb%7Cc"}}));
    EXPECT_EQ(reports.count("Request building set the same key to multiple values. Key: single"), 1u);
}

TEST_F(AdRequest, AllowedKeysAloneReachTheQuery) {
    GADAdRequest request;
    // Once "ak" is given, other keys are held back. "drop" is not listed, and "secret", marked by
    // "b" for the blob, isn't either, so no blob is sent.
    apply(request, R"({"u": "https://ads.example/a", "i": {"keep": "1", "drop": "2", "secret": "3"}, "ak": ["keep"], "b": ["secret"]})");
    EXPECT_EQ(url(request), "https://ads.example/a?keep=1");
    // Listing the blob's parameter lets the blob through.
    apply(request, R"({"ak": ["secret"]})");
    const auto items = request.URLComponents()->percentEncodedQueryItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0], (URLQueryItem{"keep", "1"}));
    EXPECT_EQ((*items)[1].name, "blob");
}

TEST_F(AdRequest, SampledKeysAreDroppedAtRatioZero) {
    // Only the list is set, so the ratio keeps its default, at which listed keys are left out.
    adstest::setSettings({{"log_param_list", Value(R"(["dbg"])")}});
    GADAdRequest request;
    apply(request, R"({"i": {"dbg": "1", "sz": "320x50"}})");
    // Repeated because a single read without "dbg" could also be luck if the ratio were above
    // zero.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(request.queryItems(), (std::vector<URLQueryItem>{{"sz", "320x50"}}));
    adstest::setSettings({{"log_param_ratio", Value("1")}});
    // The same request now shows "dbg", so sampling hides the key while reading and does not
    // remove it from the request.
    EXPECT_EQ(request.queryItems(), (std::vector<URLQueryItem>{{"dbg", "1"}, {"sz", "320x50"}}));
}

TEST_F(AdRequest, NamesAndValuesOutsideTheUnencodedSetArePercentEncoded) {
    GADAdRequest request;
    request.setBaseURLString("https://ads.example/q");
    // "é" is two bytes in UTF-8 and therefore becomes two escapes, %C3%A9. The punctuation in the
    // next key belongs to the unencoded set and passes unchanged.
    request.addURLKey("a key&", std::string("x y&z=1/é"));
    request.addURLKey("safe-_.!~*'()", std::string("AZaz09"));
    EXPECT_EQ(request.queryItems(), (std::vector<URLQueryItem>{{"a%20key%26", "x%20y%26z%3D1%2F%C3%A9"}, {"safe-_.!~*'()", "AZaz09"}}));
    EXPECT_EQ(*request.parameters(), "a%20key%26=x%20y%26z%3D1%2F%C3%A9&safe-_.!~*'()=AZaz09");
    // Encoding is decided when the parameters are read, so the switch affects values that were
    // already added.
    adstest::setSettings({{"csrb_enc_scar", Value("0")}});
    EXPECT_EQ(*request.parameters(), "a key&=x y&z=1/é&safe-_.!~*'()=AZaz09");

    // The server may narrow the set left unencoded.
    adstest::setSettings({{"csrb_enc_str", Value("az")}});
    GADAdRequest narrowed;
    narrowed.addURLKey("ab", std::string("zb"));
    EXPECT_EQ(narrowed.queryItems(), (std::vector<URLQueryItem>{{"a%62", "z%62"}}));
}

TEST_F(AdRequest, TheBlobCarriesTheMarkedParameters) {
    GADAdRequest request;
    // "b" names the parameters that leave the open query and travel together in one encrypted
    // item.
    apply(request, R"({"u": "https://ads.example/q", "i": {"open": "1", "hidden": "a b", "also": "2"}, "b": ["hidden", "also"]})");
    const auto items = request.URLComponents()->percentEncodedQueryItems();
    ASSERT_TRUE(items);
    // Two items for three parameters: "open" by itself, and "hidden" and "also" inside the blob.
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0], (URLQueryItem{"open", "1"}));
    EXPECT_EQ((*items)[1].name, "blob");
    const auto opened = clienttest::openOnServer(*(*items)[1].value);
    ASSERT_EQ(opened.status, 200) << opened.body.description();
    // The blob holds an ordinary query string that was percent-encoded before encryption, with
    // "also" ahead of "hidden" despite their order in "b".
    EXPECT_EQ(clienttest::field(opened.body, "text"), "also=2&hidden=a%20b");
    // Unlike the query, this lists every parameter in readable form, including those marked for
    // the blob. `encryptedParameters` below seals this same full text.
    EXPECT_EQ(request.parameters(), "also=2&hidden=a%20b&open=1");
    const auto encrypted = request.encryptedParameters();
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(clienttest::field(clienttest::openOnServer(*encrypted).body, "text"), "also=2&hidden=a%20b&open=1");
    // A request without parameters gives null here and for the encrypted form, rather than an
    // empty string.
    EXPECT_FALSE(GADAdRequest().parameters());
    EXPECT_FALSE(GADAdRequest().encryptedParameters());

    // The item's name is looked up each time the components are built, so a request that already
    // exists picks up the change.
    adstest::setSettings({{"blob_key", Value("sig")}});
    const auto renamed = request.URLComponents()->percentEncodedQueryItems();
    ASSERT_TRUE(renamed);
    ASSERT_EQ(renamed->size(), 2u);
    EXPECT_EQ((*renamed)[1].name, "sig");
}

TEST_F(AdRequest, NumberSpecs) {
    const struct {
        const char* spec;
        const char* signals;
        std::vector<URLQueryItem> items;
    } cases[] = {
        {R"({"p": ["v"], "t": 3, "r": 1})", R"({"v": 1.26})", {{"v", "1.3"}}},
        {R"({"p": ["v"], "t": 3, "b": 5})", R"({"v": 17})", {{"v", "15"}}},
        {R"({"p": ["v"], "t": 3, "mf": 1000, "u": "ms"})", R"({"v": 0.25})", {{"ms", "250"}}},
        {R"({"p": ["v"], "t": 3, "r": 0})", R"({"v": 2.5})", {{"v", "3"}}},
        {R"({"p": ["v"], "t": 3})", R"({})", {}},
        {R"({"p": ["a", "b"], "t": 3})", R"({"a": {"b": 7}})", {{"b", "7"}}},
    };
    for (const auto& c : cases) {
        GADAdRequest request;
        // Wraps the bare spec in a rule with an "s" list. The temporary string lives until the
        // call returns, so passing its `c_str()` is valid.
        apply(request, (std::string(R"({"s": [)") + c.spec + "]}").c_str(), c.signals);
        EXPECT_EQ(request.queryItems(), c.items) << c.spec << " " << c.signals;
    }
}

TEST_F(AdRequest, BooleanAndTextSpecs) {
    const struct {
        const char* spec;
        const char* signals;
        std::vector<URLQueryItem> items;
    } cases[] = {
        {R"({"p": ["f"], "t": 2, "ef": true})", R"({"f": false})", {}},
        {R"({"p": ["f"], "t": 2, "et": true})", R"({"f": false})", {{"f", "0"}}},
        {R"({"p": ["f"], "t": 2, "et": true})", R"({"f": true})", {}},
        {R"({"p": ["f"], "t": 2})", R"({"f": true})", {{"f", "1"}}},
        {R"({"p": ["f"], "t": 2})", R"({})", {}},
        {R"({"p": ["l"], "t": 1, "u": "list"})", R"({"l": ["x", "y"]})", {{"list", "x%2Cy"}}},
        {R"({"p": ["l"], "t": 1, "as": "|"})", R"({"l": ["x", "y"]})", {{"l", "x%7Cy"}}},
        {R"({"p": ["t"], "t": 1, "l": 3})", R"({"t": "long"})", {}},
        {R"({"p": ["t"], "t": 1, "l": 4})", R"({"t": "long"})", {{"t", "long"}}},
        {R"({"p": ["t"], "t": 9})", R"({"t": "x"})", {}},
    };
    for (const auto& c : cases) {
        GADAdRequest request;
        apply(request, (std::string(R"({"s": [)") + c.spec + "]}").c_str(), c.signals);
        EXPECT_EQ(request.queryItems(), c.items) << c.spec << " " << c.signals;
    }
}

TEST_F(AdRequest, ProblemsAreReportedAndTheRestApplies) {
    // Each rule pairs one faulty part with the valid include "ok", which must still arrive.
    const struct {
        const char* rule;
        const char* report;
    } cases[] = {
        {R"({"s": [{"t": 1}], "i": {"ok": "1"}})", "Pattern matching signals path was empty."},
        {R"({"s": [{"p": ["x"]}], "i": {"ok": "1"}})", "Pattern matching signals type was empty."},
        {R"({"s": [{"p": [5], "t": 1}], "i": {"ok": "1"}})", "Pattern matching signals URL key was empty."},
        {R"({"i": {"ok": "1", "bad": 2}})", "Pattern matching fixed includes had invalid value for key: bad"},
    };
    for (const auto& c : cases) {
        // Created anew for each rule, so the count can't include reports from the rule before.
        adstest::ErrorReports reports;
        GADAdRequest request;
        // The signal "x" does exist, so in the second rule its absence from the query is due to
        // the missing type and not to missing data.
        apply(request, c.rule, R"({"x": "v"})");
        EXPECT_EQ(reports.count(c.report), 1u) << c.rule;
        EXPECT_EQ(request.queryItems(), (std::vector<URLQueryItem>{{"ok", "1"}})) << c.rule;
    }
}

TEST_F(AdRequest, ConsoleActionsAreWrittenToTheConsole) {
    // Has to be in place before the rule is applied, because the lines are written during that
    // call.
    adstest::SDKConsole console;
    GADAdRequest request;
    apply(request, R"({"c": ["Rule one matched.", "Rule two matched."]})");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"default <Zivire> Rule one matched.", "default <Zivire> Rule two matched."}));
}

TEST_F(AdRequest, ErrorAndCookies) {
    GADAdRequest request;
    EXPECT_FALSE(request.allowCookies());
    apply(request, R"({"a": true})");
    EXPECT_TRUE(request.allowCookies());
    // An empty message doesn't count as an error, so the request stays free of one.
    apply(request, R"({"e": ""})");
    EXPECT_FALSE(request.error());
    apply(request, R"({"e": "Blocked by rule.", "ec": 3})");
    ASSERT_TRUE(request.error());
    EXPECT_EQ(*request.error(), GADErrorWithCode(3, "Blocked by rule."));
    // A new request, since the first already carries an error. Without "ec" the code is 0.
    GADAdRequest other;
    apply(other, R"({"e": "No code."})");
    EXPECT_EQ(*other.error(), GADErrorWithCode(0, "No code."));
}

}  // namespace
