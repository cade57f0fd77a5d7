// The standard MRAID 3.0 test creative in a real interstitial.
#include "ComplianceEndToEnd.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "platform/ui/kit/UIControl.h"

using platform::Value;
using namespace pageroad;
using compliance::MRAIDComplianceEndToEnd;

namespace {

TEST_F(MRAIDComplianceEndToEnd, EveryCheckPassesInAnInterstitial) {
    control("POST", "/adserver/control/answer",
            R"({"ad_unit": "compliance-interstitial", "answer": "mraid_compliance_interstitial"})");
    std::shared_ptr<GADInterstitialAd> ad;
    // Set on success and failure alike, so a failed load ends the wait below and is caught by the
    // check on ad. The callback writes both locals by reference, so they have to outlive it.
    bool done = false;
    GADInterstitialAd::loadWithAdUnitID("compliance-interstitial", nullptr,
                                        [&](std::shared_ptr<GADInterstitialAd> loaded, std::optional<platform::Error> error) {
                                            // The message is evaluated only when the expectation
                                            // fails, which is when error holds a value, so an
                                            // empty error is not dereferenced.
                                            EXPECT_FALSE(error) << error->localizedDescription();
                                            ad = loaded;
                                            done = true;
                                        });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(ad);
    ad->presentFromRootViewController(window_->rootViewController());
    std::shared_ptr<GADFullScreenAdViewController> controller;
    // Presenting may wait on the virtual clock, so each poll moves it by 0.05 seconds. The cast
    // gives null until the presented controller is the ad's, which keeps the wait going.
    ASSERT_TRUE(waitFor([&] {
        clock_->advance(0.05);
        controller =
            std::dynamic_pointer_cast<GADFullScreenAdViewController>(window_->rootViewController()->presentedViewController());
        return controller != nullptr;
    }));
    auto creative = std::dynamic_pointer_cast<GADWebAdView>(controller->adView());
    ASSERT_TRUE(creative);

    const Value results = resultsOf(creative);
    expectEveryCheckPassed(results);
    EXPECT_EQ(detailOf(results, "getState is default or expanded at ready"), "default");
    EXPECT_EQ(detailOf(results, "getPlacementType is inline or interstitial"), "interstitial");
    EXPECT_EQ(detailOf(results, "getScreenSize is a size"), R"({"width":390,"height":844})");
    // The whole window, its status bar hidden, is the ad's, all of it on screen.
    EXPECT_EQ(detailOf(results, "getMaxSize is a size"), R"({"width":390,"height":844})");
    // Unlike the banner's, this position has no 47-point status area taken off: the ad starts at
    // the window's origin and its size equals the screen's.
    EXPECT_EQ(detailOf(results, "getCurrentPosition is a rectangle"), R"({"x":0,"y":0,"width":390,"height":844})");
    EXPECT_EQ(detailOf(results, "exposureChange tells what the host measured"),
              R"([100,{"x":0,"y":0,"width":390,"height":844},null])");
    EXPECT_TRUE(posted(results));

    // Closed, so that its page goes before the next test.
    controller->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    // The dismissal's fade runs on the virtual clock too, so each poll moves it by 0.1 seconds
    // until the controller is gone.
    EXPECT_TRUE(waitFor([&] {
        clock_->advance(0.1);
        return window_->rootViewController()->presentedViewController() == nullptr;
    }));
}

}  // namespace
