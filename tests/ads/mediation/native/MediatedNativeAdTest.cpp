// A mediated native ad inside the SDK: its assets and media content read from the adapter's
// object, and the monitor that carries events between the SDK's ad and the adapter's object.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "TestMediatedNativeAd.h"
#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/mediation/native/GADInternalNativeAdFromMediatedNativeAd.h"
#include "ads/mediation/native/GADMediatedMediaContent.h"
#include "ads/mediation/native/GADMediatedNativeAdAssets.h"
#include "ads/mediation/native/GADMediatedNativeAdMonitor.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAdNotificationSource.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIViewController.h"

namespace {

using namespace platform;
using nativetest::TestMediatedNativeAd;

// Makes a solid picture of the given pixel size, four bytes to a pixel, so picture(40, 20) fills
// 3200 bytes. The tests compare sizes and identities, so what the pixels show has no bearing.
std::shared_ptr<GADNativeAdImage> picture(long width, long height) {
    return std::make_shared<GADNativeAdImage>(
        UIImage::imageWithCGImage(CGImage::make(width, height, std::vector<uint8_t>(width * height * 4, 120))));
}

// Every notice of the given names, as "<name> <sender>", where the sender is "ad", "mediated",
// "video" or "other".
class Posts {
public:
    // Subscribes one callback per name. The callbacks capture this, so a Posts must stay where it
    // was built for as long as its tokens live, and it has to exist before the events a test wants
    // recorded.
    Posts(std::vector<std::string> names, const std::shared_ptr<Object>& ad, const std::shared_ptr<Object>& mediated)
        : ad_(ad.get()), mediated_(mediated.get()) {
        for (const auto& name : names) {
            tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
                name, nullptr, nullptr, [this](const GADNotification& n) {
                    // The sender is matched by address against the two objects given at
                    // construction. A test that replaces ad_ or mediated_ therefore needs a new
                    // Posts, or notices from the new objects would read as "other".
                    std::string sender = n.sender == ad_ ? "ad" : n.sender == mediated_ ? "mediated" : "other";
                    // This check runs last and overrides the sender: a notice whose object is a
                    // video controller reads "video" even when it was sent by the ad.
                    if (std::dynamic_pointer_cast<GADAdVideoController>(n.object)) sender = "video";
                    // The same lock covers the append here and the copy made in posts(), so a
                    // notice delivered on another thread cannot disturb a reading.
                    std::lock_guard guard(lock_);
                    posts_.push_back(n.name + " " + sender);
                }));
        }
    }
    std::vector<std::string> posts() const {
        std::lock_guard guard(lock_);
        return posts_;
    }

private:
    // Raw pointers, used only for comparing addresses. They keep neither object alive, so a test
    // can release its ad while a Posts still exists.
    const void* ad_;
    const void* mediated_;
    mutable std::mutex lock_;
    std::vector<std::string> posts_;
    // Declared last, so the tokens are destroyed first, while the lock and the list that the
    // callbacks use still exist.
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
};

class MediatedNativeAdTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        // The tests register a view and go straight on to the next event without pumping a run
        // loop, so they need tracking to take effect at once.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
        mediated_ = std::make_shared<TestMediatedNativeAd>();
        // Tests that want an adapter without the optional methods turn this off again before
        // calling makeAd.
        mediated_->optionalMethods = true;
    }
    void TearDown() override {
        // The tracker is shared by the whole process, so a registration left behind would reach
        // into the next test. ad_ is null here when a test made no ad or has already released it.
        if (ad_) GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    // Builds the SDK ad from mediated_ and connects the two with a monitor. The flags say whether
    // impressions and clicks are counted from the adapter's reports or from the SDK's own events.
    // Tests that need a different adapter object replace mediated_ before this call.
    void makeAd(bool adapterHandlesImpressions, bool adapterHandlesClicks) {
        auto provider = GADRootViewControllerProvider::make();
        // This is the controller the adapter is expected to receive until a test sets another root
        // view controller on the public ad.
        provider->updateViewController(viewController_);
        ad_ = GADInternalNativeAdFromMediatedNativeAd(mediated_, GADEventContext::rootContext(), GADNativeAdFeatures(),
                                                      provider);
        // A failed assertion in a helper returns from the helper only; the calling test would
        // carry on with a null ad_.
        ASSERT_TRUE(ad_);
        // The returned monitor is not kept, so the event tests also show that it goes on working
        // without the fixture holding it.
        GADMediatedNativeAdMonitor::make(ad_, mediated_, adapterHandlesImpressions, adapterHandlesClicks);
    }
    // Registers adView_ for the ad, with the headline view in the first map and the body view in
    // the second. The adapter's record shows them in that order, as "3001 / 3003". Call makeAd
    // first, since the registration is made for ad_.
    void track() {
        auto tracker = std::make_shared<GADNativeAssetViewTracker>();
        tracker->registerClickableAssetViews({{"3001", headlineView_}}, {{"3003", bodyView_}});
        GADNativeAdViewTracker::sharedInstance()->registerAdView(adView_, tracker, ad_);
    }
    // Stands in for a tap on the headline. The asset name travels in the dictionary and the view
    // beside it as an object; the adapter's record "click 3001 view" shows that both arrived.
    void unapprovedClick() {
        GADPostNotification(kGADNativeAdUnapprovedClickDid, ad_, Value::Dictionary{{"tapped_asset_name", Value("3001")}},
                            GADUserInfoObjects{{"tapped_asset_view", headlineView_}});
    }

    std::shared_ptr<TestMediatedNativeAd> mediated_;
    std::shared_ptr<GADInternalNativeAd> ad_;
    std::shared_ptr<UIView> adView_ = UIView::make(CGRectMake(0, 0, 300, 250));
    std::shared_ptr<UIView> headlineView_ = UIView::make(CGRectMake(0, 0, 300, 40));
    std::shared_ptr<UIView> bodyView_ = UIView::make(CGRectMake(0, 40, 300, 40));
    std::shared_ptr<UIViewController> viewController_ = UIViewController::make();
};

TEST_F(MediatedNativeAdTest, TheSDKAdReadsItsAssetsFromTheAdaptersObject) {
    // Two images of different shape, so that the media content checks below can tell which one was
    // taken as the main image.
    mediated_->imageList = {picture(40, 20), picture(10, 10)};
    mediated_->iconImage = picture(16, 16);
    mediated_->rating = GADDecimalNumber(45, -1, false);
    mediated_->choicesView = UIView::make(CGRectMake(0, 0, 15, 15));
    makeAd(false, false);
    EXPECT_EQ(ad_->adConfigurationAdType(), std::optional<std::string>("6"));
    EXPECT_EQ(ad_->publicAdClass(), "GADNativeAd");
    auto assets = ad_->assets();
    ASSERT_TRUE(assets);
    // This test sets none of the texts expected here; they are what TestMediatedNativeAd starts
    // with.
    EXPECT_EQ(assets->headline(), std::optional<std::string>("Tide tables"));
    EXPECT_EQ(assets->body(), std::optional<std::string>("High water at noon"));
    EXPECT_EQ(assets->callToAction(), std::optional<std::string>("Open"));
    EXPECT_EQ(assets->price(), std::optional<std::string>("Free"));
    EXPECT_EQ(assets->advertiser(), std::optional<std::string>("Harbour Office"));
    // An asset the adapter leaves out reads as no value, not as an empty string.
    EXPECT_EQ(assets->store(), std::nullopt);
    EXPECT_EQ(assets->images()->size(), 2u);
    EXPECT_EQ(assets->icon(), mediated_->iconImage);
    EXPECT_EQ(assets->starRating(), std::optional<GADDecimalNumber>(GADDecimalNumber(45, -1, false)));
    EXPECT_EQ(assets->adChoicesView(), mediated_->choicesView);
    EXPECT_EQ(assets->extraAssets(), (Value::Dictionary{{"tide", Value("high")}}));
    EXPECT_FALSE(assets->attribution());
    EXPECT_EQ(assets->customAssets(), std::nullopt);
    EXPECT_EQ(assets->muteThisAdDefaultMuteURL(), std::nullopt);
    EXPECT_EQ(assets->muteThisAdReasons(), std::nullopt);

    // The assets object was made before this change and has already returned the old headline.
    // Seeing the new text shows that it asks the adapter at each read and keeps no copy.
    mediated_->headlineText = "Storm warning";
    EXPECT_EQ(assets->headline(), std::optional<std::string>("Storm warning"));

    auto content = assets->mediaContent();
    ASSERT_TRUE(content);
    // Asking again gives the same object, so a change made to the content is seen by whoever asks
    // later.
    EXPECT_EQ(assets->mediaContent(), content);
    // The first image of the adapter's list becomes the main image, and with no video its shape
    // gives the ratio: 40 / 20 = 2.0.
    EXPECT_EQ(content->mainImage(), mediated_->imageList.front());
    EXPECT_DOUBLE_EQ(content->aspectRatio(), 2.0);
}

