// The public native ads over an internal ad: what the publisher may report where the server
// allows it, custom clicks and custom-format clicks, and starting measurement of a display ad.
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/native/ad/GADCustomNativeAd.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/render/GADAdValue.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "ads/core/logging/GADEventLog.h"
#include "platform/foundation/Error.h"
#include "platform/ui/kit/UIView.h"
#include "tests/ads/PublicAPICalls.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

// The text must be a JSON object, because the pointer to the dictionary is dereferenced unchecked.
// The result is returned by value, as the parsed value it points into is a temporary.
Value::Dictionary json(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }

// The tests pass "6" for ads they wrap in GADNativeAd and "3" for those they wrap in
// GADCustomNativeAd. The configuration is the JSON that switches features on, so "{}" stands for
// an account without any of them.
std::shared_ptr<GADInternalNativeAd> internalAd(const char* type, const char* configuration,
                                                GADNativeAdAssetDictionary assets = {}) {
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), std::string(type),
                                                    GADNativeAdFeatures(json(configuration), json("{}")));
    ad->setAssets(std::make_shared<GADNativeAdAssets>(std::move(assets)));
    return ad;
}

// The posts about one ad: "<name> <user info without timestamp as JSON>".
class PostRecorder {
public:
    // Observes five notices, filtered to the given ad, so posts about other ads stay out. The
    // handlers capture this, so the recorder must stay where it was built. It has to exist before
    // the call under test, since earlier posts are not replayed to it.
    explicit PostRecorder(const std::shared_ptr<platform::Object>& ad) {
        for (const char* name : {kGADNativeAdUnapprovedClickDid, kGADOnePixelImpressionDid, kGADNativeAdCustomClickGestureDid,
                                 kGADNativeAdStartMeasurementDid, kGADNativeAdSetMeasurementViewDid}) {
            tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
                name, ad, nullptr, [this](const GADNotification& n) {
                    // Works on a copy, because the timestamp is removed from it: it differs on
                    // each run and would spoil the comparison with fixed texts.
                    Value::Dictionary info = n.userInfo;
                    info.erase("timestamp");
                    // An impression whose user info holds nothing but the timestamp becomes
                    // "com.zivire.ad.one-pixel-impression.did {}".
                    posts.push_back(n.name + " " + Value(info).toJSON());
                }));
        }
    }
    // In order of arrival. The tests read it straight after the call that posts, without waiting.
    std::vector<std::string> posts;

private:
    // Keeps the observers' tokens for the life of the recorder. Being declared after posts, they
    // are destroyed before it, so the list the handlers write to outlives them.
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
};

// The answer to a click, impression or touch report that the configuration does not allow. Custom
// click gestures have a message of their own.
constexpr const char* kNotEnabled =
    "error <Zivire> This feature has not been enabled for your account and is a no-op. If you are interested in using "
    "this feature, reach out to your account manager.";

// Serves both public ad classes, which are default-constructed and then given their internal ad in
// a second step. The ad is not usable between the two.
template <typename Ad>
std::shared_ptr<Ad> publicAd(const std::shared_ptr<GADInternalNativeAd>& internal) {
    auto ad = std::make_shared<Ad>();
    ad->initWithInternalNativeAd(internal, nullptr);
    return ad;
}

}  // namespace

