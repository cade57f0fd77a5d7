// The public native ad in views: an application-owned ad view registered where the account
// allows it, the AdChoices badge it hands out and the media content it puts in media views.
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/media/GADImageMediaContent.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/views/GADAdChoicesView.h"
#include "ads/native/views/GADNativeAdAttributionView.h"
#include "ads/native/views/GADNativeAdView.h"
#include "platform/core/RunLoop.h"
#include "tests/ads/PublicAPICalls.h"
#include "tests/ads/SDKConsole.h"

using platform::UIView;
using platform::Value;

namespace {

// Both registerAdView() and unregisterAdView() are expected to log this line. It starts with the
// level and the SDK tag, because the captured console lines carry them too.
constexpr const char* kNotEnabledForAccount =
    "error <Zivire> Your account must be enabled to use this feature. Talk to your account manager to request this "
    "feature for your account. In the meantime, this method is a no-op.";

// The tracker and the settings are process-wide singletons, so what one test leaves in them would
// be seen by the next. SetUp() and TearDown() frame each test for that reason, and the tests build
// their ad through makeAd().
class PublicNativeAdView : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        // The tests read the tracker right after registering, without running the loop in between,
        // so this setting is switched off first.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
    }
    void TearDown() override {
        // A test may end with its ad view still registered, as the one that unregisters without
        // permission does. The check on ad_ covers a test that stopped before makeAd().
        if (ad_) GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_->internalNativeAd());
        GADSettings::sharedInstance()->resetToDefaults();
    }

    // Builds an internal ad with its features and assets, then wraps it in the public one. Without
    // permission the key is left out of the configuration altogether rather than set to false. The
    // assets go in before initWithInternalNativeAd(), so they are there for anything it reads.
    void makeAd(bool ownedAdViewAllowed, GADNativeAdAssetDictionary assets = {}) {
        Value::Dictionary configuration;
        if (ownedAdViewAllowed) configuration["allow_pub_owned_ad_view"] = Value(true);
        auto internal = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6",
                                                              GADNativeAdFeatures(configuration, {}));
        internal->setAssets(std::make_shared<GADNativeAdAssets>(std::move(assets)));
        ad_ = std::make_shared<GADNativeAd>();
        ad_->initWithInternalNativeAd(internal, nullptr);
    }
    // The tracker files views under the internal ad, not the public one. Null means that nothing
    // is registered.
    std::shared_ptr<UIView> registeredView() const {
        return GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad_->internalNativeAd());
    }
    // The smallest attribution that still gives the ad a badge: a text and no images.
    static GADNativeAdAssetDictionary attributed() {
        return {{kGADNativeAssetAttribution, std::make_shared<GADNativeAdAttribution>(
                                                 Value::Dictionary{{"text", Value("Ad")}}, GADNativeAdImages{})}};
    }

    // Null until makeAd() runs. A further call replaces it, and TearDown() then cleans up after
    // the last ad only.
    std::shared_ptr<GADNativeAd> ad_;
};

}  // namespace

TEST_F(PublicNativeAdView, AnOwnedAdViewRegistersItsAssetsAdChoicesAndMediaViews) {
    adstest::PublicAPICalls calls;
    // The test ends by looking for its own calls in the log, so logging must be on before the
    // first of them is made.
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    makeAd(true, attributed());
    auto adView = UIView::make();
    auto headline = UIView::make();
    auto adChoices = std::make_shared<GADAdChoicesView>();
    auto media = std::make_shared<GADMediaView>();
    // The first map holds the clickable views and the second the nonclickable ones, both keyed by
    // asset ID.
    ad_->registerAdView(adView, {{"3001", headline}, {"3013", adChoices}}, {{"3010", media}});

    EXPECT_EQ(registeredView(), adView);
    EXPECT_TRUE(ad_->internalNativeAd()->viewAwareAPIUsed());
    ASSERT_TRUE(std::dynamic_pointer_cast<GADNativeAdAttributionView>(adChoices->adChoicesContentView()));
    EXPECT_EQ(adChoices->adChoicesContentView(), ad_->adChoicesContentView()) << "one badge for the ad";
    EXPECT_EQ(media->mediaContent(), ad_->mediaContent());

    // Checked with an assertion because the later check, that touches are handed back, would prove
    // nothing if they had never been taken.
    ASSERT_TRUE(headline->isUserInteractionEnabled() == false) << "the SDK takes the asset's touches while registered";
    ad_->unregisterAdView();
    EXPECT_EQ(registeredView(), nullptr);
    EXPECT_TRUE(headline->isUserInteractionEnabled()) << "and hands them back";

    // Either kind of asset view will do for each.
    auto otherAdChoices = std::make_shared<GADAdChoicesView>();
    auto otherMedia = std::make_shared<GADMediaView>();
    // The two maps are swapped: 3010 moves from nonclickable to clickable and 3013 the other way.
    // The views are new, so content left from the first round cannot satisfy the checks.
    ad_->registerAdView(adView, {{"3010", otherMedia}}, {{"3013", otherAdChoices}});
    EXPECT_EQ(otherAdChoices->adChoicesContentView(), ad_->adChoicesContentView());
    EXPECT_EQ(otherMedia->mediaContent(), ad_->mediaContent());
    ad_->unregisterAdView();
    EXPECT_TRUE(calls.waitFor("-[GADNativeAd registerAdView:clickableAssetViews:nonclickableAssetViews:]"));
    EXPECT_TRUE(calls.waitFor("-[GADNativeAd unregisterAdView]"));
}

