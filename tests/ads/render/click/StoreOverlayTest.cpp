// The store monitor's overlay banner and ad-network impression. The test bundle names no store
// host, so every overlay page fails to load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "ErrorReports.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADInAppStoreMonitor.h"
#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/sheets/SKAdNetwork.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;

// The interaction types posted, in order.
std::vector<std::string> types(const NotificationRecorder& recorder) {
    // Both lookups assume a well-formed notice: at() throws when "interaction_type" is missing,
    // and the result of asString() is dereferenced unchecked, so the value must be a text.
    std::vector<std::string> names;
    for (const auto& info : recorder.userInfos) names.push_back(*info.at("interaction_type").asString());
    return names;
}

// Ties one ad, one recording page and one ad view in a window scene to the monitor under test. A
// test drives the monitor with creative commands through send(), or posts notices straight on
// page_ or ad_ when the main loop must not turn in between. Results are read from interactions_,
// the page's events and SKAdNetwork. The monitor is not made in SetUp(), because its parameters
// differ per test.
class StoreOverlay : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        // SKAdNetwork keeps its running impressions in static state, so one left by an earlier
        // test would spoil the counts taken from runningImpressions().
        SKAdNetwork::reset();
        scene_ = makeScene();
        window_ = makeWindow(scene_);
        adView_ = clicktest::addAdView(window_);
        pump();
    }
    void TearDown() override {
        // Drops the fixture's monitor before the state shared between tests is reset.
        monitor_.reset();
        SKAdNetwork::reset();
        // The settings are a shared instance too: a window name or a switched-off flag added by
        // one test would otherwise carry over into the next.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    // Replaces the monitor with one for adView_. Calling it a second time in a test is fine, since
    // it waits for the old monitor to be gone. The assertion returns from this helper alone, so
    // after a failed wait monitor_ stays null.
    void makeMonitor(Value::Dictionary storeKitParameters = {}) {
        // A monitor replaced here may live on for a moment in an impression call's completion on
        // another thread, where it would still hear what the test posts next.
        std::weak_ptr<GADInAppStoreMonitor> previous = monitor_;
        // The weak pointer is taken before this reset so that it can tell when the last other
        // holder lets go. On a first call it is empty and counts as expired at once.
        monitor_.reset();
        ASSERT_TRUE(adstest::waitUntil([&] { return previous.expired(); }));
        monitor_ = GADInAppStoreMonitor::make(ad_, adView_, page_, std::make_shared<GADClickProtection>(),
                                              storeKitParameters, false);
    }
    // Sends a command the way a creative does, as a raru URL through the action handler. The
    // argument is the command name with an optional query, such as
    // "presentStoreOverlay?product_id=42", and query values must already be percent-encoded. The
    // pump runs queued main-loop work before returning, so an overlay's page may have failed by
    // then.
    void send(const std::string& raru) {
        handler_->handleActionURLRequest(URLRequest(*URL::fromString("raru://sdk/" + raru)));
        pump();
    }

    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    std::shared_ptr<clicktest::RecordingPage> page_ = std::make_shared<clicktest::RecordingPage>();
    // Built from page_, so page_ has to be declared above it: members are initialised in
    // declaration order.
    std::shared_ptr<GADActionURLHandler> handler_ = GADActionURLHandler::make(page_);
    std::shared_ptr<UIWindowScene> scene_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> adView_;
    std::shared_ptr<GADInAppStoreMonitor> monitor_;
    // Listens from before the monitor exists, so index 0 is the test's first notice about ad_. It
    // takes ad_ in its initialiser and must stay declared after it.
    NotificationRecorder interactions_{"com.zivire.mt.ad.overlay.interact.did", ad_};
};

