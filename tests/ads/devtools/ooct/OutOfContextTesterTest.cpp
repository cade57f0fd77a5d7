// The out-of-context tester against the devserver's ad server: loads of every kind carry the
// inspector's origin, one load per ad unit at a time, a banner is shown centred in the tester's
// own controller and leaves it when that closes, full-screen ads present themselves, and every
// show records the response's server request ID. Transitions run on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsUITest.h"
#include "ErrorReports.h"
#include "PageRoadSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/devtools/ooct/GADOutOfContextAdViewController.h"
#include "ads/devtools/ooct/GADOutOfContextTester.h"
#include "ads/formats/banner/GADBannerView.h"
#include "ads/formats/fullscreen/GADAppOpenAd.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "ads/formats/fullscreen/GADRewardedAd.h"
#include "ads/formats/fullscreen/GADRewardedInterstitialAd.h"
#include "ads/devtools/ooct/GADOutOfContextNativeAdView.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIStackView.h"

using platform::Value;
using namespace pageroad;

namespace {

// What one load came to. A load can finish before startLoad returns or much later, so done tells a
// load still running from one that ended; the ad and the error mean something only once it is
// true.
struct Outcome {
    bool done = false;
    std::shared_ptr<platform::Object> ad;
    std::optional<platform::Error> error;
};

// Each test gets a window, a fresh tester and helpers that drive loads over the network and
// transitions on the virtual clock. What the ad server received is read back from the server
// itself, so the tests judge the real requests rather than the tester's own state.
class OutOfContextTester : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        pointAtDevserver();
        // The window is kept as a member because the tester presents from the window's top view
        // controller, and presented() looks there for the result.
        window_ = makeWindow(makeScene());
        tester_ = GADOutOfContextTester::make();
    }
    void TearDown() override {
        // A test may change the shared settings, as the native one does with its HTML address;
        // they go back to the defaults before the base class tears down.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // Starts a load; the outcome fills in when the completion runs.
    std::shared_ptr<Outcome> startLoad(const std::string& adUnit, const std::string& adType,
                                       std::optional<Value::Dictionary> configuration = std::nullopt) {
        // Shared between the caller and the completion, so a completion that runs after the test
        // has dropped its copy still writes to a live object.
        auto outcome = std::make_shared<Outcome>();
        tester_->loadOutOfContextAdWithAdUnitID(adUnit, adType, std::move(configuration),
                                                [outcome](std::shared_ptr<platform::Object> ad,
                                                          std::optional<platform::Error> error) {
                                                    EXPECT_FALSE(outcome->done) << "one completion per load";
                                                    outcome->ad = std::move(ad);
                                                    outcome->error = std::move(error);
                                                    // Set after the ad and the error, so that whoever
                                                    // waits on it finds both filled in.
                                                    outcome->done = true;
                                                });
        return outcome;
    }
    // Waits for the completion, but a load that never ends is a non-fatal failure: the outcome
    // still comes back, with done false and neither ad nor error.
    std::shared_ptr<Outcome> load(const std::string& adUnit, const std::string& adType,
                                  std::optional<Value::Dictionary> configuration = std::nullopt) {
        auto outcome = startLoad(adUnit, adType, std::move(configuration));
        EXPECT_TRUE(waitFor([&] { return outcome->done; })) << adType;
        return outcome;
    }

    // Waits until the condition holds, ending a running presentation or dismissal on the virtual
    // clock.
    bool waitThroughTransitions(const std::function<bool()>& done) {
        // Each poll tests the condition before it touches the clock. If a transition is running,
        // the clock moves by one full duration and the poll still answers false, so the condition
        // is judged afresh on the next round, after the transition's completion has had a chance
        // to run.
        return waitFor([&] {
            if (done()) return true;
            auto shown = presented();
            if (shown && (shown->isBeingPresented() || shown->isBeingDismissed())) {
                clock_->advance(platform::kTransitionDuration);
            }
            return false;
        });
    }
    // Lets whatever presentation or dismissal was started run to its end.
    void finishTransition() {
        // The first pump lets a requested transition start, the clock then passes its end by a
        // small margin, and the second pump runs what follows from it. No condition is involved,
        // so tests can also use this to show that nothing was presented.
        pump();
        clock_->advance(platform::kTransitionDuration + 0.05);
        pump();
    }

    // One field of the ad server's requests for the ad unit, in arrival order.
    static std::vector<Value> sent(const std::string& adUnit, const char* field) {
        std::vector<Value> values;
        auto requests = control("GET", "/adserver/control/requests");
        // An answer that is not an array counts as no requests, so the caller's check on the
        // number of values fails instead of the lookup.
        for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
            const auto* unit = entry.find("ad_unit");
            const auto* value = entry.find(field);
            // An entry without the field is left out, so the size of the result counts the unit's
            // requests that carry the field, not its requests as such.
            if (unit && *unit == Value(adUnit) && value) values.push_back(*value);
        }
        return values;
    }
    static std::vector<Value> sentSignals(const std::string& adUnit) { return sent(adUnit, "signals"); }

    static std::string serverRequestID(const std::shared_ptr<const GADResponseInfo>& responseInfo) {
        // Missing response info and a missing ID both give an empty string, which is why tests
        // assert that the ID is not empty before they compare with it.
        return responseInfo && responseInfo->serverRequestID() ? *responseInfo->serverRequestID() : std::string();
    }

    // Null when nothing is presented. The window must have a root view controller when this is
    // called.
    std::shared_ptr<platform::UIViewController> presented() const {
        return window_->rootViewController()->presentedViewController();
    }

    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<GADOutOfContextTester> tester_;
    adstest::ErrorReports reports_;
};