TEST_F(MediatedNativeAdTest, AnObjectThatIsNoMediatedNativeAdGivesNoSDKAd) {
    // Both an object of the wrong kind and a null one give a null result, not an exception, so
    // callers have to check what they get.
    EXPECT_FALSE(GADInternalNativeAdFromMediatedNativeAd(std::make_shared<Object>(), GADEventContext::rootContext(),
                                                         GADNativeAdFeatures(), nullptr));
    EXPECT_FALSE(GADInternalNativeAdFromMediatedNativeAd(nullptr, GADEventContext::rootContext(), GADNativeAdFeatures(),
                                                         nullptr));
}

TEST_F(MediatedNativeAdTest, MediaContentShowsTheAdaptersVideoViewOrTheMainImage) {
    auto image = picture(30, 10);
    {
        mediated_->video = true;
        mediated_->videoAspectRatio = 1.5;
        GADMediatedMediaContent content(mediated_, image);
        EXPECT_FALSE(content.mediaView());  // video without a view of its own shows nothing
        // Set after the content was built, yet returned by the next call: a missing view is not
        // remembered.
        mediated_->ownMediaView = UIView::make(CGRectMake(0, 0, 10, 10));
        EXPECT_EQ(content.mediaView(), mediated_->ownMediaView);
        // With video the adapter's own ratio wins; the image would have given 30 / 10 = 3.0.
        EXPECT_DOUBLE_EQ(content.aspectRatio(), 1.5);
        EXPECT_TRUE(content.videoController()->hasVideoContent());
    }
    {
        // Only the video flag changes. The adapter's own view and its ratio of 1.5 are still set
        // from the block above, and both must now be passed over in favour of the image.
        mediated_->video = false;
        GADMediatedMediaContent content(mediated_, image);
        auto view = std::dynamic_pointer_cast<UIImageView>(content.mediaView());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->image(), image->image());
        EXPECT_EQ(view->contentMode(), UIViewContentMode::ScaleAspectFit);
        // The image view is made once and reused, which the replacement of the main image below
        // depends on.
        EXPECT_EQ(content.mediaView(), view);
        EXPECT_DOUBLE_EQ(content.aspectRatio(), 3.0);
        EXPECT_FALSE(content.videoController()->hasVideoContent());

        auto square = picture(8, 8);
        // The new image goes into the view already handed out, so a view on screen changes without
        // being fetched again. Ratio and size follow: 8 / 8 = 1.0 and 8 by 8.
        content.setMainImage(square);
        EXPECT_EQ(content.mainImage(), square);
        EXPECT_EQ(view->image(), square->image());
        EXPECT_DOUBLE_EQ(content.aspectRatio(), 1.0);
        EXPECT_EQ(content.intrinsicContentSize(), CGSizeMake(8, 8));
    }
}

TEST_F(MediatedNativeAdTest, AdapterTimesThatAreNoValidIntervalReadAsZero) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The smallest positive double must come through unchanged, so the rule is not a cut-off near
    // zero. Negative numbers, both infinities, NaN and a missing value all read as 0.
    struct Case {
        std::optional<double> seconds;
        double reads;
    } cases[] = {
        {12.5, 12.5}, {0, 0}, {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
        {-1, 0},      {infinity, 0}, {-infinity, 0}, {std::nan(""), 0}, {std::nullopt, 0},
    };
    // One content object serves all the cases, so duration and current time must be read from the
    // adapter at each call. It needs no main image for that.
    GADMediatedMediaContent content(mediated_, nullptr);
    for (const Case& c : cases) {
        mediated_->videoDuration = c.seconds;
        mediated_->videoTime = c.seconds;
        // The comparison is exact on purpose: EXPECT_DOUBLE_EQ allows a few units in the last
        // place and would accept 0 for the smallest positive double. The -99 only labels the
        // missing value in a failure message.
        EXPECT_EQ(content.duration(), c.reads) << c.seconds.value_or(-99);
        EXPECT_EQ(content.currentTime(), c.reads) << c.seconds.value_or(-99);
    }
}

