// The impression of a bidding native ad: required asset classes, visibility and viewability.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADRTBNativeImpressionMonitor.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "tests/ads/native/StubMediaContent.h"

namespace {

using namespace platform;

// Makes the array form in which a required asset lists its allowed view classes; a bare string
// value is not treated as a requirement, as a case below shows.
Value classes(std::vector<std::string> names) {
    Value::Array out;
    for (auto& n : names) out.push_back(Value(n));
    return Value(out);
}

// Drives the monitor from both sides: track() pairs ad_ with adView_, and visible() posts the
// visibility change itself, so in most tests nothing has to be on screen. What the monitor answers
// with is collected in posts_, in order.
class RTBNativeImpressionMonitorTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        // Registration has to take effect inside track(), as the tests look at posts_ right after
        // it.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
        ad_ = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
        // Both observers listen to ad_ alone and share one list, so a second impression or an
        // error beside it breaks the comparison.
        for (const char* name : {kGADOnePixelImpressionNotification, kGADNativeRequiredAssetErrorNotification}) {
            tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
                name, ad_, nullptr, [this](const GADNotification& n) {
                    posts_.push_back(n.name == kGADOnePixelImpressionNotification ? "impression" : "error");
                }));
        }
    }
    void TearDown() override {
        tokens_.clear();
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    void track(const GADNativeAssetViewTracker::NamedViews& clickable,
               const GADNativeAssetViewTracker::NamedViews& nonclickable = {}) {
        auto tracker = std::make_shared<GADNativeAssetViewTracker>();
        tracker->registerClickableAssetViews(clickable, nonclickable);
        // The registry posts nothing for a pairing it already has, so the old one is undone first
        // and every call yields a fresh track notice.
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
        GADNativeAdViewTracker::sharedInstance()->registerAdView(adView_, tracker, ad_);
    }
    void visible(bool isVisible = true) {
        GADPostNotification(kGADAdVisibilityChangedNotification, ad_, Value::Dictionary{{"visible", Value(isVisible)}});
    }

    std::shared_ptr<GADInternalNativeAd> ad_;
    std::shared_ptr<UIView> adView_ = UIView::make(CGRectMake(0, 0, 300, 250));
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
    std::vector<std::string> posts_;
};

TEST_F(RTBNativeImpressionMonitorTest, WithoutRequiredAssetsTheImpressionFollowsTrackingAndVisibilityInEitherOrder) {
    auto monitor = GADRTBNativeImpressionMonitor::make(ad_, std::nullopt, false);
    visible();
    EXPECT_TRUE(posts_.empty());
    track({});
    EXPECT_EQ(posts_, (std::vector<std::string>{"impression"}));
    // The impression is posted once per monitor: neither further visibility changes nor a new
    // registration repeats it.
    visible();
    visible(false);
    track({});
    EXPECT_EQ(posts_, (std::vector<std::string>{"impression"}));

    posts_.clear();
    // An empty dictionary asks for as little as none at all. The first monitor is still alive but
    // has posted already, so the impression at the end comes from this one.
    auto second = GADRTBNativeImpressionMonitor::make(ad_, Value::Dictionary{}, false);
    track({});
    EXPECT_TRUE(posts_.empty());
    visible(false);
    EXPECT_TRUE(posts_.empty());
    visible();
    EXPECT_EQ(posts_, (std::vector<std::string>{"impression"}));
}

