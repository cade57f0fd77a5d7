// Native ads end to end: the ad loader asks the devserver's ad server through the SDK Core page,
// the native renderers build the ads against the native ad page, and the application's delegates
// hear what happens to them.
#include <gtest/gtest.h>

#include <set>

#include "NativeRenderSupport.h"
#include "tests/ads/request/render/PingSink.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/native/ad/GADCustomNativeAd.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/loader/GADLoaderNativeAds.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIView.h"

using namespace nativetest;
using platform::Value;

namespace {

// Takes both kinds of ad, so one delegate serves every test whatever types it asks for. Results
// are only collected here; the tests compare the lists once load() has returned.
class LoaderDelegate : public GADNativeAdLoaderDelegate, public GADCustomNativeAdLoaderDelegate {
public:
    void adLoaderDidReceiveNativeAd(GADAdLoader&, std::shared_ptr<GADNativeAd> ad) override { nativeAds.push_back(ad); }
    void adLoaderDidReceiveCustomNativeAd(GADAdLoader&, std::shared_ptr<GADCustomNativeAd> ad) override {
        customAds.push_back(ad);
    }
    // The custom format offered to the loader. It has to match the format of the custom ad the
    // server answers with, which the custom format test checks as formatID().
    std::optional<std::vector<std::string>> customNativeAdFormatIDsForAdLoader(GADAdLoader&) override {
        return std::vector<std::string>{"10063170"};
    }
    void adLoaderDidFailToReceiveAdWithError(GADAdLoader&, const platform::Error& error) override {
        // Domain, code and message in one string, so a test can compare a list of errors at once
        // or look at the domain as a prefix.
        errors.push_back(error.domain() + " " + std::to_string(error.code()) + " " + error.localizedDescription());
    }
    // load() waits for the finish callback below, so the delegate has to say that it implements
    // it.
    bool respondsToDidFinishLoading() const override { return true; }
    void adLoaderDidFinishLoading(GADAdLoader&) override { ++finishes; }

    std::vector<std::shared_ptr<GADNativeAd>> nativeAds;
    std::vector<std::shared_ptr<GADCustomNativeAd>> customAds;
    std::vector<std::string> errors;
    int finishes = 0;
};

// Hears every callback, in order.
class AdDelegate : public GADNativeAdDelegate, public GADNativeAdUnconfirmedClickDelegate {
public:
    // Claims every callback, so that an unexpected one lands in heard and breaks the exact
    // comparisons instead of being skipped.
    bool respondsTo(GADNativeAdCallback) const override { return true; }
    void nativeAdDidRecordClick(GADNativeAd&) override { heard.push_back("click"); }
    void nativeAdDidRecordSwipeGestureClick(GADNativeAd&) override { heard.push_back("swipe"); }
    void nativeAdDidRecordImpression(GADNativeAd&) override { heard.push_back("impression"); }
    void nativeAdIsMuted(GADNativeAd&) override { heard.push_back("muted"); }
    // The asset identifier may be absent; "(none)" keeps that apart from an empty one.
    void nativeAdDidReceiveUnconfirmedClickOnAssetID(GADNativeAd&, const std::optional<std::string>& assetID) override {
        heard.push_back("unconfirmed " + assetID.value_or("(none)"));
    }
    void nativeAdDidCancelUnconfirmedClick(GADNativeAd&) override { heard.push_back("cancelled"); }
    std::vector<std::string> heard;
};

// Every test here follows the same path: load an ad from a prepared answer, act on it, wait for
// the delegate, then look at the calls the page received.
class LoaderNativeAds : public ::testing::Test {
protected:
    void SetUp() override { pointAtNativePage(); }
    // The settings are shared by the whole process, so what a test changed must not reach the next
    // one.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Prepares the server's answer, loads, and returns once the loader has finished, whether it
    // brought ads, errors or both. The default type "6" suits the tests of ordinary native ads;
    // the custom format test passes "3".
    std::shared_ptr<LoaderDelegate> load(const std::string& answer, const std::vector<std::string>& types = {"6"}) {
        const std::string adUnit = "native-" + answer;
        // The server has to know the answer before the request goes out. The ad unit is made from
        // the answer's name: "native_content" is served under "native-native_content".
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": ")" + answer + R"("})");
        // Kept in the fixture, so the loader outlives this call while the test works with its ads.
        // A second load replaces it.
        loader_ = GADAdLoader::make(adUnit, nullptr, types, std::nullopt);
        auto delegate = std::make_shared<LoaderDelegate>();
        loader_->setDelegate(delegate);
        loader_->loadRequest(nullptr);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. After a timeout the delegate is still returned, with
        // whatever it has collected.
        EXPECT_TRUE(waitFor([&] { return delegate->finishes == 1; }, 60));
        return delegate;
    }

