// A measured banner in a real banner view in a window, from the devserver: the verification
// script that its creative hands over (isolated in a frame of the page) sees the session start
// with the SDK's context, the creative's loaded event and impression (with the banner's geometry),
// geometry that follows the banner under a covering view, out of a scroll view and back, and the
// finish when the banner goes; an MRAID expand moves the measured geometry to the full screen and
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BannerLoadDelegate.h"
#include "MeasuredWindowTest.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "platform/ui/kit/UIScrollView.h"

using platform::Value;
using namespace pageroad;

namespace {

// Loads one banner at a time from the devserver into the window and keeps its creative and page at
// hand. Tests then change what covers, clips or resizes the banner and read the events that the
// verification scripts logged in the page. releaseBanner() ends the session, and the page must
// outlive it for the finish to be read.
class BannerMeasurement : public omide2e::MeasuredWindowTest {
protected:
    // A loaded banner of `answer` at `frame` in `parent`; its creative's page is kept in page_.
    void loadBanner(const std::string& answer, const std::shared_ptr<platform::UIView>& parent, platform::CGRect frame) {
        const std::string unit = "omid-e2e-" + answer;
        // Must come before the request: it tells the devserver which answer to give for this unit.
        // The unit is named after the answer, so two answers in one test do not replace each
        // other.
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + unit + R"(", "answer": ")" + answer + R"("})");
        banner_ = GADBannerView::make(GADAdSizeBanner);
        banner_->setAdUnitID(unit);
        banner_->setRootViewController(window_->rootViewController());
        banner_->setDelegate(delegate_);
        banner_->setFrame(frame);
        parent->addSubview(banner_);
        banner_->loadRequest(nullptr);
        // Waits for either outcome, so a failed load ends the wait at once and is told by the next
        // check.
        ASSERT_TRUE(waitFor([&] { return delegate_->received + delegate_->failed > 0; }));
        // A failed assertion leaves this helper but not the test that called it. page_ is set
        // last, so callers can check it to see whether the load went through.
        ASSERT_EQ(delegate_->received, 1);
        const auto& ad = banner_->bannerView()->bannerAd();
        creative_ = ad ? adstest::webAdViewIn(ad->adView()) : nullptr;
        ASSERT_TRUE(creative_);
        page_ = creative_->webViewController()->webView();
    }
    // Takes the banner out of the window and lets it go; the page stays for the last events.
    void releaseBanner() {
        // The banner leaves the window first, then both references to it go. pump() lets the work
        // that follows run. page_ is left alone, since the log with the finish is read from it.
        banner_->removeFromSuperview();
        banner_.reset();
        creative_.reset();
        pump();
    }

    // Its counts add up over loads, so a test that loads more than one banner needs a new delegate
    // for each.
    std::shared_ptr<mraide2e::BannerLoadDelegate> delegate_ = std::make_shared<mraide2e::BannerLoadDelegate>();
    std::shared_ptr<GADBannerView> banner_;
    std::shared_ptr<GADWebAdView> creative_;
    std::shared_ptr<platform::WKWebView> page_;
};