// The three ways are an event to the creative's page, an interaction notice carrying an error, and
// an error report. The two requests fail for different reasons: the first has no product ID, the
// second has one but no scene.
TEST_F(StoreOverlay, RefusedOverlaysAreReportedThreeWays) {
    makeMonitor();
    adstest::ErrorReports errors;
    send("presentStoreOverlay");
    ASSERT_EQ(page_->events, (std::vector<std::string>{"onSKOverlayFailedToOpen"}));
    ASSERT_EQ(interactions_.count(), 1u);
    auto info = interactions_.withoutTimestamp(0);
    EXPECT_EQ(*info.at("interaction_type").asString(), "skoverlay_failed");
    // With no product ID the key is left out altogether rather than sent with an empty text.
    EXPECT_EQ(info.count("app_id"), 0u);
    ASSERT_TRUE(interactions_.errors[0]);
    EXPECT_EQ(interactions_.errors[0]->error.code(), 22);
    EXPECT_EQ(interactions_.errors[0]->error.localizedDescription(), "No product ID provided.");
    EXPECT_EQ(errors.count("SKOverlay failed to open because there was no product ID"), 1u);

    // Taking the view out of its window cuts its link to the scene, while the product ID sent next
    // is valid, so the scene is the one thing lacking.
    adView_->removeFromSuperview();
    send("presentStoreOverlay?product_id=42");
    ASSERT_EQ(interactions_.count(), 2u);
    EXPECT_EQ(*interactions_.withoutTimestamp(1).at("app_id").asString(), "42");
    EXPECT_EQ(interactions_.errors[1]->error.localizedDescription(), "Ad is not in a window scene.");
    EXPECT_EQ(errors.count("SKOverlay failed to open because the ad is not in a window scene"), 1u);
}

// A native ad's monitors are made before its view is known: the view arrives with its tracking.
// (The test bundle names no store host, so a shown overlay then fails to load its page.)
TEST_F(StoreOverlay, ANativeAdsOverlayShowsInTheSceneOfItsTrackedView) {
    // Made directly because makeMonitor() always passes adView_, and here the monitor must start
    // without a view.
    monitor_ = GADInAppStoreMonitor::make(ad_, nullptr, page_, std::make_shared<GADClickProtection>(), {}, false);
    // One text per recorded notice, empty where a notice has no error, so positions line up with
    // the notices.
    auto failures = [&] {
        std::vector<std::string> texts;
        for (const auto& error : interactions_.errors) texts.push_back(error ? error->error.localizedDescription() : "");
        return texts;
    };
    // This view sits in the same window and scene as the native one below, but it is a plain view.
    // The monitor ignores it and still has no view to find a scene from, hence the refusal.
    GADPostNotification(kGADNativeAdTrackViewNotification, ad_, {}, {{"view", clicktest::addAdView(window_)}});
    send("presentStoreOverlay?product_id=1");
    EXPECT_EQ(failures(), std::vector<std::string>{"Ad is not in a window scene."}) << "only a native ad view is taken";

    auto nativeAdView = UIView::make<GADNativeAdView>(CGRect{{0, 60}, {320, 250}});
    window_->rootViewController()->view()->addSubview(nativeAdView);
    GADPostNotification(kGADNativeAdTrackViewNotification, ad_, {}, {{"view", nativeAdView}});
    send("presentStoreOverlay?product_id=2");
    // This second notice comes from the page load and not from an immediate refusal, so it may
    // arrive after send() has returned.
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() >= 2; }));
    // Any other failure will do: it shows that the monitor got past the scene check, using the
    // native view's window.
    EXPECT_NE(failures().back(), "Ad is not in a window scene.");
    EXPECT_EQ(*interactions_.withoutTimestamp(1).at("app_id").asString(), "2");
}

// Both requests are posted before the main loop turns. With a pump between them the page of
// overlay 1 could fail first, and there might be no tracked overlay left to dismiss.
TEST_F(StoreOverlay, ANewOverlayDismissesTheTrackedOneFirst) {
    makeMonitor();
    GADPostNotification("com.zivire.ad.action.received.presentStoreOverlay", page_,
                        Value::Dictionary{{"parameters", Value::dictionary({{"product_id", "1"}})}});
    GADPostNotification("com.zivire.ad.action.received.presentStoreOverlay", page_,
                        Value::Dictionary{{"parameters", Value::dictionary({{"product_id", "2"}})}});
    pump();
    // A lower bound, because the failure of overlay 2 may already have been recorded as well.
    ASSERT_GE(interactions_.count(), 1u);
    auto first = interactions_.withoutTimestamp(0);
    EXPECT_EQ(*first.at("interaction_type").asString(), "skoverlay_dismissed_prg");
    // The dismissal names the overlay that goes away, 1, and not the one replacing it, 2.
    EXPECT_EQ(*first.at("app_id").asString(), "1");
}

