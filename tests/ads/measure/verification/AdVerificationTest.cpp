// The SDK's side of measurement: sessions made with the SDK's fixed choices, one session per web
// ad begun at attachment or impression, the stack of measured views through expands and
// dismissals, the delayed release of the measured web view, and the native ad's monitor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "net/NetTestSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/measure/verification/GADAdVerification.h"
#include "ads/measure/verification/GADAdVerificationMonitor.h"
#include "ads/measure/verification/GADAdVerificationNativeMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIView.h"
#include "platform/web/WKWebView.h"

namespace {

using platform::Value;

// Gives each test an ad, its web view and a recorder for SDK errors, but no monitor: tests make
// that themselves, after changing whatever settings or parameters it should see. The SDK's session
// registry is shared by the whole process, so each test has to leave it empty.
class AdVerification : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errors_.push_back(message); });
        // The tests post their notifications with this object as the sender, which is how a
        // monitor made for it recognises its own ad's events.
        ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext());
        adView_ = GADWebAdView::make({{0, 0}, {320, 50}}, GADEventContext::rootContext());
    }
    void TearDown() override {
        GADSetErrorEventObserverForTesting(nullptr);
        // Undoes the switches a test has changed, since the settings object is shared by all
        // tests.
        GADSettings::sharedInstance()->resetToDefaults();
        monitor_.reset();
        // Sessions end some time after their monitor is released, so the monitor goes first and
        // the registry is then given time to empty. A session left over would spoil the counts in
        // the next test.
        adstest::waitUntil([&] { return activeSessions().empty(); }, 5);
        platform::UIApplication::sharedApplication()->reset();
    }
    // Lists sessions of every ad in the process, not only this fixture's, so a count of 1 also
    // proves that no other session is running.
    static std::vector<std::shared_ptr<GADOMIDAdSession>> activeSessions() {
        return GADOMIDSDK::sharedInstance()->adSessionRegistry()->activeAdSessions();
    }
    std::shared_ptr<platform::UIView> adWebView() const { return adView_->webViewController()->webView(); }
    // The defaults describe a display banner: media type 0 with impression type 2, which the
    // configuration table below maps to BeginToRender. The monitor takes ad_ and adView_ as they
    // are now, so replace those before the call.
    void makeMonitor(std::shared_ptr<platform::UIView> obstruction = nullptr, std::string adType = "banner") {
        GADAdVerificationReporterParameters parameters;
        parameters.mediaType = 0;
        parameters.friendlyObstructionView = std::move(obstruction);
        parameters.contentURL = "https://example.com/content";
        parameters.impressionType = 2;
        parameters.adType = std::move(adType);
        monitor_ = GADAdVerificationMonitor::make(ad_, adView_, std::move(parameters));
    }
    // Needs a monitor, and follows whichever session is current. A test that compares before and
    // after copies the pointer first, because a new session replaces it.
    const std::shared_ptr<GADOMIDAdSession>& session() const { return monitor_->reporter()->adSession(); }
    static std::shared_ptr<GADFullScreenAdViewController> presenterFor(const std::shared_ptr<platform::UIView>& view) {
        return GADFullScreenAdViewController::make(view, GADEventContext::rootContext());
    }
    // Views and presenters travel in the fourth argument, which takes objects; the third, for
    // plain values, stays empty. Any object will do as presenter, but only one from presenterFor()
    // brings a close button.
    void expand(const std::shared_ptr<platform::UIView>& view, const std::shared_ptr<platform::Object>& presenter) {
        GADPostNotification("com.zivire.ad-verification.expandView.track", ad_, {},
                            {{"newMonitoredView", view}, {"presenter", presenter}});
    }

    // Declared first so that it is constructed before the other members and destroyed after them;
    // whatever they do on destruction still happens under the virtual clock.
    platform::VirtualClock::Scope clock_;
    std::vector<std::string> errors_;
    std::shared_ptr<GADAdContent> ad_;
    std::shared_ptr<GADWebAdView> adView_;
    std::shared_ptr<GADAdVerificationMonitor> monitor_;
};