// The message of the error report for a banner that arrives without a running load it belongs to;
// tests count its reports.
constexpr const char* kUnfinishedLoad = "Out-of-context tester failed to finish loading ad.";

// The lock is on the ad unit alone: the second load asks for another type and is still refused
// with code 11. The refusal must not disturb the first load, which goes on to deliver its banner
// from a single request.
TEST_F(OutOfContextTester, ASecondLoadOfAUnitFailsAtOnceAndTheFirstProceeds) {
    auto first = startLoad("ooct-twice", "banner");
    auto second = startLoad("ooct-twice", "interstitial");
    // Checked without pumping the run loop, so the completion must have run inside the call
    // itself.
    ASSERT_TRUE(second->done) << "refused at once";
    EXPECT_FALSE(second->ad);
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->domain(), "com.zivire.vorov");
    EXPECT_EQ(second->error->code(), 11);
    EXPECT_TRUE(second->error->userInfo().empty()) << "no description";

    ASSERT_TRUE(waitFor([&] { return first->done; }));
    // The streamed text is evaluated only if the check fails, so the error is read only when there
    // is one.
    EXPECT_FALSE(first->error) << first->error->localizedDescription();
    auto banner = std::dynamic_pointer_cast<GADBannerView>(first->ad);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->adSize().size, (platform::CGSize{320, 50})) << "the standard banner without a configuration";
    EXPECT_EQ(banner->adSize().flags, 0u);

    auto signals = sentSignals("ooct-twice");
    ASSERT_EQ(signals.size(), 1u) << "the refused load sent nothing";
    EXPECT_EQ(*signals[0].find("request_origin"), Value("inspector_ooct"));
    EXPECT_EQ(*signals[0].find("ad_types"), Value::array({"banner"}));
}

// Neither failure may leave the unit marked as loading. Both the empty unit and \"ooct-unknown\"
// come up twice in a row; had the first attempt left an entry, the second would be refused with
// code 11 instead of 12.
TEST_F(OutOfContextTester, AnEmptyUnitOrAnUnknownTypeFailsWithCode12) {
    struct Case {
        const char* adUnit;
        const char* adType;
    };
    // Types are matched exactly: \"Banner\" with a capital is as unknown as \"video\".
    for (const Case& c : {Case{"", "banner"}, Case{"", "interstitial"}, Case{"ooct-unknown", "video"},
                          Case{"ooct-unknown", "Banner"}}) {
        SCOPED_TRACE(std::string(c.adUnit) + " " + c.adType);
        auto outcome = startLoad(c.adUnit, c.adType);
        ASSERT_TRUE(outcome->done) << "at once";
        EXPECT_FALSE(outcome->ad);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov");
        EXPECT_EQ(outcome->error->code(), 12) << "not 11: the failed load left no entry behind";
        EXPECT_TRUE(outcome->error->userInfo().empty());
    }
    // Gives a request that was wrongly started the chance to go out before the check that the
    // server saw none.
    pump();
    EXPECT_TRUE(sentSignals("ooct-unknown").empty());
    EXPECT_EQ(reports_.count(kUnfinishedLoad), 0u);
}