// The same windows become key in both cases; only a window name makes them touches.
TEST_F(StoreOverlay, BackgroundIsReportedButTouchesOnlyWithAWindowName) {
    struct Case {
        const char* windowName;
        std::vector<std::string> posted;
    };
    // With "*" both windows match, yet "skoverlay_touched" is expected once: the second window
    // becoming key while a touch is under way adds no notice. The clock is not advanced, so the
    // background falls within the limit of 5 and also counts as a click. With an empty name there
    // is no touch, so the background stands alone.
    const Case cases[] = {
        {"", {"skoverlay_background"}},
        {"*", {"skoverlay_touched", "skoverlay_background", "skoverlay_click_background"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("window name \"") + c.windowName + "\"");
        // Both entries are written again on each pass, so the second case's window name replaces
        // the first's.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"overlay_window_name", Value(c.windowName)}, {"overlay_touch_to_bg_max_time", Value(5)}});
        // A recorder per case starts from nothing, whereas interactions_ would still hold the
        // notices of the previous pass.
        NotificationRecorder interactions("com.zivire.mt.ad.overlay.interact.did", ad_);
        makeMonitor();
        // No turn of the main loop until the background: the overlay's page cannot fail meanwhile.
        GADPostNotification("com.zivire.ad.action.received.presentStoreOverlay", page_,
                            Value::Dictionary{{"parameters", Value::dictionary({{"product_id", "1"}})}});
        auto overlayWindow = UIWindow::makeWithWindowScene(scene_);
        overlayWindow->makeKeyAndVisible();
        window_->makeKeyAndVisible();
        scene_->setActivationState(UISceneActivationState::Background);
        pump();
        // Then the overlay's page fails to load (the test bundle names no store host).
        auto posted = types(interactions);
        // Whether the page's failure has arrived after one pump is a matter of timing, so it is
        // removed before the exact comparison.
        std::erase(posted, "skoverlay_failed");
        EXPECT_EQ(posted, c.posted);
        // Brings the scene back to the foreground, so that the next pass again has a change to the
        // background to report.
        scene_->setActivationState(UISceneActivationState::ForegroundActive);
        pump();
    }
}

TEST_F(StoreOverlay, TheOverlayIsConfiguredFromTheAdAndTheCreative) {
    // The ad's own parameters. The creative's request below repeats "campaign" to show which side
    // wins, while "ppid" comes from the ad alone.
    makeMonitor({{"overlay_params", Value::dictionary({{"ppid", "page-7"}, {"campaign", "from-ad"}})}});
    // Posted without a turn of the main loop, so the overlay's page cannot have failed yet.
    GADPostNotification("com.zivire.ad.action.received.presentStoreOverlay", page_,
                        Value::Dictionary{{"parameters", Value::dictionary({{"product_id", "42"},
                                                                            {"sk_pos", "1"},
                                                                            {"dis", "0"},
                                                                            {"app_store_parameters",
                                                                             R"({"campaign": "from-creative", "extra": "x"})"}})}});
    // Looks the overlay up by scene, which also shows that it was presented in the scene of the
    // ad's view.
    auto overlay = SKOverlay::overlayInScene(scene_);
    ASSERT_TRUE(overlay);
    const SKOverlayAppConfiguration& configuration = overlay->configuration();
    EXPECT_EQ(configuration.appIdentifier(), "42");
    // The creative's values arrive as texts: "1" for sk_pos gives the raised position, and "0" for
    // dis makes the overlay one the user can't dismiss.
    EXPECT_EQ(configuration.position(), SKOverlayPosition::BottomRaised);
    EXPECT_FALSE(configuration.userDismissible());
    EXPECT_EQ(configuration.customProductPageIdentifier(), std::optional<std::string>("page-7"));
    // The creative's "campaign" replaces the ad's and its "extra" is added. "ppid" is absent here
    // because it went into the product page identifier instead.
    EXPECT_EQ(configuration.additionalValues(), (Value::Dictionary{{"campaign", "from-creative"}, {"extra", "x"}}));
}

TEST_F(StoreOverlay, TouchesOfTheOverlaysWindowAreReported) {
    // A real name in place of "*" lets the test tell matching windows from other objects that
    // become key.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"overlay_window_name", Value("UIWindow")}, {"overlay_touch_to_bg_max_time", Value(5)}});
    makeMonitor();
    // No turn of the main loop until the background: the overlay's page cannot fail meanwhile.
    GADPostNotification("com.zivire.ad.action.received.presentStoreOverlay", page_,
                        Value::Dictionary{{"parameters", Value::dictionary({{"product_id", "1"}})}});
    auto overlayWindow = UIWindow::makeWithWindowScene(scene_);
    overlayWindow->makeKeyAndVisible();
    // A plain Object doesn't match the name "UIWindow", so this notice ends the touch begun by
    // overlayWindow.
    GADPostNotification("UIWindowDidBecomeKeyNotification", std::make_shared<Object>());  // not the overlay's
    // The test's own window matches the name as well, so a second touch starts, and it is this one
    // that the background turns into a click.
    window_->makeKeyAndVisible();
    scene_->setActivationState(UISceneActivationState::Background);
    pump();
    auto posted = types(interactions_);
    // Guards the begin() + 5 below. A sixth notice, the page's failure, may or may not have come
    // yet, so just the first five are compared.
    ASSERT_GE(posted.size(), 5u) << ::testing::PrintToString(posted);
    EXPECT_EQ(std::vector<std::string>(posted.begin(), posted.begin() + 5),
              (std::vector<std::string>{"skoverlay_touched", "skoverlay_touch_stop", "skoverlay_touched",
                                        "skoverlay_background", "skoverlay_click_background"}));
    EXPECT_EQ(*interactions_.withoutTimestamp(0).at("app_id").asString(), "1");
}

// The fields of an impression that StoreKit accepts.
Value::Dictionary validImpression() {
    // The numbers are stored as int64_t and the rest as texts. The values differ from each other,
    // so a test reading them back can tell a swapped field: 42 is the advertised app, 3 the
    // campaign, 7 the source app.
    return {{"id", Value(static_cast<int64_t>(42))},
            {"adNetworkIdentifier", "net.example"},
            {"adNetworkCampaignIdentifier", Value(static_cast<int64_t>(3))},
            {"adNetworkSourceAppStoreIdentifier", Value(static_cast<int64_t>(7))},
            {"adNetworkVersion", "4.0"},
            {"adNetworkNonce", "68753a44-4d6f-1226-9c60-0050e4c00067"},
            {"adNetworkTimestamp", Value(static_cast<int64_t>(1700000000))},
            {"adNetworkAttributionSignature", "sig"}};
}

// Expected notices: the first start gives one, the refused second start one, the first end two,
// and the second end two more, six in all. The waits are needed because impression calls complete
// on another thread.
TEST_F(StoreOverlay, ImpressionsStartOnceAndEndWithTheirNotices) {
    makeMonitor({{"imp_params", Value(validImpression())}});
    send("startSKAdImpression");
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 1; }));
    send("startSKAdImpression");
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 2; }));
    EXPECT_EQ(types(interactions_), (std::vector<std::string>{"sk_ad_impression_start", "sk_ad_impression_start_exception"}));
    EXPECT_EQ(*interactions_.withoutTimestamp(1).at("app_id").asString(), "42");
    // The refused second start left the running impression alone and added none.
    EXPECT_EQ(SKAdNetwork::runningImpressions().size(), 1u);
    send("endSKAdImpression");
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 4; }));
    // Nothing is running any more, so this adds an end notice and its exception. Both are there
    // when send() returns, so no wait is needed.
    send("endSKAdImpression");
    EXPECT_EQ(types(interactions_),
              (std::vector<std::string>{"sk_ad_impression_start", "sk_ad_impression_start_exception", "sk_ad_impression_end",
                                        "sk_ad_impression_registered", "sk_ad_impression_end",
                                        "sk_ad_impression_end_exception"}));
    // Four events for six notices: "sk_ad_impression_registered" has no event of its own, and the
    // failed end reaches the page as an error only.
    EXPECT_EQ(page_->events, (std::vector<std::string>{"onSKAdImpressionStart", "onSKAdImpressionStartError",
                                                       "onSKAdImpressionEnd", "onSKAdImpressionEndError"}));
}

