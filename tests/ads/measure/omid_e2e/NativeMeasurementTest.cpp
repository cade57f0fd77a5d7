// A measured native ad from the devserver, shown in a native ad view in a window. The
// verification script that the measurement page's creative hands over (isolated in a frame) sees
// the session start with the SDK's context, the loaded event and the impression that the SDK
// reports itself (the impression with the ad view's geometry), geometry while the ad view is
// covered, and the finish once the ad goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MeasuredWindowTest.h"
#include "NativeRenderSupport.h"
#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDAdSessionContext.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/native/views/GADNativeAdView.h"
#include "platform/ui/kit/UILabel.h"

using platform::Value;
using namespace pageroad;

namespace {

// Enough virtual time for the SDK to count a native impression.
constexpr double kImpressionTime = 30;

class NativeMeasurement : public omide2e::MeasuredWindowTest {
protected:
    void SetUp() override {
        MeasuredWindowTest::SetUp();
        nativetest::pointAtNativePage();
    }

    // The measurement page: the web view of the ad's running session.
    static std::shared_ptr<platform::WKWebView> measuredPage() {
        std::shared_ptr<platform::WKWebView> page;
        waitFor([&] {
            for (const auto& session : GADOMIDSDK::sharedInstance()->adSessionRegistry()->activeAdSessions()) {
                if (session->context()) page = session->context()->webView();
            }
            return page != nullptr;
        }, 60);
        return page;
    }

    static size_t count(const std::vector<Value>& list, const std::string& type) {
        size_t found = 0;
        for (const auto& event : list) found += typeOf(event) == type;
        return found;
    }

    std::shared_ptr<GADAdLoader> loader_;
};

TEST_F(NativeMeasurement, TheVerificationScriptSeesTheSessionThatTheSDKReports) {
    auto adView = std::make_shared<GADNativeAdView>(platform::CGRectMake(0, 100, 320, 300));
    auto headline = std::make_shared<platform::UILabel>(platform::CGRectMake(10, 10, 200, 30));
    adView->addSubview(headline);
    adView->setHeadlineView(headline);
    window_->addSubview(adView);
    auto ad = nativetest::loadNativeAnswer("omid_native", loader_);
    ASSERT_TRUE(ad);
    adView->setNativeAd(ad);
    window_->layoutIfNeeded();
    auto page = measuredPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(inPage(page, "window.omidVerificationLog === undefined"), Value(true)) << "in a frame of its own";

    auto list = eventsUntil(
        page,
        [](const std::vector<Value>& read) {
            return count(read, "impression") == 1 && field(lastAdView(read), "percentageInView") == Value(100);
        },
        kImpressionTime);
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(typeOf(list[0]), "sessionStart");
    EXPECT_EQ(typeOf(list[1]), "loaded");
    const Value start = field(list[0], "data");
    EXPECT_EQ(field(field(start, "context"), "adSessionType"), Value("javascript"));
    EXPECT_EQ(field(field(start, "context"), "omidNativeInfo"),
              json(R"({"partnerName":"Sonvale Native","partnerVersion":"vira-sdk-i-v12.1.0"})"));
    EXPECT_EQ(field(start, "verificationParameters"), Value("native-parameters"));
    EXPECT_EQ(field(start, "creativeType"), Value("nativeDisplay"));
    EXPECT_EQ(field(start, "impressionType"), Value("beginToRender"));
    EXPECT_EQ(field(list[1], "data"),
              json(R"({"impressionType":"beginToRender","creativeType":"nativeDisplay","mediaType":"display"})"));
    for (const auto& event : list) {
        if (typeOf(event) != "impression") continue;
        EXPECT_EQ(field(field(field(event, "data"), "adView"), "geometry"), json(R"({"x":0,"y":100,"width":320,"height":300})"));
        EXPECT_EQ(field(field(event, "data"), "viewport"), json(R"({"width":390,"height":844})"));
    }

    // The upper half of the ad view covered, then uncovered.
    auto cover = platform::UIView::make(platform::CGRect{{0, 100}, {320, 150}});
    window_->addSubview(cover);
    list = eventsUntil(page, [](const std::vector<Value>& read) {
        return field(lastAdView(read), "percentageInView") == Value(50);
    });
    EXPECT_EQ(field(lastAdView(list), "reasons"), json(R"(["obstructed"])"));
    cover->removeFromSuperview();
    list = eventsUntil(page, [](const std::vector<Value>& read) {
        return field(lastAdView(read), "percentageInView") == Value(100);
    });

    // The ad goes: its session finishes.
    adView->setNativeAd(nullptr);
    adView->removeFromSuperview();
    adView.reset();
    headline.reset();
    ad.reset();
    loader_.reset();
    list = eventsUntil(page, [](const std::vector<Value>& read) {
        return !read.empty() && typeOf(read.back()) == "sessionFinish";
    });
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(typeOf(list.back()), "sessionFinish");
    EXPECT_EQ(count(list, "sessionStart"), 1u);
    EXPECT_EQ(count(list, "loaded"), 1u);
    EXPECT_EQ(count(list, "impression"), 1u);
}

}  // namespace