// Pins the rules without a monitor. Media type 1 hands everything to JavaScript whatever the ad
// type. Otherwise "native" selects a native creative with a native impression owner, and other ad
// types get an HTML creative owned by JavaScript; neither has a media events owner.
TEST_F(AdVerification, SessionConfigurationFollowsMediaTypeAndAdType) {
    struct Case {
        int64_t mediaType;
        int64_t impressionType;
        const char* adType;
        GADOMIDCreativeType creativeType;
        GADOMIDImpressionType impression;
        GADOMIDOwner impressionOwner;
        GADOMIDOwner mediaEventsOwner;
    };
    using C = GADOMIDCreativeType;
    using I = GADOMIDImpressionType;
    using O = GADOMIDOwner;
    // Impression type 1 becomes OnePixel and 2 BeginToRender; anything else falls to Other. The
    // row with 2 and 7 shows this for values outside the usual ones: it comes out the same as the
    // row with 0 and 0.
    const Case cases[] = {
        {1, 2, "banner", C::DefinedByJavaScript, I::DefinedByJavaScript, O::JavaScript, O::JavaScript},
        {1, 1, "native", C::DefinedByJavaScript, I::DefinedByJavaScript, O::JavaScript, O::JavaScript},
        {0, 1, "banner", C::HTMLDisplay, I::OnePixel, O::JavaScript, O::None},
        {0, 2, "interstitial", C::HTMLDisplay, I::BeginToRender, O::JavaScript, O::None},
        {0, 0, "banner", C::HTMLDisplay, I::Other, O::JavaScript, O::None},
        {2, 7, "banner", C::HTMLDisplay, I::Other, O::JavaScript, O::None},
        {0, 1, "native", C::NativeDisplay, I::OnePixel, O::Native, O::None},
        {0, 2, "native", C::NativeDisplay, I::BeginToRender, O::Native, O::None},
        {0, 3, "native", C::NativeDisplay, I::Other, O::Native, O::None},
    };
    for (const Case& c : cases) {
        // Names the row in any failure, since all of them run through the same checks.
        SCOPED_TRACE(std::to_string(c.mediaType) + " " + std::to_string(c.impressionType) + " " + c.adType);
        auto configuration = GADAdVerification::sessionConfiguration(c.mediaType, c.impressionType, c.adType, nullptr);
        ASSERT_TRUE(configuration);
        EXPECT_EQ(configuration->creativeType(), c.creativeType);
        EXPECT_EQ(configuration->impressionType(), c.impression);
        EXPECT_EQ(configuration->impressionOwner(), c.impressionOwner);
        EXPECT_EQ(configuration->mediaEventsOwner(), c.mediaEventsOwner);
        // Holds for each row, so script isolation depends on neither the media type nor the ad
        // type.
        EXPECT_TRUE(configuration->isolateVerificationScripts());
    }
}

// The first half reads the instance while measurement is on, the second after switching it off.
// The same accessor then returns null, so the setting is consulted on each call and not just when
// the instance is created.
TEST_F(AdVerification, TheSharedInstanceCarriesTheSDKAsPartnerAndIsAbsentWhenSwitchedOff) {
    auto verification = GADAdVerification::sharedInstance();
    ASSERT_TRUE(verification);
    EXPECT_EQ(verification->partner()->name(), "Zivire");
    EXPECT_EQ(verification->partner()->versionString(), "vira-sdk-i-v12.1.0");
    EXPECT_EQ(GADAdVerification::OMIDVersion(), std::optional<std::string>("1.5.2-zivire_20241009"));

    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:omid:enabled", Value(false)}});
    EXPECT_EQ(GADAdVerification::sharedInstance(), nullptr);
    EXPECT_EQ(GADAdVerification::OMIDVersion(), std::nullopt);
    // Made only after the switch is off. The monitor itself still works and has a reporter, but an
    // attachment must leave it without a session.
    makeMonitor();
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    EXPECT_EQ(session(), nullptr) << "nothing is measured while switched off";
    EXPECT_TRUE(activeSessions().empty());
}

