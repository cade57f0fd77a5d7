// Native ad views in a window: registration through the native ad view's outlets and the
// attribution of taps to assets, the AdChoices badge and the ad view as a whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/logging/GADEventLog.h"
#include "AdsUITest.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/devtools/gesture/GADTwoFingersLongPressGestureRecognizer.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAdViewMonitor.h"
#include "ads/native/tracking/GADNativeClickConfirmingViewMonitor.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "ads/native/views/GADAdChoicesView.h"
#include "ads/native/views/GADNativeAdAttributionView.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/native/views/GADNativeAdViewContent.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/overlay/GADOverlayView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/net/URLComponents.h"
#include "platform/ui/window/WindowCanvas.h"
#include "platform/web/WKWebView.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UILabel.h"
#include "tests/ads/native/StubMediaContent.h"

namespace {

using namespace platform;

// One recorded click notification, copied out of its user info so that a test can look at it after
// the notification is gone. A key the notification lacks leaves its field at the default: an empty
// name, a null view, an empty environment or no click type.
struct Click {
    std::string name;
    std::shared_ptr<UIView> view;
    Value::Dictionary environment;
    std::optional<int64_t> clickType;
};

// The public side of a native ad, as a native ad view sees it.
struct FakeNativeAd : GADNativeAdViewContent {
    // The tests fill these fields before they hand the object to a native ad view; the getters
    // below just return them. A field left null stands for an ad without that part, as `media`
    // does wherever a test has no use for media content.
    std::shared_ptr<GADInternalNativeAd> ad;
    std::shared_ptr<UIView> adChoices;
    std::shared_ptr<GADMediaContent> media;
    // Keeps each report in the order it came, so that a test can compare the whole sequence and
    // notice an extra report as well as a wrong one.
    std::vector<bool> renderedReports;
    std::shared_ptr<GADInternalNativeAd> internalNativeAd() const override { return ad; }
    std::shared_ptr<UIView> adChoicesContentView() const override { return adChoices; }
    std::shared_ptr<GADMediaContent> mediaContent() const override { return media; }
    void reportIsMediaContentRendered(bool rendered) override { renderedReports.push_back(rendered); }
};

// Returns a pointer into the dictionary itself, or null when the key is absent. The pointer holds
// just as long as the dictionary lives unchanged, and callers that dereference it at once rely on
// the key being there.
const Value* item(const Value::Dictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

// The click's point signal: the asset and the point in the ad view.
void expectClickSignal(const Click& click, const std::string& assetID, double x, double y) {
    // The signal is a dictionary in the click's environment and the point a second dictionary
    // inside it. A failed ASSERT here returns from this helper alone, so the calling test still
    // runs its next lines.
    const Value* signal = item(click.environment, "click_signal");
    ASSERT_TRUE(signal && signal->asDictionary());
    EXPECT_EQ(item(*signal->asDictionary(), "asset_id")->stringValue(), assetID);
    const Value* point = item(*signal->asDictionary(), "click_point");
    ASSERT_TRUE(point && point->asDictionary());
    // The coordinates are compared exactly, which suits the whole-number frames and points that
    // the tests use.
    EXPECT_EQ(item(*point->asDictionary(), "x")->doubleValue(), x);
    EXPECT_EQ(item(*point->asDictionary(), "y")->doubleValue(), y);
    EXPECT_EQ(item(*point->asDictionary(), "relative_to")->stringValue(), "ad_view");
}

// An image of one even colour: four bytes a pixel, each of them 200. A 20 x 20 icon thus takes
// 1600 bytes. The size matters to the tests more than the colour, since the badge's icon view is
// expected to take it over.
std::shared_ptr<GADNativeAdImage> iconImage(size_t width, size_t height) {
    return std::make_shared<GADNativeAdImage>(
        UIImage::imageWithCGImage(CGImage::make(width, height, std::vector<uint8_t>(width * height * 4, 200))));
}

// Taps a real window and looks at what the ad's monitor posts. A test makes an ad with makeAd,
// puts a view on window_ and registers it for the ad, either directly with the shared
// GADNativeAdViewTracker or through a GADNativeAdView. It then taps in window coordinates; the
// observer set up by makeAd turns each click notification into an entry of clicks_, where the test
// checks asset, view and point.
class NativeAdViewTapTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        // The base class is set up before the window is made and torn down last, so that the
        // fixture's own steps run while the test environment stands.
        AdsUITest::SetUp();
        window_ = makeWindow(makeScene());
    }
    void TearDown() override {
        // The observer's callback writes to this fixture, so it goes first: nothing posted during
        // the steps below can then reach clicks_.
        token_.reset();
        // The tracker is a shared instance that outlives the test, so a registration left in it
        // would carry over into the next one. Just the ad last put in ad_ is removed here; a test
        // that replaces ad_ in a loop has to remove the earlier ads itself.
        if (ad_) GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // An ad with its view monitor, whose clicks are recorded.
    void makeAd(const Value::Dictionary& configuration = {}, bool handlesClicks = true,
                const std::shared_ptr<GADMediaContentDisplaying>& mediaContent = nullptr, const char* adType = "6") {
        // Replaces the ad of an earlier call. Its registration with the shared tracker is not
        // touched, and clicks_ is not cleared either, so a loop that calls makeAd repeatedly has
        // to see to both.
        ad_ = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), adType,
                                                    GADNativeAdFeatures(configuration, {}));
        // The monitor gets the same configuration as the ad's features, so that settings such as
        // the swipe direction or the disabled debug dialog reach it whichever of the two it reads.
        monitor_ = GADNativeAdViewMonitor::make(ad_, handlesClicks, mediaContent, nullptr, configuration);
        ad_->addMonitor(monitor_);
        // Observes this one ad, so clicks posted for another ad do not show up in clicks_. Storing
        // the new token also lets go of the one held for the previous ad.
        token_ = GADNotificationCenter::sharedInstance()->addObserverForName(
            kGADNativeAdUnapprovedClickDid, ad_, nullptr, [this](const GADNotification& n) {
                Click click;
                if (const Value* name = item(n.userInfo, kGADTappedAssetNameKey)) click.name = name->stringValue();
                // A click need not carry a view: the publisher's custom gesture is recorded with a
                // null one.
                click.view = n.userInfoObject<UIView>(kGADTappedAssetViewKey);
                if (const Value* environment = item(n.userInfo, kGADClickEnvironmentKey); environment && environment->asDictionary()) {
                    click.environment = *environment->asDictionary();
                }
                if (const Value* type = item(n.userInfo, kGADClickTypeKey)) click.clickType = type->integerValue();
                clicks_.push_back(click);
            });
    }
    // The name of every click of one tap at the point, "" for none.
    std::string tapName(CGPoint point) {
        // Clearing first means that clicks_ holds just this tap's clicks afterwards, which is what
        // lets tests read clicks_.front() or clicks_[0] right after a call. It also invalidates
        // references into clicks_ taken before.
        clicks_.clear();
        clock_->advance(1);  // never the second tap of a series
        window_->tap(point);
        // The result is the first click's name. Where a second click for the same tap would be
        // wrong, the test checks clicks_.size() as well.
        return clicks_.empty() ? "" : clicks_.front().name;
    }
    // Sets the ad, with the SDK's "Ad" badge, on `adView` and lays it out.
    std::shared_ptr<FakeNativeAd> showAdWithBadge(GADNativeAdView& adView) {
        // The ad and its badge are filled in before setNativeAd, because the view takes them from
        // this object when it is set. The object is returned so that the test can follow the badge
        // through `adChoices`.
        auto nativeAd = std::make_shared<FakeNativeAd>();
        nativeAd->ad = ad_;
        GADNativeAdAttribution attribution({{"text", Value("Ad")}}, {iconImage(16, 16)});
        nativeAd->adChoices = GADNativeAdAttributionView::make(attribution);
        adView.setNativeAd(nativeAd);
        // Gives the badge its final frame and order among the subviews, which the callers check
        // straight away.
        adView.layoutIfNeeded();
        return nativeAd;
    }
    // The frame is in the parent's coordinates. Each new view goes in front of its earlier
    // siblings, so the order of the calls decides which of two overlapping views is the frontmost.
    static std::shared_ptr<UIView> at(const std::shared_ptr<UIView>& parent, CGRect frame) {
        auto view = UIView::make(frame);
        parent->addSubview(view);
        return view;
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<GADInternalNativeAd> ad_;
    // Set by makeAd alone. It stays null in the tests that build ad_ themselves to choose the
    // badge's position, and those record no clicks.
    std::shared_ptr<GADNativeAdViewMonitor> monitor_;
    std::shared_ptr<GADObserverToken> token_;
    std::vector<Click> clicks_;
};

