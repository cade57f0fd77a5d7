// A measured interstitial from the devserver, presented in a window: the verification script that
// its creative hands over sees the session start with the SDK's context, the creative's loaded
// event, the full-screen geometry with the close button as a friendly obstruction, the impression
// with that geometry, and the finish once the ad is let go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MeasuredWindowTest.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "platform/ui/kit/UIControl.h"

using platform::Value;
using namespace pageroad;

namespace {

// Adds access to the presented full-screen controller. The test loads an ad, presents it, reads
// both verification logs, closes it by its button and lets it go, with the page kept for the last
// events.
class InterstitialMeasurement : public omide2e::MeasuredWindowTest {
protected:
    // Null while nothing is presented or when another kind of controller is, so the waits test it
    // before using it.
    std::shared_ptr<GADFullScreenAdViewController> shownController() const {
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(
            window_->rootViewController()->presentedViewController());
    }
};

TEST_F(InterstitialMeasurement, SessionFullScreenGeometryImpressionAndFinish) {
    // Has to precede the load, as it sets the answer that the devserver gives for this unit.
    control("POST", "/adserver/control/answer", R"({"ad_unit": "omid-e2e-interstitial", "answer": "omid_interstitial"})");
    std::shared_ptr<GADInterstitialAd> ad;
    bool done = false;
    GADInterstitialAd::loadWithAdUnitID("omid-e2e-interstitial", nullptr,
                                        [&](std::shared_ptr<GADInterstitialAd> loaded, std::optional<platform::Error>) {
                                            ad = loaded;
                                            // Set apart from ad, so that a load that fails and
                                            // hands over no ad also ends the wait. The check on ad
                                            // then tells it.
                                            done = true;
                                        });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(ad);
    ad->presentFromRootViewController(window_->rootViewController());
    // The close button at full alpha marks the ad as completely shown. The null check comes first,
    // since the controller may not be there on the first tries.
    ASSERT_TRUE(waitFor([&] { return shownController() && shownController()->closeButton()->alpha() == 1.0; }));
    auto creative = std::dynamic_pointer_cast<GADWebAdView>(shownController()->adView());
    ASSERT_TRUE(creative);
    // Holding the web view itself lets the page be read after the creative and the ad are gone.
    auto page = creative->webViewController()->webView();

    // Both verification scripts: the one on the communication object and the one on omid3p.
    std::vector<Value> list;
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        list = eventsUntil(page, [](const std::vector<Value>& read) {
            bool impression = false;
            for (const auto& event : read) impression = impression || typeOf(event) == "impression";
            // The impression alone is not enough: the latest geometry must also have reached 100
            // percent, because the checks below use both.
            return impression && field(lastAdView(read), "percentageInView") == Value(100);
        }, 3, log);
        // The start, the loaded event and the impression make three, so at least one more event
        // must have come.
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(typeOf(list.front()), "sessionStart");
        EXPECT_EQ(typeOf(list[1]), "loaded");
        const Value data = field(list.front(), "data");
        EXPECT_EQ(field(data, "verificationParameters"), Value("interstitial-parameters"));
        for (const auto& event : list) {
            if (typeOf(event) != "impression") continue;
            EXPECT_EQ(field(field(field(event, "data"), "adView"), "geometry"), json(R"({"x":0,"y":0,"width":390,"height":844})"));
        }
        EXPECT_EQ(field(field(data, "context"), "adSessionType"), Value("html"));
        EXPECT_EQ(field(field(data, "context"), "omidNativeInfo"),
                  json(R"({"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"})"))
            << field(field(data, "context"), "omidNativeInfo").toJSON();
        EXPECT_EQ(field(field(field(data, "context"), "app"), "libraryVersion"), Value("1.5.2-zivire_20241009"));
        // This creative declares another impression type than the banner's, and the session must
        // pass on what it was given.
        EXPECT_EQ(field(data, "impressionType"), Value("onePixel"));
        const Value shown = lastAdView(list);
        EXPECT_EQ(field(shown, "geometry"), json(R"({"x":0,"y":0,"width":390,"height":844})"));
        const Value friendly = field(field(shown, "onScreenGeometry"), "friendlyObstructions");
        ASSERT_TRUE(friendly.isArray());
        // Full view with one obstruction listed: the close button lies over the ad but, being
        // friendly, takes nothing off the percentage.
        ASSERT_EQ(friendly.asArray()->size(), 1u) << friendly.toJSON();
        EXPECT_EQ(field(friendly.asArray()->front(), "obstructionPurpose"), Value("OTHER"));
        EXPECT_EQ(field(friendly.asArray()->front(), "obstructionReason"), Value("Other"));
    }

    shownController()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    // The dismissal's fade runs on the virtual clock.
    ASSERT_TRUE(waitFor([&] {
        // Each try moves the clock by a tenth of a second and runs what became due. A wait that
        // did not move the clock would never see the fade end.
        clock_->advance(0.1);
        pump();
        return window_->rootViewController()->presentedViewController() == nullptr;
    }));
    // Both references held by the test must go, as the session finishes when the ad is let go and
    // not when it is dismissed.
    creative.reset();
    ad.reset();
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        list = eventsUntilFinish(page, log);
        EXPECT_EQ(count(list, "sessionStart"), 1u);
        // Counted after the finish, so that an impression repeated during the dismissal would show
        // as well.
        EXPECT_EQ(count(list, "impression"), 1u);
    }
}

}  // namespace