// Each case makes one report on a fresh ad and states everything that may follow from it. A
// refused report posts nothing and logs one line, while an accepted one posts once and logs
// nothing.
TEST(PublicNativeAd, PublisherReportsNeedTheServersPermissionAndValidData) {
    struct Case {
        const char* name;
        const char* configuration;
        // May hold expectations of its own: the impression cases check the returned bool here,
        // since the loop sees only posts and console lines.
        std::function<void(GADNativeAd&)> report;
        std::vector<std::string> posts;
        std::vector<std::string> console;
    };
    // Each kind of report has its own switch. With all three on, a refusal in a case that uses
    // this configuration can only come from the data.
    const char* allowed =
        R"({"allow_pub_event_reporting": {"click_reporting": true, "impression_reporting": true, "touch_reporting": true}})";
    // In the first case the whole dictionary travels under "provided_signals", and the asset ID
    // inside "click_signal" is also lifted out as "tapped_asset_name", here "3001". That is why
    // the signal must be a dictionary and the ID a string: the number 3001 is refused. An accepted
    // touch is not listed, as it ends in the touch signals rather than in a post, and has its own
    // test.
    const Case cases[] = {
        {"click", allowed,
         [](GADNativeAd& ad) { ad.performClickWithData(json(R"({"click_signal": {"asset_id": "3001"}, "x": 1})")); },
         {"com.zivire.native-ad.unapproved-click.did "
          R"({"environment":{"provided_signals":{"click_signal":{"asset_id":"3001"},"x":1}},"tapped_asset_name":"3001"})"},
         {}},
        {"click not allowed", "{}",
         [](GADNativeAd& ad) { ad.performClickWithData(json(R"({"click_signal": {"asset_id": "3001"}})")); }, {},
         {kNotEnabled}},
        {"click without data", allowed, [](GADNativeAd& ad) { ad.performClickWithData(std::nullopt); }, {},
         {"error <Zivire> clickData cannot be nil."}},
        {"click signal not a dictionary", allowed,
         [](GADNativeAd& ad) { ad.performClickWithData(json(R"({"click_signal": "3001"})")); }, {},
         {"error <Zivire> GADNativeAdConstantClickSignal must be a nonnull dictionary."}},
        {"asset id not a text", allowed,
         [](GADNativeAd& ad) { ad.performClickWithData(json(R"({"click_signal": {"asset_id": 3001}})")); }, {},
         {"error <Zivire> GADNativeAdConstantClickAssetID must be a nonnull string."}},
        {"impression", allowed, [](GADNativeAd& ad) { EXPECT_TRUE(ad.recordImpressionWithData(json(R"({"a": 1})"))); },
         {R"(com.zivire.ad.one-pixel-impression.did {"environment":{"provided_signals":{"a":1}}})"}, {}},
        {"impression not allowed", "{}", [](GADNativeAd& ad) { EXPECT_FALSE(ad.recordImpressionWithData(json("{}"))); }, {},
         {kNotEnabled}},
        {"impression without data", allowed, [](GADNativeAd& ad) { EXPECT_FALSE(ad.recordImpressionWithData(std::nullopt)); },
         {}, {"error <Zivire> impressionData cannot be nil."}},
        {"touch not allowed", "{}", [](GADNativeAd& ad) { ad.reportTouchEventWithData(json(R"({"x": 1, "y": 2, "duration_ms": 3})")); },
         {}, {kNotEnabled}},
        {"touch without data", allowed, [](GADNativeAd& ad) { ad.reportTouchEventWithData(std::nullopt); }, {},
         {"error <Zivire> touchData cannot be nil."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto internal = internalAd("6", c.configuration);
        PostRecorder recorder(internal);
        auto ad = publicAd<GADNativeAd>(internal);
        // Opened once the ad is built, so only lines caused by the report are compared.
        adstest::SDKConsole capture;
        c.report(*ad);
        // Both lists are compared whole, so an unexpected extra post or line fails the case just
        // as a missing one does.
        EXPECT_EQ(recorder.posts, c.posts);
        EXPECT_EQ(capture.lines(), c.console);
    }
}

// The server's configuration and the publisher's own call must both be there. The table takes
// both, then each one alone, and the message tells which of the two is lacking.
TEST(PublicNativeAd, CustomClickGesturesNeedTheServerAndThePublisher) {
    struct Case {
        const char* configuration;
        bool enable;
        size_t posts;
        std::vector<std::string> console;
    };
    const Case cases[] = {
        {R"({"allow_custom_click_gesture": true})", true, 1, {}},
        {R"({"allow_custom_click_gesture": true})", false, 0,
         {"error <Zivire> You must enable custom click gesture in order to use this feature. Otherwise, this method is a "
          "no-op."}},
        {"{}", true, 0,
         {"error <Zivire> The custom click gesture feature is not enabled for your VoRov account. Talk to your account "
          "manager to request this feature for your account. In the meantime, this method is a no-op."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.configuration) + (c.enable ? " enabled" : ""));
        auto internal = internalAd("6", c.configuration);
        PostRecorder recorder(internal);
        auto ad = publicAd<GADNativeAd>(internal);
        // Comes before the capture, so whatever enabling may log is not counted. The capture is
        // about recording the gesture.
        if (c.enable) ad->enableCustomClickGestures();
        adstest::SDKConsole capture;
        ad->recordCustomClickGesture();
        EXPECT_EQ(capture.lines(), c.console);
        // An assertion, because the next check indexes the first post.
        ASSERT_EQ(recorder.posts.size(), c.posts);
        if (c.posts) {
            // The caller names no asset, so the gesture goes out under the fixed name "3099" with
            // click type 2.
            EXPECT_EQ(recorder.posts[0],
                      R"(com.zivire.native-ad.custom-click-gesture.did {"click_type":2,"tapped_asset_name":"3099"})");
        }
        // Enabling without the server's consent must not stick: in the last case the publisher did
        // enable the feature, yet the internal ad still says no.
        EXPECT_EQ(internal->isCustomClickGestureEnabled(), c.posts == 1);
    }
}

// The configuration has the server's part switched on from the start, so the flag on the internal
// ad changes with the delegate alone: true once one is set, false again when it is set to null.
TEST(PublicNativeAd, TheUnconfirmedClickDelegateMarksThePublishersPart) {
    // Its callbacks stay empty, because having a delegate at all is what counts here.
    class Confirming : public GADNativeAdUnconfirmedClickDelegate {
        void nativeAdDidReceiveUnconfirmedClickOnAssetID(GADNativeAd&, const std::optional<std::string>&) override {}
        void nativeAdDidCancelUnconfirmedClick(GADNativeAd&) override {}
    };
    auto internal = internalAd("6", R"({"custom_one_point_five_click_enabled": true})");
    auto ad = publicAd<GADNativeAd>(internal);
    ad->setUnconfirmedClickDelegate(std::make_shared<Confirming>());
    EXPECT_TRUE(internal->isCustomOnePointFiveClickEnabled());
    ad->setUnconfirmedClickDelegate(nullptr);
    EXPECT_FALSE(internal->isCustomOnePointFiveClickEnabled());
}

// Traced through: x 10.6 becomes 11, y 20.4 becomes 20 and the duration 99.5 becomes 100. The
// fractions are chosen so that one coordinate rounds up and the other down, which cutting off the
// decimals would not match.
TEST(PublicNativeAd, APublisherTouchIsRecordedAtItsRoundedPointAndDuration) {
    auto internal = internalAd(
        "6", R"({"allow_pub_event_reporting": {"touch_reporting": true}})");
    auto ad = publicAd<GADNativeAd>(internal);
    ad->reportTouchEventWithData(json(R"({"x": 10.6, "y": 20.4, "duration_ms": 99.5})"));
    std::optional<Value::Dictionary> record;
    // The touch signals are one shared object and the touch may reach them later, so the token is
    // read again until it shows this touch. Waiting for the exact point keeps a touch left by
    // another test from being taken for it. The key is looked up with contains() first, as a
    // record may lack it.
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::string token;
        if (GADTouchSignals::sharedInstance().writeViewValueWithoutView(token)) record = GADTouchSignals::decodeToken(token);
        return record && record->contains("dl") && record->at("dl") == Value::array({Value(11.0), Value(20.0)});
    }, 5));
    // One report stands for a whole tap, so the finger goes up at the point where it came down.
    EXPECT_EQ(record->at("ul"), Value::array({Value(11.0), Value(20.0)}));
    // Only the difference is checked, since the two times themselves depend on the clock. Here it
    // is the rounded 99.5, so 100.
    EXPECT_EQ(record->at("ut").integerValue() - record->at("dt").integerValue(), 100);
}

