// The safe-browsing report of one ad: resources linked by referrer, click-throughs and blocked
// auto-clicks with their types, response bodies under the cap, and the monitor's creation rule.
#include <gtest/gtest.h>

#include <future>

#include "AdsTestEnvironment.h"
#include "NetTestSupport.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/net/GADURLSessionTransaction.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/safebrowsing/GADHostResolution.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingMonitor.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingReport.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/util/Base64.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;

// The parse result is dereferenced unchecked, so text has to be a URL that parses. The malformed
// address in the monitor test is therefore passed as a configuration string and never through
// here.
platform::URL url(const char* text) { return *platform::URL::fromString(text); }

// Turns the completion handler into a return value. The promise lives in this frame and the
// handler holds it by reference, which works because get() keeps the frame alive until the handler
// has delivered. There is no timeout: a handler that never ran would hang the test here.
Value::Dictionary dictionaryOf(const std::shared_ptr<GADSafeBrowsingReport>& report) {
    std::promise<Value::Dictionary> promise;
    report->createDictionaryWithCompletionHandler([&](Value::Dictionary dictionary) { promise.set_value(dictionary); });
    return promise.get_future().get();
}

// Supplies a transaction that already carries its body, so a report can be built on it without any
// exchange. The body is taken by value and moved on, which leaves a caller's own vector usable
// afterwards.
std::shared_ptr<GADURLSessionTransaction> finished(const char* address, std::vector<uint8_t> body) {
    return GADURLSessionTransaction::makeFinished(platform::URLRequest(url(address)), GADEventContext::make(), nullptr,
                                                  std::move(body), std::nullopt);
}

// The header has to be set before the request is moved into the transaction. It is the value the
// report matches against known URLs to find a resource's parent.
std::shared_ptr<GADURLSessionTransaction> requestWithReferrer(const char* address, const char* referrer) {
    platform::URLRequest request(url(address));
    request.setValueForHTTPHeaderField(referrer, "Referer");
    return GADURLSessionTransaction::make(std::move(request), GADEventContext::make(), 0, nullptr);
}

// Returns a reference into the caller's dictionary, so that dictionary must be a named variable
// that outlives the use; a temporary from dictionaryOf() would leave it dangling. An index past
// the end throws from at().
const Value::Dictionary& resource(const Value::Dictionary& report, size_t index) {
    return *report.at("resources").asArray()->at(index).asDictionary();
}