TEST_F(StoreOverlay, TheImpressionCarriesTheAdsFieldsWithTheCreativesOverThem) {
    Value::Dictionary fields = validImpression();
    fields["adNetworkSourceIdentifier"] = Value(static_cast<int64_t>(9));
    fields["gad_sk_ad_type"] = Value(static_cast<int64_t>(5));  // not a text: left out
    fields["gad_sk_ad_desc"] = "from the ad";
    fields["gad_sk_ad_purchaser_name"] = "Buyer Co";
    makeMonitor({{"imp_params", Value(fields)}});
    // The query decodes to {"gad_sk_ad_desc":"from the creative"}, a JSON text that overrides one
    // field of the ad's and leaves the others as they were.
    send("startSKAdImpression?app_store_parameters=%7B%22gad_sk_ad_desc%22%3A%22from%20the%20creative%22%7D");
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 1; }));
    // Must stop the test on failure, since the next line indexes the first impression.
    ASSERT_EQ(SKAdNetwork::runningImpressions().size(), 1u);
    const SKAdImpression& impression = *SKAdNetwork::runningImpressions()[0];
    EXPECT_EQ(impression.adCampaignIdentifier, std::optional<int64_t>(3));
    EXPECT_EQ(impression.sourceAppStoreItemIdentifier, std::optional<int64_t>(7));
    EXPECT_EQ(impression.version, std::optional<std::string>("4.0"));
    EXPECT_EQ(impression.signature, std::optional<std::string>("sig"));
    EXPECT_EQ(impression.timestamp, std::optional<int64_t>(1700000000));
    // The identifier is filled from the "adNetworkNonce" field.
    EXPECT_EQ(impression.adImpressionIdentifier, std::optional<std::string>("68753a44-4d6f-1226-9c60-0050e4c00067"));
    EXPECT_EQ(impression.adNetworkIdentifier, std::optional<std::string>("net.example"));
    EXPECT_EQ(impression.advertisedAppStoreItemIdentifier, 42);
    EXPECT_EQ(impression.sourceIdentifier, std::optional<int64_t>(9));
    EXPECT_EQ(impression.adType, std::nullopt);
    EXPECT_EQ(impression.adDescription, std::optional<std::string>("from the creative"));
    EXPECT_EQ(impression.adPurchaserName, std::optional<std::string>("Buyer Co"));
}