// Two notices are posted: one without a value, which must raise an error event and not reach the
// handler, and one complete. Waiting for the second to be heard shows that the first did not stop
// the handler from working.
TEST(PublicNativeAd, ThePaidEventHandlerHearsTheAdsRevenue) {
    auto internal = internalAd("6", "{}");
    auto ad = publicAd<GADNativeAd>(internal);
    std::vector<std::string> heard;
    ad->setPaidEventHandler([&heard](const GADAdValue& value) { heard.push_back(value.currencyCode()); });
    std::vector<std::string> errors;
    // The observer is global and writes to a local vector, so it must be taken out again before
    // this test returns.
    GADSetErrorEventObserverForTesting([&errors](const std::string& message) { errors.push_back(message); });
    GADPostNotification("com.zivire.ad.revenue.did", internal, Value::Dictionary{});
    GADPostNotification("com.zivire.ad.revenue.did", internal,
                        Value::Dictionary{{"ad_value", Value(Value::Dictionary{{"currency", Value("EUR")},
                                                                               {"value", Value(int64_t{1500})},
                                                                               {"precision", Value("PRECISE")}})}});
    const bool answered = adstest::waitUntil([&] { return !heard.empty(); }, 5);
    // Removed before the first assertion, because a failed ASSERT leaves the function at once and
    // the observer would then point at a vector that is gone.
    GADSetErrorEventObserverForTesting(nullptr);
    ASSERT_TRUE(answered);
    EXPECT_EQ(heard, std::vector<std::string>{"EUR"});
    ASSERT_EQ(errors.size(), 1u);
    // rfind() from position 0 tests for a prefix. The text of the event itself follows and is left
    // out of the comparison.
    EXPECT_EQ(errors[0].rfind("Estimated revenue events must have an estimated value.\nEvent: ", 0), 0u) << errors[0];
}

