// Native ads loaded through the ad loader and shown in a native ad view in a window: the
// impression and its view signals, taps on assets and on the AdChoices badge, and the ad's media
// (HTML, or a video whose frames reach the window) in the media view.
#include <gtest/gtest.h>

#include "DisplayInput.h"
#include "NativeAdRecorders.h"
#include "NativeRenderSupport.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/media/GADImageMediaContent.h"
#include "ads/native/media/GADImmersiveVideoMediaContent.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/views/GADAdChoicesView.h"
#include "ads/native/views/GADNativeAdAttributionView.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/native/views/GADTouchGestureRecognizer.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/loader/GADLoaderNativeAds.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "ads/video/controller/GADVideoController.h"
#include "ads/video/media/GADAdMediaContent.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "ads/video/player/GADVideoPlayerView.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/DesktopWindow.h"
#include "platform/ui/window/WindowCanvas.h"
#include "platform/video/AVPlayer.h"
#include "platform/web/WKWebView.h"

using namespace nativetest;
using platform::CGRectMake;
using platform::Value;

namespace {

// The "asset" of every click the native page received, in order.
std::vector<std::string> pageClickAssets() {
    // A click without an asset is kept as "(none)", so the length of the list is the number of
    // clicks the page received.
    std::vector<std::string> assets;
    for (const auto& call : nativePageCalls("zivire.vira.nativeAds.handleClick")) {
        const Value* click = call.find("click");
        const Value* asset = click ? click->find("asset") : nullptr;
        assets.push_back(asset ? asset->stringValue() : "(none)");
    }
    return assets;
}

// Records what the controller reports, in order, as short words. Each callback comes with a
// respondsTo method that answers true, so the delegate declares support for all four.
class VideoDelegate : public GADVideoControllerDelegate {
public:
    bool respondsToDidPlayVideo() const override { return true; }
    void videoControllerDidPlayVideo(GADVideoController&) override { heard.push_back("play"); }
    bool respondsToDidPauseVideo() const override { return true; }
    void videoControllerDidPauseVideo(GADVideoController&) override { heard.push_back("pause"); }
    bool respondsToDidMuteVideo() const override { return true; }
    void videoControllerDidMuteVideo(GADVideoController&) override { heard.push_back("mute"); }
    bool respondsToDidUnmuteVideo() const override { return true; }
    void videoControllerDidUnmuteVideo(GADVideoController&) override { heard.push_back("unmute"); }
    std::vector<std::string> heard;
};

// The SDK's player behind a page.
std::shared_ptr<GADVideoPlayer> playerIn(const std::shared_ptr<GADWebAdView>& page) {
    // Looks only at the direct subviews of the page's view and returns the player of the first
    // player view found, or null if there is none.
    for (const auto& view : page->subviews())
        if (auto playerView = std::dynamic_pointer_cast<GADVideoPlayerView>(view)) return playerView->player();
    return nullptr;
}

// Uses limits instead of one exact colour, since decoding a video shifts the values slightly. A
// pixel of 0, 128, 0 passes, while white fails because its red and blue are too high.
bool isGreen(platform::CGPixel p) { return p.green > 100 && p.red < 60 && p.blue < 60; }

// Pumps until `done`, moving the virtual clock on a little each time, 30 s in all at most.
template <typename Done>
bool advanceUntil(platform::VirtualClock::Scope& clock, Done done) {
    double advanced = 0;
    return waitFor([&] {
        // Each poll moves the clock by 0.05 before asking `done`, so 30 seconds are used up after
        // about 600 polls. After that the clock stands still, but polling goes on until waitFor's
        // own limit of 60.
        if (advanced < 30) {
            clock->advance(0.05);
            advanced += 0.05;
        }
        return done();
    }, 60);
}

// Builds one window with one ad view for every test. The ad view starts at 0, 100 in the window
// and its children are placed relative to it, so the media view covers x 0 to 320 and y 160 to 340
// in the window. The pixel and signal checks further down depend on these numbers.
class NativeAdViewEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtNativePage();
        platform::UIApplication::sharedApplication()->reset();
        auto scene = platform::UIWindowScene::make();
        // The window is made on a foreground scene, as an application in use would have it, since
        // the impression tests need an ad view that counts as shown.
        scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
        window_ = platform::UIWindow::makeWithWindowScene(scene);
        window_->setRootViewController(platform::UIViewController::make());
        window_->makeKeyAndVisible();