// No command is sent here: the visibility notices posted on the ad do the work of start and end.
TEST_F(StoreOverlay, TheAdsVisibilityStartsAndEndsTheImpressionOnlyWhenTheAdCarriesItsFields) {
    for (const bool withFields : {true, false}) {
        SCOPED_TRACE(withFields ? "impression fields" : "none");
        SKAdNetwork::reset();
        NotificationRecorder interactions("com.zivire.mt.ad.overlay.interact.did", ad_);
        makeMonitor(withFields ? Value::Dictionary{{"imp_params", Value(validImpression())}} : Value::Dictionary{});
        GADPostNotification("com.zivire.mt.ad.visibility.changed", ad_, Value::Dictionary{{"visible", true}});
        pump();
        // Without fields no notice is expected, so there is nothing to wait for and the pump above
        // has to do.
        if (withFields) ASSERT_TRUE(adstest::waitUntil([&] { return interactions.count() == 1; }));
        EXPECT_EQ(SKAdNetwork::runningImpressions().size(), withFields ? 1u : 0u);
        GADPostNotification("com.zivire.mt.ad.visibility.changed", ad_, Value::Dictionary{{"visible", false}});
        pump();
        // Three notices: the start, the end and the registration that follows it.
        if (withFields) ASSERT_TRUE(adstest::waitUntil([&] { return interactions.count() == 3; }));
        EXPECT_TRUE(SKAdNetwork::runningImpressions().empty());
        EXPECT_EQ(types(interactions),
                  withFields ? (std::vector<std::string>{"sk_ad_impression_start", "sk_ad_impression_end",
                                                         "sk_ad_impression_registered"})
                             : std::vector<std::string>{});
    }
}