    // For answers that hold exactly one ad and no error. Returns null if no ad came, so callers
    // must check the result before using it.
    std::shared_ptr<GADNativeAd> loadOne(const std::string& answer) {
        auto delegate = load(answer);
        EXPECT_EQ(delegate->errors, std::vector<std::string>{});
        EXPECT_EQ(delegate->nativeAds.size(), 1u);
        return delegate->nativeAds.empty() ? nullptr : delegate->nativeAds[0];
    }

    std::shared_ptr<GADAdLoader> loader_;
};

// A set, because the order of the images does not matter here. Equal sizes fall together, and an
// image without a picture shows up as "none" instead of crashing the test.
std::set<std::string> pixelSizes(const GADNativeAdImages& images) {
    std::set<std::string> sizes;
    for (const auto& image : images) {
        auto picture = image->image();
        sizes.insert(picture ? std::to_string(picture->pixelWidth()) + "x" + std::to_string(picture->pixelHeight()) : "none");
    }
    return sizes;
}

}  // namespace

TEST_F(LoaderNativeAds, AnAppInstallAdArrivesWithEveryAsset) {
    auto ad = loadOne("native_app_install");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->className(), "GADNativeAd");
    EXPECT_EQ(ad->headline(), "Sonvale Radio Deluxe");
    EXPECT_EQ(ad->body(), "Every station of the valley, one tap away.");
    EXPECT_EQ(ad->callToAction(), "Install");
    EXPECT_EQ(ad->store(), "App Store");
    EXPECT_EQ(ad->price(), "Free");
    // An asset the ad does not have is no value, not empty text.
    EXPECT_EQ(ad->advertiser(), std::nullopt);
    EXPECT_EQ(ad->starRating(), GADDecimalNumber::fromDouble(4.5));
    // The asset and its picture are separate and either may be missing, so both are checked before
    // the size is read.
    ASSERT_TRUE(ad->icon() && ad->icon()->image());
    EXPECT_DOUBLE_EQ(ad->icon()->image()->size().width, 32.0);
    auto images = ad->images();
    ASSERT_TRUE(images);
    EXPECT_EQ(pixelSizes(*images), (std::set<std::string>{"1200x627", "600x600"}));
    ASSERT_TRUE(ad->adChoicesIcon() && ad->adChoicesIcon()->image());
    EXPECT_EQ(ad->adChoicesIcon()->image()->pixelWidth(), 15);
    // Read through the internal ad's assets, not through the getters of the public ad used above.
    auto attribution = ad->internalNativeAd()->assets()->attribution();
    ASSERT_TRUE(attribution);
    EXPECT_EQ(attribution->text(), "Ad");
    // Dividing by 255.0 keeps the fractions: 250 / 255.0 is about 0.98, where integer division
    // would give 0.
    EXPECT_EQ(attribution->backgroundColor(), (platform::UIColor{250 / 255.0, 197 / 255.0, 46 / 255.0, 0.9}));
    ASSERT_TRUE(ad->muteThisAdReasons());
    // The second reason. at() throws if the list is shorter, where [] would read past its end.
    EXPECT_EQ(ad->muteThisAdReasons()->at(1)->reasonDescription(), "Seen this ad multiple times");
    EXPECT_TRUE(ad->isCustomMuteThisAdAvailable());
    EXPECT_TRUE(ad->responseInfo());
}