        adView_ = std::make_shared<GADNativeAdView>(CGRectMake(0, 100, 320, 300));
        headline_ = std::make_shared<platform::UILabel>(CGRectMake(10, 10, 200, 30));
        mediaView_ = std::make_shared<GADMediaView>(CGRectMake(0, 60, 320, 180));
        adChoices_ = std::make_shared<GADAdChoicesView>(CGRectMake(260, 10, 50, 20));
        // Adding a view only places it on the ad view; the setters below tell the ad view which
        // asset each one stands for.
        for (const auto& view : std::vector<std::shared_ptr<platform::UIView>>{headline_, mediaView_, adChoices_}) {
            adView_->addSubview(view);
        }
        adView_->setHeadlineView(headline_);
        adView_->setMediaView(mediaView_);
        adView_->setAdChoicesView(adChoices_);
        window_->addSubview(adView_);
    }
    // The order goes from the outside in: the desktop window stops while the window it shows still
    // exists, the ad is taken off its view, and then the window is hidden. Shared application
    // state and settings are reset last.
    void TearDown() override {
        if (desktop_) desktop_->stop();
        desktop_.reset();
        if (adView_) adView_->setNativeAd(nullptr);
        window_->setHidden(true);
        // The condition is never true, so this simply pumps pending work for 0.2 and ignores the
        // result. Work queued by the teardown steps above gets to run before the application is
        // reset.
        waitFor([] { return false; }, 0.2);
        platform::UIApplication::sharedApplication()->reset();
        GADSettings::sharedInstance()->resetToDefaults();
    }

    std::shared_ptr<GADNativeAd> load(const std::string& answer) { return loadNativeAnswer(answer, loader_); }

    // A point in the window at the middle of the view.
    platform::CGPoint middleOf(const std::shared_ptr<platform::UIView>& view) {
        // Converting to a null view gives window coordinates, which both tap() and the desktop
        // click take. The headline at 10, 10 with size 200 x 30 in an ad view at 0, 100 has its
        // middle at 110, 125.
        const auto frame = view->convertRectToView(view->bounds(), nullptr);
        return {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    }

    // The window on the desktop, as a person sees it; its views are clicked through the X server.
    void showInDesktopWindow() {
        // The desktop window is kept in the fixture so that it stays open for the rest of the test
        // and TearDown can stop it.
        desktop_ = platform::DesktopWindow::make(window_, {});
        ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
        desktop_->start();
    }

    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<platform::DesktopWindow> desktop_;
    std::shared_ptr<GADNativeAdView> adView_;
    std::shared_ptr<platform::UILabel> headline_;
    std::shared_ptr<GADMediaView> mediaView_;
    std::shared_ptr<GADAdChoicesView> adChoices_;
    std::shared_ptr<GADAdLoader> loader_;
};

}  // namespace