// A refused registration must leave no trace: no tracker entry, no mark on the internal ad and no
// badge in the AdChoices view, just one console line.
TEST_F(PublicNativeAdView, RegistrationIsANoOpWithoutPermissionOrForTheSDKsOwnAdView) {
    struct Case {
        const char* what;
        bool allowed;
        std::shared_ptr<UIView> adView;
        // Only the start is compared, since the second message goes on with an address that
        // changes from run to run.
        std::string console;  // the start of the one line
    };
    // Each case breaks one condition only. The first has an ordinary view but no permission, the
    // second has permission but a view of the SDK's own class.
    const Case cases[] = {
        {"account not enabled", false, UIView::make(), kNotEnabledForAccount},
        {"the SDK's own native ad view", true, std::make_shared<GADNativeAdView>(),
         "error <Zivire> Not allowed to register VoRov native ad view: <GADNativeAdView: 0x"},
    };
    for (const auto& c : cases) {
        makeAd(c.allowed, attributed());
        auto adChoices = std::make_shared<GADAdChoicesView>();
        // Opened after makeAd(), so that the count of one covers the registration alone.
        adstest::SDKConsole capture;
        ad_->registerAdView(c.adView, {{"3013", adChoices}}, {});
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].substr(0, c.console.size()), c.console) << c.what;
        EXPECT_EQ(registeredView(), nullptr) << c.what;
        EXPECT_FALSE(ad_->internalNativeAd()->viewAwareAPIUsed()) << c.what;
        EXPECT_EQ(adChoices->adChoicesContentView(), nullptr) << c.what;
    }
}

TEST_F(PublicNativeAdView, UnregisteringWithoutPermissionKeepsTheRegistration) {
    makeAd(false);
    auto adView = UIView::make();
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    // Registered directly with the tracker, because the public call would refuse this ad and leave
    // nothing for the test to keep.
    GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad_->internalNativeAd());
    adstest::SDKConsole capture;
    ad_->unregisterAdView();
    EXPECT_EQ(registeredView(), adView);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{kNotEnabledForAccount});
}

TEST_F(PublicNativeAdView, TheMediaContentWrapsTheAssetsMediaAndOnlyMediaViewsTakeIt) {
    // The content needs no real image, as the test only checks that the same object comes back
    // from inside the wrapper.
    auto image = std::make_shared<GADImageMediaContent>(nullptr);
    makeAd(true, {{kGADNativeAssetMediaContent, std::shared_ptr<GADMediaContentDisplaying>(image)}});
    ASSERT_TRUE(ad_->mediaContent());
    EXPECT_EQ(ad_->mediaContent()->internalMediaContent(), image);

    auto media = std::make_shared<GADMediaView>();
    ad_->updateMediaView(media);
    EXPECT_EQ(media->mediaContent(), ad_->mediaContent());

    // Other views get nothing, and leave the media view as it was.
    auto plain = UIView::make();
    auto adChoices = std::make_shared<GADAdChoicesView>();
    // Runs after the media view has been filled, so the last check can tell that these calls did
    // not clear it. A null view is accepted as well.
    for (const auto& other : std::vector<std::shared_ptr<UIView>>{plain, adChoices, nullptr}) ad_->updateMediaView(other);
    EXPECT_TRUE(plain->subviews().empty());
    EXPECT_TRUE(adChoices->subviews().empty());
    EXPECT_EQ(adChoices->adChoicesContentView(), nullptr);
    EXPECT_EQ(media->mediaContent(), ad_->mediaContent());
}

TEST_F(PublicNativeAdView, WithoutAttributionThereIsNoAdChoicesBadge) {
    makeAd(true);
    EXPECT_EQ(ad_->adChoicesContentView(), nullptr);
    auto adChoices = std::make_shared<GADAdChoicesView>();
    // With no badge to place, the call leaves the view empty.
    ad_->updateAdChoicesView(adChoices);
    EXPECT_EQ(adChoices->adChoicesContentView(), nullptr);
}
