// The custom native ad as the application shows it: its media content in media views and native
// ad views (with the measurement of its video and the report of a media view left out), the
// measurement chosen by the media it has, its AdChoices badge, its network and the public call of
// its response information.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "AdsTestEnvironment.h"
#include "tests/ads/PublicAPICalls.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/ad/GADCustomNativeAd.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/media/GADImageMediaContent.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/settings/GADNativeAdSettings.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/views/GADNativeAdAttributionView.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/core/RunLoop.h"
#include "tests/ads/native/StubMediaContent.h"

using platform::UIView;
using platform::Value;

namespace {

// For the literals of this file only: the text must parse to an object, as nothing is checked
// before the dictionary is copied out.
Value::Dictionary json(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }

// A media content that plays a video, or shows a still when it has none.
std::shared_ptr<GADMediaContentDisplaying> videoContent(bool video) {
    // The controller's flag is the one thing that tells a video from a still here. No player or
    // file is involved, and the view and controller are real objects made for each content.
    auto content = std::make_shared<StubMediaContent>();
    content->view = UIView::make();
    content->controller = GADAdVideoController::make(content->view);
    content->controller->setHasVideoContent(video);
    return content;
}

// None leaves the media content out of the assets altogether. Still and Video both add one and
// differ in what its controller says about having video.
enum class Media { None, Still, Video };

// Builds the ad the way the tests need it: type and configuration at construction, assets
// afterwards. The native options are always empty. The assets are taken by value so that the media
// content can be added to the caller's entries before the whole dictionary is moved into the ad.
std::shared_ptr<GADInternalNativeAd> internalAd(const char* type, const char* configuration, Media media,
                                                GADNativeAdAssetDictionary assets = {}) {
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), std::string(type),
                                                    GADNativeAdFeatures(json(configuration), json("{}")));
    if (media != Media::None) {
        // Writes over a media content that the caller may have put under this key, so the media
        // argument wins.
        assets[kGADNativeAssetMediaContent] = videoContent(media == Media::Video);
    }
    ad->setAssets(std::make_shared<GADNativeAdAssets>(std::move(assets)));
    return ad;
}

// Wraps an internal ad in the public class a test asks for. Ad needs a default constructor and
// initWithInternalNativeAd, and the ad is already owned by a shared_ptr when that second step
// runs. Without a response info the ad gets null.
template <typename Ad>
std::shared_ptr<Ad> publicAd(const std::shared_ptr<GADInternalNativeAd>& internal,
                             std::shared_ptr<const GADResponseInfo> responseInfo = nullptr) {
    auto ad = std::make_shared<Ad>();
    ad->initWithInternalNativeAd(internal, std::move(responseInfo));
    return ad;
}

// The views posted for measurement of one ad's video.
class MeasurementViews {
public:
    // Has to be built before the media content is set on a view, since earlier posts are not seen.
    // It listens for this ad only, so posts about another ad do not count. The callback captures
    // this, so the recorder must stay where it was made.
    explicit MeasurementViews(const std::shared_ptr<GADInternalNativeAd>& ad) {
        observers_.addObserverForName(kGADNativeAdSetMeasurementViewDid, ad, nullptr, [this](const GADNotification& n) {
            views.push_back(n.userInfoObject<platform::Object>("view"));
        });
    }
    std::vector<std::shared_ptr<platform::Object>> views;

private:
    // Declared after views, so it is destroyed first, before the vector its callback fills.
    GADObserverCollection observers_;
};

class CustomNativeAdMedia : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        // The tests look at the outcome right after setting an ad or media content and do not turn
        // the run loop in between, so tracking must not be put off to its next pass.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(false)}});
    }
    // Runs even when an ASSERT has ended the test early, so the changed setting cannot reach other
    // tests in the process.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