// Follows one ad through its life: the impression first, then a tap on the headline, then a tap on
// the badge. The delegate's list grows by one entry per step, and each wait relies on that count.
TEST_F(NativeAdViewEndToEnd, AShownAdReportsOneImpressionAndItsTapsReachThePageAndTheDelegate) {
    auto ad = load("native_app_install");
    ASSERT_TRUE(ad);
    auto delegate = std::make_shared<adstest::NativeAdRecorder>();
    ad->setDelegate(delegate);
    adView_->setNativeAd(ad);
    window_->layoutIfNeeded();

    // The tracker takes up the ad view some time after the ad is set, so this is waited for
    // instead of checked at once.
    EXPECT_TRUE(waitFor(
        [&] { return GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad->internalNativeAd()) == adView_; }, 10));
    auto badge = std::dynamic_pointer_cast<GADNativeAdAttributionView>(ad->adChoicesContentView());
    ASSERT_TRUE(badge) << "the AdChoices badge made from the attribution";
    EXPECT_EQ(ad->adChoicesContentView(), badge) << "made once";
    EXPECT_EQ(badge->superview(), adView_) << "the account does not let the application place it";
    // The badge went straight onto the ad view, so the AdChoices view supplied by the application
    // stays empty.
    EXPECT_EQ(adChoices_->adChoicesContentView(), nullptr);
    ASSERT_TRUE(ad->mediaContent());
    EXPECT_TRUE(std::dynamic_pointer_cast<GADImageMediaContent>(ad->mediaContent()->internalMediaContent()))
        << "no video or HTML media: the first image";
    EXPECT_EQ(mediaView_->mediaContent(), ad->mediaContent());

    // The wait ends with the first entry, and the next check shows it is the impression and stands
    // alone.
    ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }, 30));
    EXPECT_EQ(delegate->heard, std::vector<std::string>{"impression"});
    const auto impressions = nativePageCalls("zivire.vira.nativeAds.handleImpression");
    ASSERT_EQ(impressions.size(), 1u);
    EXPECT_TRUE(impressions[0].find("ad_view_signal")) << "the view signals of the ad view";
    // The impression sent to the page carries the ad's own data, which ties it to the loaded
    // answer.
    EXPECT_EQ(impressions[0].find("ad")->find("headline")->stringValue(), "Sonvale Radio Deluxe");

    window_->tap(middleOf(headline_));
    ASSERT_TRUE(waitFor([&] { return delegate->heard.size() == 2; }, 30));
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"impression", "click"}));
    auto clicks = nativePageCalls("zivire.vira.nativeAds.handleClick");
    ASSERT_EQ(clicks.size(), 1u);
    Value click = *clicks[0].find("click");
    // The timestamp differs from run to run, so only its type is checked, and it is removed before
    // the exact comparison.
    ASSERT_TRUE(click.find("timestamp") && click.find("timestamp")->isInteger());
    click.erase("timestamp");
    EXPECT_EQ(click, *Value::fromJSON(R"({"template": "6", "asset": "3001", "sdk_version": "12.1.0",
        "custom_one_point_five_click_eligible": false, "view_aware_api_used": false, "custom_mute_requested": true,
        "custom_mute_enabled": true, "custom_click_gesture_eligible": false, "is_custom_click_gesture": false})"));
    // The asset is named twice in a click call: as "asset" in the click dictionary and as
    // "asset_id" in the signal beside it. Both must be the headline's 3001.
    const Value* signal = clicks[0].find("click_signal");
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->find("asset_id")->stringValue(), "3001");

    // The badge's icon counts as an asset of its own, so the page receives 3011 where the headline
    // gave 3001, and the delegate hears a second click.
    window_->tap(middleOf(badge->iconView()));
    ASSERT_TRUE(waitFor([&] { return delegate->heard.size() == 3; }, 30));
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"impression", "click", "click"}));
    EXPECT_EQ(pageClickAssets(), (std::vector<std::string>{"3001", "3011"}));
    EXPECT_EQ(nativePageCalls("zivire.vira.nativeAds.handleImpression").size(), 1u) << "still one impression";
}