TEST_F(NativeAdViewTapTest, TapsGoToTheFrontmostVisibleClickableAssetUnderTheFinger) {
    // With this setting off the view is tracked as soon as it is registered, so the test can tap
    // at once. Tests that leave the setting alone pump the run loop or wait for trackedView()
    // first.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
    makeAd();
    auto adView = at(window_, CGRectMake(0, 100, 300, 250));
    auto headline = at(adView, CGRectMake(10, 10, 200, 30));
    auto body = at(adView, CGRectMake(10, 50, 200, 60));
    auto advertiser = at(adView, CGRectMake(100, 60, 150, 60));  // in front of the body where they overlap
    auto image = at(adView, CGRectMake(200, 150, 90, 90));
    auto icon = at(image, CGRectMake(10, 10, 40, 40));  // nested in the image
    auto rating = at(adView, CGRectMake(10, 200, 80, 40));
    auto store = at(adView, CGRectMake(220, 10, 70, 30));
    store->setHidden(true);
    auto price = at(adView, CGRectMake(10, 125, 100, 40));
    auto action = at(adView, CGRectMake(60, 130, 100, 40));  // in front of the price, registered before it
    // The tracker maps asset names to views. The first list holds the assets that take clicks, the
    // second those that do not. The call to action is put first on purpose: it must win over the
    // price because it lies in front, not because of its place in the list.
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    tracker->registerClickableAssetViews({{"3002", action},
                                          {"3001", headline},
                                          {"3004", body},
                                          {"3005", advertiser},
                                          {"3008", image},
                                          {"3003", icon},
                                          {"3006", store},
                                          {"3007", price}},
                                         {{"3009", rating}});
    GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad_);

    struct Case {
        const char* what;
        CGPoint point;  // window coordinates
        const char* name;
    };
    // The points are in the window, 100 points below the ad view's own coordinates. The body
    // covers y 150 to 210 and the advertiser y 160 to 220, so (150, 180) lies in both and the
    // front one gets the click. A tap on the rating posts nothing, while one on the hidden store
    // or on empty space counts for the ad view as a whole, under 3099.
    const Case cases[] = {
        {"headline alone", {20, 120}, "3001"},
        {"body alone", {50, 170}, "3004"},
        {"where the advertiser lies over the body", {150, 180}, "3005"},
        {"price alone", {20, 230}, "3007"},
        {"where the action, registered first, lies over the price", {80, 245}, "3002"},
        {"icon nested in the image", {220, 270}, "3003"},
        {"image outside the icon", {280, 330}, "3008"},
        {"non-clickable rating", {20, 310}, ""},
        {"hidden store", {260, 120}, "3099"},
        {"empty space", {150, 345}, "3099"},
    };
    for (const auto& c : cases) EXPECT_EQ(tapName(c.point), c.name) << c.what;

    // Taps again at two of the points, because the loop above compared names and left just the
    // last tap in clicks_. A click on the whole ad names the ad view itself as the tapped view.
    tapName(CGPointMake(150, 345));
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].view, adView);
    tapName(CGPointMake(150, 180));
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].view, advertiser);
    // The signal's point is in the ad view: the window's (150, 180) less the ad view's origin (0,
    // 100) gives (150, 80).
    expectClickSignal(clicks_[0], "3005", 150, 80);
    EXPECT_TRUE(clicks_[0].environment.contains("asset_view_signal"));
}

TEST_F(NativeAdViewTapTest, AClickOnTheVideoPageClicksTheMediaViewAtThePointItReports) {
    // A media content shown by a web ad view, whose page reports the taps on its video.
    auto page = GADWebAdView::make(CGRectMake(5, 5, 260, 140), GADEventContext::rootContext());
    // The monitor is given this content when the ad is made, and the content's view is the page.
    // That is how an action sent by the page finds its way to this ad's monitor.
    auto content = std::make_shared<StubMediaContent>();
    content->view = page;
    makeAd({}, true, content);
    auto adView = at(window_, CGRectMake(0, 100, 300, 250));
    auto media = at(adView, CGRectMake(10, 100, 280, 150));
    media->addSubview(page);
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    tracker->registerClickableAssetViews({{"3010", media}}, {});
    GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad_);
    // The setting for immediate tracking is left alone here, so the registration needs a turn of
    // the run loop before the page's action is sent.
    pump();

    // The page's own action, as the bridge delivers it (query names lower-cased).
    GADActionURLHandler::make(page)->handleActionURLRequest(
        URLRequest(*URL::fromString("raru://creative/videoClicked?touchX=12&touchY=34")));
    pump();
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].name, "3010");
    // The tapped view is the media view registered as the asset, not the web view that reported
    // the touch.
    EXPECT_EQ(clicks_[0].view, media);
    // (12, 34) in the web view, which lies at (5, 5) in the media view, at (10, 100) in the ad view.
    expectClickSignal(clicks_[0], "3010", 27, 139);
}