TEST_F(BannerMeasurement, SessionImpressionGeometryThroughAScrollAndFinish) {
    // The scroll view shows window points 300 to 800; the banner sits 100 points down its content.
    auto scroll = platform::UIView::make<platform::UIScrollView>(platform::CGRect{{0, 300}, {390, 500}});
    // Keeps the system from insetting the content, so that offset 0 puts the content's top at
    // window point 300 and the figures below hold.
    scroll->setContentInsetAdjustmentBehavior(platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
    scroll->setContentSize({390, 3000});
    // This is what makes the banner count as clipped once it is scrolled above the view's top.
    // Without it the banner would still be drawn there.
    scroll->setClipsToBounds(true);
    window_->rootViewController()->view()->addSubview(scroll);
    // In the window the banner lies at x 35 and y 300 + 100 = 400, the geometry expected below.
    loadBanner("omid_banner", scroll, {{35, 100}, {320, 50}});
    ASSERT_TRUE(page_);

    // Both verification scripts: the one on the communication object and the one on omid3p.
    std::vector<Value> list;
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        // Both events are required, in either order, since the checks below use an impression as
        // well as the latest geometry. The log is read anew for each of the two scripts.
        list = eventsUntil(page_, [](const std::vector<Value>& read) {
            bool impression = false, geometry = false;
            for (const auto& event : read) {
                impression = impression || typeOf(event) == "impression";
                geometry = geometry || typeOf(event) == "geometryChange";
            }
            return impression && geometry;
        }, 3, log);
        // The start, the loaded event, the impression and at least one geometry change. It also
        // guards list[1].
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(typeOf(list.front()), "sessionStart") << "the start comes first";
        EXPECT_EQ(typeOf(list[1]), "loaded") << "the creative reports it at the start";
        EXPECT_EQ(field(list[1], "data"), json(R"({"impressionType":"beginToRender","creativeType":"htmlDisplay","mediaType":"display"})"));
        EXPECT_EQ(field(field(list.front(), "data"), "verificationParameters"), Value("banner-parameters"));
        const Value context = field(field(list.front(), "data"), "context");
        EXPECT_EQ(field(context, "adSessionType"), Value("html"));
        EXPECT_EQ(field(context, "environment"), Value("app"));
        EXPECT_EQ(field(context, "omidNativeInfo"), json(R"({"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"})"))
            << field(context, "omidNativeInfo").toJSON();
        EXPECT_EQ(field(field(context, "app"), "libraryVersion"), Value("1.5.2-zivire_20241009"));
        EXPECT_EQ(field(field(context, "app"), "appId"), Value("com.sonvale.ads-tests"));
        EXPECT_EQ(field(context, "contentUrl"), Value(server().baseURL() + "/fixtures/creatives/landing.html"));
        EXPECT_EQ(field(field(list.front(), "data"), "impressionType"), Value("beginToRender"));
        EXPECT_EQ(field(field(list.front(), "data"), "creativeType"), Value("htmlDisplay"));
        size_t impressions = 0;
        for (const auto& event : list) {
            if (typeOf(event) != "impression") continue;
            ++impressions;
            const Value adView = field(field(event, "data"), "adView");
            // The impression must carry the banner's place in the window, not a geometry of zeros
            // or one relative to the scroll view.
            EXPECT_EQ(field(adView, "geometry"), json(R"({"x":35,"y":400,"width":320,"height":50})")) << "placed";
            EXPECT_EQ(field(adView, "percentageInView"), Value(100));
        }
        EXPECT_EQ(impressions, 1u);
        // The latest geometry, whereas the loop above looked at the one sent with the impression.
        // Both have to be right.
        const Value shown = lastAdView(list);
        EXPECT_EQ(field(shown, "geometry"), json(R"({"x":35,"y":400,"width":320,"height":50})"));
        EXPECT_EQ(field(shown, "percentageInView"), Value(100));
        EXPECT_EQ(field(shown, "reasons"), json("[]"));
    }

    // A view over the banner's left half, then gone.
    auto cover = platform::UIView::make(platform::CGRect{{35, 400}, {160, 50}});
    window_->rootViewController()->view()->addSubview(cover);
    list = eventsUntil(page_, [](const std::vector<Value>& read) {
        return field(lastAdView(read), "percentageInView") == Value(50);
    });
    EXPECT_EQ(field(lastAdView(list), "reasons"), json(R"(["obstructed"])"));
    EXPECT_EQ(field(field(lastAdView(list), "onScreenGeometry"), "obstructions"),
              json(R"([{"x":35,"y":400,"width":160,"height":50}])"));
    cover->removeFromSuperview();
    // The full view has to be back before the scroll, so that the drop to 0 that follows is owed
    // to clipping and not to the cover.
    list = eventsUntil(page_, [](const std::vector<Value>& read) {
        return field(lastAdView(read), "percentageInView") == Value(100);
    });

    // Above the scroll view's top, still on the screen: clipped away by the scroll view.
    scroll->setContentOffset({0, 250});
    pump();
    list = eventsUntil(page_, [](const std::vector<Value>& read) {
        return field(lastAdView(read), "percentageInView") == Value(0);
    });
    EXPECT_EQ(field(lastAdView(list), "geometry"), json(R"({"x":35,"y":150,"width":320,"height":50})"));
    EXPECT_EQ(field(lastAdView(list), "reasons").toJSON(), R"(["clipped"])");

    // Back where it was.
    scroll->setContentOffset({0, 0});
    pump();
    list = eventsUntil(page_, [](const std::vector<Value>& read) {
        return field(lastAdView(read), "percentageInView") == Value(100);
    });
    EXPECT_EQ(field(lastAdView(list), "geometry"), json(R"({"x":35,"y":400,"width":320,"height":50})"));

    releaseBanner();
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        list = eventsUntilFinish(page_, log);
        // The cover, the scroll out and the scroll back must not have started a second session.
        EXPECT_EQ(count(list, "sessionStart"), 1u) << "one session for the banner's life";
    }
}