TEST_F(LoaderNativeAds, ACustomFormatAdReadsItsAssetsByKey) {
    // Type "3" in place of the default "6"; the ad then arrives in customAds and not in nativeAds.
    auto delegate = load("native_custom_template", {"3"});
    EXPECT_EQ(delegate->errors, std::vector<std::string>{});
    ASSERT_EQ(delegate->customAds.size(), 1u);
    auto ad = delegate->customAds[0];
    EXPECT_EQ(ad->formatID(), "10063170");
    EXPECT_EQ(ad->availableAssetKeys(), (std::vector<std::string>{"_videoMediaView", "Caption", "Logo"}))
        << "an ad without video or HTML media has the image media";
    EXPECT_EQ(ad->stringForKey("Caption"), "Tonight: jazz from the old mill");
    // A key answers only for its own kind: "Logo" is an image and has no text, "Caption" is text
    // and has no image. Asking the wrong way gives nothing, not an error.
    EXPECT_EQ(ad->stringForKey("Logo"), std::nullopt);
    EXPECT_EQ(ad->imageForKey("Caption"), nullptr);
    ASSERT_TRUE(ad->imageForKey("Logo") && ad->imageForKey("Logo")->image());
    EXPECT_DOUBLE_EQ(ad->imageForKey("Logo")->aspectRatio(), 2.0);
    // Only the end of the description is fixed here; the text before the asset keys is left open.
    EXPECT_NE(ad->description().find(", availableAssetKeys:[_videoMediaView, Caption, Logo]>"), std::string::npos) << ad->description();
}

// One answer gives two ads and two errors but a single finish, which is what load() waits for.
TEST_F(LoaderNativeAds, SeveralAdsInOneAnswerArriveInListOrderWithTheirNoFills) {
    auto delegate = load("native_multiple");
    std::vector<std::string> headlines;
    for (const auto& ad : delegate->nativeAds) headlines.push_back(ad->headline().value_or("?"));
    // The second of the three is not among the ads, and the other two keep their order.
    EXPECT_EQ(headlines, (std::vector<std::string>{"First of three", "Third of three"}));
    EXPECT_EQ(delegate->errors, (std::vector<std::string>{"com.zivire.vorov 1 Request Error: No ad to show.",
                                                          "com.zivire.vorov 1 Request Error: No ad to show."}));
}

TEST_F(LoaderNativeAds, AFailedRequiredAssetReachesTheDelegate) {
    // A failed ad still ends in the finish callback, otherwise load() would time out here.
    auto delegate = load("native_required_asset_missing");
    EXPECT_TRUE(delegate->nativeAds.empty());
    ASSERT_EQ(delegate->errors.size(), 1u);
    // rfind with position 0 tests the start of the string only, so the code and message that
    // follow the domain may vary.
    EXPECT_EQ(delegate->errors[0].rfind("com.zivire.vorov ", 0), 0u) << delegate->errors[0];
}

// The click makes a round trip: the ad posts it, the page receives it through handleClick, and
// only the page's answer makes the delegate hear "click".
TEST_F(LoaderNativeAds, AClickGoesToThePageAndTheRecordedClickToTheDelegate) {
    auto ad = loadOne("native_app_install");
    ASSERT_TRUE(ad);
    auto delegate = std::make_shared<AdDelegate>();
    ad->setDelegate(delegate);
    ad->postDidReceiveUnapprovedClickNotificationWithUserInfo(
        {{"tapped_asset_name", Value("3001")}, {"environment", Value(Value::Dictionary{{"source", Value("test")}})}});
    // The answer comes later, so the test waits for it. By then the call to the page has been made
    // and can be read below.
    ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }));
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"click"});

    const auto calls = nativePageCalls("zivire.vira.nativeAds.handleClick");
    ASSERT_EQ(calls.size(), 1u);
    const Value& argument = calls[0];
    // The entries of the environment lie at the top level of the argument, next to "ad" and
    // "click", and not in a dictionary of their own.
    EXPECT_EQ(argument.find("source")->stringValue(), "test") << "the environment's own entries";
    EXPECT_EQ(argument.find("ad")->find("headline")->stringValue(), "Sonvale Radio Deluxe");
    // A copy, because the timestamp is taken out of it below. It changes from run to run, and
    // without it the rest can be compared as a whole.
    Value click = *argument.find("click");
    ASSERT_TRUE(click.find("timestamp") && click.find("timestamp")->isInteger());
    EXPECT_GT(click.find("timestamp")->integerValue(), 1000000000000) << "milliseconds since 1970";
    click.erase("timestamp");
    EXPECT_EQ(click, *Value::fromJSON(R"({"template": "6", "asset": "3001", "sdk_version": "12.1.0",
        "custom_one_point_five_click_eligible": false, "view_aware_api_used": false, "custom_mute_requested": true,
        "custom_mute_enabled": true, "custom_click_gesture_eligible": false, "is_custom_click_gesture": false})"));
}

