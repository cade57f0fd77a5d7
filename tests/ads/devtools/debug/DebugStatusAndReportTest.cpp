// The troubleshooting status request and the bad-ad report as free calls: what they send, and
// what they say when they cannot send.
#include <atomic>
#include <mutex>

#include "DebugMenuTest.h"
#include "ads/devtools/debug/GADBadAdReport.h"
#include "ads/devtools/debug/GADDebugSignals.h"

namespace debugmenutest {
namespace {

using platform::Value;

// Checks the debug requests by what reaches the devserver and what comes back to the caller. The
// completion built by keepIn writes a status answer into a shared StatusAnswer, which the test
// reads once done is true. The bad-ad report is called without a completion, so its refusals are
// read from errorEvents.
struct StatusAnswer {
    std::mutex lock;
    std::atomic<bool> done{false};
    // Starts as true because the tests expect false, which can then only have come from the
    // completion.
    bool linked = true;
    std::optional<platform::Error> error;
};

GADDebugSignalStatusCompletion keepIn(const std::shared_ptr<StatusAnswer>& answer) {
    // The closure holds its own shared pointer, so an answer that arrives after the test has ended
    // still has somewhere to go.
    return [answer](bool linked, std::optional<platform::Error> error) {
        std::lock_guard<std::mutex> guard(answer->lock);
        answer->linked = linked;
        answer->error = std::move(error);
        // Set last: whoever sees done as true can read linked and error without taking the lock.
        answer->done = true;
    };
}

TEST_F(DebugMenuTest, AStatusRequestWithoutAdUnitMakesTheDeviceIdentifierFirstAndSendsAnEmptySlot) {
    GADSQLStorage::sharedInstance()->setString("", "debug_device_identifier");
    auto answer = std::make_shared<StatusAnswer>();
    GADFetchDebugSignalStatus(std::nullopt, keepIn(answer));
    // Read before waiting for the answer, so the identifier must already be stored when the call
    // returns. Its 36 characters are 32 hexadecimal digits and 4 hyphens.
    const std::string identifier = GADSQLStorage::sharedInstance()->stringForKey("debug_device_identifier");
    EXPECT_EQ(identifier.size(), 36u) << identifier;
    EXPECT_EQ(identifier.find_first_of("abcdef"), std::string::npos) << "upper-case UUID text: " << identifier;

    ASSERT_TRUE(waitFor([&] { return answer->done.load(); }));
    EXPECT_FALSE(answer->linked);
    EXPECT_FALSE(answer->error);
    ASSERT_EQ(pageroad::server().requestCount("/daz/debugSignals"), 1u);
    const auto request = pageroad::server().requests("/daz/debugSignals").front();
    EXPECT_EQ(request.method, "GET");
    // An empty value leaves its key alone in the query.
    EXPECT_EQ(request.query, "adSlotPath&linkedDeviceId=" + identifier);
}

TEST_F(DebugMenuTest, AStatusRequestWithoutAUsableURLAnswersWithError22) {
    pageroad::setSettings({{"debug_signal_status_url", Value("")}});
    auto answer = std::make_shared<StatusAnswer>();
    GADFetchDebugSignalStatus(std::string(kAdUnit), keepIn(answer));
    // Checked without waiting: with no request to send, the completion has to run before the call
    // returns.
    ASSERT_TRUE(answer->done.load());
    EXPECT_FALSE(answer->linked);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(answer->error->code(), 22);
    EXPECT_EQ(answer->error->localizedDescription(), "Couldn't fetch debug signal status. Couldn't build debug signals URL.");
    EXPECT_EQ(pageroad::server().requestCount("/daz/debugSignals"), 0u);
}

TEST_F(DebugMenuTest, ABadAdReportNeedsADiagnosticTextAndAReportingURL) {
    struct Case {
        const char* name;
        const char* text;
        const char* url;  // nullptr: the devserver's
        std::string event;
    };
    const Case cases[] = {
        {"no text", "", nullptr, "Attempted to report bad ad with no diagnostic header."},
        {"no URL", "creative 42", "", "Couldn't create bad ad URL from \"\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting stays in force for later cases, so the case that relies on the devserver's
        // URL has to come before the one that replaces it.
        if (c.url) pageroad::setSettings({{"bad_ad_reporting_url", Value(c.url)}});
        // Emptied so that back() can only be an event of this case.
        errorEvents.clear();
        GADReportBadAd(c.text, nullptr);
        ASSERT_FALSE(errorEvents.empty());
        EXPECT_EQ(errorEvents.back(), c.event);
    }
    EXPECT_EQ(pageroad::server().requestCount("/s/reportAd"), 0u);
}

}  // namespace
}  // namespace debugmenutest