TEST_F(NativeAdViewEndToEnd, TheHTMLMediaPlaysInTheMediaView) {
    auto ad = load("native_html_media");
    ASSERT_TRUE(ad);
    adView_->setNativeAd(ad);
    window_->layoutIfNeeded();

    // The media view has taken over the web ad view as its content, so the page is reached through
    // contentView().
    auto webAdView = std::dynamic_pointer_cast<GADWebAdView>(mediaView_->contentView());
    ASSERT_TRUE(webAdView) << "the HTML media's own web ad view";
    EXPECT_EQ(webAdView->superview(), mediaView_);
    EXPECT_EQ(adChoices_->adChoicesContentView(), nullptr) << "no attribution, no badge";
    // The script is evaluated until the text is there. It tests document.body first, because the
    // body may not exist yet while the page loads; an empty string then means "ask again".
    const Value text = pageValueUntil(webAdView, "document.body ? document.body.innerText : ''",
                                      [](const Value& v) { return v.stringValue() == "Live from the valley"; });
    EXPECT_EQ(text.stringValue(), "Live from the valley");
}

// A person's click on the HTML media's page, in the desktop window, is a touch on the ad view:
// its touch recognizer keeps the times of the touch going down and of the last touch.
TEST_F(NativeAdViewEndToEnd, APersonsClickOnTheHTMLMediaPageInTheWindowIsATouchOnTheAdView) {
    // The click goes through the desktop window and the embedded page, not through tap(), so it
    // covers the path from a real pointer event to the ad view's recognizer.
    auto ad = load("native_html_media");
    ASSERT_TRUE(ad);
    adView_->setNativeAd(ad);
    window_->layoutIfNeeded();
    std::shared_ptr<GADTouchGestureRecognizer> touches;
    // The recognizer appears on the ad view once the ad is being tracked, so the list is searched
    // again on every poll.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& recognizer : adView_->gestureRecognizers())
            if (auto found = std::dynamic_pointer_cast<GADTouchGestureRecognizer>(recognizer)) touches = found;
        return touches != nullptr;
    }, 10)) << "the ad view is not tracked";
    auto webAdView = std::dynamic_pointer_cast<GADWebAdView>(mediaView_->contentView());
    ASSERT_TRUE(webAdView);
    // The value is not used; the call only waits until the page has its content, before the window
    // is shown and clicked.
    pageValueUntil(webAdView, "document.body ? document.body.innerText : ''",
                   [](const Value& v) { return v.stringValue() == "Live from the valley"; });
    showInDesktopWindow();
    // The page is shown as an embedded widget of the desktop window. Clicking before it is in
    // place would not hit the page.
    ASSERT_TRUE(waitFor([&] { return desktop_->embeddedWidgets() >= 1; }, 30));
    // No touch may be recorded yet; otherwise the wait after the click could succeed on an older
    // one.
    EXPECT_FALSE(touches->lastTouchBeginTimestamp());

    // The time is read before the click, so a touch that began at or after it must come from this
    // click.
    const double before = platform::Clock::current().now();
    const auto point = middleOf(mediaView_);
    ASSERT_TRUE(webtest::clickOnDesktopWindow(point.x, point.y));
    // The begin time is tested first because it is empty until a touch arrives. Requiring the last
    // touch to be later than the beginning shows that more than the press was seen.
    ASSERT_TRUE(waitFor([&] { return touches->lastTouchBeginTimestamp() && touches->lastTouchTimestamp() > touches->lastTouchBeginTimestamp(); }, 30))
        << "the click never reached the ad view";
    EXPECT_GE(*touches->lastTouchBeginTimestamp(), before);
}

// A person's click on an asset view, in the desktop window, is one click of the ad on that asset.
TEST_F(NativeAdViewEndToEnd, APersonsClickOnTheHeadlineInTheWindowIsOneClickOnItsAsset) {
    auto ad = load("native_app_install");
    ASSERT_TRUE(ad);
    auto delegate = std::make_shared<adstest::NativeAdRecorder>();
    ad->setDelegate(delegate);
    adView_->setNativeAd(ad);
    window_->layoutIfNeeded();
    // The impression has to be in the list before the click; only then does a size of two mean
    // that the click arrived.
    ASSERT_TRUE(waitFor([&] { return !delegate->heard.empty(); }, 30)) << "no impression";
    showInDesktopWindow();

    const auto point = middleOf(headline_);
    ASSERT_TRUE(webtest::clickOnDesktopWindow(point.x, point.y));
    ASSERT_TRUE(waitFor([&] { return delegate->heard.size() == 2; }, 30)) << "no click";
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"impression", "click"}));
    // Exactly one entry is expected, so a single press and release that counted as two clicks
    // would fail here.
    EXPECT_EQ(pageClickAssets(), (std::vector<std::string>{"3001"}));
}