TEST_F(OutOfContextTester, AShownBannerIsCentredInTheTestersControllerAndLeavesItWhenItCloses) {
    // A configuration with width and height replaces the default 320 x 50 size.
    auto outcome = load("ooct-rectangle", "banner", Value::Dictionary{{"width", Value(300)}, {"height", Value(250)}});
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    auto banner = std::dynamic_pointer_cast<GADBannerView>(outcome->ad);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->adSize().size, (platform::CGSize{300, 250}));
    EXPECT_EQ(banner->adSize().flags, 0u) << "the standard medium rectangle, not a custom size";
    auto signals = sentSignals("ooct-rectangle");
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(*signals[0].find("request_origin"), Value("inspector_ooct"));
    EXPECT_EQ(sent("ooct-rectangle", "answer"), std::vector<Value>{Value("banner_300x250")})
        << "the ad server answers a medium rectangle";
    const std::string shownID = serverRequestID(banner->responseInfo());
    ASSERT_FALSE(shownID.empty());
    // Loading alone must not record the ID; it is recorded by the show. The same question after
    // the show has to be answered with yes.
    EXPECT_FALSE(tester_->didShowOutOfContextAdWithServerRequestID(shownID)) << "not before the show";

    tester_->showOutOfContextAdWithAdUnitID("ooct-rectangle");
    finishTransition();
    auto controller = tester_->outOfContextAdViewController();
    ASSERT_EQ(presented(), controller) << "presented from the top view controller";
    EXPECT_EQ(controller->modalPresentationStyle(), platform::UIModalPresentationStyle::FullScreen);
    EXPECT_EQ(controller->view()->backgroundColor(), std::optional(platform::UIColor::white()));
    EXPECT_EQ(controller->bannerView(), banner);
    EXPECT_EQ(banner->superview(), controller->view());
    // The banner's frame and centre are settled by layout, so it is forced before they are read.
    controller->view()->layoutIfNeeded();
    EXPECT_EQ(banner->frame().size, (platform::CGSize{300, 250}));
    // The banner's centre is in the coordinates of the controller's view and the view's centre in
    // those of its own superview; the two can be compared because the full-screen view starts at
    // the origin.
    EXPECT_EQ(banner->center(), controller->view()->center()) << "centred";
    auto closeButton = controller->closeButton();
    ASSERT_TRUE(closeButton);
    EXPECT_EQ(closeButton->superview(), controller->view());
    EXPECT_EQ(closeButton->preferredPosition(), 0) << "top right";
    EXPECT_EQ(closeButton->context()->componentName(), std::optional<std::string>("out_of_context_tester"));
    EXPECT_EQ(closeButton->context()->parent(), GADEventContext::rootContext());
    EXPECT_TRUE(tester_->didShowOutOfContextAdWithServerRequestID(shownID));
    EXPECT_FALSE(tester_->didShowOutOfContextAdWithServerRequestID(""));
    // IDs are compared whole: one that merely begins with a shown ID does not count as shown.
    EXPECT_FALSE(tester_->didShowOutOfContextAdWithServerRequestID(shownID + "-other"));

    closeButton->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    finishTransition();
    EXPECT_EQ(presented(), nullptr) << "the close button dismisses the controller";
    // Closing takes the banner out of the view hierarchy and out of the controller, but the tester
    // keeps it for the unit, so the second show below needs no new load.
    EXPECT_EQ(banner->superview(), nullptr) << "the banner left the closed controller";
    EXPECT_EQ(controller->bannerView(), nullptr);

    tester_->showOutOfContextAdWithAdUnitID("ooct-rectangle");
    finishTransition();
    // The same controller object is presented the second time, so closing has to leave it empty
    // and ready for another ad.
    ASSERT_EQ(presented(), controller) << "the kept banner can be shown again";
    EXPECT_EQ(banner->superview(), controller->view());
    controller->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    finishTransition();
    EXPECT_EQ(presented(), nullptr);
}