// Follows the usual path of a web ad: no session when the monitor is made, one at the attachment,
// and the same one through all later triggers.
TEST_F(AdVerification, AttachmentBeginsOneSessionOnTheAdsWebView) {
    makeMonitor();
    EXPECT_EQ(session(), nullptr) << "nothing before the attachment";
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    ASSERT_TRUE(session());
    // Keeps its own pointer, so the check after the repeated notices compares identity and would
    // catch a replacement with equal contents.
    const auto first = session();
    EXPECT_EQ(first->mainAdView(), adWebView());
    EXPECT_EQ(first->context()->typeString(), std::string("html"));
    EXPECT_EQ(first->context()->contentUrl(), std::optional<std::string>("https://example.com/content"));
    EXPECT_EQ(first->configuration()->impressionType(), GADOMIDImpressionType::BeginToRender);
    // Comparing the whole list shows both that there is a single active session and that it is the
    // reporter's.
    EXPECT_EQ(activeSessions(), std::vector<std::shared_ptr<GADOMIDAdSession>>{first});

    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    EXPECT_EQ(session(), first) << "a second attachment or the impression starts nothing new";
    EXPECT_EQ(activeSessions().size(), 1u);
    EXPECT_EQ(monitor_->reporter()->currentMonitoredView(), adWebView());
}

// The impression serves as the fallback trigger: when it comes first, it must start a session on
// the same view that an attachment would have used.
TEST_F(AdVerification, TheImpressionBeginsTheSessionWhenNoAttachmentCameFirst) {
    makeMonitor();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    ASSERT_TRUE(session());
    EXPECT_EQ(activeSessions().size(), 1u);
    EXPECT_EQ(session()->mainAdView(), adWebView());
}

TEST_F(AdVerification, TheFriendlyObstructionIsRegisteredOnceAtTheFirstStart) {
    // With x at 270 and a width of 50, the button ends at 320, flush with the right edge of the
    // 320 wide ad it covers.
    auto closeButton = platform::UIView::make(platform::CGRect{{270, 0}, {50, 50}});
    makeMonitor(closeButton, "interstitial");
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    ASSERT_TRUE(session());
    const auto obstructions = session()->friendlyObstructions();
    ASSERT_EQ(obstructions.size(), 1u);
    EXPECT_EQ(obstructions[0]->obstructionView(), closeButton);
    EXPECT_EQ(obstructions[0]->purpose(), GADOMIDFriendlyObstructionPurpose::Other);
    EXPECT_EQ(obstructions[0]->detailedReason(), std::optional<std::string>("Other"));

    // A second session of the same reporter does not get it again; the one it replaces ends.
    const auto first = session();
    // Called directly, because notifications do not start a second session while one exists. The
    // reporter complains but goes ahead, and the obstruction given in the parameters has been used
    // up by the first start.
    monitor_->reporter()->beginAdSession();
    EXPECT_TRUE(session()->friendlyObstructions().empty());
    EXPECT_EQ(errors_.back(), "Ad session already exists. Current ad session: " + first->identifier());
    // The replaced session ends with a delay, so for a moment both may be active. Once one is
    // left, it has to be the new one.
    ASSERT_TRUE(adstest::waitUntil([&] { return activeSessions().size() == 1; }));
    EXPECT_EQ(activeSessions().front(), session());
}