// Goes from loading to shape and length, then to pixels in the window, then to playback time, and
// last to control through the page. Time runs on a virtual clock, so the waits use advanceUntil,
// which moves that clock on.
TEST_F(NativeAdViewEndToEnd, TheVideoMediaPlaysInTheMediaViewAndItsFramesReachTheWindow) {
    platform::VirtualClock::Scope clock;
    auto ad = load("native_video_media");
    ASSERT_TRUE(ad);
    adView_->setNativeAd(ad);
    window_->layoutIfNeeded();

    auto media = ad->mediaContent();
    ASSERT_TRUE(media);
    // The answer has to give the video media content; the image content used for ads without video
    // would fail the cast.
    ASSERT_TRUE(std::dynamic_pointer_cast<GADAdMediaContent>(media->internalMediaContent())) << "the video, not the image";
    auto page = std::dynamic_pointer_cast<GADWebAdView>(mediaView_->contentView());
    ASSERT_TRUE(page) << "the native video page";
    EXPECT_EQ(page->superview(), mediaView_);
    // The page fills the whole media view. The narrower picture inside it comes from fitting the
    // video, not from the size of the view.
    EXPECT_EQ(page->frame(), CGRectMake(0, 0, 320, 180));

    // The page tells the video's shape and length once the player can play it through.
    ASSERT_TRUE(advanceUntil(clock, [&] { return media->hasVideoContent() && media->duration() > 0; }));
    // The video is 160 x 120, and 160 / 120 is 1.333.
    EXPECT_NEAR(media->aspectRatio(), 1.333, 0.001);
    // The sound's last frame runs a little past the picture's three seconds.
    EXPECT_NEAR(media->duration(), 3.04, 0.01);
    EXPECT_TRUE(media->videoController());

    // 160 x 120 fitted in the media view's 320 x 180 is 240 x 180, from window point 40, 160.
    platform::WindowCanvas canvas;
    // Paints the window again on every poll until the middle of the media view, 160, 250, turns
    // green, which is when a video frame has reached the canvas.
    ASSERT_TRUE(advanceUntil(clock, [&] { return canvas.paint(*window_, 1) && isGreen(canvas.snapshot()->pixel(160, 250)); }));
    // One snapshot serves all the samples below, so they describe the same painted frame.
    const auto picture = canvas.snapshot();
    // The picture covers x 40 to 280 and y 160 to 340. These four points lie 5 inside its corners,
    // so a picture that is too small or shifted leaves at least one of them uncoloured.
    for (auto [x, y] : std::vector<std::pair<size_t, size_t>>{{45, 165}, {275, 165}, {45, 335}, {275, 335}})
        EXPECT_TRUE(isGreen(picture->pixel(x, y))) << x << ", " << y;
    // The first two points are in the bars left and right of the picture, the other two just above
    // and below the media view. Green there would mean the video was stretched or drawn outside
    // its view.
    for (auto [x, y] : std::vector<std::pair<size_t, size_t>>{{30, 250}, {290, 250}, {160, 150}, {160, 350}})
        EXPECT_FALSE(isGreen(picture->pixel(x, y))) << x << ", " << y;

    // It plays: the page passes the player's time on.
    EXPECT_TRUE(advanceUntil(clock, [&] { return media->currentTime() > 0.3; }));

    // The application's controller drives the player through the page and hears what it did.
    auto controller = media->videoController();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->isMuted()) << "the ad starts muted";
    auto delegate = std::make_shared<VideoDelegate>();
    controller->setDelegate(delegate);
    // The pause is waited for before the sound is turned on, so the delegate's list has a fixed
    // order.
    controller->pause();
    ASSERT_TRUE(advanceUntil(clock, [&] { return !delegate->heard.empty(); }));
    controller->setMuted(false);
    ASSERT_TRUE(advanceUntil(clock, [&] { return delegate->heard.size() >= 2; }));
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"pause", "unmute"}));
    EXPECT_FALSE(controller->isMuted());
    // The checks so far rest on what the page reported. The player itself is read now to show that
    // the commands took effect: a rate of 0 is a paused player.
    auto player = playerIn(page);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->underlyingPlayer()->rate(), 0);
    EXPECT_FALSE(player->underlyingPlayer()->isMuted());
}

