// Loading the SDK Core page: the standard road's address, the URL-session road and the signed road
// against pages the devserver serves.

#include <gtest/gtest.h>

#include "ErrorReports.h"
#include "SDKCoreTestSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/storage/GADKeyValueDatabase.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "platform/core/Clock.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// Drives both loading entry points of GADSDKCoreContext against devserver routes, then checks the
// requests the server logged and the page or error handed back. SetUp gives each road an address;
// a test then adds its own settings, faults or signed answer, and load() starts one road and waits
// for the recorded outcome. Settings and server faults are shared by the whole process, so
// TearDown puts them back. The signed answer is not put back, so a test that needs one sets it
// before loading. The reset tests stay outside the fixture because they need a fresh process.
class SDKCoreLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        installRoutes();
        // The old query on the standard address is there to be replaced: the tests below expect
        // neither sdk=old nor x=1 in the request. The signed address is expected to keep its
        // rcd=1.
        setSettings({{"allow_early_networking_before_init", Value("1")},
                     {"sc_html_url", Value(serverURL(kPagePath) + "?sdk=old&x=1")},
                     {"sc_html_url_jw", Value(serverURL(kSignedPath) + "?rcd=1")}});
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        server().clearFaults();
    }

    // The outcome is shared with the completion, so an answer that comes after the wait has given
    // up still writes to live memory. After a timeout it holds neither page nor error, which is
    // why callers check before dereferencing.
    std::shared_ptr<LoadOutcome> load(bool signedRoad) {
        auto outcome = std::make_shared<LoadOutcome>();
        auto eventContext = GADEventContext::make(GADEventContext::rootContext(), "sdk_core");
        if (signedRoad) {
            GADSDKCoreContext::loadWithSSLVerification(eventContext, recordInto(outcome));
        } else {
            GADSDKCoreContext::loadWithEventContext(eventContext, recordInto(outcome));
        }
        EXPECT_TRUE(adstest::waitUntil([&] { return outcome->done; }));
        return outcome;
    }

    // These load errors share one domain and code, so only the text tells them apart. The ASSERT
    // leaves this helper alone; the calling test runs on.
    static void expectLoadError(const std::shared_ptr<LoadOutcome>& outcome, const std::string& text) {
        EXPECT_FALSE(outcome->page);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(outcome->error->code(), 8);
        EXPECT_EQ(outcome->error->localizedDescription(), text);
    }
};

// Builds the signed page's form, milliseconds since 1970, a colon, then the HTML. With the clock
// at 1800000000 and an age of 100 the body starts with "1799999900000:".
std::string signedBodyAged(double secondsOld) {
    const auto milliseconds = static_cast<int64_t>((platform::Clock::current().now() - secondsOld) * 1000);
    return std::to_string(milliseconds) + ":" + kPage;
}

}  // namespace

TEST_F(SDKCoreLoadTest, TheStandardRoadRebuildsTheQueryAndLoadsThePage) {
    // Emptied so that the count below covers this load alone.
    server().clearLog();
    auto outcome = load(false);
    ASSERT_TRUE(outcome->page) << (outcome->error ? outcome->error->localizedDescription() : "");
    auto requests = server().requests(kPagePath);
    ASSERT_EQ(requests.size(), 1u);
    // The whole query is compared, so a leftover of the configured one would show. The stfv item
    // appears although no query parameters were set here.
    EXPECT_EQ(requests[0].query, "sdk=vira-sdk-i-v12.1.0&stfv=prod");
    EXPECT_EQ(evaluate(outcome->page, "typeof VIRA_getSignals"), Value("function"));
}

TEST_F(SDKCoreLoadTest, QueryParametersWithEmptyValuesAddNoItem) {
    // Of the four entries only stfv and z reach the query: the empty string adds nothing, and
    // neither does the number 5. These entries are added to those of SetUp, so the address stays
    // in force.
    setSettings({{"sdk_core_query_params", Value(R"({"stfv":"beta","empty":"","n":5,"z":"last"})")}});
    server().clearLog();
    auto outcome = load(false);
    ASSERT_TRUE(outcome->page);
    auto requests = server().requests(kPagePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "sdk=vira-sdk-i-v12.1.0&stfv=beta&z=last");
}

TEST_F(SDKCoreLoadTest, AnEmptyQueryKeyIsReportedAndTheLoadGoesOn) {
    // The entry with the empty key has a usable value, so the key alone is the reason it is left
    // out.
    setSettings({{"sdk_core_query_params", Value(R"({"":"dropped","stfv":"beta"})")}});
    server().clearLog();
    adstest::ErrorReports reports;
    auto outcome = load(false);
    ASSERT_TRUE(outcome->page);
    EXPECT_EQ(reports.count("Settings contained invalid SDK Core query key"), 1u);
    auto requests = server().requests(kPagePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "sdk=vira-sdk-i-v12.1.0&stfv=beta");
}