// The reporter keeps a stack of measured views with the ad's web view at the bottom. Its size goes
// from 1 to 2 to 3 with the two expands and back to 1 with a single dismissal, and the session's
// main view always follows the top.
TEST_F(AdVerification, AnExpandMovesMeasurementUpTheStackAndADismissalBringsItBack) {
    makeMonitor();
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    auto first = platform::UIView::make(platform::CGRect{{0, 0}, {390, 844}});
    auto firstPresenter = presenterFor(first);
    expand(first, firstPresenter);
    EXPECT_EQ(session()->mainAdView(), first);
    ASSERT_EQ(monitor_->reporter()->monitoredViews().size(), 2u);
    const auto obstructions = session()->friendlyObstructions();
    ASSERT_EQ(obstructions.size(), 1u);
    // The expansion registers its presenter's own close button, so that the button does not count
    // as covering the ad.
    EXPECT_EQ(obstructions[0]->obstructionView(), firstPresenter->closeButton());
    EXPECT_EQ(obstructions[0]->purpose(), GADOMIDFriendlyObstructionPurpose::CloseAd);
    EXPECT_EQ(obstructions[0]->detailedReason(), std::optional<std::string>("Close button"));

    auto second = platform::UIView::make(platform::CGRect{{0, 0}, {390, 844}});
    // A plain object without a close button is enough here: the stack only needs it to recognise
    // whose dismissal arrives.
    auto secondPresenter = std::make_shared<platform::Object>();
    expand(second, secondPresenter);
    EXPECT_EQ(session()->mainAdView(), second);
    EXPECT_EQ(monitor_->reporter()->monitoredViews().size(), 3u);

    // Dismissing the lower expansion drops the one above it too.
    GADPostNotification(kGADPresenterDismissDidNotification, firstPresenter);
    EXPECT_EQ(monitor_->reporter()->monitoredViews().size(), 1u);
    EXPECT_EQ(session()->mainAdView(), adWebView());
    EXPECT_EQ(monitor_->reporter()->currentMonitoredView(), adWebView());
    // The view of this presenter already went with the one below it, so its late dismissal must
    // find nothing to remove and leave the web view in place.
    GADPostNotification(kGADPresenterDismissDidNotification, secondPresenter);
    EXPECT_EQ(session()->mainAdView(), adWebView());
}

// Tries the three incomplete expands one by one: complete but before any session, then with a view
// only, then with a presenter only.
TEST_F(AdVerification, AnExpandNeedsAViewAPresenterAndABegunSession) {
    makeMonitor();
    auto view = platform::UIView::make(platform::CGRect{{0, 0}, {390, 844}});
    expand(view, std::make_shared<platform::Object>());
    // The one entry is the ad's own web view, which is on the stack before a session exists.
    EXPECT_EQ(monitor_->reporter()->monitoredViews().size(), 1u) << "nothing is measured yet";
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    GADPostNotification("com.zivire.ad-verification.expandView.track", ad_, {}, {{"newMonitoredView", view}});
    GADPostNotification("com.zivire.ad-verification.expandView.track", ad_, {},
                        {{"presenter", std::make_shared<platform::Object>()}});
    EXPECT_EQ(monitor_->reporter()->monitoredViews().size(), 1u);
    EXPECT_EQ(session()->mainAdView(), adWebView());
}

// Checks the clean-up for an expansion that disappears without being dismissed.
TEST_F(AdVerification, AGonePresentersViewsLeaveTheStack) {
    makeMonitor();
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    auto expanded = platform::UIView::make(platform::CGRect{{0, 0}, {390, 844}});
    auto presenter = std::make_shared<platform::Object>();
    expand(expanded, presenter);
    ASSERT_EQ(monitor_->reporter()->monitoredViews().size(), 2u);
    // Gives up the test's reference to the view while its presenter stays alive. The deallocation
    // notice that follows comes from an unrelated object, so the entry must go because its view no
    // longer exists, not because the sender matched.
    expanded.reset();
    GADPostNotification(kGADPresenterDeallocateDidNotification, std::make_shared<platform::Object>());
    EXPECT_EQ(monitor_->reporter()->monitoredViews().size(), 1u);
    EXPECT_EQ(session()->mainAdView(), adWebView());
}

// Brackets the delay with the virtual clock: after 0.9 the controller must still exist, and after
// another 0.2, at 1.1 in total, it must be released.
TEST_F(AdVerification, TheMeasuredWebViewOutlivesTheFinishedSessionByTheSetDelay) {
    makeMonitor();
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    // A weak pointer watches the controller without keeping it alive, which a shared one would do.
    std::weak_ptr<GADWebViewController> controller = adView_->webViewController();
    adView_.reset();
    monitor_.reset();
    // The session has to be over first, as this test is about how long the web view lives on after
    // that.
    ASSERT_TRUE(adstest::waitUntil([&] { return activeSessions().empty(); }));
    EXPECT_FALSE(controller.expired()) << "the scripts may still send their last events";
    clock_->advance(0.9);
    // The condition is never true, so this is purely a pause in which a release that came too
    // early would get the chance to happen.
    adstest::waitUntil([] { return false; }, 0.2);
    EXPECT_FALSE(controller.expired());
    clock_->advance(0.2);
    EXPECT_TRUE(adstest::waitUntil([&] { return controller.expired(); }));
}