// Builds one report through every way a resource can enter it, then checks the whole tree at once.
// Ids are handed out in the order of the calls, so inserting or reordering a call shifts the
// parent and child numbers in the table below.
TEST(SafeBrowsingReport, ResourcesFormATreeByReferrerWithTheirTypes) {
    // The scrub list names the header in capitals while the requests set "Referer", so the match
    // has to ignore case. The number beside it checks that an entry which is not a string does no
    // harm.
    auto report = GADSafeBrowsingReport::make(
        finished("http://ads.test/request", {'a', 'd'}),
        {{"click_string", Value("cs-1")}, {"header_to_scrub", Value(Value::Array{Value("REFERER"), Value(7)})}});
    // The root was requested from /request but its page has the base /base. Resources name /base
    // as their referrer and are still expected under id 0, while the root keeps /request as its
    // own URL.
    report->setMainDocumentURL(url("http://ads.test/base"));
    // These three calls yield ids 1, 2 and 3. The script names the image as its referrer, so it
    // belongs under 1 and not under the root, which gives the tree a second level.
    report->addTransaction(requestWithReferrer("http://cdn.test/image.png", "http://ads.test/base"));
    report->addTransaction(requestWithReferrer("http://cdn.test/pixel", "http://elsewhere.test/page"));
    report->addTransaction(requestWithReferrer("http://cdn.test/script.js", "http://cdn.test/image.png"));
    report->addClickThrough(url("http://landing.test/page"));
    // A click-through alone leaves the report benign; the auto-click attempt below is what turns
    // it malicious.
    EXPECT_FALSE(report->malicious());
    platform::URLRequest autoClick(url("http://auto.test/open"));
    // This request has no Referer header. Its main document URL is what ties it to the ad, giving
    // it parent 0 and adding 5 to the root's children.
    autoClick.setMainDocumentURL(url("http://ads.test/base"));
    report->addAutoClickAttempt(autoClick);
    EXPECT_TRUE(report->malicious());
    report->addClickThrough(url("http://landing.test/second"));

    // The snapshot is taken after all the calls, so it holds the final state of the links between
    // resources.
    Value::Dictionary dictionary = dictionaryOf(report);
    EXPECT_EQ(Value(11), dictionary["type"]);
    EXPECT_EQ(Value("http://ads.test/base"), dictionary["url"]);
    // Comparing the whole dictionary also proves that the scrub list is not passed on with the
    // creative's properties.
    EXPECT_EQ(Value(Value::Dictionary{{"click_string", Value("cs-1")}}), dictionary["creative_properties"]);
    EXPECT_EQ(Value("http://landing.test/second"), dictionary["click_url"]);  // the latest click-through
    EXPECT_EQ(Value("mobileapp::com.sonvale.ads-tests"), dictionary["page_url"]);  // the test programs' bundle
    // One root, three transactions, two click-throughs and one auto-click make seven. The check is
    // fatal because the loop below indexes up to 6.
    ASSERT_EQ(7u, dictionary["resources"].asArray()->size());

    // A row's position in the table is the id it expects. An empty parent means that the key must
    // be missing from the entry altogether, not present with a null value.
    struct Expected {
        const char* url;
        std::optional<int64_t> parent;
        Value::Array children;
        int64_t type;
    };
    const Expected expected[] = {
        {"http://ads.test/request", std::nullopt, {Value(1), Value(5)}, 1},
        {"http://cdn.test/image.png", 0, {Value(3)}, 1},  // its Referer is the ad's base URL
        {"http://cdn.test/pixel", std::nullopt, {}, 1},   // referrer never recorded
        {"http://cdn.test/script.js", 1, {}, 1},
        {"http://landing.test/page", std::nullopt, {}, 2},  // after the first click-through
        {"http://auto.test/open", 0, {}, 3},
        {"http://landing.test/second", std::nullopt, {}, 2},  // the first click-through still divides
    };
    for (size_t index = 0; index < std::size(expected); ++index) {
        SCOPED_TRACE(index);
        const Value::Dictionary& entry = resource(dictionary, index);
        EXPECT_EQ(Value(static_cast<int64_t>(index)), entry.at("id"));
        EXPECT_EQ(Value(expected[index].url), entry.at("url"));
        // Fatal, since the at("request") that follows would throw on an entry without one.
        // Click-throughs and the root need the key as much as fetched resources do.
        ASSERT_TRUE(entry.count("request"));
        // Every request here has only a Referer header, which the configuration scrubs.
        EXPECT_EQ(Value(Value::Array{}), entry.at("request").asDictionary()->at("headers"));
        if (expected[index].parent) {
            EXPECT_EQ(Value(*expected[index].parent), entry.at("parent_id"));
        } else {
            EXPECT_FALSE(entry.count("parent_id"));
        }
        EXPECT_EQ(Value(expected[index].children), entry.at("child_ids"));
        EXPECT_EQ(Value(expected[index].type), entry.at("ad_resource_type"));
    }
}

// Pins the cap as inclusive: with a cap of 4, a body of 4 bytes is copied and one of 5 is not.
// Length and digest are expected either way, so an omitted body can still be identified.
TEST(SafeBrowsingReport, BodiesUpToTheCapAreCopiedLongerOnesSummarised) {
    // The cap is given as text, and it goes into settings shared by the whole process, so it has
    // to be in place before the reports are made and raised again at the end.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"sb_resource_body_cap", Value("4")}});
    struct Case {
        std::vector<uint8_t> body;
        bool copied;
    };
    const Case cases[] = {{{'a', 'b', 'c', 'd'}, true}, {{'a', 'b', 'c', 'd', 'e'}, false}};
    for (const Case& c : cases) {
        // Each case needs its own report, because the body under test belongs to the root
        // transaction, which is always resource 0.
        auto report = GADSafeBrowsingReport::make(finished("http://ads.test/request", c.body), {});
        Value::Dictionary dictionary = dictionaryOf(report);
        const Value::Dictionary& response = *resource(dictionary, 0).at("response").asDictionary();
        EXPECT_EQ(c.copied, response.count("body") == 1) << c.body.size();
        EXPECT_EQ(Value(static_cast<int64_t>(c.body.size())), response.at("bodylength"));
        EXPECT_TRUE(response.count("bodydigest"));
    }
    // Lifts the cap for whatever test runs next in this process. The checks in the loop do not
    // return on failure, so a failed comparison still reaches this line.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"sb_resource_body_cap", Value("1048576")}});
}