// The application plays an immersive video itself, from the source its extra assets carry.
TEST_F(NativeAdViewEndToEnd, AnImmersiveVideoShowsNothingInTheMediaViewAndHandsOverItsSource) {
    auto ad = load("native_immersive");
    ASSERT_TRUE(ad);
    adView_->setNativeAd(ad);
    window_->layoutIfNeeded();

    ASSERT_TRUE(ad->mediaContent());
    // The class of the content tells an immersive video from an ordinary one. The media view still
    // receives this content, but it has no content view to show for it.
    EXPECT_TRUE(std::dynamic_pointer_cast<GADImmersiveVideoMediaContent>(ad->mediaContent()->internalMediaContent()));
    EXPECT_EQ(mediaView_->mediaContent(), ad->mediaContent());
    EXPECT_EQ(mediaView_->contentView(), nullptr);
    // All extra assets are compared, and the media URL must already hold the server's real base
    // address, since the application plays from it directly.
    EXPECT_EQ(ad->extraAssets(), (Value::Dictionary{{"orientation", Value("portrait")},
                                                    {"background", Value("#0b3d2e")},
                                                    {"mediaUrl", Value(server().baseURL() + "/videos/green.mp4")}}));
}

// The impression carries the signal module's value of the registered ad view, unless the
// setting turns it off.
TEST_F(NativeAdViewEndToEnd, TheImpressionCarriesTheAdViewsViewSignals) {
    platform::VirtualClock::Scope clock;
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "on" : "off");
        // The recorded calls are cleared so that the first impression found below belongs to this
        // round and not to the one before.
        control("POST", "/native/control/reset", "{}");
        // The setting is in place before the ad is loaded and shown, so the whole round runs under
        // it.
        pageroad::setSettings({{"native_view_signals_enabled", Value(enabled)}});
        auto ad = load("native_app_install");
        ASSERT_TRUE(ad);
        adView_->setNativeAd(ad);
        window_->layoutIfNeeded();
        ASSERT_TRUE(advanceUntil(clock, [] { return !nativePageCalls("zivire.vira.nativeAds.handleImpression").empty(); }));
        const auto impression = nativePageCalls("zivire.vira.nativeAds.handleImpression").at(0);
        // Two similar names are involved: "ad_view_signal" is a dictionary that comes with every
        // impression, while "view_signals" is the encoded text that the setting controls.
        EXPECT_TRUE(impression.find("ad_view_signal")) << "the view signal dictionary either way";
        const Value* viewSignals = impression.find("view_signals");
        if (!enabled) {
            EXPECT_FALSE(viewSignals);
        } else {
            ASSERT_TRUE(viewSignals && viewSignals->isString());
            // The text is a token, so it is decoded before its entries can be read. Its "vf" entry
            // must be 0, 100, 320, 300, the frame SetUp gave the ad view.
            auto record = GADTouchSignals::decodeToken(viewSignals->stringValue());
            ASSERT_TRUE(record);
            EXPECT_EQ(Value(*record).find("vf")->toJSON(), "[0,100,320,300]") << "the ad view's frame in the window";
        }
        // The ad is taken off the view so that the next round starts with an empty one and its
        // impression comes from the newly loaded ad.
        adView_->setNativeAd(nullptr);
    }
}