TEST_F(StoreOverlay, AFailedStartWithRetriesButNoIntervalLogsAndStops) {
    // The id alone, and as a text, is not enough to start an impression, so the start fails and
    // the retry settings come into play.
    makeMonitor({{"imp_params", Value::dictionary({{"id", "42"}})}, {"imp_retries", 2}, {"imp_retry_int", 0}});
    adstest::ErrorReports errors;
    send("startSKAdImpression");
    // The retry ends the failed impression before it finds no interval.
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 3; }));
    EXPECT_EQ(types(interactions_), (std::vector<std::string>{"sk_ad_impression_start_exception", "sk_ad_impression_end",
                                                              "sk_ad_impression_end_exception"}));
    // Two retries are allowed but the report comes once: the missing interval stops the sequence
    // at the first.
    EXPECT_EQ(errors.count("SKAdImpression retries were configured with no retry interval."), 1u);
    EXPECT_FALSE(monitor_->skImpression());
}

TEST_F(StoreOverlay, AFailedStartIsRetriedAfterTheIntervalAsOftenAsAllowed) {
    makeMonitor({{"imp_params", Value::dictionary({{"id", "42"}})}, {"imp_retries", 1}, {"imp_retry_int", 3}});
    // Counts failed starts alone, because each retry also posts the end notices of the impression
    // it clears away.
    auto failedStarts = [&] {
        auto posted = types(interactions_);
        return std::count(posted.begin(), posted.end(), "sk_ad_impression_start_exception");
    };
    GADPostNotification("com.zivire.mt.ad.visibility.changed", ad_, Value::Dictionary{{"visible", true}});
    ASSERT_TRUE(adstest::waitUntil([&] { return failedStarts() == 1; }));
    // Just short of the interval of 3. The further 0.1 below completes it and lets the single
    // retry run.
    clock_->advance(2.9);
    pump();
    EXPECT_EQ(failedStarts(), 1);
    clock_->advance(0.1);
    ASSERT_TRUE(adstest::waitUntil([&] { return failedStarts() == 2; }));
    // No retry left.
    clock_->advance(10);
    // A third attempt would have no notice to wait for if it never comes, so the loop is turned
    // once and the count checked again.
    pump();
    EXPECT_EQ(failedStarts(), 2);
}