// Only the configuration differs between the calls, so a null result can be put down to the report
// URL. The call after the loop is the counterpart: same arguments with a usable URL, and a monitor
// comes back.
TEST(SafeBrowsingMonitor, NoMonitorWithoutAValidReportURL) {
    GADServerTransaction transaction(nullptr, nullptr);
    // The rows cover a missing key, a value of the wrong type and text that is not a URL; in the
    // last one the bracket opens an IPv6 host that is never closed.
    const Value::Dictionary configurations[] = {
        {},
        {{"report_url", Value(42)}},
        {{"report_url", Value("")}},
        {{"report_url", Value("http://[bad")}},
    };
    for (const Value::Dictionary& configuration : configurations) {
        EXPECT_EQ(nullptr, GADSafeBrowsingMonitor::make(transaction, url("http://ads.test/base"), GADEventContext::make(),
                                                        configuration));
    }
    EXPECT_NE(nullptr, GADSafeBrowsingMonitor::make(transaction, url("http://ads.test/base"), GADEventContext::make(),
                                                    {{"report_url", Value("http://reports.test/sb")}}));
}

// Events are told apart by context. The same notification with the same info is posted twice, so
// only the context can explain why the second one marks the report.
TEST(SafeBrowsingMonitor, OnlyTheAdsOwnEventsReachItsReport) {
    GADServerTransaction transaction(nullptr, nullptr);
    auto adContext = GADEventContext::make();
    auto monitor = GADSafeBrowsingMonitor::make(transaction, url("http://ads.test/base"), adContext,
                                                {{"report_url", Value("http://reports.test/sb")}});
    ASSERT_NE(nullptr, monitor);
    // The source URL equals the monitor's base URL, so the attempt claims to come from this ad's
    // page even when it is posted under the unrelated context.
    Value::Dictionary info{{"url", Value("http://auto.test/open")}, {"src_url", Value("http://ads.test/base")}};
    GADPostNotification("com.zivire.ad.auto-click.did", GADEventContext::make(), &info);  // another ad
    EXPECT_FALSE(monitor->report()->malicious());
    // The context is a child of the ad's, not the ad's own, which shows that events from things
    // the ad owns count as well.
    GADPostNotification("com.zivire.ad.auto-click.did", GADEventContext::make(adContext, "child"), &info);
    EXPECT_TRUE(monitor->report()->malicious());

    // A request notice of the ad's own from anything but a transaction is refused.
    adstest::SDKConsole console;
    // Posted with a bare context and no transaction. The console is set up just before this so
    // that it can catch the complaint.
    GADPostNotification("com.zivire.url-transaction.request.will", GADEventContext::make(adContext, "loader"));
    EXPECT_TRUE(console.contains(
        "com.zivire.url-transaction.request.will notifications must be posted by a GADURLSessionTransaction"));
}

// The text a network-log record carries in base64.
std::string decoded(const Value& base64) {
    // Text that fails to decode becomes a visible marker, so the comparison in the test fails with
    // a readable message instead of dereferencing an empty optional.
    std::optional<std::vector<uint8_t>> bytes = platform::base64Decode(base64.stringValue());
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<not base64>";
}

// One exchange with the devserver through the SDK's session, on behalf of `context`.
void exchange(platform::URLRequest request, std::shared_ptr<GADEventContext> context, int64_t policy) {
    // The flag is shared with the completion handler, so a reply that arrives after the wait has
    // given up still writes to live memory.
    auto done = std::make_shared<std::atomic<bool>>(false);
    GADURLSession::make()->sendRequest(std::move(request), std::move(context), policy,
                                       [done](auto&&...) { done->store(true); });
    // Waiting here makes exchanges run one after another, which is what fixes the ids the test
    // expects. A fatal failure leaves only this helper; the calling test carries on.
    ASSERT_TRUE(adstest::waitUntil([&] { return done->load(); }));
}