// With this option the monitor hands the ad's view to a service and starts no session of its own,
// so both the reporter's session and the registry must stay empty.
TEST_F(AdVerification, TheScriptSessionServiceLeavesSessionsToTheCreative) {
    GADAdVerificationReporterParameters parameters;
    parameters.adType = "banner";
    parameters.useJavaScriptSessionService = true;
    monitor_ = GADAdVerificationMonitor::make(ad_, adView_, std::move(parameters));
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    ASSERT_TRUE(monitor_->reporter()->javaScriptSessionService());
    EXPECT_EQ(session(), nullptr);
    EXPECT_TRUE(activeSessions().empty());
    EXPECT_EQ(monitor_->reporter()->javaScriptSessionService()->adView(), adWebView());
    // The creative measures a web ad's expansions itself; the service still learns of the close
    // button that lies over the expanded ad.
    auto expanded = platform::UIView::make(platform::CGRect{{0, 0}, {390, 844}});
    auto presenter = presenterFor(expanded);
    expand(expanded, presenter);
    // Unlike a session of the SDK's own, which moves to the expanded view, the service stays on
    // the web view. Only its list of obstructions changes.
    EXPECT_EQ(monitor_->reporter()->javaScriptSessionService()->adView(), adWebView());
    const auto obstructions = monitor_->reporter()->javaScriptSessionService()->friendlyObstructions().obstructions();
    ASSERT_EQ(obstructions.size(), 1u);
    EXPECT_EQ(obstructions[0]->obstructionView(), presenter->closeButton());
    EXPECT_EQ(obstructions[0]->purpose(), GADOMIDFriendlyObstructionPurpose::CloseAd);
    EXPECT_EQ(obstructions[0]->detailedReason(), std::optional<std::string>("Close button"));
}

TEST_F(AdVerification, ADismissalObserverIsAddedOnlyOnce) {
    // The stack entry is built on its own, without a reporter, so nothing else can have added an
    // observer before the test does.
    GADAdVerificationMonitoredView entry(adWebView());
    auto presenter = std::make_shared<platform::Object>();
    int dismissed = 0;
    entry.addObserverForMonitoredViewDismissal(presenter, [&] { ++dismissed; });
    // Adds 10 where the first handler adds 1, so the total tells what happened: 1 if the second
    // was refused, 10 if it replaced the first, 11 if both ran.
    entry.addObserverForMonitoredViewDismissal(presenter, [&] { dismissed += 10; });
    EXPECT_EQ(errors_, std::vector<std::string>{"Observer must be added only once."});
    GADPostNotification(kGADPresenterDismissDidNotification, presenter);
    EXPECT_EQ(dismissed, 1);
}

// Adds a native monitor to the same ad. The inherited monitor_ stays empty unless a test makes
// one, so session() must not be used here without it; nativeSession() is its counterpart.
class NativeAdVerification : public AdVerification {
protected:
    // Leaving out the controller passes null for the web view that carries the measurement
    // scripts. Media type 1 is the video case in the tests below.
    void makeNativeMonitor(std::optional<std::string> partnerName = std::nullopt, bool withController = true,
                           int64_t mediaType = 0) {
        GADAdVerificationNativeParameters parameters;
        parameters.partnerName = std::move(partnerName);
        parameters.impressionType = 1;
        parameters.nativeMediaType = mediaType;
        nativeMonitor_ = GADAdVerificationNativeMonitor::make(
            ad_, withController ? adView_->webViewController() : nullptr, std::move(parameters));
    }
    void TearDown() override {
        // Released before the base class waits for the registry to empty, because a live monitor
        // would keep its session active until that wait ran out.
        nativeMonitor_.reset();
        // A partner name set by a test stays on the shared instance, so the standard partner is
        // put back for the tests that follow. The instance is null when measurement is switched
        // off, hence the check.
        if (auto verification = GADAdVerification::sharedInstance())
            verification->setPartner(GADOMIDPartner::make("Zivire", "vira-sdk-i-v12.1.0"));
        AdVerification::TearDown();
    }
    const std::shared_ptr<GADOMIDAdSession>& nativeSession() const { return nativeMonitor_->reporter()->adSession(); }