// A start that failed leaves its impression the current one: the retry ends it before trying
// again, and once no retry is left a later start is refused.
TEST_F(StoreOverlay, AFailedImpressionIsEndedByTheRetryAndKeptWhenNoRetryIsLeft) {
    makeMonitor({{"imp_params", Value::dictionary({{"id", "42"}})}, {"imp_retries", 1}, {"imp_retry_int", 3}});
    GADPostNotification("com.zivire.mt.ad.visibility.changed", ad_, Value::Dictionary{{"visible", true}});
    // The failed start plus the two notices from ending it. The ending happens at once, before the
    // interval of 3 has passed, which is why no impression is held during the wait.
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 3; }));
    EXPECT_EQ(types(interactions_), (std::vector<std::string>{"sk_ad_impression_start_exception", "sk_ad_impression_end",
                                                              "sk_ad_impression_end_exception"}));
    EXPECT_EQ(*interactions_.withoutTimestamp(1).at("app_id").asString(), "42");
    EXPECT_FALSE(monitor_->skImpression());

    clock_->advance(3);
    // Just one more notice this time: the retry fails too, but with imp_retries at 1 nothing
    // follows to end its impression.
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 4; }));
    EXPECT_EQ(types(interactions_).back(), "sk_ad_impression_start_exception");
    EXPECT_TRUE(monitor_->skImpression()) << "no retry left to end it";

    send("startSKAdImpression");
    // The fifth notice is posted before send() returns, as the refusal doesn't depend on an
    // impression call completing. Its index is 4 below.
    ASSERT_EQ(interactions_.count(), 5u);
    EXPECT_EQ(types(interactions_).back(), "sk_ad_impression_start_exception");
    EXPECT_EQ(*interactions_.withoutTimestamp(4).at("app_id").asString(), "42");
    ASSERT_TRUE(interactions_.errors[4]);
    EXPECT_EQ(interactions_.errors[4]->error.localizedDescription(), "Another SKAdImpression is already ongoing.");
    EXPECT_EQ(page_->events.back(), "onSKAdImpressionStartError");
}

TEST_F(StoreOverlay, AnImpressionWithADurationEndsOnItsOwn) {
    makeMonitor({{"imp_params", Value(validImpression())}, {"sk_impression_duration", Value(5.0)}});
    // No end command follows: the end notices must come from the duration of 5.0, reached by
    // advancing the clock 4.9 and then 0.1.
    send("startSKAdImpression");
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 1; }));
    clock_->advance(4.9);
    pump();
    EXPECT_EQ(interactions_.count(), 1u);
    clock_->advance(0.1);
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 3; }));
    EXPECT_EQ(types(interactions_),
              (std::vector<std::string>{"sk_ad_impression_start", "sk_ad_impression_end", "sk_ad_impression_registered"}));
    EXPECT_TRUE(SKAdNetwork::runningImpressions().empty());
}

TEST_F(StoreOverlay, SwitchedOffImpressionEventsStayOutOfTheCreative) {
    // Turns off the page events alone; the notices are still posted, as the count of six below
    // shows.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"sk_imp_js_ena", Value(false)}});
    makeMonitor({{"imp_params", Value(validImpression())}});
    send("startSKAdImpression");
    send("startSKAdImpression");
    send("endSKAdImpression");
    send("endSKAdImpression");
    // The same six notices as in the start-once test: one start, one refused start, an end with
    // its registration, and a second end with its exception.
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions_.count() == 6; }));
    // Gives a late page event the chance to arrive before its absence is checked.
    pump();
    EXPECT_TRUE(page_->events.empty());
}

TEST_F(StoreOverlay, OnceTheAdIsEndingAnOverlayIsRefusedWhenTheParametersSaySo) {
    makeMonitor({{"block_overlay_after_dismiss", Value(true)}});
    adstest::ErrorReports errors;
    // Has to come before the request: the monitor remembers that the ad is ending and, with the
    // parameter above set, refuses what follows.
    GADPostNotification("com.zivire.mt.intermission.end.will", ad_);
    // The product ID is given and the view is still in its scene, so neither of the other refusals
    // can be the cause.
    send("presentStoreOverlay?product_id=42");
    ASSERT_EQ(interactions_.count(), 1u);
    EXPECT_EQ(*interactions_.withoutTimestamp(0).at("interaction_type").asString(), "skoverlay_failed");
    ASSERT_TRUE(interactions_.errors[0]);
    EXPECT_EQ(interactions_.errors[0]->error.localizedDescription(), "Ad is already being dismissed.");
    EXPECT_EQ(errors.count("SKOverlay failed to open because the ad is already being dismissed"), 1u);
    EXPECT_EQ(page_->events, (std::vector<std::string>{"onSKOverlayFailedToOpen"}));
}

}  // namespace