// Runs real exchanges and expects four resources: the ad's page as 0, the direct request as 1, the
// redirecting one as 2 and its target as 3. The other ad's exchange must leave no trace.
TEST(SafeBrowsingMonitor, TheAdsOwnExchangesAreResourcesWithTheirRecords) {
    platform::RunLoop::main();
    adstest::allowNetworking();
    const std::string base = adstest::server().baseURL();
    GADServerTransaction transaction(nullptr, nullptr);
    // The other ad's context below has the same parent and the same name "ad", so the monitor has
    // to go by the identity of the context and not by its name.
    auto adContext = GADEventContext::make(GADEventContext::rootContext(), "ad");
    auto monitor = GADSafeBrowsingMonitor::make(transaction, url((base + "/mads/creatives/").c_str()), adContext,
                                                {{"report_url", Value(base + "/sb/report")}});
    ASSERT_NE(nullptr, monitor);

    platform::URLRequest page(adstest::serverURL("/bytes/3"));
    // Equal to the base URL the monitor was made with, which is what puts this request under
    // resource 0.
    page.setValueForHTTPHeaderField(base + "/mads/creatives/", "Referer");
    exchange(page, adContext, GADURLTransactionNotificationPolicyLoggableBody);
    // Made by something the ad owns, and redirected once.
    exchange(platform::URLRequest(adstest::serverURL("/redirect-to?url=/bytes/3")),
             GADEventContext::make(adContext, "image_loader"), GADURLTransactionNotificationPolicyBody);
    // Another ad's exchange.
    exchange(platform::URLRequest(adstest::serverURL("/bytes/5")), GADEventContext::make(GADEventContext::rootContext(), "ad"),
             GADURLTransactionNotificationPolicyLoggableBody);

    // Each host's address is looked up in the background.
    const auto resolvedCount = [](const Value::Dictionary& report) {
        // Counts the entries whose response already has an address. An entry may have no response
        // at all, so the pointer is tested before it is searched.
        size_t resolved = 0;
        for (const Value& entry : *report.at("resources").asArray()) {
            const Value* response = entry.find("response");
            resolved += response && response->find("remote_ip") ? 1 : 0;
        }
        return resolved;
    };
    Value::Dictionary dictionary;
    // Each poll takes a new snapshot into the outer variable, so the checks below read exactly the
    // one that met the condition.
    ASSERT_TRUE(adstest::waitUntil([&] {
        dictionary = dictionaryOf(monitor->report());
        // Three of the four: resource 0 stands for the ad's page, which nothing here fetches, so
        // waiting for four would run into the timeout.
        return resolvedCount(dictionary) == 3;
    }));
    const Value::Array& resources = *dictionary.at("resources").asArray();
    ASSERT_EQ(4u, resources.size());
    // The rows describe resources 1 to 3, hence the index - 1 below. Resource 0 is only checked
    // for its children.
    struct Expected {
        std::string url;
        int64_t code;
        std::optional<int64_t> parent;
        Value::Array children;
    };
    const Expected expected[] = {
        {base + "/bytes/3", 200, 0, {}},  // its Referer is the ad's base URL
        {base + "/redirect-to?url=/bytes/3", 302, std::nullopt, {Value(3)}},
        {base + "/bytes/3", 200, 2, {}},  // the request its redirect led to
    };
    // The redirecting request carries no Referer, so it does not hang under the page, and its
    // target belongs to it. That leaves 1 as the page's only child.
    EXPECT_EQ(Value(Value::Array{Value(1)}), resources[0].asDictionary()->at("child_ids"));
    for (size_t index = 1; index < resources.size(); ++index) {
        SCOPED_TRACE(index);
        const Value::Dictionary& entry = *resources[index].asDictionary();
        const Expected& want = expected[index - 1];
        EXPECT_EQ(Value(static_cast<int64_t>(index)), entry.at("id"));
        EXPECT_EQ(Value(want.url), entry.at("url"));
        const Value::Dictionary& firstline = *entry.at("request").asDictionary()->at("firstline").asDictionary();
        EXPECT_EQ(want.url, decoded(firstline.at("uri")));
        EXPECT_EQ("GET", decoded(firstline.at("verb")));
        const Value::Dictionary& response = *entry.at("response").asDictionary();
        // The redirect keeps its own entry with code 302, while the code 200 belongs to the entry
        // for its target.
        EXPECT_EQ(Value(Value::Dictionary{{"code", Value(want.code)}}), response.at("firstline"));
        EXPECT_TRUE(response.at("headers").isArray());
        EXPECT_EQ(Value("127.0.0.1"), response.at("remote_ip"));
        if (want.parent) {
            EXPECT_EQ(Value(*want.parent), entry.at("parent_id"));
        } else {
            EXPECT_FALSE(entry.count("parent_id"));
        }
        EXPECT_EQ(Value(want.children), entry.at("child_ids"));
        EXPECT_EQ(Value(1), entry.at("ad_resource_type"));
    }
    // A body the tools may show is copied whole; a body kept for its caller only is summarised.
    const Value::Dictionary& shown = *resources[1].asDictionary()->at("response").asDictionary();
    // Four base64 characters without padding stand for three bytes, which agrees with the length
    // checked next.
    EXPECT_EQ(Value("AAEC"), shown.at("body"));
    EXPECT_EQ(Value(3), shown.at("bodylength"));
    EXPECT_EQ(Value("uV9n9h67A2GWIteY9F/C0w=="), shown.at("bodydigest"));
    // Resource 3 fetched the same path as resource 1 but under the other body policy. Length and
    // digest must therefore be equal, and only the body itself is missing.
    const Value::Dictionary& summarised = *resources[3].asDictionary()->at("response").asDictionary();
    EXPECT_FALSE(summarised.count("body"));
    EXPECT_EQ(Value(3), summarised.at("bodylength"));
    EXPECT_EQ(Value("uV9n9h67A2GWIteY9F/C0w=="), summarised.at("bodydigest"));
}