// The web view keeps an HTTP cache: a page asked for past the caches says so on the wire, so that
// neither that cache nor one on the way answers with the page it keeps.
TEST_F(SDKCoreLoadTest, TheStandardRoadAsksPastTheCachesOnlyWhenToldTo) {
    for (bool ignoreCache : {false, true}) {
        SCOPED_TRACE(ignoreCache ? "ignoring the cache" : "with the cache");
        setSettings({{"sdk_core_ignore_cache", Value(ignoreCache)}});
        server().clearLog();
        auto outcome = load(false);
        ASSERT_TRUE(outcome->page) << (outcome->error ? outcome->error->localizedDescription() : "");
        auto requests = server().requests(kPagePath);
        ASSERT_EQ(requests.size(), 1u);
        for (const char* name : {"Cache-Control", "Pragma"}) {
            // An absent header comes back as a null pointer; folding it to an empty string lets
            // one comparison serve both passes.
            const std::string* value = platform::headerValue(requests[0].headers, name);
            EXPECT_EQ(value ? *value : "", ignoreCache ? "no-cache" : "") << name;
        }
    }
}

TEST_F(SDKCoreLoadTest, TheURLSessionRoadLoadsAny2xxAnswerAndRefusesOtherStatuses) {
    // The entry point stays the same; this setting alone moves the load to the URL session.
    setSettings({{"sdk_core_url_session", Value(true)}});
    auto loaded = load(false);
    ASSERT_TRUE(loaded->page) << (loaded->error ? loaded->error->localizedDescription() : "");
    EXPECT_EQ(evaluate(loaded->page, "typeof VIRA_getSignals"), Value("function"));
    // The page runs under the address as set, not the one asked for with the rebuilt query.
    EXPECT_EQ(evaluate(loaded->page, "location.href"), Value(serverURL(kPagePath) + "?sdk=old&x=1"));

    // 300 is the first status past the 2xx range, so it pins the upper edge.
    for (int status : {300, 404, 500}) {
        devserver::Fault fault;
        fault.status = status;
        server().setFault(kPagePath, fault);
        expectLoadError(load(false),
                        "Invalid HTTP status code when requesting SDK Core. Code: " + std::to_string(status));
    }

    // A transfer that breaks off reaches the caller as the URL session's own error.
    devserver::Fault cut;
    // The answer breaks off after 10 bytes, with no error status set, so the failure comes from
    // the transfer and not from the status check.
    cut.dropAfterBytes = 10;
    server().setFault(kPagePath, cut);
    auto broken = load(false);
    EXPECT_FALSE(broken->page);
    ASSERT_TRUE(broken->error);
    // This error keeps its own domain, so expectLoadError, which wants the internal one, cannot be
    // used here.
    EXPECT_EQ(broken->error->domain(), "NSURLErrorDomain");
}

TEST_F(SDKCoreLoadTest, TheSignedRoadLoadsAVerifiedPage) {
    // Built once and used for both answer and signature: a second call could carry a later
    // millisecond, and the signature would no longer match.
    const std::string body = signedBodyAged(0);
    setSignedAnswer({200, body, signatureOf(body)});
    server().clearLog();
    auto outcome = load(true);
    ASSERT_TRUE(outcome->page) << (outcome->error ? outcome->error->localizedDescription() : "");
    EXPECT_EQ(evaluate(outcome->page, "typeof VIRA_getSignals"), Value("function"));
    EXPECT_EQ(evaluate(outcome->page, "location.href"), Value(serverURL(kSignedPath) + "?rcd=1"));
    auto requests = server().requests(kSignedPath);
    ASSERT_EQ(requests.size(), 1u);
    // Unlike the standard road, this one sends the query as configured.
    EXPECT_EQ(requests[0].query, "rcd=1");
}

TEST_F(SDKCoreLoadTest, TheSignedRoadAcceptsA204AndAWebSafeHeader) {
    const std::string body = signedBodyAged(100);
    std::string header = signatureOf(body);
    // Turns the standard Base64 alphabet into the web-safe one, so "a+b/c=" becomes "a-b_c="; the
    // padding stays.
    for (char& c : header) c = c == '+' ? '-' : c == '/' ? '_' : c;
    setSignedAnswer({204, body, header});
    // A 204 carries no body on the wire, so the answer is an empty page: the status passes, the
    // signature does not.
    expectLoadError(load(true), "SDK Core signature was invalid.");
    // The same body and header now load, which shows that the refusal above came from the missing
    // body and not from the header's alphabet.
    setSignedAnswer({200, body, header});
    EXPECT_TRUE(load(true)->page);
}