    std::shared_ptr<GADAdVerificationNativeMonitor> nativeMonitor_;
};

// For a native ad the service starts with the controller's web view only as the carrier of
// scripts; the view to measure is known once the application's view is tracked.
TEST_F(NativeAdVerification, TheScriptSessionServiceOfANativeAdMeasuresTheTrackedView) {
    GADAdVerificationNativeParameters parameters;
    parameters.useJavaScriptSessionService = true;
    nativeMonitor_ = GADAdVerificationNativeMonitor::make(ad_, adView_->webViewController(), std::move(parameters));
    const auto service = nativeMonitor_->reporter()->javaScriptSessionService();
    ASSERT_TRUE(service);
    EXPECT_FALSE(service->isHTMLAdView());
    auto assetView = platform::UIView::make(platform::CGRect{{0, 0}, {300, 250}});
    GADPostNotification("com.zivire.mt.native-ad.track-view.did", ad_, {}, {{"view", assetView}});
    EXPECT_EQ(service->adView(), assetView);
}

// The flag lets an attachment pass without starting anything. The tracked view then both starts
// the session and becomes its main view.
TEST_F(NativeAdVerification, AnAttachmentThatSkipsTheSessionLeavesItToTheTrackedView) {
    makeNativeMonitor();
    GADPostNotification("com.zivire.ad.attached-format.did", ad_, Value::Dictionary{{"skipStartingAdSession", Value(true)}});
    EXPECT_EQ(nativeSession(), nullptr);
    auto assetView = platform::UIView::make(platform::CGRect{{0, 0}, {300, 250}});
    GADPostNotification("com.zivire.mt.native-ad.track-view.did", ad_, {}, {{"view", assetView}});
    ASSERT_TRUE(nativeSession());
    // Web ads have "html" here. A native session uses the page only to run scripts, not as the
    // thing being measured.
    EXPECT_EQ(nativeSession()->context()->typeString(), std::string("javascript"));
    EXPECT_EQ(nativeSession()->configuration()->creativeType(), GADOMIDCreativeType::NativeDisplay);
    EXPECT_EQ(nativeSession()->configuration()->impressionType(), GADOMIDImpressionType::OnePixel);
    EXPECT_EQ(nativeSession()->configuration()->impressionOwner(), GADOMIDOwner::Native);
    EXPECT_EQ(nativeSession()->mainAdView(), assetView);

    auto otherView = platform::UIView::make(platform::CGRect{{0, 0}, {300, 250}});
    // Changes the view of the running session; the identity check that follows shows that later
    // triggers do not start another either.
    GADPostNotification("com.zivire.mt.native-ad.set-measurement-view.did", ad_, {}, {{"view", otherView}});
    EXPECT_EQ(nativeSession()->mainAdView(), otherView);
    const auto first = nativeSession();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    GADPostNotification("com.zivire.mt.native-ad.start-measurement.did", ad_);
    EXPECT_EQ(nativeSession(), first);
    EXPECT_EQ(activeSessions().size(), 1u);
}

// A native ad can expand before anything began its session: the expansion begins it and is measured.
TEST_F(NativeAdVerification, AnExpandBeginsTheSessionAndMeasuresTheExpandedView) {
    // Setting a measurement view only records it, as the null session below shows. That makes the
    // expand the first trigger, where the same notice for a web ad without a session is ignored.
    makeNativeMonitor();
    auto assetView = platform::UIView::make(platform::CGRect{{0, 0}, {300, 250}});
    GADPostNotification("com.zivire.mt.native-ad.set-measurement-view.did", ad_, {}, {{"view", assetView}});
    ASSERT_EQ(nativeSession(), nullptr);
    auto expanded = platform::UIView::make(platform::CGRect{{0, 0}, {390, 844}});
    expand(expanded, presenterFor(expanded));
    ASSERT_TRUE(nativeSession());
    EXPECT_EQ(nativeSession()->mainAdView(), expanded);
    // The recorded asset view stays at the bottom with the expanded view above it, so a dismissal
    // has something to return to.
    EXPECT_EQ(nativeMonitor_->reporter()->monitoredViews().size(), 2u);
}