// Carries both callback arguments out of the handler. In the cases below one of the two is set and
// the other stays empty.
struct Resolved {
    std::optional<std::string> address;
    std::optional<platform::Error> error;
};

// Makes the asynchronous lookup return its answer. The handler refers to the promise in this
// frame, and get() does not return before the handler has filled it.
Resolved resolve(const std::optional<std::string>& host) {
    std::promise<Resolved> promise;
    GADResolveIPAddressesOfHostAsync(host, [&](std::optional<std::string> address, std::optional<platform::Error> error) {
        promise.set_value({std::move(address), std::move(error)});
    });
    // The future may be taken after the handler has already run, because the promise's shared
    // state keeps the value.
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

TEST(HostResolution, EachFailingStepHasItsOwnText) {
    // The length 8 is spelled out because a plain C string would end at the embedded null: three
    // letters, the null and four more letters. Only "bad" shows up in the expected text.
    const struct {
        std::optional<std::string> host;
        const char* text;
    } refused[] = {
        {std::nullopt, "Can't resolve a nil hostname."},
        {std::string(""), "Couldn't create CFHost for "},
        {std::string("bad\0host", 8), "Couldn't create CFHost for bad"},
    };
    for (const auto& c : refused) {
        const Resolved resolved = resolve(c.host);
        EXPECT_FALSE(resolved.address);
        ASSERT_TRUE(resolved.error) << c.text;
        // The refusals share one code, so the text is the only thing that tells the steps apart.
        EXPECT_EQ(resolved.error->code(), 12);
        // Only the start is compared, as the description may go on with the rest of the host name
        // after the embedded null.
        EXPECT_EQ(resolved.error->localizedDescription().substr(0, std::string(c.text).size()), c.text);
    }

    // What the resolver answers for a name it was given.
    const platform::Error resolverFailure("kCFErrorDomainCFNetwork", 2, {});
    // The outcome function is fed invented answers, so these branches need no resolver: an error
    // means the lookup did not start, and an empty list without an error means it found nothing.
    const auto failed = GADHostResolutionOutcome("ads.example", {}, resolverFailure);
    ASSERT_TRUE(failed.second);
    EXPECT_EQ(failed.second->localizedDescription(), "Couldn't start resolution of ads.example");
    const auto empty = GADHostResolutionOutcome("ads.example", {}, std::nullopt);
    ASSERT_TRUE(empty.second);
    EXPECT_EQ(empty.second->localizedDescription(), "Couldn't resolve IP of ads.example");
    // With two addresses and no error, the first in the list is taken.
    const auto found = GADHostResolutionOutcome("ads.example", {"192.0.2.7", "2001:db8::7"}, std::nullopt);
    EXPECT_EQ(found.first, std::optional<std::string>("192.0.2.7"));
    EXPECT_FALSE(found.second);

    const Resolved local = resolve(std::string("localhost"));
    ASSERT_TRUE(local.address) << (local.error ? local.error->localizedDescription() : "");
    // Either loopback address is accepted, because the order in which a machine lists them for
    // localhost varies.
    EXPECT_TRUE(*local.address == "127.0.0.1" || *local.address == "::1") << *local.address;
}

}  // namespace