TEST_F(MediatedNativeAdTest, ClicksTheAdapterReportsCountOnce) {
    // With clicks left to the adapter, its two reports and one SDK click must together give a
    // single pair of notices.
    makeAd(false, true);
    Posts posts({"com.zivire.ad.click.did", "com.zivire.mt.ad.click.record.did"}, ad_, mediated_);
    GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordClick(mediated_);
    GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordClick(mediated_);
    unapprovedClick();  // the SDK's own clicks are not this adapter's concern
    EXPECT_EQ(posts.posts(),
              (std::vector<std::string>{"com.zivire.ad.click.did ad", "com.zivire.mt.ad.click.record.did ad"}));
    // The adapter is not told about clicks when it is the one that reports them.
    EXPECT_TRUE(mediated_->calls.empty());
}

TEST_F(MediatedNativeAdTest, EverySDKClickGoesToTheAdapterWithTheTappedAsset) {
    // With clicks left to the SDK, each tap gives both notices and a call to the adapter. Two taps
    // make four notices, and the adapter's own report after them adds none, unlike the adapter's
    // reports in the test above, repeats are not dropped.
    makeAd(false, false);
    Posts posts({"com.zivire.ad.click.did", "com.zivire.mt.ad.click.record.did"}, ad_, mediated_);
    unapprovedClick();
    unapprovedClick();
    GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordClick(mediated_);
    EXPECT_EQ(posts.posts(), (std::vector<std::string>{"com.zivire.ad.click.did ad", "com.zivire.mt.ad.click.record.did ad",
                                                       "com.zivire.ad.click.did ad", "com.zivire.mt.ad.click.record.did ad"}));
    EXPECT_EQ(mediated_->calls, (std::vector<std::string>{"click 3001 view", "click 3001 view"}));
    // One entry per click, both the controller that makeAd put into the provider.
    EXPECT_EQ(mediated_->viewControllers, (std::vector<std::shared_ptr<UIViewController>>{viewController_, viewController_}));

    // The application's root view controller, set on the ad it received, is the one the adapter
    // presents from next.
    auto publicAd = std::make_shared<GADNativeAd>();
    publicAd->initWithInternalNativeAd(ad_, nullptr);
    auto rootViewController = UIViewController::make();
    publicAd->setRootViewController(rootViewController);
    unapprovedClick();
    EXPECT_EQ(mediated_->viewControllers.back(), rootViewController);
}

TEST_F(MediatedNativeAdTest, ImpressionsGoOneWayOrTheOther) {
    const std::vector<std::string> names{"com.zivire.ad.one-pixel-impression.did", "com.zivire.mt.ad.impression.record.did"};
    {
        // The SDK's event and the adapter's report are both sent, and together they may give only
        // one pair of notices, with nothing passed to the adapter.
        makeAd(true, false);
        Posts posts(names, ad_, mediated_);
        GADPostNotification("com.zivire.ad.impression.did", ad_);
        GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordImpression(mediated_);
        EXPECT_EQ(posts.posts(), (std::vector<std::string>{"com.zivire.ad.one-pixel-impression.did ad",
                                                           "com.zivire.mt.ad.impression.record.did ad"}));
        EXPECT_TRUE(mediated_->calls.empty());
    }
    {
        // A fresh adapter object starts with an empty call list and shares nothing with the ad of
        // the first block. It must be in place before makeAd and Posts, which both take it from
        // mediated_.
        mediated_ = std::make_shared<TestMediatedNativeAd>();
        mediated_->optionalMethods = true;
        makeAd(false, false);
        Posts posts(names, ad_, mediated_);
        GADPostNotification("com.zivire.ad.impression.did", ad_);
        GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordImpression(mediated_);
        // The delegate hears the SDK's own count; the adapter's report is not its concern here.
        EXPECT_EQ(posts.posts(), (std::vector<std::string>{"com.zivire.mt.ad.impression.record.did ad"}));
        // Now the SDK's count is passed on to the adapter, once; the adapter's own report does not
        // come back to it.
        EXPECT_EQ(mediated_->calls, (std::vector<std::string>{"impression"}));
    }
}