// The page answers this ad's click with an unconfirmed one. The delegate therefore hears "click"
// only after the second tap, on the confirming view.
TEST_F(LoaderNativeAds, AnUnconfirmedClickIsConfirmedByTheConfirmingView) {
    auto ad = loadOne("native_content");
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->headline(), "Test mode: Valley Weekend Festival");
    auto delegate = std::make_shared<AdDelegate>();
    ad->setDelegate(delegate);
    ad->setUnconfirmedClickDelegate(delegate);
    ad->postDidReceiveUnapprovedClickNotificationWithUserInfo({{"tapped_asset_name", Value("3002")}});
    ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }));
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"unconfirmed 3002"});
    auto internal = ad->internalNativeAd();
    // The internal ad keeps the pending state: the flag, the page's identifier for the click and
    // the confirming view. The identifier must come back in the confirmation message further down.
    EXPECT_TRUE(internal->clickConfirmationRequired());
    EXPECT_EQ(internal->unconfirmedClickIdentifier(), "unconfirmed-1");

    auto view = std::make_shared<platform::UIView>();
    // The click is already pending at this point. The view registered here is the one whose tap
    // confirms it.
    ad->registerClickConfirmingView(view);
    // Posted directly on the internal ad, because this tap has to carry the tapped view as well as
    // the asset name.
    GADPostNotification(kGADNativeAdUnapprovedClickDid, internal, Value::Dictionary{{"tapped_asset_name", Value("3099")}},
                        GADUserInfoObjects{{"tapped_asset_view", view}});
    ASSERT_TRUE(waitFor([&] { return delegate->heard.size() == 2; }));
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"unconfirmed 3002", "click"}));
    // Confirming clears the flag and lets go of the view, so a later tap on it has nothing left to
    // confirm.
    EXPECT_FALSE(internal->clickConfirmationRequired());
    EXPECT_EQ(internal->clickConfirmingView(), nullptr);
    const auto messages = nativePageCalls("sendMessageToNativeJs");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("messageType")->stringValue(), "onePointFiveClick");
    EXPECT_EQ(messages[0].find("id")->stringValue(), "unconfirmed-1");
    EXPECT_EQ(nativePageCalls("zivire.vira.nativeAds.handleClick").size(), 1u) << "the confirmation is no new click";
}

TEST_F(LoaderNativeAds, SwipesAndTapsBesideAPendingUnconfirmedClick) {
    struct Case {
        const char* name;
        const char* answer;
        bool pending;            // an unconfirmed click waits for its confirmation
        const char* asset;
        int64_t clickType;       // 2: a custom click gesture
        // Decides which view goes with the notification, and with it whether the tap could count
        // as a confirmation.
        bool onConfirmingView;   // else on a view of another asset
        std::vector<std::string> heard;
    };
    // The first ad's clicks are recorded at once, so a swipe is heard twice, as click and as
    // swipe. In the second row the tap on 3001 first cancels 3002; it then goes to the page, which
    // answers with a new unconfirmed click. In the third, type 2 on the confirming view leaves the
    // pending click alone but is itself sent on, giving "unconfirmed 3099".
    const Case cases[] = {
        {"a swipe is recorded as a click and a swipe", "native_app_install", false, "3099", 2, false, {"click", "swipe"}},
        {"a tap elsewhere cancels the pending click and is sent on", "native_content", true, "3001", 0, false,
         {"unconfirmed 3002", "cancelled", "unconfirmed 3001"}},
        {"a swipe on the confirming view neither confirms nor cancels", "native_content", true, "3099", 2, true,
         {"unconfirmed 3002", "unconfirmed 3099"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset page, since the checks below read the page's list of calls
        // and must not find those of the case before.
        control("POST", "/native/control/reset", "{}");
        auto ad = loadOne(c.answer);
        ASSERT_TRUE(ad);
        auto delegate = std::make_shared<AdDelegate>();
        ad->setDelegate(delegate);
        ad->setUnconfirmedClickDelegate(delegate);
        auto internal = ad->internalNativeAd();
        auto confirming = std::make_shared<platform::UIView>();
        // The first click must have come back as unconfirmed before the confirming view is
        // registered and the second one is posted; otherwise nothing would be pending yet.
        if (c.pending) {
            ad->postDidReceiveUnapprovedClickNotificationWithUserInfo({{"tapped_asset_name", Value("3002")}});
            ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }));
            ad->registerClickConfirmingView(confirming);
        }
        // If the tap is not on the confirming view, a new view is made for it, which cannot be the
        // registered one.
        GADPostNotification(kGADNativeAdUnapprovedClickDid, internal,
                            Value::Dictionary{{"tapped_asset_name", Value(c.asset)}, {"click_type", Value(c.clickType)}},
                            GADUserInfoObjects{{"tapped_asset_view", c.onConfirmingView ? confirming : std::make_shared<platform::UIView>()}});
        // Waits for at least the expected number, so one callback too many ends the wait at once
        // and is shown by the comparison below, not by a timeout.
        EXPECT_TRUE(waitFor([&] { return delegate->heard.size() >= c.heard.size(); }));
        EXPECT_EQ(delegate->heard, c.heard);
        EXPECT_TRUE(nativePageCalls("sendMessageToNativeJs").empty()) << "nothing was confirmed";
        const auto clicks = nativePageCalls("zivire.vira.nativeAds.handleClick");
        ASSERT_FALSE(clicks.empty());
        // The last call is the one under test: in the pending cases the click on 3002 was sent
        // before it. The pointer leads into clicks, which must stay alive while it is used.
        const Value* click = clicks.back().find("click");
        ASSERT_TRUE(click);
        EXPECT_EQ(click->find("asset")->stringValue(), c.asset);
        EXPECT_EQ(*click->find("is_custom_click_gesture"), Value(c.clickType == 2));
    }
}

