/*
 * Runs whole renders through GADRenderServerTransaction and checks which configurations start,
 * which one wins, what the caller is told and which URLs are pinged. A test writes the server's
 * response as JSON, render() starts it and an Outcome collects the answer. Some test renderers
 * answer by themselves; others are held until answerHeld() gives them a fill (true) or a failure
 * (false), so a test can choose the order of answers. Between steps settle() lets the worker
 * queues go idle before anything is checked. The last tests look at render results and the reader
 * of public errors without rendering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ErrorReports.h"
#include "PingSink.h"
#include "TestRenderers.h"
#include "TestRenderingRequest.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADQueryThrottler.h"
#include "ads/request/render/GADAdConfigurationRenderStatistics.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADAdRenderResult.h"
#include "ads/request/render/GADConfigurationReaders.h"
#include "ads/request/render/GADRenderingBundle.h"
#include "platform/core/Clock.h"

namespace {

using platform::Value;
using Dictionary = Value::Dictionary;
using rendertest::RenderLog;

Value json(const std::string& text) { return Value::fromJSON(text).value(); }

// The normalised response of the JSON text, with "SINK" standing for the devserver's address.
Dictionary response(std::string text) {
    const std::string base = adstest::server().baseURL();
    // The search goes on behind the inserted address, so replaced text is not scanned again and
    // the loop ends whatever the address contains.
    for (size_t at = text.find("SINK"); at != std::string::npos; at = text.find("SINK", at + base.size())) {
        text.replace(at, 4, base);
    }
    return *json(text).asDictionary();
}

// What the completion delivered. The call count tells an answer that has not come (0) from one
// without ads (1), and shows an answer given twice. Since the completion shares ownership, a late
// call still finds the object alive.
struct Outcome {
    std::mutex lock;
    int calls = 0;
    GADAds ads;
    GADErrors errors;
    std::shared_ptr<GADResponseInfo> info;
};

class RenderingBundle : public ::testing::Test {
protected:
    // The log is shared by the process, so names and cancels of an earlier test would otherwise
    // count in this one.
    void SetUp() override { RenderLog::shared().reset(); }

    // Starts a render and returns once the workers are idle, which may be before there is an
    // answer: with a held renderer the call count is still 0 at that point.
    std::shared_ptr<Outcome> render(const Dictionary& configuration) {
        auto outcome = std::make_shared<Outcome>();
        GADRenderServerTransaction(rendertest::makeTransaction(configuration, request_),
                                   [outcome](GADAds ads, GADErrors errors, std::shared_ptr<GADResponseInfo> info) {
                                       std::lock_guard<std::mutex> guard(outcome->lock);
                                       ++outcome->calls;
                                       outcome->ads = std::move(ads);
                                       outcome->errors = std::move(errors);
                                       outcome->info = std::move(info);
                                   });
        settle();
        return outcome;
    }

    // Every queue but the main one idle: renders started or answered so far have been applied.
    static void settle() { ASSERT_TRUE(platform::DispatchQueue::waitForWorkersIdle(10)); }

    static int callsOf(const std::shared_ptr<Outcome>& outcome) {
        std::lock_guard<std::mutex> guard(outcome->lock);
        return outcome->calls;
    }

    // The count is checked again after settling, so that a second answer following close behind
    // the first is caught too.
    static void waitForAnswer(const std::shared_ptr<Outcome>& outcome) {
        ASSERT_TRUE(adstest::waitUntil([&] { return callsOf(outcome) == 1; }));
        settle();
        EXPECT_EQ(callsOf(outcome), 1);
    }

    // Renders start on a global queue, so their order among those started together is open.
    static std::vector<std::string> started() {
        std::vector<std::string> names = RenderLog::shared().started();
        std::sort(names.begin(), names.end());
        return names;
    }

    // Render timeouts and latencies run on this clock, so a 5000 ms timeout cannot pass while a
    // test merely waits, and times in pings are exactly what the test has advanced.
    platform::VirtualClock::Scope clock_;
    // Every transaction made by render() uses this request, and tests read from its context the
    // labels a render leaves there.
    std::shared_ptr<rendertest::TestRenderingRequest> request_ = std::make_shared<rendertest::TestRenderingRequest>();
};

using Strings = std::vector<std::string>;

TEST_F(RenderingBundle, ConfigurationsSharingAParallelKeyTakeTurnsUpToTheMaximum) {
    auto outcome = render(response(R"({"common": {"max_parallel_renderers": 2}, "ad_configs": [
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a0", "parallel_key": "k1"},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a1", "parallel_key": "k1"},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a2", "parallel_key": "k2"},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a3", "parallel_key": "k3"}]})"));
    // There are two slots, but a1 shares the key k1 with a0 and may not run beside it, so the
    // second slot goes to a2.
    EXPECT_EQ(started(), (Strings{"a0", "a2"}));
    RenderLog::shared().answerHeld("a0", false);
    settle();
    // The failure of a0 frees both a slot and the key k1. a1 takes them ahead of a3 because it
    // comes earlier in the list.
    EXPECT_EQ(started(), (Strings{"a0", "a1", "a2"}));
    // The third slot fills while the second still renders: the bundle waits for it, and starts
    // nothing after a fill.
    RenderLog::shared().answerHeld("a2", true);
    settle();
    EXPECT_EQ(started(), (Strings{"a0", "a1", "a2"}));
    EXPECT_EQ(callsOf(outcome), 0);
    // a1 stands before a2, so a fill from it would have won. Only its failure settles that a2 is
    // the winner.
    RenderLog::shared().answerHeld("a1", false);
    waitForAnswer(outcome);
    EXPECT_EQ(outcome->ads.size(), 1u);
    EXPECT_TRUE(outcome->errors.empty());
    // One entry per configuration, the follower of the winner included.
    EXPECT_EQ(outcome->info->adNetworkInfoArray().size(), 4u);
    // Three names for the three renders that started. a3 never started, so it adds no name
    // although it has an entry in the response info.
    EXPECT_EQ(request_->context()->userInfo().at("renderers"),
              Value("GADUnifiedMediationInterstitialAdRenderer,GADUnifiedMediationInterstitialAdRenderer,"
                    "GADUnifiedMediationInterstitialAdRenderer"));
}

// The configuration's own context, which its load announcement carries, names its renderer.
TEST_F(RenderingBundle, EachConfigurationsContextNamesItsRenderer) {
    std::mutex lock;
    std::vector<Value> renderers;
    // Declared after lock and renderers, which its handler captures by reference, so it is
    // destroyed before them.
    GADObserverCollection observers;
    // Watches all objects, because the configuration's context does not exist until the render
    // makes it. The handler then picks out the right one by its allocation.
    observers.addObserverForName(kGADAdConfigurationLoadDidNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     auto context = std::dynamic_pointer_cast<GADEventContext>(notification.object);
                                     if (!context) return;
                                     const auto info = context->userInfo();
                                     const auto allocation = info.find("allocation_id");
                                     if (allocation == info.end() || allocation->second != Value("a-named")) return;
                                     std::lock_guard<std::mutex> guard(lock);
                                     // A missing label is recorded as an empty Value, so the test
                                     // fails on the comparison with the expected name and not on a
                                     // timeout.
                                     renderers.push_back(info.count("renderers") ? info.at("renderers") : Value());
                                 });
    // Two configurations, so that the request's own list of renderers differs from either's name.
    auto outcome = render(response(R"({"ad_configs": [
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a-named"},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a-next"}]})"));
    RenderLog::shared().answerHeld("a-named", false);
    settle();
    RenderLog::shared().answerHeld("a-next", true);
    waitForAnswer(outcome);
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !renderers.empty();
    }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(renderers, std::vector<Value>{Value("GADUnifiedMediationInterstitialAdRenderer")});
}

// Three slots would hold all three configurations, yet a1 has to wait until a0 is done, and a2 may
// not overtake a1 or run beside it. The started list therefore grows by one name for each answer.
TEST_F(RenderingBundle, ASerialConfigurationWaitsForQuietAndThenRendersAlone) {
    auto outcome = render(response(R"({"common": {"max_parallel_renderers": 3}, "ad_configs": [
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a0"},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a1", "render_serially": true},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a2"}]})"));
    EXPECT_EQ(started(), (Strings{"a0"}));
    RenderLog::shared().answerHeld("a0", false);
    settle();
    EXPECT_EQ(started(), (Strings{"a0", "a1"}));
    RenderLog::shared().answerHeld("a1", false);
    settle();
    EXPECT_EQ(started(), (Strings{"a0", "a1", "a2"}));
    RenderLog::shared().answerHeld("a2", false);
    waitForAnswer(outcome);
    EXPECT_TRUE(outcome->ads.empty());
}

TEST_F(RenderingBundle, MaximumParallelRenderersBelowOneBehavesAsOne) {
    // A missing number, 0 and -4 all give 1, as a maximum of 0 would let nothing start. The text
    // "3" is not taken as a number and also gives 1.
    struct Case {
        const char* common;
        size_t maximum;
    } cases[] = {{R"({})", 1}, {R"({"max_parallel_renderers": 0})", 1}, {R"({"max_parallel_renderers": -4})", 1},
                 {R"({"max_parallel_renderers": "3"})", 1}, {R"({"max_parallel_renderers": 3})", 3}};
    for (const Case& c : cases) {
        // The bundle is only made and asked for its maximum; nothing is rendered.
        auto bundle = GADRenderingBundle::make(rendertest::makeTransaction({{"common", json(c.common)}}), nullptr);
        EXPECT_EQ(bundle->maxParallelRenderers(), c.maximum) << c.common;
    }
}

TEST_F(RenderingBundle, AnEarlierFillWinsOverALaterOneThatCameFirst) {
    rendertest::PingSink sink;
    auto outcome = render(response(R"({"common": {"max_parallel_renderers": 2}, "ad_configs": [
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a0",
         "fill_urls": ["SINK/sink/ping/fill?s=@gw_adnetstatus@&t=@gw_ttr@"]},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a1",
         "rule_line_external_id": "r1", "nofill_urls": ["SINK/sink/ping/lost?s=@gw_adnetstatus@"]}]})"));
    EXPECT_EQ(started(), (Strings{"a0", "a1"}));
    clock_->advance(0.25);
    RenderLog::shared().answerHeld("a1", true);
    settle();
    // a1 has filled, but a0 comes before it and is still rendering, so the answer has to wait for
    // a0.
    EXPECT_EQ(callsOf(outcome), 0);
    clock_->advance(0.25);
    RenderLog::shared().answerHeld("a0", true);
    waitForAnswer(outcome);
    ASSERT_EQ(outcome->ads.size(), 1u);
    // The winner's ad carries its allocation.
    EXPECT_EQ(GADEventContextForObject(outcome->ads[0])->userInfo().at("allocation_id"), Value("a0"));
    EXPECT_EQ(outcome->info->adNetworkInfoArray().size(), 2u);
    // The entries are in the order of the configurations, so the winner a0 is at index 0 although
    // it answered last.
    EXPECT_EQ(outcome->info->loadedAdNetworkResponseInfo(), outcome->info->adNetworkInfoArray()[0]);
    // The fill ping carries the time from the bundle's start to its decision.
    EXPECT_EQ(sink.settledPings(), (Strings{"/sink/ping/fill?s=a0.0.500._a1.8.250.r1&t=500",
                                            "/sink/ping/lost?s=a0.0.500._a1.8.250.r1"}));
}

// The first renderer answers with an empty list of ads and no fill. The bundle must go on to the
// second, whose ad is returned without errors and whose entry, at index 1, is marked as the loaded
// one.
TEST_F(RenderingBundle, AnEarlierEmptyListOfAdsDoesNotHideTheFill) {
    auto outcome = render(response(R"({"ad_configs": [
        {"renderers": ["CustomEventRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a0"},
        {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "allocation_id": "a1"}]})"));
    waitForAnswer(outcome);
    ASSERT_EQ(outcome->ads.size(), 1u);
    EXPECT_TRUE(outcome->errors.empty());
    ASSERT_EQ(outcome->info->adNetworkInfoArray().size(), 2u);
    EXPECT_EQ(outcome->info->loadedAdNetworkResponseInfo(), outcome->info->adNetworkInfoArray()[1]);
}

// In these cases the native renderer fails with kAdapterError5 and the interstitial one answers
// with an empty list. The banner one would fill, so it is paired with an error string or a missing
// timeout, which end a configuration before its renderer is asked. A missing timeout is read as 0
// and refused with code 5.
TEST_F(RenderingBundle, FinishErrorsWithoutAFill) {
    struct Case {
        const char* response;
        std::vector<platform::Error> errors;
    } cases[] = {
        {R"({"ad_configs": []})", {GADErrorWithCode(1, "Request Error: No ad to show.")}},
        {R"({"common": {"public_error": {"code": 3, "description": "Server said no."}}, "ad_configs": []})",
         {GADErrorWithCode(3, "Server said no.")}},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "error_string": "Bad configuration."}]})",
         {GADErrorWithCode(1, "Bad configuration.")}},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererBanner"]}]})",
         {GADErrorWithCode(5, "Invalid render timeout: 0.000000")}},
        {R"({"ad_configs": [{"renderers": ["NoSuchRenderer"], "render_timeout_ms": 5000}]})",
         {GADErrorWithCode(11, "Failed to create renderer.")}},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererInterstitial"], "render_timeout_ms": 5000}]})",
         {GADErrorWithCode(11, "Renderer cannot render ad or no renderer available.")}},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000},
                            {"renderers": ["CustomEventRendererInterstitial"], "render_timeout_ms": 5000}]})",
         {GADErrorWithCode(11, "Renderer cannot render ad or no renderer available.")}},
        // The winner is the first renderer that answered with a list of ads, even an empty one.
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererInterstitial"], "render_timeout_ms": 5000},
                            {"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000}]})",
         {GADErrorWithCode(11, "Renderer cannot render ad or no renderer available.")}},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000}]})",
         {rendertest::kAdapterError5}},
        // Without any list of ads, the last configuration's errors are the answer.
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "error_string": "Bad configuration."},
                            {"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000}]})",
         {rendertest::kAdapterError5}},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000},
                            {"renderers": ["NoSuchRenderer"], "render_timeout_ms": 5000}]})",
         {GADErrorWithCode(11, "Failed to create renderer.")}},
        // A network that took part turns the answer into the response's own error.
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000, "allocation_id": "a0"}]})",
         {GADErrorWithCode(1, "Request Error: No ad to show.")}},
        {R"({"common": {"public_error": {"description": "No code."}},
             "ad_configs": [{"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000, "allocation_id": "a0"}]})",
         {GADErrorWithCode(11, "No code.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        auto outcome = render(response(c.response));
        waitForAnswer(outcome);
        EXPECT_TRUE(outcome->ads.empty());
        // The whole list is compared, so each case must give exactly one error: that of the
        // winner, of the last configuration or of the response, and never a collection from
        // several configurations.
        EXPECT_EQ(outcome->errors, c.errors);
    }
}

// Without a fill the response's own no-fill URLs are pinged with every network tried; a
// configuration that could not start ends with status 6, one with an error string with 1.
TEST_F(RenderingBundle, ANoFillPingsTheResponsesNoFillURLsWithEveryNetworkTried) {
    rendertest::PingSink sink;
    adstest::ErrorReports reports;
    auto outcome = render(response(R"({"common": {"nofill_urls": ["SINK/sink/ping/common-nofill?s=@gw_adnetstatus@"]},
        "ad_configs": [
        {"renderers": ["CustomEventRendererBanner"], "allocation_id": "a0"},
        {"renderers": ["NoSuchRenderer"], "render_timeout_ms": 5000, "allocation_id": "a1"},
        {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "allocation_id": "a2", "error_string": "Bad."}]})"));
    waitForAnswer(outcome);
    EXPECT_TRUE(outcome->ads.empty());
    EXPECT_EQ(outcome->errors, (GADErrors{GADErrorWithCode(1, "Request Error: No ad to show.")}));
    // Nothing took any time, so each network shows the minimum of 1 ms, and without a rule line
    // each string ends in a dot. a0 has no timeout and a1 no known renderer, hence 6; a2 has its
    // error string, hence 1.
    EXPECT_EQ(sink.settledPings(), (Strings{"/sink/ping/common-nofill?s=a0.6.1._a1.6.1._a2.1.1."}));
    // Only a0 lacks a timeout, so only one report is expected; the other two fail for reasons of
    // their own.
    EXPECT_EQ(reports.count("Invalid render timeout: 0.000000"), 1u);
}

// While troubleshooting, each configuration that reaches its renderer sends its debug signals.
TEST_F(RenderingBundle, ARenderedConfigurationSendsItsDebugSignalsWhileTroubleshooting) {
    rendertest::PingSink sink;
    // Debug signals go to the address in this setting, so pointing it at the sink lets the test
    // read them back as a ping.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"debug_signal_data_url", Value(rendertest::sinkURL("/sink/ping/debug"))}});
    GADApplication::sharedInstance()->setTroubleShootingEnabled(true);
    auto outcome = render(response(R"({"ad_configs": [
        {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "initial_ad_unit_id": "unit-rendered",
         "debug_signals": {"creative": "42"}},
        {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "initial_ad_unit_id": "unit-never-rendered",
         "error_string": "Bad.", "debug_signals": {"creative": "43"}}]})"));
    waitForAnswer(outcome);
    // The pings are read while troubleshooting is still on. Both process-wide changes are then
    // undone before the first ASSERT, which would leave the test early if it failed.
    const Strings pings = sink.settledPings();
    GADApplication::sharedInstance()->setTroubleShootingEnabled(false);
    GADSettings::sharedInstance()->resetToDefaults();
    // Both configurations carry debug signals, but the second ends on its error string before it
    // reaches a renderer, so only the first sends them.
    ASSERT_EQ(pings.size(), 1u);
    // The sink gives back just path and query. A scheme and host are put in front so that the
    // query can be read with the URL helpers.
    const auto url = platform::URL::fromString("http://127.0.0.1" + pings[0]);
    EXPECT_EQ(url->path(), "/sink/ping/debug");
    EXPECT_EQ(GADFirstQueryValueForKey(url, "adSlotPath"), std::optional<std::string>("unit-rendered"));
    EXPECT_EQ(GADFirstQueryValueForKey(url, "debugData"), std::optional<std::string>(R"({"creative":"42"})"));
}

// Only the response's own no-fill with "use_throttle" counts against the ad unit.
TEST_F(RenderingBundle, AThrottledNoFillRegistersAFailureForTheSlot) {
    // With these values a single registered failure is enough to delay the slot, and the delay is
    // the timeout: 5000 ms is expected as 5 s below.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"unthrottled_query_count", Value("1")},
                                                             {"recent_failed_queries_timespan_ms", Value("60000")},
                                                             {"recent_failed_queries_timeout_ms", Value("5000")}});
    GADSettings::sharedInstance()->flush();
    struct Case {
        // Each case uses a slot of its own, because the throttler is shared and a failure
        // registered for one case would otherwise show up in the next.
        const char* slot;
        const char* response;
        double delay;
    } cases[] = {
        {"/6499/throttled", R"({"common": {"use_throttle": true}, "ad_configs": []})", 5},
        {"/6499/not-asked", R"({"ad_configs": []})", 0},
        {"/6499/asked-false", R"({"common": {"use_throttle": false}, "ad_configs": []})", 0},
        {"/6499/renderer-failed", R"({"common": {"use_throttle": true},
             "ad_configs": [{"renderers": ["CustomEventRendererInterstitial"], "render_timeout_ms": 5000}]})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // The slot name reaches the bundle through the request's signals, not through the
        // response. The last case asks for throttling too, but its error comes from a renderer and
        // not from the response, so its delay stays 0.
        request_->signals_ = {{"slotname", Value(c.slot)}};
        auto outcome = render(response(c.response));
        waitForAnswer(outcome);
        EXPECT_EQ(GADQueryThrottler::sharedInstance().throttleDelayForAdUnitID(c.slot), c.delay);
    }
    GADSettings::sharedInstance()->resetToDefaults();
    GADSettings::sharedInstance()->flush();
}

// Wrong types must not stop the load. A timeout given as text, as -1 or as true fails its
// configuration, as does a renderer name outside a list. Optional fields of the wrong type are
// passed over, so the sixth case still fills, and a maximum of 1e300 does no harm.
TEST_F(RenderingBundle, MalformedConfigurationsFailOnTheirOwnAndTheLoadAnswersOnce) {
    struct Case {
        const char* response;
        size_t ads;
        // Each element of "ad_configs" gets an entry, even 5 or null, so the first case expects 3.
        // An object in place of the list holds no configurations and gives 0.
        size_t networks;
    } cases[] = {
        {R"({"ad_configs": [5, "text", null]})", 0, 3},
        {R"({"ad_configs": [{"renderers": "CustomEventRendererBanner", "render_timeout_ms": 5000}]})", 0, 1},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": "5000"}]})", 0, 1},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": -1}]})", 0, 1},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": true}]})", 0, 1},
        {R"({"ad_configs": [{"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "error_string": 7,
                             "parallel_key": 3, "render_serially": "yes", "fill_urls": "x", "allocation_id": [1],
                             "data": "d", "ad_source_name": 9}]})", 1, 1},
        {R"({"common": {"max_parallel_renderers": 1e300, "nofill_urls": [3, "not a url"]},
             "ad_configs": [{"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000},
                            {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000}]})", 1, 2},
        {R"({"common": "text", "ad_configs": {"renderers": []}})", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        auto outcome = render(response(c.response));
        waitForAnswer(outcome);
        EXPECT_EQ(outcome->ads.size(), c.ads);
        // An answer has either ads or errors: the error list must be empty exactly when there is
        // an ad.
        EXPECT_EQ(outcome->errors.empty(), c.ads > 0);
        EXPECT_EQ(outcome->info->adNetworkInfoArray().size(), c.networks);
    }
}

TEST_F(RenderingBundle, ARenderThatNeverAnswersTimesOutAndIsCancelled) {
    auto outcome = render(response(R"({"ad_configs": [
        {"renderers": ["ThirdPartyUnifiedRendererBanner"], "render_timeout_ms": 2000}]})"));
    // This configuration has no allocation, so the renderer is logged under an empty name.
    EXPECT_EQ(started(), (Strings{""}));
    clock_->advance(1.9);
    settle();
    // 1.9 s is just short of the 2000 ms timeout, so there must be no answer yet. The next 0.1 s
    // reaches it.
    EXPECT_EQ(callsOf(outcome), 0);
    clock_->advance(0.1);
    waitForAnswer(outcome);
    // The timeout does more than answer the caller: the renderer that is still running is told to
    // cancel, once.
    EXPECT_EQ(RenderLog::shared().cancels(), 1);
    EXPECT_EQ(outcome->errors,
              (GADErrors{GADInternalErrorWithCode(
                  17, "Operation timed out. Name: com.zivire.vorov.n.render-ad, timeout: 2.0 seconds.")}));
    ASSERT_EQ(outcome->info->adNetworkInfoArray().size(), 1u);
    // The timed out network is charged with the full 1.9 + 0.1 = 2.0 s.
    EXPECT_DOUBLE_EQ(outcome->info->adNetworkInfoArray()[0]->latency(), 2.0);
}

TEST_F(RenderingBundle, AFollowerStillRenderingWhenDecidedPingsLateAndNoFill) {
    rendertest::PingSink sink;
    auto outcome = render(response(R"({"common": {"max_parallel_renderers": 2}, "ad_configs": [
        {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "allocation_id": "a0"},
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a1",
         "nofill_urls": ["SINK/sink/ping/nofill?s=@gw_adnetstatus@"], "late_load_urls": ["SINK/sink/ping/late?s=@gw_adnetstatus@"]},
        {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "allocation_id": "a2", "error_string": "Never tried."}]})"));
    waitForAnswer(outcome);
    // a0 fills at once and decides the render while a1 is held. a2 had no free slot until then and
    // is not started afterwards.
    EXPECT_EQ(started(), (Strings{"a0", "a1"}));
    ASSERT_EQ(outcome->ads.size(), 1u);
    // At the decision a1 gets status 9 with the minimum of 1 ms and its no-fill URL is pinged. a2
    // is missing from the waterfall because it was not tried.
    EXPECT_EQ(sink.settledPings(), (Strings{"/sink/ping/nofill?s=a0.0.1._a1.9.1."}));
    // The follower that never started has a fresh entry, ended by its error string.
    ASSERT_EQ(outcome->info->adNetworkInfoArray().size(), 3u);
    EXPECT_EQ(outcome->info->adNetworkInfoArray()[2]->error(), GADErrorWithCode(1, "Never tried."));
    EXPECT_DOUBLE_EQ(outcome->info->adNetworkInfoArray()[2]->latency(), 0.001);
    // The configuration names no network class, so this name comes from the winning render. The
    // request's context takes it over as "ancn".
    EXPECT_EQ(outcome->info->loadedAdNetworkResponseInfo()->adNetworkClassName(), std::optional<std::string>("TestFillNetwork"));
    EXPECT_EQ(request_->context()->userInfo().at("ancn"), Value("TestFillNetwork"));
    const Dictionary adInfo = GADEventContextForObject(outcome->ads[0])->userInfo();
    EXPECT_EQ(adInfo.at("allocation_id"), Value("a0"));
    EXPECT_EQ(adInfo.at("adapter_version"), Value("7.8.9"));

    clock_->advance(0.3);
    RenderLog::shared().answerHeld("a1", true);
    settle();
    // The late fill replaces status 9 by 0, and its time counts from the start of the render,
    // hence 300. The late-load URL is pinged now, and the no-fill URL is not pinged a second time.
    EXPECT_EQ(sink.settledPings(), (Strings{"/sink/ping/late?s=a1.0.300.", "/sink/ping/nofill?s=a0.0.1._a1.9.1."}));
    // The caller was answered when a0 won; the late fill must not call it again.
    EXPECT_EQ(callsOf(outcome), 1);
}

TEST_F(RenderingBundle, AFollowerThatFailedBeforeTheDecisionIsNoFillPingedOnceWithEveryNetwork) {
    rendertest::PingSink sink;
    auto outcome = render(response(R"({"common": {"max_parallel_renderers": 2}, "ad_configs": [
        {"renderers": ["ThirdPartyUnifiedRendererInterstitial"], "render_timeout_ms": 5000, "allocation_id": "a0",
         "fill_urls": ["SINK/sink/ping/fill?s=@gw_adnetstatus@"]},
        {"renderers": ["CustomEventRendererNative"], "render_timeout_ms": 5000, "allocation_id": "a1",
         "nofill_urls": ["SINK/sink/ping/nofill?s=@gw_adnetstatus@"]},
        {"renderers": ["CustomEventRendererBanner"], "render_timeout_ms": 5000, "allocation_id": "a2", "error_string": "Bad."}]})"));
    // a2 does not appear here, since its error string ends it before a renderer starts. It still
    // counts as tried and is part of the waterfall below.
    EXPECT_EQ(started(), (Strings{"a0", "a1"}));
    RenderLog::shared().answerHeld("a0", true);
    waitForAnswer(outcome);
    // a1 failed while a0 was still held, but its no-fill ping already shows a0 with status 0. The
    // ping therefore waits for the decision and goes out once with the complete waterfall. a1
    // shows no adapter error code because it has no rule line.
    EXPECT_EQ(sink.settledPings(),
              (Strings{"/sink/ping/fill?s=a0.0.1._a1.1.1._a2.1.1.", "/sink/ping/nofill?s=a0.0.1._a1.1.1._a2.1.1."}));
}

// An ad gives 0 even if there are errors as well. Without ads and errors the status is 6.
// Otherwise the first error decides: code 17 gives 2 only as an internal error, code 8 gives 3
// from the internal or a foreign domain, and the other errors here give 1.
TEST(RenderResult, ExitStatusFollowsTheAdsAndTheFirstError) {
    struct Case {
        // A missing list and an empty one both count as no ads for the status. The bundle does
        // tell them apart: an empty list is an answer that can win when nothing fills.
        std::optional<GADAds> ads;
        std::optional<GADErrors> errors;
        int64_t status;
    } cases[] = {
        {GADAds{std::make_shared<rendertest::TestAd>()}, GADErrors{GADErrorWithCode(1)}, 0},
        {GADAds{}, std::nullopt, 6},
        {std::nullopt, GADErrors{}, 6},
        {std::nullopt, GADErrors{GADInternalErrorWithCode(17), GADErrorWithCode(8)}, 2},
        {std::nullopt, GADErrors{GADErrorWithCode(17)}, 1},
        {std::nullopt, GADErrors{GADInternalErrorWithCode(8)}, 3},
        {std::nullopt, GADErrors{platform::Error("com.test.network", 8)}, 3},
        {GADAds{}, GADErrors{rendertest::kAdapterError5}, 1},
    };
    for (const Case& c : cases) {
        GADAdRenderResult result;
        result.ads = c.ads;
        result.errors = c.errors;
        EXPECT_EQ(result.exitStatus(), c.status);
    }
}

TEST(RenderResult, SlotsPastTheEndReadEmptyAndWriteNothing) {
    adstest::ErrorReports reports;
    GADNullableRenderResultArray array(2);
    auto result = std::make_shared<GADAdRenderResult>();
    array.setRenderResult(result, 1);
    // With two slots the last index is 1, so index 2 is the first one out of bounds. The write is
    // dropped and reported, and the array does not grow.
    array.setRenderResult(result, 2);
    EXPECT_EQ(array.renderResultAtIndex(1), result);
    EXPECT_EQ(array.renderResultAtIndex(0), nullptr);
    EXPECT_EQ(array.renderResultAtIndex(2), nullptr);
    EXPECT_EQ(array.count(), 2u);
    EXPECT_EQ(reports.count("Attempted to insert a GADAdRenderResult beyond the bounds of the array."), 1u);
    // Two reads above gave null, but only the one at index 2 is reported. An empty slot within
    // bounds is a normal state, a render without a result so far.
    EXPECT_EQ(reports.count("Attempted to read a GADAdRenderResult beyond the bounds of the array."), 1u);
}

// A missing code becomes 11 and a missing description becomes the standard text, each on its own.
// If "public_error" is absent or not an object there is no error at all, which leaves the choice
// of a default to the caller.
TEST(ConfigurationReaders, PublicErrorFromResponse) {
    struct Case {
        const char* common;
        std::optional<platform::Error> error;
    } cases[] = {
        {R"({"public_error": {"code": 3, "description": "Server said no."}})", GADErrorWithCode(3, "Server said no.")},
        {R"({"public_error": {"description": "No code."}})", GADErrorWithCode(11, "No code.")},
        {R"({"public_error": {"code": 1}})", GADErrorWithCode(1, "Request Error: No ad to show.")},
        {R"({"public_error": "text"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GADPublicErrorFromResponse(*json(c.common).asDictionary()), c.error) << c.common;
}

}  // namespace