// Nothing is allowed in the configuration, yet the clicks and the impression still go out: for a
// custom ad these calls do not depend on the permissions that the unified ad's reports need.
TEST(PublicCustomNativeAd, ClicksOnlyOnItsAssetsAndTellsOfTheClickHandler) {
    auto logo = std::make_shared<GADNativeAdImage>(*platform::URL::fromString("https://img.test/logo.png"), 1);
    // The keys are given out of order, and text and image assets are mixed, since either kind can
    // be clicked.
    auto internal = internalAd("3", "{}",
                               {{"custom_assets", GADNativeCustomAssets{{"b", std::string("x")}, {"A", logo}, {"_c", std::string("y")}}}});
    PostRecorder recorder(internal);
    auto ad = publicAd<GADCustomNativeAd>(internal);
    // This is not plain byte order, which would put "A" (65) before "_c" (95). The underscore
    // comes first and then the letters regardless of case, so "A" stands before "b".
    EXPECT_EQ(ad->availableAssetKeys(), (std::vector<std::string>{"_c", "A", "b"}));
    EXPECT_EQ(ad->formatID(), "");

    {
        // The block ends the capture after the one refused click.
        adstest::SDKConsole capture;
        ad->performClickOnAssetWithKey("missing");
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{"error <Zivire> Asset is unavailable. Cannot perform click on \"missing\"."});
    }
    // Clicked before a handler is set, and "b" after it, so that the two posts differ in
    // "has_custom_click_handler" alone.
    ad->performClickOnAssetWithKey("A");
    ad->setCustomClickHandler([](const std::string&) {});
    ad->performClickOnAssetWithKey("b");
    ad->recordImpression();
    // The list is complete: the click on "missing" left nothing in it. The impression carries no
    // "environment", as the publisher gave no data with it.
    EXPECT_EQ(recorder.posts, (std::vector<std::string>{
                                  R"(com.zivire.native-ad.unapproved-click.did {"environment":{},"tapped_asset_name":"A"})",
                                  "com.zivire.native-ad.unapproved-click.did "
                                  R"({"environment":{"has_custom_click_handler":true},"tapped_asset_name":"b"})",
                                  "com.zivire.ad.one-pixel-impression.did {}"}));
}

