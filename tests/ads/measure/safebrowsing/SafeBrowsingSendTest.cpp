// A released monitor posts its report to the devserver's endpoint only under the matching switch.
#include <gtest/gtest.h>

#include <map>

#include "NetTestSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingMonitor.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingReport.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Error.h"

namespace {

using platform::Value;

// Reads the server's log afresh on each call, so it can be polled. Bodies that are not a JSON
// object are skipped, which makes a malformed report look like a missing one.
std::vector<Value::Dictionary> postedReports() {
    std::vector<Value::Dictionary> reports;
    for (const devserver::LoggedRequest& request : adstest::server().requests("/sb/report")) {
        auto parsed = Value::fromJSON(request.body);
        if (parsed && parsed->isDictionary()) reports.push_back(*parsed->asDictionary());
    }
    return reports;
}

// Four monitors are released in turn, two that must stay silent and two that must post. The silent
// ones go first, so a wrong post from them was started before the two the test waits for. Each has
// its own click_string to be recognised by.
TEST(SafeBrowsingSend, AReleasedMonitorPostsItsReportUnderTheMatchingSwitch) {
    platform::RunLoop::main();
    adstest::allowNetworking();
    GADServerTransaction transaction(nullptr, nullptr);
    const std::string reportURL = adstest::server().baseURL() + "/sb/report";
    const auto baseURL = platform::URL::fromString("http://ads.test/base");
    // The source URL matches baseURL, so the blocked auto-click is attached to the ad's own page,
    // resource 0.
    Value::Dictionary info{{"url", Value("http://auto.test/open")}, {"src_url", Value("http://ads.test/base")}};

    // Benign, with only malicious reports switched on: nothing goes out.
    auto silent = GADSafeBrowsingMonitor::make(transaction, baseURL, GADEventContext::make(),
                                               {{"report_url", Value(reportURL)},
                                                {"click_string", Value("silent")},
                                                {"malicious_reporting_enabled", Value(true)}});
    ASSERT_NE(nullptr, silent);
    // Drops the test's only reference; releasing the monitor is what triggers the decision to
    // send.
    silent.reset();

    // Malicious, with only benign reports switched on: nothing goes out.
    auto maliciousContext = GADEventContext::make();
    // The context is kept in a variable here because the auto-click has to be posted under the
    // same one the monitor was given.
    auto malicious = GADSafeBrowsingMonitor::make(transaction, baseURL, maliciousContext,
                                                  {{"report_url", Value(reportURL)},
                                                   {"click_string", Value("malicious")},
                                                   {"malicious_reporting_enabled", Value(false)},
                                                   {"non_malicious_reporting_enabled", Value(true)}});
    ASSERT_NE(nullptr, malicious);
    GADPostNotification("com.zivire.ad.auto-click.did", maliciousContext, &info);
    // Confirms the verdict before the release. Without it, a missing report could simply mean that
    // the auto-click was never noticed.
    ASSERT_TRUE(malicious->report()->malicious());
    malicious.reset();

    // Benign under the switch for benign reports; the malicious switch is left out, so its absence
    // must not hold the report back.
    auto benign = GADSafeBrowsingMonitor::make(transaction, baseURL, GADEventContext::make(),
                                               {{"report_url", Value(reportURL)},
                                                {"click_string", Value("benign")},
                                                {"non_malicious_reporting_enabled", Value(true)}});
    ASSERT_NE(nullptr, benign);
    benign.reset();

    // Malicious, with malicious reports switched on: the blocked auto-click is in the tree.
    auto reportedContext = GADEventContext::make();
    auto reported = GADSafeBrowsingMonitor::make(transaction, baseURL, reportedContext,
                                                 {{"report_url", Value(reportURL)},
                                                  {"click_string", Value("reported")},
                                                  {"malicious_reporting_enabled", Value(true)}});
    ASSERT_NE(nullptr, reported);
    GADPostNotification("com.zivire.ad.auto-click.did", reportedContext, &info);
    reported.reset();

    // At least two, not exactly two: an unwanted third report should end the wait and then fail
    // the size check below, not time out here.
    ASSERT_TRUE(adstest::waitUntil([] { return postedReports().size() >= 2; }));
    std::map<std::string, Value::Dictionary> byClickString;
    for (Value::Dictionary& report : postedReports()) {
        EXPECT_EQ(Value(11), report["type"]);
        EXPECT_EQ(Value("http://ads.test/base"), report["url"]);
        // Posts may arrive in any order, so each is filed under its click_string instead of its
        // position.
        byClickString[report["creative_properties"].asDictionary()->at("click_string").stringValue()] = report;
    }
    ASSERT_EQ(2u, byClickString.size());
    EXPECT_FALSE(byClickString.count("malicious"));
    EXPECT_FALSE(byClickString.count("silent"));
    ASSERT_TRUE(byClickString.count("benign"));
    // Nothing happened to this ad, so only the page itself is listed. Comparing the whole array
    // also rules out extra keys such as url, request or parent_id.
    EXPECT_EQ(Value(Value::Array{Value(Value::Dictionary{
                  {"id", Value(0)}, {"child_ids", Value(Value::Array{})}, {"ad_resource_type", Value(1)}})}),
              byClickString["benign"]["resources"]);
    ASSERT_TRUE(byClickString.count("reported"));
    const Value::Array& resources = *byClickString["reported"]["resources"].asArray();
    // The page and the blocked auto-click. The link is checked from both sides: entry 1 names
    // parent 0, and entry 0 lists child 1.
    ASSERT_EQ(2u, resources.size());
    const Value::Dictionary& autoClick = *resources[1].asDictionary();
    EXPECT_EQ(Value("http://auto.test/open"), autoClick.at("url"));
    EXPECT_EQ(Value(0), autoClick.at("parent_id"));
    EXPECT_EQ(Value(3), autoClick.at("ad_resource_type"));
    EXPECT_EQ(Value(Value::Array{Value(1)}), resources[0].asDictionary()->at("child_ids"));
    // Goes over the raw log, so posts that postedReports() would have skipped are checked as well.
    for (const devserver::LoggedRequest& request : adstest::server().requests("/sb/report")) {
        EXPECT_EQ("POST", request.method);
        const std::string* type = platform::headerValue(request.headers, "Content-Type");
        // The lookup gives a pointer, and the next line dereferences it, so a missing header must
        // stop the test here.
        ASSERT_NE(nullptr, type);
        EXPECT_EQ("application/json", *type);
    }
}

}  // namespace