TEST_F(NativeAdViewTapTest, AVideoClickAfterTheMediaViewWentIsReportedAndPostsNothing) {
    auto page = GADWebAdView::make(CGRectMake(0, 0, 280, 150), GADEventContext::rootContext());
    auto content = std::make_shared<StubMediaContent>();
    content->view = page;
    makeAd({}, true, content, "3");
    // The test still holds the page, so its action can be sent, but the media content no longer
    // leads to a view. The order matters: the monitor has to be made while the page is still the
    // content's view.
    content->view = nullptr;
    std::vector<std::string> errorEvents;
    // The callback refers to a local vector, so the observer is taken off again before the test
    // ends. The checks come after that and do not return early past it.
    GADSetErrorEventObserverForTesting([&errorEvents](const std::string& message) { errorEvents.push_back(message); });
    GADActionURLHandler::make(page)->handleActionURLRequest(
        URLRequest(*URL::fromString("raru://creative/videoClicked?touchX=12&touchY=34")));
    pump();
    GADSetErrorEventObserverForTesting(nullptr);
    EXPECT_TRUE(clicks_.empty());
    EXPECT_EQ(errorEvents,
              std::vector<std::string>{"Error handling video click on native ad object whose media view doesn't exist."});
}

TEST_F(NativeAdViewTapTest, AVideoClickInAMediaViewThatIsNoAssetCountsOnlyForACustomAd) {
    struct Case {
        const char* adType;
        const char* name;  // "" for no click
    };
    // Both rounds build the same views and send the same action; just the ad type differs. The
    // media view is left out of the asset list and a headline is registered instead, so the click
    // cannot be put down to a registered media asset.
    for (const Case& c : {Case{"6", ""}, Case{"3", "_videoMediaView"}}) {
        SCOPED_TRACE(c.adType);
        auto page = GADWebAdView::make(CGRectMake(0, 0, 280, 150), GADEventContext::rootContext());
        auto content = std::make_shared<StubMediaContent>();
        content->view = page;
        makeAd({}, true, content, c.adType);
        auto adView = at(window_, CGRectMake(0, 100, 300, 250));
        auto media = at(adView, CGRectMake(10, 100, 280, 150));
        media->addSubview(page);
        auto tracker = std::make_shared<GADNativeAssetViewTracker>();
        tracker->registerClickableAssetViews({{"3001", at(adView, CGRectMake(10, 10, 280, 20))}}, {});
        GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad_);
        pump();
        // Entries from the round before would still be there, since makeAd does not clear them.
        clicks_.clear();
        GADActionURLHandler::make(page)->handleActionURLRequest(
            URLRequest(*URL::fromString("raru://creative/videoClicked?touchX=12&touchY=34")));
        pump();
        // Done before the checks, because the ASSERT below may leave the test and the next round
        // replaces ad_.
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
        ASSERT_EQ(clicks_.size(), std::string(c.name).empty() ? 0u : 1u);
        if (clicks_.empty()) continue;
        EXPECT_EQ(clicks_[0].name, c.name);
        EXPECT_EQ(clicks_[0].view, media);
        // The page lies at the media view's origin here, so just the media view's offset is added:
        // 12 + 10 = 22 and 34 + 100 = 134.
        expectClickSignal(clicks_[0], c.name, 22, 134);
    }
}

TEST_F(NativeAdViewTapTest, TheAttributionBadgeTakesTapsOnItsIconAndTextUnlessItIsHiddenOrNotClickable) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
    makeAd();
    auto adView = at(window_, CGRectMake(0, 100, 300, 250));
    // The headline spans the full width under the badge. A tap that passes through the badge
    // therefore shows up as 3001 instead of hitting nothing.
    auto headline = at(adView, CGRectMake(0, 0, 300, 60));
    GADNativeAdAttribution attribution({{"text", Value("Ad")}, {"text_size", Value(12.0)}}, {iconImage(20, 20)});
    auto badge = GADNativeAdAttributionView::make(attribution);
    adView->addSubview(badge);
    badge->setFrame(CGRectMake(240, 0, 60, 20));
    badge->layoutIfNeeded();
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    tracker->registerClickableAssetViews({{"3001", headline}}, {});
    // The badge is given to the tracker apart from the asset lists. Its icon and its text then
    // click under names of their own, 3011 and 3012, although neither was registered by name.
    tracker->setAdChoicesContentView(badge);
    GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad_);
    window_->layoutIfNeeded();

    // Converting to a null view gives window coordinates, which is what tapName takes. The icon's
    // and the text's places come from the badge's own layout, so the layout has to be done before
    // they are read.
    const CGRect iconFrame = badge->convertRectToView(badge->iconView()->frame(), nullptr);
    const CGRect textFrame = badge->convertRectToView(badge->textView()->frame(), nullptr);
    ASSERT_EQ(iconFrame.size, CGSizeMake(20, 20));
    EXPECT_EQ(tapName(CGPointMake(CGRectGetMidX(iconFrame), CGRectGetMidY(iconFrame))), "3011");
    EXPECT_EQ(clicks_.front().view, badge->iconView());
    EXPECT_EQ(tapName(CGPointMake(CGRectGetMidX(textFrame), CGRectGetMidY(textFrame))), "3012");
    EXPECT_EQ(clicks_.front().view, badge->textView());

    badge->setHidden(true);
    // A hidden badge lets the tap through to the headline that lies under it.
    EXPECT_EQ(tapName(CGPointMake(CGRectGetMidX(iconFrame), CGRectGetMidY(iconFrame))), "3001");
    badge->setHidden(false);

    // Now 3013 stands among the assets that take no clicks. The view given for it is an unrelated
    // empty one, so it is the name that turns the badge off. The taps below post nothing at all:
    // the badge still covers the headline, and they do not fall through to 3001 as they did when
    // it was hidden.
    tracker->registerClickableAssetViews({{"3001", headline}}, {{"3013", UIView::make()}});
    tracker->setAdChoicesContentView(badge);
    EXPECT_EQ(tapName(CGPointMake(CGRectGetMidX(iconFrame), CGRectGetMidY(iconFrame))), "");
    EXPECT_EQ(tapName(CGPointMake(CGRectGetMidX(textFrame), CGRectGetMidY(textFrame))), "");
}