// The ID marks that a show was asked for, not that anything appeared: it is recorded even though
// there is nothing to present from, and the banner is not moved into the controller.
TEST_F(OutOfContextTester, AShowWithNoTopViewControllerRecordsTheIDAndPresentsNothing) {
    auto outcome = load("ooct-hidden", "banner");
    auto banner = std::dynamic_pointer_cast<GADBannerView>(outcome->ad);
    ASSERT_TRUE(banner);
    const std::string shownID = serverRequestID(banner->responseInfo());
    ASSERT_FALSE(shownID.empty());
    auto root = window_->rootViewController();
    // With no root view controller the window offers no top view controller. The old root is kept
    // aside to be put back.
    window_->setRootViewController(nullptr);

    tester_->showOutOfContextAdWithAdUnitID("ooct-hidden");
    finishTransition();
    EXPECT_TRUE(tester_->didShowOutOfContextAdWithServerRequestID(shownID));
    EXPECT_EQ(tester_->outOfContextAdViewController()->presentingViewController(), nullptr);
    EXPECT_EQ(banner->superview(), nullptr);
    // Restored before presented() is used again, as that goes through the root view controller.
    window_->setRootViewController(root);

    // A unit with nothing loaded shows nothing.
    tester_->showOutOfContextAdWithAdUnitID("ooct-nothing");
    finishTransition();
    EXPECT_EQ(presented(), nullptr);
}