// A display ad may be started any number of times but is announced once, while a video ad is
// refused on each try. The second configuration turns the ad into a video one through its media
// type.
TEST(PublicCustomNativeAd, MeasurementStartsOnceAndNotForVideo) {
    struct Case {
        const char* configuration;
        bool started;
        size_t posts;
    };
    const Case cases[] = {{"{}", true, 1}, {R"({"omid_settings": {"media_type": 1}})", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        auto internal = internalAd("3", c.configuration);
        PostRecorder recorder(internal);
        GADDisplayAdMeasurement measurement(internal);
        adstest::SDKConsole capture;
        // The second round tells the two apart: a started ad reports success again, without a new
        // post but with a console line, and a video ad gives the same error as before.
        for (int i = 0; i < 2; ++i) {
            // Fresh in each round, so an error from the first start cannot pass for one from the
            // second.
            std::optional<platform::Error> error;
            EXPECT_EQ(measurement.startWithError(error), c.started);
            EXPECT_EQ(error.has_value(), !c.started);
            if (error) {
                EXPECT_EQ(error->code(), 22);
                EXPECT_EQ(error->localizedDescription(), "Open measurement for video ads is handled internally by the SDK.");
            }
        }
        // Two starts, so a count of one shows that the repeated start was not announced.
        EXPECT_EQ(recorder.posts.size(), c.posts);
        if (c.posts) EXPECT_EQ(recorder.posts[0], "com.zivire.mt.native-ad.start-measurement.did {}");
        // Logged at the default level and not as an error, because starting again does no harm and
        // still returns true.
        const std::vector<std::string> again{"default <Zivire> Open measurement has started for this native custom template ad already."};
        EXPECT_EQ(capture.lines(), c.started ? again : std::vector<std::string>{}) << "said by the second start";

        // Each new view is announced once; a video ad announces none.
        recorder.posts.clear();
        auto view = std::make_shared<platform::UIView>();
        measurement.setView(view);
        // The same view again, which must add nothing. The next call brings a different one, and
        // so the display ad ends with two posts from three calls.
        measurement.setView(view);
        measurement.setView(std::make_shared<platform::UIView>());
        EXPECT_EQ(recorder.posts.size(), c.started ? 2u : 0u);
        // Only the name is compared, since the rest of the post is not fixed here. For a video ad
        // the list is empty and the loop does nothing.
        for (const std::string& post : recorder.posts) {
            EXPECT_EQ(post.rfind("com.zivire.mt.native-ad.set-measurement-view.did ", 0), 0u) << post;
        }
    }
}

namespace {

// Hears the delegate callbacks of a unified ad, in order.
class HeardNativeAd : public GADNativeAdDelegate, public GADNativeAdUnconfirmedClickDelegate {
public:
    // Claims every callback, so none is left out because the delegate seems not to implement it.
    bool respondsTo(GADNativeAdCallback) const override { return true; }
    void nativeAdWillPresentScreen(GADNativeAd&) override { heard.push_back("will present"); }
    void nativeAdWillDismissScreen(GADNativeAd&) override { heard.push_back("will dismiss"); }
    void nativeAdDidDismissScreen(GADNativeAd&) override { heard.push_back("did dismiss"); }
    void nativeAdDidRecordClick(GADNativeAd&) override { heard.push_back("click"); }
    void nativeAdDidRecordSwipeGestureClick(GADNativeAd&) override { heard.push_back("swipe"); }
    void nativeAdDidRecordImpression(GADNativeAd&) override { heard.push_back("impression"); }
    void nativeAdDidReceiveUnconfirmedClickOnAssetID(GADNativeAd&, const std::optional<std::string>& assetID) override {
        // The ID is optional. A missing one is written as "(none)" so that it shows in the list
        // instead of looking like an empty ID.
        heard.push_back("unconfirmed " + assetID.value_or("(none)"));
    }
    void nativeAdDidCancelUnconfirmedClick(GADNativeAd&) override { heard.push_back("cancelled"); }
    // One list for both interfaces, so the order between ordinary and unconfirmed-click callbacks
    // can be checked too.
    std::vector<std::string> heard;
};

// Hears the delegate callbacks of a custom ad, in order.
class HeardCustomAd : public GADCustomNativeAdDelegate {
public:
    // As with the unified ad's listener, every callback is claimed, so an absent entry means that
    // the ad did not call.
    bool respondsTo(GADCustomNativeAdCallback) const override { return true; }
    void customNativeAdWillPresentScreen(GADCustomNativeAd&) override { heard.push_back("will present"); }
    void customNativeAdWillDismissScreen(GADCustomNativeAd&) override { heard.push_back("will dismiss"); }
    void customNativeAdDidDismissScreen(GADCustomNativeAd&) override { heard.push_back("did dismiss"); }
    void customNativeAdDidRecordClick(GADCustomNativeAd&) override { heard.push_back("click"); }
    void customNativeAdDidRecordImpression(GADCustomNativeAd&) override { heard.push_back("impression"); }
    std::vector<std::string> heard;
};

// Posted out of their natural order, so that a callback tied to the wrong notice shows.
constexpr const char* kIntermissionAndRecordNotices[] = {
    "com.zivire.mt.ad.impression.record.did", "com.zivire.mt.ad.click.record.did", "com.zivire.mt.intermission.end.did",
    "com.zivire.mt.intermission.end.will", "com.zivire.mt.intermission.begin.will"};

}  // namespace

// Seven notices are posted and one cancel is called, which makes the eight entries expected. The
// list must follow the order of posting, so a callback tied to the wrong notice shows up as two
// entries in each other's place.
TEST(PublicNativeAd, TheInternalAdsNoticesReachItsDelegatesAndACancelTooReachesTheUnconfirmedClickDelegate) {
    adstest::PublicAPICalls calls;
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto internal = internalAd("6", "{}");
    auto ad = publicAd<GADNativeAd>(internal);
    auto delegate = std::make_shared<HeardNativeAd>();
    ad->setDelegate(delegate);
    // The same object takes both roles, which lets its single list hold all eight callbacks.
    ad->setUnconfirmedClickDelegate(delegate);
    for (const char* name : kIntermissionAndRecordNotices) GADPostNotification(name, internal);
    GADPostNotification("com.zivire.mt.ad.swipe-gesture.record.did", internal);
    // The asset ID travels in the user info and must arrive as the callback's argument, hence
    // "unconfirmed 3004".
    GADPostNotification("com.zivire.mt.ad.unconfirmed-click.receive.did", internal,
                        Value::Dictionary{{"asset_id", Value("3004")}});
    // Not a notice but the publisher's own call. The delegate is told of it as well, after
    // everything posted before it.
    ad->cancelUnconfirmedClick();
    // The callbacks may come later than the posts, so the test waits for the number and leaves the
    // contents to the next check.
    ASSERT_TRUE(adstest::waitUntil([&] { return delegate->heard.size() >= 8; }, 5)) << delegate->heard.size();
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"impression", "click", "did dismiss", "will dismiss", "will present",
                                                         "swipe", "unconfirmed 3004", "cancelled"}));
    // Calls from the SDK to the delegate are logged like the publisher's calls to the SDK, under
    // the name of the ad class.
    for (const char* text : {"-[GADNativeAd nativeAdWillPresentScreen:]", "-[GADNativeAd nativeAdWillDismissScreen:]",
                             "-[GADNativeAd nativeAdDidDismissScreen:]", "-[GADNativeAd nativeAdDidRecordClick:]",
                             "-[GADNativeAd nativeAdDidRecordSwipeGestureClick:]", "-[GADNativeAd nativeAdDidRecordImpression:]"}) {
        EXPECT_TRUE(calls.waitFor(text)) << text;
    }
}