TEST_F(NativeAdViewTapTest, WithoutClickHandlingTapsPostNothingButAConfiguredSwipeStillClicks) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
    // The second argument turns click handling off, and the configuration asks for a swipe. The
    // tracker registered below holds no assets, so a click can be reported just for the ad as a
    // whole.
    makeAd({{"swipe_gesture_direction", Value(int64_t(2))}}, false);
    auto adView = at(window_, CGRectMake(0, 100, 300, 250));
    GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, std::make_shared<GADNativeAssetViewTracker>(), ad_);
    EXPECT_EQ(tapName(CGPointMake(150, 200)), "");

    clicks_.clear();
    // The finger moves 100 points to the left in two steps, with the test clock moved on by 0.05
    // seconds before each. Without those steps the whole movement would happen at a single
    // instant.
    auto finger = window_->beginTouch(CGPointMake(250, 200));
    clock_->advance(0.05);
    window_->moveTouch(finger, CGPointMake(200, 200));
    clock_->advance(0.05);
    window_->moveTouch(finger, CGPointMake(150, 200));
    window_->endTouch(finger);
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].name, "3099");
    EXPECT_EQ(clicks_[0].clickType, 2);
    EXPECT_TRUE(clicks_[0].environment.contains("touch_signal"));
    EXPECT_TRUE(clicks_[0].environment.contains("click_signal"));

    // The publisher's custom click gesture, as the public ad posts it, goes on as a click of the
    // same type and asset, at no point.
    clicks_.clear();
    GADPostNotification("com.zivire.native-ad.custom-click-gesture.did", ad_,
                        Value::Dictionary{{"click_type", Value(int64_t(2))}, {"tapped_asset_name", Value("3099")}});
    pump();
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].name, "3099");
    EXPECT_EQ(clicks_[0].clickType, 2);
    // The posted notification names an asset but no view and no touch point, so the click carries
    // a null view and its signal the point (0, 0).
    EXPECT_EQ(clicks_[0].view, nullptr);
    expectClickSignal(clicks_[0], "3099", 0, 0);
    EXPECT_TRUE(clicks_[0].environment.contains("touch_signal"));
}

TEST_F(NativeAdViewTapTest, GesturesOfAnotherViewRunAlongsideOnlyWhenTheSettingAllowsIt) {
    auto adView = at(window_, CGRectMake(0, 100, 300, 250));
    auto elsewhere = at(window_, CGRectMake(0, 400, 300, 100));
    // The recognizers do nothing when they fire. They are there for the views they are attached
    // to, two on one view and one on another, which is what the monitor's answer depends on.
    auto mine = std::make_shared<UITapGestureRecognizer>([](UIGestureRecognizer&) {});
    auto alsoMine = std::make_shared<UITapGestureRecognizer>([](UIGestureRecognizer&) {});
    auto theirs = std::make_shared<UITapGestureRecognizer>([](UIGestureRecognizer&) {});
    adView->addGestureRecognizer(mine);
    adView->addGestureRecognizer(alsoMine);
    elsewhere->addGestureRecognizer(theirs);
    makeAd();
    EXPECT_TRUE(monitor_->gestureRecognizerShouldRecognizeSimultaneously(*mine, *alsoMine));
    EXPECT_FALSE(monitor_->gestureRecognizerShouldRecognizeSimultaneously(*mine, *theirs));
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"native_simultaneous_gesture_recognizer", Value(true)}});
    // A new monitor is made after the setting changes, so the check does not depend on whether the
    // setting is read when the monitor is made or when it is asked.
    makeAd();
    EXPECT_TRUE(monitor_->gestureRecognizerShouldRecognizeSimultaneously(*mine, *theirs));
}

TEST_F(NativeAdViewTapTest, ANativeAdViewRegistersItsOutletsAndATapOnTheHeadlineClicksIt) {
    makeAd();
    auto adView = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 320, 300));
    window_->addSubview(adView);
    auto headline = std::make_shared<UILabel>(CGRectMake(10, 10, 200, 30));
    headline->setText("Sonvale Radio");
    adView->addSubview(headline);
    auto body = std::make_shared<UILabel>(CGRectMake(10, 50, 300, 40));
    adView->addSubview(body);
    auto media = std::make_shared<GADMediaView>(CGRectMake(10, 100, 300, 150));
    adView->addSubview(media);
    // The outlets are set before the ad here. The headline is later replaced while the ad is
    // shown, so both orders are covered.
    adView->setHeadlineView(headline);
    adView->setBodyView(body);
    adView->setMediaView(media);
    EXPECT_FALSE(headline->isUserInteractionEnabled());  // taps go through to the ad view

    auto nativeAd = std::make_shared<FakeNativeAd>();
    nativeAd->ad = ad_;
    GADNativeAdAttribution attribution({{"text", Value("Ad")}}, {iconImage(16, 16)});
    nativeAd->adChoices = GADNativeAdAttributionView::make(attribution);
    adView->setNativeAd(nativeAd);
    // Setting the ad registers the view, but tracking may start on a later turn of the run loop. A
    // tap made before that could be lost, so the test waits for it.
    ASSERT_TRUE(adstest::waitUntil([&] { return monitor_->trackedView() == adView; }));
    EXPECT_EQ(GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad_), adView);
    adView->layoutIfNeeded();

    // The badge sits in the top right corner, in front of the application's views.
    EXPECT_EQ(nativeAd->adChoices->superview(), adView);
    EXPECT_EQ(adView->subviews().back(), nativeAd->adChoices);
    // In window coordinates the ad view spans x 0 to 320 and starts at y 100, hence the 320 and
    // 100 expected below.
    const CGRect badge = nativeAd->adChoices->convertRectToView(nativeAd->adChoices->bounds(), nullptr);
    EXPECT_EQ(CGRectGetMaxX(badge), 320);
    EXPECT_EQ(CGRectGetMinY(badge), 100);

    EXPECT_EQ(tapName(CGPointMake(50, 125)), "3001");
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].view, headline);
    const auto* assets = item(clicks_[0].environment, "asset_view_signal")->asDictionary();
    ASSERT_TRUE(assets);
    // The asset signal describes assets by name, and the headline's entry carries the label's
    // text. That is why this test uses real labels where others use plain views.
    EXPECT_EQ(item(*item(*assets, "3001")->asDictionary(), "text")->stringValue(), "Sonvale Radio");
    EXPECT_EQ(tapName(CGPointMake(50, 170)), "3004");
    // Two points in from the badge's right edge lies its icon, so the click is 3011 and not the
    // text's 3012.
    EXPECT_EQ(tapName(CGPointMake(CGRectGetMaxX(badge) - 2, CGRectGetMidY(badge))), "3011");

    // Another view takes the headline outlet: it clicks as the headline, the old one no more.
    auto newHeadline = std::make_shared<UILabel>(CGRectMake(10, 260, 200, 30));
    adView->addSubview(newHeadline);
    adView->setHeadlineView(newHeadline);
    // The new label covers y 360 to 390 in the window, below the media view that ends at 350. The
    // change of outlet takes effect without setting the ad again.
    EXPECT_EQ(tapName(CGPointMake(50, 375)), "3001");
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0].view, newHeadline);
    // The old label is still a subview at this point, but it is no longer an asset. The tap on it
    // counts for the ad view as a whole.
    EXPECT_EQ(tapName(CGPointMake(50, 125)), "3099");

    // Given up, the view no longer clicks for the ad.
    adView->setNativeAd(nullptr);
    EXPECT_EQ(monitor_->trackedView(), nullptr);
    EXPECT_EQ(tapName(CGPointMake(50, 125)), "");
}