TEST_F(LoaderNativeAds, APublisherImpressionGoesToThePageAndBack) {
    auto ad = loadOne("native_app_install");
    ASSERT_TRUE(ad);
    auto delegate = std::make_shared<AdDelegate>();
    ad->setDelegate(delegate);
    // True is returned at once, but the delegate hears the impression only after the page has
    // received it and answered.
    EXPECT_TRUE(ad->recordImpressionWithData(Value::Dictionary{{"slot", Value("top")}}));
    ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }));
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"impression"});
    const auto calls = nativePageCalls("zivire.vira.nativeAds.handleImpression");
    ASSERT_EQ(calls.size(), 1u);
    // Checked first because the next line dereferences the result.
    ASSERT_TRUE(calls[0].find("provided_signals")) << "the publisher's own signals";
    EXPECT_EQ(*calls[0].find("provided_signals"), *Value::fromJSON(R"({"slot": "top"})"));
    EXPECT_FALSE(calls[0].find("view_signals")) << "no registered ad view to describe";
}

TEST_F(LoaderNativeAds, MutingPingsTheChosenOrTheDefaultReasonOnce) {
    rendertest::PingSink sink;
    auto ad = loadOne("native_app_install");
    ASSERT_TRUE(ad);
    // A second ad from the same answer, to show that being muted belongs to one ad: muting the
    // first does not stop this one's ping.
    auto chosen = loadOne("native_app_install");
    ASSERT_TRUE(chosen);
    auto delegate = std::make_shared<AdDelegate>();
    ad->setDelegate(delegate);
    // No reason means the default one. The ad is muted from here on, so the next call, though it
    // names a reason, must send nothing.
    ad->muteThisAdWithReason(nullptr);
    ad->muteThisAdWithReason(ad->muteThisAdReasons()->at(0));
    chosen->muteThisAdWithReason(chosen->muteThisAdReasons()->at(1));
    std::vector<std::string> mutes;
    // Other pings may reach the sink too, so only those under the mute path are kept.
    for (const std::string& ping : sink.settledPings()) {
        if (ping.rfind("/sink/ping/mute", 0) == 0) mutes.push_back(ping);
    }
    // Not the order of the calls: the default reason was used first but is expected last. The
    // first ad's second call leaves no trace here.
    EXPECT_EQ(mutes, (std::vector<std::string>{"/sink/ping/mute?reason=2", "/sink/ping/mute?reason=default"}));
    // Both calls were made before this block was queued behind whatever they queued.
    bool drained = false;
    // The block writes to a local by reference, so the wait below must see it run before the test
    // ends.
    platform::DispatchQueue::main()->async([&] { drained = true; });
    ASSERT_TRUE(waitFor([&] { return drained; }));
    // Heard once despite two calls on this ad. The other ad has no delegate and so adds nothing.
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"muted"});
}