TEST_F(MediatedNativeAdTest, OptionalMethodsTheAdapterLacksAreSkipped) {
    // Each event below has an optional adapter method behind it. The missing methods must not stop
    // the click from counting, but no render notice is posted, as the adapter took no view.
    mediated_->optionalMethods = false;
    makeAd(false, false);
    Posts posts({"com.zivire.ad.click.did", "com.zivire.mediated-native.did-render-in-view.did"}, ad_, mediated_);
    track();
    unapprovedClick();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
    EXPECT_EQ(posts.posts(), (std::vector<std::string>{"com.zivire.ad.click.did ad"}));
    EXPECT_TRUE(mediated_->calls.empty());
}

TEST_F(MediatedNativeAdTest, ViewRegistrationReachesTheAdapter) {
    makeAd(false, false);
    Posts posts({"com.zivire.mediated-native.did-render-in-view.did"}, ad_, mediated_);
    track();
    // Removing the view is what leads to "untrack view"; the ad itself is still alive at this
    // point.
    GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
    EXPECT_EQ(posts.posts(), (std::vector<std::string>{"com.zivire.mediated-native.did-render-in-view.did ad"}));
    EXPECT_EQ(mediated_->calls, (std::vector<std::string>{"render view 3001 / 3003", "untrack view"}));
    // The render call hands over the view controller too. There is one entry for two calls, so
    // untracking adds none.
    EXPECT_EQ(mediated_->viewControllers, std::vector<std::shared_ptr<UIViewController>>{viewController_});
    // Release is the other path to an untrack call, so this checks that a view already removed is
    // not reported a second time.
    ad_.reset();
    pump();
    EXPECT_EQ(mediated_->calls.size(), 2u);  // the view was already released
}

TEST_F(MediatedNativeAdTest, ReleasingTheAdWithAViewRegisteredTellsTheAdapter) {
    makeAd(false, false);
    track();
    std::weak_ptr<TestMediatedNativeAd> weakMediated = mediated_;
    // Moving leaves mediated_ null, so this local is the test's only owning reference and the
    // adapter object's lifetime can be checked at the end.
    auto mediated = std::move(mediated_);
    std::weak_ptr<GADInternalNativeAd> weakAd = ad_;
    // The view is still registered. The ad must go away all the same, so neither the shared
    // tracker nor the monitor may own it in a way that keeps it alive.
    ad_.reset();
    pump();
    EXPECT_TRUE(weakAd.expired());
    EXPECT_EQ(mediated->calls, (std::vector<std::string>{"render view 3001 / 3003", "untrack view"}));
    // Once the test lets go, nothing else may hold the adapter's object; a reference left in the
    // monitor or the assets would keep the weak pointer valid.
    mediated.reset();
    EXPECT_TRUE(weakMediated.expired());
}

TEST_F(MediatedNativeAdTest, ScreenEventsBecomeTheSDKAdsOwn) {
    makeAd(false, false);
    Posts posts({"com.zivire.mt.ad.present.will", "com.zivire.mt.presenter.dismiss.will",
                 "com.zivire.mt.presenter.dismiss.did"},
                ad_, mediated_);
    // These reports are made on the adapter's object, but the notices must carry the SDK ad as
    // sender and keep their order.
    GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdWillPresentScreen(mediated_);
    GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdWillDismissScreen(mediated_);
    GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidDismissScreen(mediated_);
    EXPECT_EQ(posts.posts(), (std::vector<std::string>{"com.zivire.mt.ad.present.will ad",
                                                       "com.zivire.mt.presenter.dismiss.will ad",
                                                       "com.zivire.mt.presenter.dismiss.did ad"}));
}