// Whether the ad gets a display measurement follows from the media it really has, not from the
// media type the server sent.
TEST_F(CustomNativeAdMedia, DisplayMeasurementIsForAdsWhoseMediaHasNoVideo) {
    struct Case {
        const char* name;
        const char* configuration;
        Media media;
        bool displayMeasurement;
    };
    // The two middle rows set server and media against each other. With media_type 0 and a video
    // there is no display measurement; with media_type 1 and a still there is one. An ad with no
    // media at all counts as having no video.
    const Case cases[] = {
        {"video", "{}", Media::Video, false},
        {"video the server calls display", R"({"omid_settings": {"media_type": 0}})", Media::Video, false},
        {"a still the server calls video", R"({"omid_settings": {"media_type": 1}})", Media::Still, true},
        {"no media", R"({"omid_settings": {"media_type": 1}})", Media::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ad = publicAd<GADCustomNativeAd>(internalAd("3", c.configuration, c.media));
        EXPECT_EQ(ad->displayAdMeasurement() != nullptr, c.displayMeasurement);
        // The public media content exists even for the row without media, so an application need
        // not check for null; it passes on whatever internal content the ad has.
        ASSERT_TRUE(ad->mediaContent());
        EXPECT_EQ(ad->mediaContent()->internalMediaContent(), ad->internalMediaContent());
    }
}

TEST_F(CustomNativeAdMedia, ItsVideoIsMeasuredOnTheMediaViewThatShowsIt) {
    auto internal = internalAd("3", "{}", Media::Video);
    // Listening starts before the public ad is made, so a post made too early would show up as a
    // second entry and fail the size check.
    MeasurementViews measured(internal);
    auto ad = publicAd<GADCustomNativeAd>(internal);
    auto mediaView = std::make_shared<GADMediaView>(platform::CGRectMake(0, 0, 300, 150));
    mediaView->setMediaContent(ad->mediaContent());
    ASSERT_EQ(measured.views.size(), 1u);
    // The view reported is the media view the application placed, not the inner view that belongs
    // to the content.
    EXPECT_EQ(measured.views[0], mediaView);

    // A unified ad's video is measured by the SDK's own session, not on the media view.
    auto unifiedInternal = internalAd("6", "{}", Media::Video);
    MeasurementViews unifiedMeasured(unifiedInternal);
    auto unified = publicAd<GADNativeAd>(unifiedInternal);
    // The media view is a temporary that the test lets go at the end of this statement. That does
    // no harm to the check: a post made during the call would already be in the recorder.
    std::make_shared<GADMediaView>()->setMediaContent(unified->mediaContent());
    EXPECT_TRUE(unifiedMeasured.views.empty());
}

TEST_F(CustomNativeAdMedia, ANativeAdViewShowsItsMediaAndReportsAMissingMediaView) {
    // This ad stays alive until the test ends. Entries are written as an ad goes, so the entry
    // found for "3" further down must come from the other ad of that type.
    auto withMedia = publicAd<GADCustomNativeAd>(internalAd("3", "{}", Media::Video));
    auto adView = std::make_shared<GADNativeAdView>();
    auto mediaView = std::make_shared<GADMediaView>();
    adView->setMediaView(mediaView);
    adView->setNativeAd(withMedia);
    EXPECT_EQ(mediaView->mediaContent(), withMedia->mediaContent());
    // Takes the ad off the view again before the part of the test that looks at reports.
    adView->setNativeAd(nullptr);

    // Looks for an entry equal to the expected dictionary as a whole, so one with another type, a
    // count other than 0 or an additional key does not match.
    auto hasEntry = [](const char* type) {
        const Value expected = Value::dictionary({{"template_id", Value(type)}, {"uses_media_view", Value(0)}});
        for (const Value& entry : GADNativeAdSettings::sharedInstance().nativeAdSettings()) {
            if (entry == expected) return true;
        }
        return false;
    };
    // Each kind of ad says so under its own type, as it goes.
    auto showWithoutMediaView = [&](auto ad, const char* type) {
        // The settings object is shared, so an entry left by something earlier would make the
        // later check pass for nothing. A failure here leaves only this lambda; the test itself
        // goes on.
        ASSERT_FALSE(hasEntry(type));
        auto plainAdView = std::make_shared<GADNativeAdView>();
        plainAdView->setNativeAd(ad);
        plainAdView->setNativeAd(nullptr);
        // The tracker is shared and outlives the test. The ad is taken out of it so that the
        // report, which comes only when the ad goes, does not wait on an entry there.
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad->internalNativeAd());
        EXPECT_FALSE(hasEntry(type)) << "not before the ad goes";
    };
    // The ad is passed as a temporary and kept nowhere else by the test, so it is gone once this
    // statement ends. The check for its entry therefore has to be a statement of its own.
    showWithoutMediaView(publicAd<GADCustomNativeAd>(internalAd("3", "{}", Media::Video)), "3");
    EXPECT_TRUE(hasEntry("3")) << "an ad whose video had no media view says so as it goes";
    // A different type from the one before, because the entry for "3" now exists and could not
    // prove anything about this ad.
    showWithoutMediaView(publicAd<GADNativeAd>(internalAd("6", "{}", Media::Video)), "6");
    EXPECT_TRUE(hasEntry("6"));
}