// The name given to one native monitor is stored for the whole SDK. A web ad made afterwards, with
// no partner name of its own, therefore carries it too, while the version stays that of the SDK.
TEST_F(NativeAdVerification, APartnerNameRenamesEveryLaterSessionAndKeepsTheVersion) {
    makeNativeMonitor("Sonvale Native");
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    ASSERT_TRUE(nativeSession());
    EXPECT_EQ(nativeSession()->context()->partner()->name(), "Sonvale Native");
    EXPECT_EQ(nativeSession()->context()->partner()->versionString(), "vira-sdk-i-v12.1.0");
    // A separate ad with a monitor of its own, so that its attachment cannot be taken for the
    // native ad's.
    auto otherAd = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    GADAdVerificationReporterParameters parameters;
    parameters.adType = "banner";
    auto web = GADAdVerificationMonitor::make(otherAd, GADWebAdView::make({{0, 0}, {320, 50}}, GADEventContext::rootContext()),
                                              std::move(parameters));
    GADPostNotification("com.zivire.ad.attached-format.did", otherAd);
    ASSERT_TRUE(web->reporter()->adSession());
    EXPECT_EQ(web->reporter()->adSession()->context()->partner()->name(), "Sonvale Native");
}

// The page records each message the SDK sends it, and the three cases differ in which messages
// should arrive. All share one page, so the list and the sessions are cleared between them.
TEST_F(NativeAdVerification, TheMeasuredPageHearsOfTheImpressionAndOfAVideoAdsClicks) {
    adstest::allowNetworking();
    bool loaded = false;
    std::optional<platform::Error> loadError;
    adView_->loadHTMLString("<script>var heard = []; function VIRA_ReceiveMessage(name) { heard.push(name); }</script>",
                            std::nullopt, [&](std::optional<platform::Error> error) {
                                loadError = error;
                                loaded = true;
                            });
    // Sessions must wait for the page, since a message sent before its script has run would find
    // no function to receive it.
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    // The description is read only when the check fails, which is exactly when the optional holds
    // an error.
    ASSERT_FALSE(loadError) << loadError->localizedDescription();
    const std::shared_ptr<platform::WKWebView> page = adView_->webViewController()->webView();
    // What the page heard, read after everything sent to it before.
    auto heard = [&] {
        // Shared with the handler, so an answer that comes after the wait has ended does not write
        // into a frame that is gone.
        auto answer = std::make_shared<std::optional<Value>>();
        page->evaluateJavaScript("heard.join(' ')", [answer](platform::Result<Value> result) {
            *answer = result ? result.value() : Value();
        });
        adstest::waitUntil([&] { return answer->has_value(); }, 10);
        return answer->value_or(Value()).stringValue();
    };
    // The monitor is made through a function so that it is created inside the loop, with the ad
    // that is current at that moment.
    struct Case {
        const char* name;
        std::function<void()> makeMonitor;
        const char* heard;
    };
    const Case cases[] = {
        {"web ad", [&] { makeMonitor(); }, "onSdkLoaded onSdkImpression"},
        {"native video ad", [&] { makeNativeMonitor(std::nullopt, true, 1); },
         "onSdkLoaded onSdkImpression onSdkAdUserInteractionClick"},
        {"native display ad", [&] { makeNativeMonitor(std::nullopt, true, 0); }, "onSdkLoaded onSdkImpression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ad for each case, assigned before the monitor is made, because the monitor is
        // bound to the ad it receives.
        ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext());
        c.makeMonitor();
        GADPostNotification("com.zivire.ad.impression.did", ad_);
        // Posted in all three cases, though only the native video ad is expected to pass the click
        // on to the page.
        GADPostNotification("com.zivire.mt.ad.click.record.did", ad_);
        const std::string expected = c.heard;
        // Waits by length and compares afterwards: "onSdkLoaded onSdkImpression" has 27
        // characters, and wrong text of that length ends the wait and shows up as a plain
        // mismatch.
        EXPECT_TRUE(adstest::waitUntil([&] { return heard().size() >= expected.size(); }));
        EXPECT_EQ(heard(), expected);
        // Empties the list for the next case, which would otherwise start with this one's
        // messages.
        page->evaluateJavaScript("heard = []");
        // Each case sets just one of the two monitors, and resetting the empty one does nothing.
        monitor_.reset();
        nativeMonitor_.reset();
        ASSERT_TRUE(adstest::waitUntil([&] { return activeSessions().empty(); }, 5));
    }
}