TEST_F(BannerMeasurement, AnMRAIDExpandIsMeasuredFullScreenAndTheBannerAgainAfterClose) {
    // Set before the load, so that the setting is in place when the creative expands.
    setSettings({{"mraid_expanded_path",
                  Value(server().baseURL() + "/mads/static/mad/sdk/native/production/mraid/v3/mraid_app_expanded_banner.js")}});
    loadBanner("omid_mraid_expand", window_->rootViewController()->view(), {{35, 60}, {320, 50}});
    ASSERT_TRUE(page_);
    // Waits until the banner is measured at its own size, so that the later change to full screen
    // is seen as a change.
    auto list = eventsUntil(page_, [](const std::vector<Value>& read) {
        return field(lastAdView(read), "percentageInView") == Value(100);
    });
    EXPECT_EQ(field(lastAdView(list), "geometry"), json(R"({"x":35,"y":60,"width":320,"height":50})"));

    // An MRAID creative can expand once its state is "default". Calling earlier, while it is still
    // loading, would not open anything.
    ASSERT_TRUE(waitFor([&] { return inCreative(creative_, "mraid.getState()") == Value("default"); }));
    // The trailing true gives the script a plain value as its result in place of whatever expand()
    // returns.
    inCreative(creative_, "mraid.expand(); true");
    list = eventsUntil(page_, [](const std::vector<Value>& read) {
        // Height tells the two sizes apart: 844 is the full screen and 50 the banner. The wait
        // after close() uses the same test the other way round.
        return field(field(lastAdView(read), "geometry"), "height") == Value(844);
    });
    EXPECT_EQ(field(lastAdView(list), "geometry"), json(R"({"x":0,"y":0,"width":390,"height":844})"));
    const Value friendly = field(field(lastAdView(list), "onScreenGeometry"), "friendlyObstructions");
    ASSERT_TRUE(friendly.isArray());
    // The expanded ad has a close button over it. It must be listed as friendly, and nothing else
    // may be.
    ASSERT_EQ(friendly.asArray()->size(), 1u) << friendly.toJSON();
    EXPECT_EQ(field(friendly.asArray()->front(), "obstructionPurpose"), Value("CLOSE_AD"));
    EXPECT_EQ(field(friendly.asArray()->front(), "obstructionReason"), Value("Close button"));

    inCreative(creative_, "mraid.close(); true");
    list = eventsUntil(page_, [](const std::vector<Value>& read) {
        return field(field(lastAdView(read), "geometry"), "height") == Value(50);
    });
    EXPECT_EQ(field(lastAdView(list), "geometry"), json(R"({"x":35,"y":60,"width":320,"height":50})"));
    EXPECT_EQ(field(lastAdView(list), "percentageInView"), Value(100));
    size_t starts = 0;
    // The list read last still holds the events from the beginning, so this counts the starts over
    // the whole test. Each comparison adds 1 or 0.
    for (const auto& event : list) starts += typeOf(event) == "sessionStart";
    EXPECT_EQ(starts, 1u) << "the expand keeps the banner's session";
}

TEST_F(BannerMeasurement, OnlyAConfigurationThatEnablesMeasurementGetsTheMonitor) {
    struct Case {
        const char* answer;
        size_t monitors;
    };
    // The plain banner is the counterpart: it loads through the same path, so its 0 shows that the
    // monitor depends on the configuration and not on the format.
    for (const Case& c : {Case{"banner", 0}, Case{"omid_banner", 1}}) {
        // With the old delegate the wait in loadBanner() would end at once on the first load's
        // count, and the second load would make received 2 where 1 is required.
        delegate_ = std::make_shared<mraide2e::BannerLoadDelegate>();
        loadBanner(c.answer, window_->rootViewController()->view(), {{35, 60}, {320, 50}});
        ASSERT_TRUE(banner_->bannerView()->bannerAd());
        const auto kinds = banner_->bannerView()->bannerAd()->monitorKinds();
        // A count, not a mere presence, so that a monitor added twice would fail as well.
        EXPECT_EQ(static_cast<size_t>(std::count(kinds.begin(), kinds.end(), "GADAdVerificationMonitor")), c.monitors)
            << c.answer;
        releaseBanner();
    }
}

}  // namespace