// A custom ad listens in two places: impression, click and screen notices are posted about the
// internal ad, while custom clicks come from the page and are posted about its context.
TEST(PublicCustomNativeAd, ThePagesNoticesReachTheDelegateAndItsCustomClicksTheClickHandler) {
    adstest::PublicAPICalls calls;
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto logo = std::make_shared<GADNativeAdImage>(*platform::URL::fromString("https://img.test/logo.png"), 1);
    auto internal = internalAd("3", "{}", {{"custom_assets", GADNativeCustomAssets{{"Caption", std::string("x")}, {"Logo", logo}}}});
    auto context = std::make_shared<GADNativeAdContext>(GADEventContext::rootContext(), std::nullopt);
    // The context is attached before the public ad is made, so that the ad can find it when it is
    // given its internal ad.
    internal->setNativeAdContext(context);
    auto ad = publicAd<GADCustomNativeAd>(internal);
    auto delegate = std::make_shared<HeardCustomAd>();
    ad->setDelegate(delegate);
    // The page names the clicked asset under "parameters" and "asset", and that key is what the
    // handler receives.
    const Value::Dictionary customClick{{"parameters", Value(Value::Dictionary{{"asset", Value("Caption")}})}};
    // Without a handler this click must be dropped and not kept for later. If it were kept,
    // "Caption" would be heard twice below.
    GADPostNotification("com.zivire.ad.action.received.nativeAdCustomClick", context, customClick);  // no handler yet
    std::vector<std::string> clicked;
    ad->setCustomClickHandler([&clicked](const std::string& key) { clicked.push_back(key); });
    for (const char* name : kIntermissionAndRecordNotices) GADPostNotification(name, internal);
    GADPostNotification("com.zivire.ad.action.received.nativeAdCustomClick", context, customClick);
    // Handler and delegate are served separately, so the wait needs both: the click and all five
    // callbacks.
    ASSERT_TRUE(adstest::waitUntil([&] { return !clicked.empty() && delegate->heard.size() >= 5; }, 5));
    EXPECT_EQ(clicked, std::vector<std::string>{"Caption"});
    // The same order in which the notices were posted, not the order in which a real visit to a
    // screen would run.
    EXPECT_EQ(delegate->heard,
              (std::vector<std::string>{"impression", "click", "did dismiss", "will dismiss", "will present"}));
    for (const char* text :
         {"-[GADCustomNativeAd customNativeAdWillPresentScreen:]", "-[GADCustomNativeAd customNativeAdWillDismissScreen:]",
          "-[GADCustomNativeAd customNativeAdDidDismissScreen:]", "-[GADCustomNativeAd customNativeAdDidRecordClick:]",
          "-[GADCustomNativeAd customNativeAdDidRecordImpression:]"}) {
        EXPECT_TRUE(calls.waitFor(text)) << text;
    }

    // The address in the middle changes from run to run, so the description is checked at its
    // start and its end only.
    const std::string description = ad->description();
    EXPECT_EQ(description.rfind("<GADCustomNativeAd: 0x", 0), 0u) << description;
    const std::string keys = ", availableAssetKeys:[Caption, Logo]>";
    // Guards the subtraction below: with a shorter description the unsigned result would wrap
    // around and substr() would throw.
    ASSERT_GE(description.size(), keys.size());
    EXPECT_EQ(description.substr(description.size() - keys.size()), keys) << description;
}