// Each of the eleven outlets, each view in a cell of its own, clicks under its own asset name.
// The application shows the AdChoices content in its own AdChoices view, and the media content
// has a view of its own (without one, a tap on the media view clicks nothing).
TEST_F(NativeAdViewTapTest, EachOutletClicksUnderItsOwnAssetName) {
    auto content = std::make_shared<StubMediaContent>();
    content->view = UIView::make(CGRectMake(0, 0, 100, 60));
    makeAd({{"allow_pub_rendered_attribution", Value(true)}}, true, content);
    auto adView = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 330, 300));
    window_->addSubview(adView);
    // Three columns, with 105 points from one cell to the next across and 70 down. Index 10 is
    // column 1 of row 3, so its frame is (115, 220, 100, 60). The gaps keep neighbours apart, so
    // no tap can land in two cells.
    auto cell = [](int index) { return CGRectMake(10 + (index % 3) * 105, 10 + (index / 3) * 70, 100, 60); };
    adView->setHeadlineView(at(adView, cell(0)));
    adView->setCallToActionView(at(adView, cell(1)));
    adView->setIconView(at(adView, cell(2)));
    adView->setBodyView(at(adView, cell(3)));
    adView->setAdvertiserView(at(adView, cell(4)));
    adView->setStoreView(at(adView, cell(5)));
    adView->setPriceView(at(adView, cell(6)));
    adView->setImageView(at(adView, cell(7)));
    adView->setStarRatingView(at(adView, cell(8)));
    auto media = std::make_shared<GADMediaView>(cell(9));
    adView->addSubview(media);
    adView->setMediaView(media);
    auto choices = std::make_shared<GADAdChoicesView>(cell(10));
    adView->addSubview(choices);
    adView->setAdChoicesView(choices);
    auto nativeAd = std::make_shared<FakeNativeAd>();
    nativeAd->ad = ad_;
    nativeAd->adChoices = UIView::make(CGRectMake(0, 0, 40, 20));
    adView->setNativeAd(nativeAd);
    ASSERT_TRUE(adstest::waitUntil([&] { return monitor_->trackedView() == adView; }));
    adView->layoutIfNeeded();
    // The configuration allows the application to render the attribution, and the outlet is set,
    // so the content moves into the application's view and not into a corner of the ad view.
    ASSERT_EQ(nativeAd->adChoices->superview(), choices);

    // The names stand in the order in which the outlets were given their cells above. A new outlet
    // needs its cell and its name at the same index, and the loop's limit raised.
    const char* expected[] = {"3001", "3002", "3003", "3004", "3005", "3006", "3007", "3008", "3009", "3010", "3013"};
    for (int index = 0; index < 11; ++index) {
        const CGRect frame = cell(index);
        // The cells are in the ad view's coordinates, so its y origin of 100 is added. For cell 10
        // that gives a tap at (165, 350).
        EXPECT_EQ(tapName(CGPointMake(CGRectGetMidX(frame), 100 + CGRectGetMidY(frame))), expected[index]) << "cell " << index;
    }
    // A tap in the AdChoices view is the content's; the view itself is registered under its name.
    EXPECT_EQ(adView->assetViewTracker()->assetNameForView(choices.get()), std::optional<std::string>("3013"));
    adView->setNativeAd(nullptr);
}

// The debug gesture comes with the ad's view unless the ad's configuration turns it off.
TEST_F(NativeAdViewTapTest, TheAdsViewGetsTheDebugGestureUnlessTheConfigurationTurnsItOff) {
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        size_t recognizers;
    };
    const Case cases[] = {
        {"on by default", {}, 1},
        {"turned off", {{"debug_dialog_disabled", Value(true)}}, 0},
        {"explicitly on", {{"debug_dialog_disabled", Value(false)}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeAd(c.configuration);
        auto adView = at(window_, CGRectMake(0, 100, 300, 250));
        auto tracker = std::make_shared<GADNativeAssetViewTracker>();
        GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad_);
        ASSERT_TRUE(adstest::waitUntil([&] { return monitor_->trackedView() == adView; }));
        size_t debugRecognizers = 0;
        for (const auto& recognizer : adView->gestureRecognizers()) {
            // The cast picks out the debug gesture by its type, since the ad's view may carry
            // other recognizers too. Each match adds one, so a gesture installed twice would fail
            // the check.
            debugRecognizers += std::dynamic_pointer_cast<GADTwoFingersLongPressGestureRecognizer>(recognizer) != nullptr;
        }
        EXPECT_EQ(debugRecognizers, c.recognizers);
        // The next round replaces ad_, so this round's ad is taken out of the shared tracker while
        // it can still be named.
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
        adView->removeFromSuperview();
    }
}

TEST_F(NativeAdViewTapTest, AVideoStillToPlayIsReportedRenderedOrNotByWhetherAMediaViewShowsIt) {
    makeAd();
    auto content = std::make_shared<StubMediaContent>();  // a video with no view of its own
    content->controller = GADAdVideoController::make(UIView::make());
    content->controller->setHasVideoContent(true);
    auto nativeAd = std::make_shared<FakeNativeAd>();
    nativeAd->ad = ad_;
    nativeAd->media = std::make_shared<GADMediaContent>();
    nativeAd->media->setInternalMediaContent(content);
    auto adView = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 320, 300));
    // At this point the ad view has no media view, so a video waiting to play cannot be seen
    // anywhere. That accounts for the `false` in the expected reports.
    adView->setNativeAd(nativeAd);
    adView->setMediaView(std::make_shared<GADMediaView>(CGRectMake(0, 0, 320, 180)));
    content->controller->setVideoPlaybackState(4);  // ended: nothing left to show
    adView->setMediaView(std::make_shared<GADMediaView>(CGRectMake(0, 0, 320, 180)));
    // Three steps, two reports: `false` with no media view, `true` once one is set, and nothing
    // for the second media view, set after the video had ended.
    EXPECT_EQ(nativeAd->renderedReports, (std::vector<bool>{false, true}));
    adView->setNativeAd(nullptr);
}