TEST_F(SDKCoreLoadTest, EveryFaultOfTheSignedPageIsAnInvalidSignature) {
    const std::string fresh = signedBodyAged(0);
    // The limit is 172800 seconds, two days. Time that passes before the check only makes the body
    // older, so this case cannot slip back under the limit.
    const std::string tooOld = signedBodyAged(172801);
    const std::string empty = std::to_string(static_cast<int64_t>(platform::Clock::current().now() * 1000)) + ":";
    struct Case {
        const char* name;
        SignedAnswer answer;
    };
    // Each case breaks one thing. The empty and the too old bodies carry genuine signatures, so
    // their refusal must come from the content or the time; the tampered one sends the signature
    // of the body without the added comment.
    const std::vector<Case> cases = {
        {"tampered body", {200, fresh + "<!-- -->", signatureOf(fresh)}},
        {"missing header", {200, fresh, std::nullopt}},
        {"nothing after the colon", {200, empty, signatureOf(empty)}},
        {"one second past the age limit", {200, tooOld, signatureOf(tooOld)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSignedAnswer(c.answer);
        expectLoadError(load(true), "SDK Core signature was invalid.");
    }
}

TEST_F(SDKCoreLoadTest, TheSignedRoadRefusesStatusesOutside2xxAndUnparsableAddresses) {
    const std::string body = signedBodyAged(0);
    // The body is fresh and correctly signed, leaving the status as the only ground for refusal.
    setSignedAnswer({300, body, signatureOf(body)});
    expectLoadError(load(true), "Invalid HTTP status code when requesting SDK Core. Code: 300");
    // The route would still answer 300, so the different text shows that the load stopped at the
    // address.
    setSettings({{"sc_html_url_jw", Value("not a url")}});
    expectLoadError(load(true), "Error generating secondary SDK Core URL.");
}

TEST_F(SDKCoreLoadTest, AStandardAddressThatDoesNotParseFailsTheLoad) {
    // The same bad text gives a general network error on this road, where the signed road names
    // the address.
    setSettings({{"sc_html_url", Value("not a url")}});
    expectLoadError(load(false), "Got a network error requesting SDK Core.");
}

namespace {
constexpr const char* kResetVariable = "SDK_CORE_RESET_CHILD";
}  // namespace

// Whether persistent state is reset is decided once per process, when the stores open, so this
// runs in a process of its own whose stores start with a launch count past the reset limit.
TEST(SDKCoreLoadResetTest, ResetChild) {
    // The parent test sets the variable for its child; in an ordinary run of the suite it is
    // absent and the test skips.
    if (!std::getenv(kResetVariable)) GTEST_SKIP() << "runs only as a fresh process";
    const auto directory = GADSDKSupportDirectoryURL();
    ASSERT_TRUE(directory);
    GADKeyValueDatabase settingsFile("settings", "%@ %@ %s");
    // Both stores are filled before installRoutes and setSettings, because the reset decision is
    // taken when the process's own stores open and later writes would come too late.
    ASSERT_TRUE(settingsFile.open(*directory + "/Settings"));
    settingsFile.writeValues({{"sessions_without_flags_before_reset", "2"}});
    GADKeyValueDatabase storageFile("storage", "%@ %@ %s");
    ASSERT_TRUE(storageFile.open(*directory + "/storage"));
    // Five starts against a limit of two sessions, so the reset is due.
    storageFile.writeValues({{"app_starts_no_flags", "5"}});

    installRoutes();
    setSettings({{"allow_early_networking_before_init", Value("1")}, {"sc_html_url", Value(serverURL(kPagePath))}});
    // With the setting off, the no-cache header checked below can only come from the reset.
    ASSERT_FALSE(GADSettings::sharedInstance()->boolForKey("sdk_core_ignore_cache"));
    server().clearLog();
    auto outcome = std::make_shared<LoadOutcome>();
    GADSDKCoreContext::loadWithEventContext(GADEventContext::make(GADEventContext::rootContext(), "sdk_core"),
                                            recordInto(outcome));
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->page) << (outcome->error ? outcome->error->localizedDescription() : "");
    auto requests = server().requests(kPagePath);
    ASSERT_EQ(requests.size(), 1u);
    const std::string* cacheControl = platform::headerValue(requests[0].headers, "Cache-Control");
    EXPECT_EQ(cacheControl ? *cacheControl : "", "no-cache");
}

TEST(SDKCoreLoadResetTest, AfterAResetTheStandardRoadAsksPastTheCaches) {
    std::string output;
    // The child looks only at whether the variable exists, so the value "1" carries no meaning.
    // Its output is printed if it fails.
    EXPECT_TRUE(adstest::runTestInFreshProcess("SDKCoreLoadResetTest.ResetChild", kResetVariable, "1", output)) << output;
}