// Only the reporting is tested, so return values are dropped and null is passed where an argument
// is needed. What the calls do is covered by the tests above.
TEST(PublicNativeAd, ThePublicCallsOfBothAdsAreReportedUnderTheirOwnNames) {
    adstest::PublicAPICalls calls;
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto unified = publicAd<GADNativeAd>(internalAd("6", R"({"allow_custom_click_gesture": true})"));
    unified->extraAssets();
    unified->muteThisAdReasons();
    unified->setPaidEventHandler([](const GADAdValue&) {});
    unified->isCustomMuteThisAdAvailable();
    unified->isCustomClickGestureEnabled();
    unified->muteThisAdWithReason(nullptr);
    unified->registerClickConfirmingView(nullptr);
    unified->cancelUnconfirmedClick();
    unified->enableCustomClickGestures();
    unified->recordCustomClickGesture();
    // Kept in a variable because the public ad and the measurement below have to share one
    // internal ad.
    auto customInternal = internalAd("3", "{}");
    auto custom = publicAd<GADCustomNativeAd>(customInternal);
    custom->availableAssetKeys();
    custom->formatID();
    // This ad has no assets, so the click itself is refused. The call must be reported all the
    // same.
    custom->performClickOnAssetWithKey("Caption");
    GADDisplayAdMeasurement measurement(customInternal);
    measurement.setView(std::make_shared<platform::UIView>());
    std::optional<platform::Error> error;
    measurement.startWithError(error);
    // The names carry the class, so the unified ad, the custom ad and the measurement are told
    // apart even where their methods are alike.
    for (const char* text : {"-[GADNativeAd extraAssets]", "-[GADNativeAd muteThisAdReasons]",
                             "-[GADNativeAd setPaidEventHandler:]", "-[GADNativeAd isCustomMuteThisAdAvailable]",
                             "-[GADNativeAd isCustomClickGestureEnabled]", "-[GADNativeAd muteThisAdWithReason:]",
                             "-[GADNativeAd registerClickConfirmingView:]", "-[GADNativeAd cancelUnconfirmedClick]",
                             "-[GADNativeAd enableCustomClickGestures]", "-[GADNativeAd recordCustomClickGesture]",
                             "-[GADCustomNativeAd availableAssetKeys]", "-[GADCustomNativeAd formatID]",
                             "-[GADCustomNativeAd performClickOnAssetWithKey:]", "-[GADDisplayAdMeasurement setView:]",
                             "-[GADDisplayAdMeasurement startWithError:]"}) {
        EXPECT_TRUE(calls.waitFor(text)) << text;
    }
}