TEST_F(RTBNativeImpressionMonitorTest, RequiredAssetsMustBeShownInViewsOfAnAllowedClass) {
    auto label = std::make_shared<UILabel>();
    auto image = std::make_shared<UIImageView>();
    auto content = std::make_shared<StubMediaContent>();  // its view an image view
    content->view = std::make_shared<UIImageView>();
    // The media view can satisfy a requirement in two ways, through its own class or through that
    // of its content's view, so it holds an image view for the cases on 3010.
    auto media = std::make_shared<GADMediaView>(CGRectMake(0, 0, 100, 50));
    media->setInternalMediaContent(content);
    struct Case {
        const char* what;
        Value::Dictionary required;
        GADNativeAssetViewTracker::NamedViews clickable, nonclickable;
        std::vector<std::string> posts;
    };
    // Some of the rules behind the results: one matching name is enough, so NoSuchView does no
    // harm beside UILabel; a requirement that is not an array is ignored; and when 3003 is
    // registered in both dictionaries, the non-clickable image view counts and the label does not.
    const Case cases[] = {
        {"icon as an image view", {{"3003", classes({"UIImageView"})}}, {{"3003", image}}, {}, {"impression"}},
        {"icon as a label", {{"3003", classes({"UIImageView"})}}, {{"3003", label}}, {}, {"error"}},
        {"icon missing", {{"3003", classes({"UIImageView"})}}, {{"3001", label}}, {}, {"error"}},
        {"one of several classes", {{"3001", classes({"NoSuchView", "UILabel"})}}, {}, {{"3001", label}}, {"impression"}},
        {"not an array: not required", {{"3003", Value("UIImageView")}}, {}, {}, {"impression"}},
        {"non-clickable view wins", {{"3003", classes({"UIImageView"})}}, {{"3003", label}}, {{"3003", image}},
         {"impression"}},
        {"media: the view inside", {{"3010", classes({"UIImageView"})}}, {{"3010", media}}, {}, {"impression"}},
        {"media: the media view itself", {{"3010", classes({"GADMediaView"})}}, {{"3010", media}}, {}, {"impression"}},
        {"media: neither", {{"3010", classes({"UILabel"})}}, {{"3010", media}}, {}, {"error"}},
    };
    for (const auto& c : cases) {
        posts_.clear();
        auto monitor = GADRTBNativeImpressionMonitor::make(ad_, c.required, false);
        // Visibility comes before and after tracking: the first call sets the condition up, the
        // second shows that the answer, be it an impression or an error, is not posted twice.
        visible();
        track(c.clickable, c.nonclickable);
        visible();
        EXPECT_EQ(posts_, c.posts) << c.what;
    }
}

TEST_F(RTBNativeImpressionMonitorTest, WithViewabilityCheckedTheImpressionWaitsForEveryRequiredAssetView) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"check_native_asset_viewability", Value(true)}});
    // The ad on screen with its headline shown and its icon hidden.
    auto window = makeWindow(makeScene());
    window->addSubview(adView_);
    auto label = UIView::make<UILabel>(CGRectMake(10, 10, 200, 20));
    auto image = std::make_shared<UIImageView>();
    image->setFrame(CGRectMake(10, 40, 50, 50));
    image->setHidden(true);
    adView_->addSubview(label);
    adView_->addSubview(image);
    // What the asset views' own monitors reported last.
    auto viewable = std::make_shared<std::map<const UIView*, bool>>();
    for (const auto& view : {std::static_pointer_cast<UIView>(label), std::static_pointer_cast<UIView>(image)}) {
        tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
            "com.zivire.view.viewability.changed", view, OperationQueue::mainQueue(),
            [viewable, raw = view.get()](const GADNotification& n) {
                (*viewable)[raw] = n.userInfo.at("visible").boolValue();
            }));
    }
    auto monitor = GADRTBNativeImpressionMonitor::make(
        ad_, Value::Dictionary{{"3001", classes({"UILabel"})}, {"3003", classes({"UIImageView"})}}, true);
    track({{"3001", label}, {"3003", image}});
    visible();
    // Waits until both views have reported; without that, the empty posts_ below could just mean
    // that nothing had been measured yet.
    ASSERT_TRUE(adstest::waitUntil([&] { return viewable->size() == 2; }, 5));
    EXPECT_TRUE(viewable->at(label.get()));
    EXPECT_FALSE(viewable->at(image.get()));
    EXPECT_TRUE(posts_.empty());

    image->setHidden(false);
    // The next measurement is due after a sampling interval, and the test moves its own clock on
    // by that much instead of sleeping.
    clock_->advance(GADSettings::sharedInstance()->doubleForKey("visibility_monitor_sampling_interval"));
    ASSERT_TRUE(adstest::waitUntil([&] { return !posts_.empty(); }, 5));
    EXPECT_EQ(posts_, (std::vector<std::string>{"impression"}));
    tokens_.clear();
    adView_->removeFromSuperview();
}

TEST_F(RTBNativeImpressionMonitorTest, ViewabilityIsWaitedForOnlyWithBothTheSettingAndTheConfigurationsFlag) {
    auto label = std::make_shared<UILabel>();
    struct Case {
        const char* what;
        bool setting;
        bool flag;
    };
    // The label is in no window and so cannot become viewable. An impression right after visible()
    // therefore shows that viewability was not asked for when either switch is off.
    const Case cases[] = {{"setting off", false, true}, {"flag off", true, false}};
    for (const auto& c : cases) {
        posts_.clear();
        // Written in both rounds, as the value from the first would otherwise carry over to the
        // second.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"check_native_asset_viewability", Value(c.setting)}});
        auto monitor = GADRTBNativeImpressionMonitor::make(ad_, Value::Dictionary{{"3001", classes({"UILabel"})}}, c.flag);
        track({{"3001", label}});
        visible();
        EXPECT_EQ(posts_, (std::vector<std::string>{"impression"})) << c.what;
    }
}

}  // namespace