TEST_F(CustomNativeAdMedia, AdChoicesBadgeAndNetworkClassName) {
    GADNativeAdAssetDictionary assets{{kGADNativeAssetAttribution, std::make_shared<GADNativeAdAttribution>(
                                                                       Value::Dictionary{{"text", Value("Ad")}}, GADNativeAdImages{})}};
    auto network = std::make_shared<GADAdNetworkResponseInfo>(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                              Value::Dictionary{});
    // The name is not among the constructor's arguments and is set afterwards, before the response
    // info is built.
    network->setAdNetworkClassName("GADMAdapterTestNetwork");
    // The same network appears twice: as the single member of the list and on its own.
    auto info = std::make_shared<GADResponseInfo>("response", "request", std::nullopt, std::nullopt,
                                                  GADResponseInfo::NetworkInfos{network}, network, Value::Dictionary{},
                                                  std::nullopt);
    auto ad = publicAd<GADCustomNativeAd>(internalAd("3", "{}", Media::None, assets), info);
    auto badge = ad->adChoicesContentView();
    ASSERT_TRUE(std::dynamic_pointer_cast<GADNativeAdAttributionView>(badge));
    // Asking twice must give the same view, so an application that lays out the badge and asks
    // again later still holds the one in use.
    EXPECT_EQ(ad->adChoicesContentView(), badge) << "made once";
    EXPECT_EQ(ad->adNetworkClassName(), std::optional<std::string>("GADMAdapterTestNetwork"));

    // Neither an attribution nor a response info here: both getters answer with nothing instead of
    // failing on the missing parts.
    auto unknown = publicAd<GADCustomNativeAd>(internalAd("3", "{}", Media::None));
    EXPECT_EQ(unknown->adChoicesContentView(), nullptr);
    EXPECT_EQ(unknown->adNetworkClassName(), std::nullopt);
}

TEST_F(CustomNativeAdMedia, ResponseInfoIsAPublicCallOfEachAdClass) {
    adstest::PublicAPICalls calls;
    // Calls are recorded only once the logger is on, so the test waits for it before making any.
    // An ASSERT, because without it the waits below would be pointless.
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto info = std::make_shared<GADResponseInfo>();
    auto custom = publicAd<GADCustomNativeAd>(internalAd("3", "{}", Media::None), info);
    auto unified = publicAd<GADNativeAd>(internalAd("6", "{}", Media::None), info);
    // These two reads are also the calls whose log entries are awaited below; taking them out
    // would leave nothing to wait for. Both ads share one info, so only the class name in the
    // entry tells them apart.
    EXPECT_EQ(custom->responseInfo(), info);
    EXPECT_EQ(unified->responseInfo(), info);
    EXPECT_TRUE(calls.waitFor("-[GADCustomNativeAd responseInfo]"));
    EXPECT_TRUE(calls.waitFor("-[GADNativeAd responseInfo]"));
}

TEST_F(CustomNativeAdMedia, TheClickHandlerIsAPublicCallBothWays) {
    adstest::PublicAPICalls calls;
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto ad = publicAd<GADCustomNativeAd>(internalAd("3", "{}", Media::None));
    ad->setCustomClickHandler([](const std::string&) {});
    // Reading the handler is the second public call under test, so this line feeds the last wait.
    // The setter and the getter are logged under separate names, the setter's with a colon for its
    // argument.
    EXPECT_TRUE(ad->customClickHandler());
    EXPECT_TRUE(calls.waitFor("-[GADCustomNativeAd setCustomClickHandler:]"));
    EXPECT_TRUE(calls.waitFor("-[GADCustomNativeAd customClickHandler]"));
}