TEST_F(NativeAdViewTapTest, TheAdChoicesBadgeGoesToItsCornerOrIntoTheApplicationsAdChoicesView) {
    // The corner of the 320 x 300 ad view the badge is tied to.
    struct Corner {
        bool right, bottom;
    };
    struct Case {
        const char* name;
        int64_t position;
        bool applicationMayRender, adChoicesOutlet;
        std::optional<Corner> corner;  // none: in no corner
        bool inApplicationsView;
    };
    // Positions 0 to 3 are the top right, top left, bottom right and bottom left corners. The
    // application's own AdChoices view is used just when both conditions hold, the permission and
    // the outlet. With one of them missing the badge falls back to its corner.
    const Case cases[] = {
        {"position 0", 0, false, false, Corner{true, false}, false},
        {"position 1", 1, false, false, Corner{false, false}, false},
        {"position 2", 2, false, false, Corner{true, true}, false},
        {"position 3", 3, false, false, Corner{false, true}, false},
        {"position 4 places nothing", 4, false, false, std::nullopt, false},
        {"an outlet the application may not use", 1, false, true, Corner{false, false}, false},
        {"allowed without an outlet", 3, true, false, Corner{false, true}, false},
        {"allowed with an outlet", 2, true, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ad_ is about to be replaced, and TearDown would remove the last ad alone.
        if (ad_) GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
        // Built by hand and not with makeAd, because the position belongs to the second dictionary
        // of the features, which makeAd leaves empty.
        ad_ = std::make_shared<GADInternalNativeAd>(
            GADEventContext::rootContext(), "6",
            GADNativeAdFeatures({{"allow_pub_rendered_attribution", Value(c.applicationMayRender)}},
                                {{"preferred_ad_choices_position", Value(c.position)}}));
        auto adView = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 320, 300));
        window_->addSubview(adView);
        adView->setHeadlineView(at(adView, CGRectMake(10, 10, 200, 30)));
        auto container = std::make_shared<GADAdChoicesView>(CGRectMake(200, 250, 100, 40));
        adView->addSubview(container);
        // The container is a subview in each case, but it becomes an outlet just here. The cases
        // without an outlet thus show that its mere presence does not attract the badge.
        if (c.adChoicesOutlet) adView->setAdChoicesView(container);
        auto nativeAd = showAdWithBadge(*adView);

        const auto& badge = nativeAd->adChoices;
        // The cast gives both branches a common type; a pointer to the container and one to the ad
        // view would not convert to each other.
        const std::shared_ptr<UIView> expectedParent = c.inApplicationsView ? std::shared_ptr<UIView>(container) : adView;
        EXPECT_EQ(badge->superview(), expectedParent);
        EXPECT_EQ(container->adChoicesContentView(), c.inApplicationsView ? badge : nullptr);
        if (!c.inApplicationsView) EXPECT_EQ(adView->subviews().back(), badge) << "in front of the application's views";
        // Two constraints tie the badge to a corner, one for each axis. Position 4 has none: the
        // badge is still added to the ad view, in front, but is tied to no corner.
        EXPECT_EQ(adView->adChoicesConstraints().size(), c.corner ? 2u : 0u);
        if (c.corner) {
            const CGRect frame = badge->convertRectToView(badge->bounds(), adView.get());
            EXPECT_EQ(c.corner->right ? CGRectGetMaxX(frame) : CGRectGetMinX(frame), c.corner->right ? 320 : 0);
            EXPECT_EQ(c.corner->bottom ? CGRectGetMaxY(frame) : CGRectGetMinY(frame), c.corner->bottom ? 300 : 0);
        }
        adView->setNativeAd(nullptr);
        // A badge in the application's AdChoices view stays there when the ad is given up. One
        // that the ad view placed itself is taken out.
        EXPECT_EQ(badge->superview(), c.inApplicationsView ? expectedParent : nullptr)
            << "given up, the ad's badge leaves the ad view";
        adView->removeFromSuperview();
    }
}

TEST_F(NativeAdViewTapTest, TheWatermarkLiesOverTheOverlayOverTheBadgeOverTheApplicationsViews) {
    makeAd();
    auto overlay = GADOverlayView::make(GADEventContext::rootContext(), nullptr);
    ad_->setOverlayView(overlay);
    // Made with no size, so the frame checked further down can come just from the ad view
    // stretching it over its bounds.
    auto watermark = UIView::make(CGRectZero);
    ad_->setWatermarkView(watermark);
    auto adView = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 320, 300));
    std::vector<std::string> posted;
    // Declared after `posted`, so it is destroyed first, and the vector that its callbacks write
    // to outlives it.
    GADObserverCollection observers;
    for (const char* name : {kGADAdViewLayoutSubviewsNotification, kGADAdViewSuperviewMoveNotification}) {
        observers.addObserverForName(name, adView, nullptr, [&posted](const GADNotification& n) { posted.push_back(n.name); });
    }
    window_->addSubview(adView);
    // Adding the view to the window posts the move and nothing else yet. The layout notification
    // follows when showAdWithBadge lays the view out.
    EXPECT_EQ(posted, std::vector<std::string>{"com.zivire.mt.ad-view.superview-move.did"});
    adView->setHeadlineView(at(adView, CGRectMake(10, 10, 200, 30)));
    auto nativeAd = showAdWithBadge(*adView);

    auto expectOverlaysInFront = [&] {
        const auto& subviews = adView->subviews();
        // The four are the headline, the badge, the overlay and the watermark. The check also
        // guards the subtractions below, and a failure leaves this lambda alone, not the test.
        ASSERT_GE(subviews.size(), 4u);
        EXPECT_EQ(subviews[subviews.size() - 1], watermark);
        EXPECT_EQ(subviews[subviews.size() - 2], overlay);
        EXPECT_EQ(subviews[subviews.size() - 3], nativeAd->adChoices);
    };
    expectOverlaysInFront();
    EXPECT_EQ(overlay->frame(), adView->bounds());
    EXPECT_EQ(watermark->frame(), adView->bounds());
    EXPECT_NE(std::ranges::find(posted, "com.zivire.mt.ad-view.layout-subviews.did"), posted.end());

    // A view the application adds later still lies under them once the ad view is laid out.
    at(adView, CGRectMake(0, 0, 320, 300));
    // The view just added is the frontmost until the next layout, and it is the layout that brings
    // the ad's own views back to the front.
    adView->setNeedsLayout();
    adView->layoutIfNeeded();
    expectOverlaysInFront();

    // Given up, the view keeps none of the ad's own views.
    adView->setNativeAd(nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(watermark->superview(), nullptr);
    EXPECT_EQ(nativeAd->adChoices->superview(), nullptr);
}