TEST_F(MediatedNativeAdTest, VideoEventsReachTheVideoControllerOnlyForAnAdWithVideo) {
    const std::vector<std::string> names{"com.zivire.ad.action.video.play.did", "com.zivire.ad.action.video.pause.did",
                                         "com.zivire.ad.action.video.ended.did", "com.zivire.ad.action.video.muted.did",
                                         "com.zivire.ad.action.video.unmuted.did"};
    // The lambda captures the fixture, not the adapter object, so the second run uses the
    // mediated_ assigned between the two runs.
    auto playThrough = [this] {
        GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidPlayVideo(mediated_);
        GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidPauseVideo(mediated_);
        GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidEndVideoPlayback(mediated_);
        // Muting and unmuting are posted directly as notices from the adapter's object, where the
        // three events above go through the notification source.
        GADPostNotification("com.zivire.mediated-native.mute-video.did", mediated_);
        GADPostNotification("com.zivire.mediated-native.unmute-video.did", mediated_);
    };
    {
        makeAd(false, false);
        Posts posts(names, ad_, mediated_);
        playThrough();
        EXPECT_TRUE(posts.posts().empty());
    }
    mediated_ = std::make_shared<TestMediatedNativeAd>();
    // Set before makeAd, so the ad has video from the moment its monitor is made.
    mediated_->video = true;
    makeAd(false, false);
    Posts posts(names, ad_, mediated_);
    playThrough();
    // All five notices read "video" because they carry the ad's video controller as their object.
    EXPECT_EQ(posts.posts(), (std::vector<std::string>{
                                 "com.zivire.ad.action.video.play.did video", "com.zivire.ad.action.video.pause.did video",
                                 "com.zivire.ad.action.video.ended.did video", "com.zivire.ad.action.video.muted.did video",
                                 "com.zivire.ad.action.video.unmuted.did video"}));
}

}  // namespace

namespace {

// An adapter's native ad whose every call throws, as outside code may.
struct ThrowingMediatedNativeAd : TestMediatedNativeAd {
    // Marked noreturn so that the overrides below can end in this call without returning a value.
    [[noreturn]] static void fail() { throw std::runtime_error("adapter fault"); }
    std::optional<std::string> headline() const override { fail(); }
    std::optional<GADNativeAdImages> images() const override { fail(); }
    std::optional<std::string> body() const override { fail(); }
    std::shared_ptr<GADNativeAdImage> icon() const override { fail(); }
    std::optional<std::string> advertiser() const override { fail(); }
    std::optional<platform::Value::Dictionary> extraAssets() const override { fail(); }
    // Throws when the adapter is merely asked whether it has the method, before any view is handed
    // over.
    bool implementsDidRenderInView() const override { fail(); }
    void didRecordImpression() override { fail(); }
    void didRecordClickOnAssetWithName(const std::string&, const std::shared_ptr<UIView>&,
                                       const std::shared_ptr<UIViewController>&) override {
        fail();
    }
    void didUntrackView(const std::shared_ptr<UIView>&) override { fail(); }
    std::shared_ptr<UIView> mediaView() const override { fail(); }
    std::optional<bool> hasVideoContent() const override { fail(); }
    std::optional<double> duration() const override { fail(); }
};

}  // namespace

TEST_F(MediatedNativeAdTest, WhatTheAdaptersObjectThrowsIsCaughtAndItsAssetsReadAsNone) {
    // Held through the base pointer, so the fixture's helpers work unchanged and reach the
    // throwing overrides by virtual dispatch.
    mediated_ = std::make_shared<ThrowingMediatedNativeAd>();
    mediated_->optionalMethods = true;
    makeAd(false, false);
    Posts posts({"com.zivire.ad.click.did", "com.zivire.mediated-native.did-render-in-view.did"}, ad_, mediated_);
    auto assets = ad_->assets();
    EXPECT_EQ(assets->headline(), std::nullopt);
    EXPECT_EQ(assets->body(), std::nullopt);
    EXPECT_EQ(assets->images(), std::nullopt);
    EXPECT_FALSE(assets->icon());
    EXPECT_EQ(assets->extraAssets(), std::nullopt);
    // This method is not overridden and still answers, so a failure in one asset does not spoil
    // the others.
    EXPECT_EQ(assets->callToAction(), std::optional<std::string>("Open"));
    auto content = assets->mediaContent();
    ASSERT_TRUE(content);
    // The image list could not be read, so there is no main image, yet the content object itself
    // exists and can be used.
    EXPECT_FALSE(content->mainImage());
    // A duration that throws reads as zero, like the invalid intervals tested earlier.
    EXPECT_DOUBLE_EQ(content->duration(), 0.0);

    // From here on each step leads to an adapter call that throws: registration, impression, click
    // and removal. An exception that escaped from one of them would fail the test before the final
    // check.
    track();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    unapprovedClick();
    GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
    ad_.reset();
    pump();
    // The click still counts; the view the adapter failed to take is not reported as rendered.
    EXPECT_EQ(posts.posts(), (std::vector<std::string>{"com.zivire.ad.click.did ad"}));
}