// Without a web view there is nowhere to run the measurement scripts, so the start is refused with
// exactly one error and no session.
TEST_F(NativeAdVerification, WithoutAMeasurementWebViewNothingBegins) {
    makeNativeMonitor(std::nullopt, false);
    GADPostNotification("com.zivire.mt.native-ad.start-measurement.did", ad_);
    EXPECT_EQ(nativeSession(), nullptr);
    EXPECT_EQ(errors_, std::vector<std::string>{"Web view controller must exist, before ad session begins."});
}

}  // namespace

// Looks at the session's event filter to see which events were sent. For media type 0 the SDK owns
// the impression and sends both; for 1 the owner is JavaScript, so the SDK must send neither.
TEST_F(NativeAdVerification, TheSDKReportsLoadedAtTheStartAndTheImpressionWhenItCountsOneWhereItOwnsThem) {
    struct Case {
        int64_t mediaType;
        bool sdkOwnsImpression;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        makeNativeMonitor(std::nullopt, true, c.mediaType);
        GADPostNotification("com.zivire.ad.attached-format.did", ad_);
        ASSERT_TRUE(nativeSession());
        auto adView = platform::UIView::make(platform::CGRect{{0, 0}, {300, 250}});
        // The view has to be tracked before the impression, because a session without a measured
        // view holds the impression back, as the next test shows.
        GADPostNotification("com.zivire.mt.native-ad.track-view.did", ad_, {}, {{"view", adView}});
        const auto& filter = nativeSession()->eventFilter();
        EXPECT_EQ(filter.acceptAnyEvent(kGADOMIDEventLoaded), c.sdkOwnsImpression) << c.mediaType;
        // False for both media types: starting the session reports only that the ad has loaded,
        // and the impression waits until it is counted.
        EXPECT_FALSE(filter.acceptAnyEvent(kGADOMIDEventImpression)) << c.mediaType;
        GADPostNotification("com.zivire.ad.impression.did", ad_);
        // The two flags are combined, and one match is enough. For media type 1 a false result
        // therefore rules out both events at once.
        EXPECT_EQ(filter.acceptAnyEvent(kGADOMIDEventImpression | kGADOMIDEventLoaded), c.sdkOwnsImpression)
            << c.mediaType;
        // Ends this round's session before the next monitor is made for the same ad.
        nativeMonitor_.reset();
        adstest::waitUntil([&] { return activeSessions().empty(); }, 5);
    }
}

// A native ad's impression may be counted at its attachment, before the application shows it: the
// session reports it once it measures the ad's view, so that it carries the ad's place.
TEST_F(NativeAdVerification, AnImpressionCountedBeforeTheAdIsShownWaitsForTheMeasuredView) {
    // The attachment starts the session and the impression is counted at once, both before the
    // application has supplied a view.
    makeNativeMonitor();
    GADPostNotification("com.zivire.ad.attached-format.did", ad_);
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    ASSERT_TRUE(nativeSession());
    // Unlike a web ad, whose session starts on its web view, a native one has nothing to measure
    // at this point.
    EXPECT_EQ(nativeSession()->mainAdView(), nullptr);
    EXPECT_FALSE(nativeSession()->eventFilter().acceptAnyEvent(kGADOMIDEventImpression)) << "no view yet";

    auto adView = platform::UIView::make(platform::CGRect{{0, 0}, {300, 250}});
    GADPostNotification("com.zivire.mt.native-ad.track-view.did", ad_, {}, {{"view", adView}});
    EXPECT_EQ(nativeSession()->mainAdView(), adView);
    // No second impression notice was posted, so the earlier one must have been remembered and
    // sent when the view arrived.
    EXPECT_TRUE(nativeSession()->eventFilter().acceptAnyEvent(kGADOMIDEventImpression));
}