// As the window draws it: the badge in its corner (bottom right) over the application's view,
// and the watermark over both.
TEST_F(NativeAdViewTapTest, ThePersonSeesTheBadgeInItsCornerOverTheApplicationsViewUnderTheWatermark) {
    ad_ = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6",
                                                GADNativeAdFeatures({}, {{"preferred_ad_choices_position", Value(int64_t(2))}}));
    auto watermark = UIView::make(CGRectZero);
    // Half-transparent red, so that what lies beneath still shows in the painted pixels and both
    // the watermark and the views under it can be checked.
    watermark->setBackgroundColor(UIColor::colorWithRGBA(1, 0, 0, 0.5));
    ad_->setWatermarkView(watermark);
    auto adView = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 320, 300));
    window_->addSubview(adView);
    at(adView, adView->bounds())->setBackgroundColor(UIColor::colorWithRGBA(0, 1, 0));
    auto nativeAd = showAdWithBadge(*adView);
    // One the application adds afterwards lies under them too.
    at(adView, adView->bounds())->setBackgroundColor(UIColor::colorWithRGBA(0, 1, 0));
    adView->setNeedsLayout();
    adView->layoutIfNeeded();
    pump();
    WindowCanvas canvas;
    // The picture has one pixel for each point, so the window's coordinates are used directly as
    // pixel positions below.
    ASSERT_TRUE(canvas.paint(*window_, 1));
    const auto picture = canvas.snapshot();
    // Half red over full green: 0.5 x 255 is about 128 for red and for green, with no blue. `near`
    // allows a difference of up to 3 in a channel, which absorbs rounding.
    const CGPixel appUnderWatermark{128, 128, 0, 255};
    auto near = [](CGPixel a, CGPixel b) {
        return std::abs(a.red - b.red) < 4 && std::abs(a.green - b.green) < 4 && std::abs(a.blue - b.blue) < 4;
    };
    EXPECT_TRUE(near(picture->pixel(160, 250), appUnderWatermark)) << "the watermark over the application's view";
    const CGRect badge = nativeAd->adChoices->convertRectToView(nativeAd->adChoices->bounds(), nullptr);
    // With an empty badge the loops below would run over nothing, and the last of them would pass
    // without having checked a pixel.
    ASSERT_GT(badge.size.width, 4);
    // Inside the badge's frame, which ends at the ad view's bottom right corner, the application's
    // green is covered; just outside it, it shows.
    int covered = 0, total = 0;
    // The limits 400 and 320 are the ad view's bottom and right edges in the window: 100 + 300 and
    // 0 + 320.
    for (double y = badge.origin.y; y < 400; ++y)
        for (double x = badge.origin.x; x < 320; ++x, ++total)
            if (!near(picture->pixel(size_t(x), size_t(y)), appUnderWatermark)) ++covered;
    // More than half is asked for, not the whole frame, so the test does not depend on the exact
    // look of the badge.
    EXPECT_GT(covered, total / 2);
    EXPECT_TRUE(near(picture->pixel(size_t(badge.origin.x - 2), size_t(badge.origin.y + badge.size.height / 2)), appUnderWatermark));
    EXPECT_TRUE(near(picture->pixel(size_t(badge.origin.x + badge.size.width / 2), size_t(badge.origin.y - 2)), appUnderWatermark));
    // The watermark lies over the badge too: no pixel of the badge is free of its red.
    for (double y = badge.origin.y; y < 400; ++y)
        for (double x = badge.origin.x; x < 320; ++x)
            ASSERT_GE(picture->pixel(size_t(x), size_t(y)).red, 127) << x << ", " << y;
}

TEST_F(NativeAdViewTapTest, AnAdHandedToAnotherNativeAdViewInOneTurnIsTrackedThere) {
    enum class OldView { SetToNil, Freed };
    // The two ways in which a reused cell can let go of its ad: it is told to, or it is destroyed
    // while it still has the ad. Neither may undo the registration that the new view has just
    // made.
    for (OldView old : {OldView::SetToNil, OldView::Freed}) {
        SCOPED_TRACE(old == OldView::SetToNil ? "the old view set to nil" : "the old view freed");
        makeAd();
        auto nativeAd = std::make_shared<FakeNativeAd>();
        nativeAd->ad = ad_;
        auto oldView = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 320, 100));
        auto newView = std::make_shared<GADNativeAdView>(CGRectMake(0, 300, 320, 100));
        window_->addSubview(oldView);
        window_->addSubview(newView);
        oldView->setNativeAd(nativeAd);
        // The old view has to be tracked before the handover, or the test would not show that
        // tracking moves from one view to the other.
        ASSERT_TRUE(adstest::waitUntil([&] { return monitor_->trackedView() == oldView; }));

        // A list reusing its cells: the new cell takes the ad before the old one lets go.
        newView->setNativeAd(nativeAd);
        if (old == OldView::SetToNil) {
            oldView->setNativeAd(nullptr);
        } else {
            // Two references have to go for the view to be destroyed: the window's, dropped here,
            // and the test's own, dropped by the reset.
            oldView->removeFromSuperview();
            oldView.reset();
        }
        // Both changes above happen in one turn of the run loop. Whatever they put off runs now,
        // in the order in which it was queued, and the new view has to be the one left tracked.
        pump();
        EXPECT_EQ(GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad_), newView);
        EXPECT_EQ(monitor_->trackedView(), newView);
        // The old view is still in the window in this case, covering y 100 to 200, so a tap can
        // reach it. The freed one leaves nothing there to tap.
        if (old == OldView::SetToNil) EXPECT_EQ(tapName(CGPointMake(160, 150)), "") << "the old view clicks no more";
        EXPECT_EQ(tapName(CGPointMake(160, 350)), "3099");
        newView->removeFromSuperview();
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
    }
}

}  // namespace

namespace {

using namespace platform;

// Adds nothing to the base class: the tests here make their own window, ad and monitor. What they
// change in shared instances they put back themselves.
class ClickConfirmingViewTest : public adstest::AdsUITest {};

TEST_F(ClickConfirmingViewTest, ATapOnTheConfirmingViewConfirmsWithTheTimeSinceThePendingClick) {
    auto window = makeWindow(makeScene());
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    auto monitor = GADNativeClickConfirmingViewMonitor::make(ad);
    std::vector<std::optional<double>> confirmations;
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        "com.zivire.ad.confirmation-click.did", ad, nullptr, [&](const GADNotification& n) {
            auto it = n.userInfo.find("time_interval");
            // A missing interval is recorded as an empty optional, so a confirmation without one
            // can be told apart from an interval of zero.
            confirmations.push_back(it == n.userInfo.end() ? std::nullopt : std::optional<double>(it->second.doubleValue()));
        });
    auto button = UIView::make(CGRectMake(20, 500, 100, 40));
    // Turned off so that the check after registration shows the monitor turning it on. A view that
    // takes no touches could not be tapped to confirm.
    button->setUserInteractionEnabled(false);
    window->addSubview(button);
    ad->registerClickConfirmingView(button);
    pump();
    ASSERT_EQ(monitor->trackedView(), button);
    EXPECT_TRUE(button->isUserInteractionEnabled());

    window->tap(CGPointMake(50, 520));
    // The pending click is dated two seconds back and the test clock then moves on by one, so the
    // second tap has to report 3 seconds. The first tap was made while nothing was pending.
    ad->setUnconfirmedClickTimestamp(Clock::current().now() - 2);
    clock_->advance(1);
    window->tap(CGPointMake(50, 520));
    ASSERT_EQ(confirmations.size(), 2u);
    EXPECT_FALSE(confirmations[0]);  // nothing pending: no user info
    ASSERT_TRUE(confirmations[1]);
    EXPECT_NEAR(*confirmations[1], 3, 0.001);

    ad->unregisterClickConfirmingView();
    pump();
    EXPECT_EQ(monitor->trackedView(), nullptr);
    clock_->advance(1);
    window->tap(CGPointMake(50, 520));
    // The same tap as before leaves the count at two, and the recognizer is gone from the button,
    // so the view goes back to the application without the monitor's gesture.
    EXPECT_EQ(confirmations.size(), 2u);
    EXPECT_TRUE(button->gestureRecognizers().empty());
}