// Unlike a banner, a full-screen ad is not placed in the tester's own controller: the ad's own
// full-screen controller must appear, and its close button ends the presentation.
TEST_F(OutOfContextTester, EachFullScreenFormatIsShownThroughItsOwnPresentation) {
    struct Case {
        const char* adType;
        std::function<bool(const std::shared_ptr<platform::Object>&)> isOfClass;
    };
    // Pairs each type string with a check for the class it must load; the casts tell the formats
    // apart, where a check for an ad of some kind would pass for a mixed-up one.
    const std::vector<Case> cases{
        {"interstitial", [](const auto& ad) { return std::dynamic_pointer_cast<GADInterstitialAd>(ad) != nullptr; }},
        {"rewarded", [](const auto& ad) { return std::dynamic_pointer_cast<GADRewardedAd>(ad) != nullptr; }},
        {"rewarded_interstitial",
         [](const auto& ad) { return std::dynamic_pointer_cast<GADRewardedInterstitialAd>(ad) != nullptr; }},
        {"app_open_ad", [](const auto& ad) { return std::dynamic_pointer_cast<GADAppOpenAd>(ad) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adType);
        // A unit of its own for each format, such as \"ooct-rewarded\", so one request per unit
        // can be expected although the loop makes four loads.
        const std::string adUnit = std::string("ooct-") + c.adType;
        auto outcome = load(adUnit, c.adType);
        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
        ASSERT_TRUE(c.isOfClass(outcome->ad));
        auto signals = sentSignals(adUnit);
        ASSERT_EQ(signals.size(), 1u);
        EXPECT_EQ(*signals[0].find("request_origin"), Value("inspector_ooct"));
        // The four classes share a full-screen base that offers the response info, so one cast
        // serves every row.
        const std::string shownID =
            serverRequestID(std::dynamic_pointer_cast<GADFullScreenPublicAd>(outcome->ad)->responseInfo());
        ASSERT_FALSE(shownID.empty());

        tester_->showOutOfContextAdWithAdUnitID(adUnit);
        // Asked right after the call, before any transition has run: the ID is recorded by the
        // show itself, not when the ad has appeared.
        EXPECT_TRUE(tester_->didShowOutOfContextAdWithServerRequestID(shownID));
        std::shared_ptr<GADFullScreenAdViewController> shown;
        // A controller still being presented does not count yet; the close button is pressed only
        // once the presentation has ended.
        ASSERT_TRUE(waitThroughTransitions([&] {
            shown = std::dynamic_pointer_cast<GADFullScreenAdViewController>(presented());
            return shown && !shown->isBeingPresented();
        })) << "the ad's own controller, presented from the top view controller";
        shown->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
        // The dismissal must be over before the next format is shown, since all of them are
        // presented from the same root.
        ASSERT_TRUE(waitThroughTransitions([&] { return presented() == nullptr; }));
    }
}

// The no-fill answer makes the load fail while its request still reaches the server, so the
// signals of a native load can be checked without a native ad.
TEST_F(OutOfContextTester, ANativeLoadAsksForSquareMediaAndAFailedLoadKeepsNothing) {
    control("POST", "/adserver/control/answer", R"({"ad_unit": "ooct-native", "answer": "nofill"})");
    auto outcome = load("ooct-native", "native");
    EXPECT_FALSE(outcome->ad);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov");
    auto signals = sentSignals("ooct-native");
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(*signals[0].find("request_origin"), Value("inspector_ooct"));
    EXPECT_EQ(*signals[0].find("native_media_orientation"), Value("square"));

    // After a failed load the unit must behave as if it had never been loaded: the show presents
    // nothing.
    tester_->showOutOfContextAdWithAdUnitID("ooct-native");
    finishTransition();
    EXPECT_EQ(presented(), nullptr) << "nothing was kept";

    // A load that fails drops what an earlier load of the unit kept.
    control("POST", "/adserver/control/answer", R"({"ad_unit": "ooct-native", "answer": "banner"})");
    // The unit now really holds a banner. Without this step the last check would pass for a unit
    // that never had anything to lose.
    ASSERT_TRUE(std::dynamic_pointer_cast<GADBannerView>(load("ooct-native", "banner")->ad));
    control("POST", "/adserver/control/answer", R"({"ad_unit": "ooct-native", "answer": "nofill"})");
    EXPECT_TRUE(load("ooct-native", "banner")->error);
    tester_->showOutOfContextAdWithAdUnitID("ooct-native");
    finishTransition();
    EXPECT_EQ(presented(), nullptr);
}

// The text shown in a section of the tester's native ad view.
std::optional<std::string> sectionText(const std::shared_ptr<platform::UIView>& section) {
    // Expects exactly a title and a text. Any other shape gives nullopt, which fails the
    // comparison with the expected text instead of reading the wrong view.
    auto stack = std::dynamic_pointer_cast<platform::UIStackView>(section);
    if (!stack || stack->arrangedSubviews().size() != 2) return std::nullopt;
    auto label = std::dynamic_pointer_cast<platform::UILabel>(stack->arrangedSubviews()[1]);
    return label ? label->text() : std::nullopt;
}

TEST_F(OutOfContextTester, AShownNativeAdFillsTheTestersNativeViewBelowTheCloseButton) {
    // The page that native ads are loaded with is served by the devserver too, so the address is
    // set before the load starts.
    setSettings({{"native_ad_html_url", Value(server().baseURL() + "/mads/static/mad/sdk/native/production/native_ads.html")}});
    control("POST", "/adserver/control/answer", R"({"ad_unit": "ooct-native-shown", "answer": "native_app_install"})");
    auto outcome = load("ooct-native-shown", "native");
    ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
    auto ad = std::dynamic_pointer_cast<GADNativeAd>(outcome->ad);
    ASSERT_TRUE(ad);
    const std::string shownID = serverRequestID(ad->responseInfo());
    ASSERT_FALSE(shownID.empty());

    tester_->showOutOfContextAdWithAdUnitID("ooct-native-shown");
    finishTransition();
    auto controller = tester_->outOfContextAdViewController();
    ASSERT_EQ(presented(), controller);
    EXPECT_TRUE(tester_->didShowOutOfContextAdWithServerRequestID(shownID));
    auto adView = controller->outOfContextNativeAdView();
    ASSERT_TRUE(adView);
    EXPECT_EQ(adView->superview(), controller->view());
    EXPECT_EQ(adView->nativeAdProvider(), ad);
    // The provider is what the view was made with; nativeAd is what was set on it. Both must lead
    // to the ad that was loaded.
    EXPECT_EQ(adView->nativeAd(), ad) << "the ad is set on the view";
    EXPECT_EQ(sectionText(adView->headlineView()), "Sonvale Radio Deluxe");
    EXPECT_EQ(sectionText(adView->bodyView()), "Every station of the valley, one tap away.");
    ASSERT_TRUE(adView->mediaView());
    // The media view must show the ad's own content object, not an equal copy.
    EXPECT_EQ(adView->mediaView()->mediaContent(), ad->mediaContent());

    // The media view's size depends on the ad's image, so the run loop turns and layout runs once
    // more before the frames are read.
    pump();
    controller->view()->layoutIfNeeded();
    const auto closeButton = controller->closeButton()->frame();
    const auto card = adView->frame();
    // Both frames are in the coordinates of the controller's view, so they can be compared
    // directly.
    EXPECT_DOUBLE_EQ(card.origin.y, closeButton.origin.y + closeButton.size.height + 10) << "10 points below the close button";
    EXPECT_EQ(card.origin.x, 15);
    EXPECT_EQ(card.size.width, controller->view()->bounds().size.width - 30) << "15 points from either side";
    // The first image, 1200 x 627, as wide as the card's stack allows and as tall as its shape
    // makes it; the card as tall as its content.
    const auto media = adView->mediaView()->frame();
    // The card keeps its default margin of 15 points on each side of the stack, hence 30 less than
    // the card.
    EXPECT_EQ(media.size.width, card.size.width - 30);
    // In a card 360 points wide the media would be 330 wide and 330 x 627 / 1200 = 172.4 tall;
    // half a point is allowed for rounding.
    EXPECT_NEAR(media.size.height, media.size.width * 627 / 1200, 0.5);
    const auto stack = adView->mainStackView()->frame();
    // The stack plus its 15-point margins above and below: the card is not stretched to the height
    // of the screen.
    EXPECT_DOUBLE_EQ(card.size.height, stack.size.height + 30);
    EXPECT_DOUBLE_EQ(adView->mediaView()->superview()->frame().size.height, media.size.height);

    controller->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    finishTransition();
    EXPECT_EQ(presented(), nullptr);
    EXPECT_EQ(adView->superview(), nullptr) << "the native view left the closed controller";
    EXPECT_EQ(controller->outOfContextNativeAdView(), nullptr);
}

// A banner ends a load only if it is the very object that load created; having the same ad unit ID
// is not enough. A banner that does not qualify is reported and otherwise ignored.
TEST_F(OutOfContextTester, OnlyTheBannerOfTheRunningLoadFinishesIt) {
    // A report for a unit that is not loading.
    auto stray = GADBannerView::make(GADAdSizeBanner);
    stray->setAdUnitID("ooct-stray");
    // Calls the tester's delegate method directly, with a banner the tester never made and no load
    // running.
    tester_->bannerViewDidReceiveAd(*stray);
    EXPECT_EQ(reports_.count(kUnfinishedLoad), 1u);

    // An earlier banner of a unit that is loading again (its refresh, say) does not end the load.
    auto outcome = startLoad("ooct-stray", "banner");
    // The unit is loading now, yet this banner is still not the load's own: the completion must
    // not run, and a second report is made.
    tester_->bannerViewDidReceiveAd(*stray);
    EXPECT_FALSE(outcome->done);
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->error);
    EXPECT_TRUE(outcome->ad);
    // Compares the objects themselves, as both banners carry the same ad unit ID.
    EXPECT_NE(outcome->ad, stray->shared_from_this());
    // Still the two reports from the stray banner: the load's own banner finished it without
    // adding one.
    EXPECT_EQ(reports_.count(kUnfinishedLoad), 2u);
}

}  // namespace