TEST_F(ClickConfirmingViewTest, AnAssetViewOfTheShownAdGetsNoRecognizerOfItsOwn) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
    auto window = makeWindow(makeScene());
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    auto monitor = GADNativeClickConfirmingViewMonitor::make(ad);
    auto adView = UIView::make(CGRectMake(0, 100, 300, 250));
    window->addSubview(adView);
    auto callToAction = UIView::make(CGRectMake(10, 10, 100, 40));
    adView->addSubview(callToAction);
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    tracker->registerClickableAssetViews({{"3002", callToAction}}, {});
    // The ad view is registered first, with the button among its assets. When the button then
    // becomes the confirming view, it already belongs to the ad that is shown.
    GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad);
    ad->registerClickConfirmingView(callToAction);
    pump();
    EXPECT_EQ(monitor->trackedView(), callToAction);
    EXPECT_TRUE(callToAction->gestureRecognizers().empty()) << "its taps already reach the ad view";
    // This fixture has no TearDown of its own, so the test removes its registration and its
    // setting from the shared instances itself.
    GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad);
    GADSettings::sharedInstance()->resetToDefaults();
}

}  // namespace

namespace {

using namespace platform;

// These tests post the notifications that an ad's page would cause, then look at the validator
// view that the native ad view opens in the window.
class NativeValidatorTest : public adstest::AdsUITest {};

TEST_F(NativeValidatorTest, ThePagesViolationsOpenTheValidatorBesideTheAdAndItsActionsShowAndHideIt) {
    auto window = makeWindow(makeScene());
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    // The context is what ties a notification to this ad: the requests below are posted with it as
    // their object, and the ad view hears them through the ad that holds it.
    auto context = std::make_shared<GADNativeAdContext>(GADEventContext::rootContext(), std::nullopt);
    ad->setNativeAdContext(context);
    auto nativeAd = std::make_shared<FakeNativeAd>();
    nativeAd->ad = ad;
    auto adView = std::make_shared<GADNativeAdView>(CGRectMake(20, 100, 80, 250));  // right edge at 100
    adView->setNativeAd(nativeAd);

    // Not in a window: the request is ignored.
    GADPostNotification("com.zivire.ad.action.received.loadNativeAdPolicyViolations", context,
                        Value::Dictionary{{"parameters", Value(Value::Dictionary{{"orientation", Value("2")}})}});
    pump();
    EXPECT_EQ(adView->nativeValidatorView(), nullptr);

    window->addSubview(adView);
    GADPostNotification("com.zivire.ad.action.received.loadNativeAdPolicyViolations", context,
                        Value::Dictionary{{"parameters", Value(Value::Dictionary{{"orientation", Value("2")}})}});
    pump();
    auto validator = adView->nativeValidatorView();
    ASSERT_TRUE(validator);
    EXPECT_EQ(validator->superview(), window);
    EXPECT_EQ(validator->accessibilityIdentifier(), "nativeValidator");
    window->layoutIfNeeded();
    // Below the ad, from its right edge, shifted right by 235 points to stay on screen.
    EXPECT_EQ(validator->frame(), CGRectMake(0, 335, 335, 155));

    // The hiding action comes from the validator itself and is posted with the validator as its
    // object; the showing one comes from the ad's page and is posted with the context. Hiding
    // keeps the view, so the same one can be shown again.
    GADPostNotification("com.zivire.ad.action.received.open.webapp", validator);
    pump();
    EXPECT_TRUE(validator->isHidden());
    GADPostNotification("com.zivire.ad.action.received.showValidatorOverlay", context);
    pump();
    EXPECT_FALSE(validator->isHidden());

    // Moving to another window takes the validator along; leaving every window takes it away.
    auto otherWindow = makeWindow(makeScene());
    otherWindow->addSubview(adView);
    // Checked without pumping: the validator has to follow as part of the move itself, and the
    // same goes for its removal below.
    EXPECT_EQ(validator->superview(), otherWindow);
    adView->removeFromSuperview();
    EXPECT_EQ(validator->superview(), nullptr);
    adView->setNativeAd(nullptr);
}

// With a validator page, the validator loads it with the page's violations, title and
// orientation as its query; other parameters stay out.
TEST_F(NativeValidatorTest, TheValidatorPageIsAskedForThePagesViolations) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(true)}});
    auto window = makeWindow(makeScene());
    // Nothing listens there: the address the page is asked for is what counts.
    const Value::Dictionary configuration{{"native_ad_policy_validator_overlay_url", Value("http://127.0.0.1:9/validator")}};
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures(configuration, {}));
    auto context = std::make_shared<GADNativeAdContext>(GADEventContext::rootContext(), std::nullopt);
    ad->setNativeAdContext(context);
    auto nativeAd = std::make_shared<FakeNativeAd>();
    nativeAd->ad = ad;
    auto adView = std::make_shared<GADNativeAdView>(CGRectMake(20, 100, 280, 250));
    window->addSubview(adView);
    adView->setNativeAd(nativeAd);
    // The page's values sit one level down, under "parameters". Of the four, "buffer" is the one
    // that must not turn up in the query.
    GADPostNotification("com.zivire.ad.action.received.loadNativeAdPolicyViolations", context,
                        Value::Dictionary{{"parameters", Value(Value::Dictionary{{"orientation", Value("3")},
                                                                                 {"violations", Value("v-1712")},
                                                                                 {"title", Value("t-88")},
                                                                                 {"buffer", Value("20")}})}});
    pump();
    auto validator = adView->nativeValidatorView();
    ASSERT_TRUE(validator);
    ASSERT_TRUE(validator->overlayWebViewController());
    auto webView = validator->overlayWebViewController()->webView();
    // The load may start later than the pump above, so the test waits until the web view has an
    // address. It does not wait for a page to arrive.
    ASSERT_TRUE(adstest::waitUntil([&] { return webView->URL().has_value(); }));
    const platform::URL asked = *webView->URL();
    EXPECT_EQ(asked.path(), "/validator");
    std::vector<std::string> query;
    // The loop variable hides the `item` helper of this file inside the loop.
    for (const auto& item : platform::URLComponents::queryItemsOf(asked.query().value_or(""), true)) {
        query.push_back(item.name + "=" + item.value.value_or(""));
    }
    // Sorted so that the check covers which parameters are sent and with what values, but not
    // their order in the address.
    std::sort(query.begin(), query.end());
    EXPECT_EQ(query, (std::vector<std::string>{"orientation=3", "title=t-88", "violations=v-1712"}));
    EXPECT_EQ(window->subviews().back(), validator) << "the validator lies in front of the window's views";
    adView->setNativeAd(nullptr);
    GADSettings::sharedInstance()->resetToDefaults();
}

}  // namespace
