// Measured native ads from the devserver, shown in a native ad view in a window a moment after
// they load. The verification scripts that the measurement page's creative hands over (one on the
// communication object, one on omid3p) see the session start with the SDK's context, the loaded
// event and the impression (with the ad view's geometry, though the ad was counted before it was
// shown), and the finish once the ad goes: of the session the SDK runs and reports the impression
// of (isolated in frames, also seeing geometry while the ad view is covered), and of the session
// the page's session client starts itself through the SDK's JavaScript session service.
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

    // The native ad of `answer` in a native ad view at (0, 100), 320 x 300, in the window, a second
    // after it loads: its session's walks meanwhile find no ad view.
    void show(const std::string& answer) {
        adView_ = std::make_shared<GADNativeAdView>(platform::CGRectMake(0, 100, 320, 300));
        headline_ = std::make_shared<platform::UILabel>(platform::CGRectMake(10, 10, 200, 30));
        adView_->addSubview(headline_);
        adView_->setHeadlineView(headline_);
        window_->addSubview(adView_);
        ad_ = nativetest::loadNativeAnswer(answer, loader_);
        ASSERT_TRUE(ad_);
        for (int step = 0; step < 5; ++step) {
            clock_->advance(0.2);
            pump();
        }
        adView_->setNativeAd(ad_);
        window_->layoutIfNeeded();
    }
    // The ad goes, with its view and its loader.
    void release() {
        adView_->setNativeAd(nullptr);
        adView_->removeFromSuperview();
        adView_.reset();
        headline_.reset();
        ad_.reset();
        loader_.reset();
    }
    // The start (first) with the measurement page's context and the script's parameters, the
    // loaded event (second), and every impression with the viewport and the ad view's geometry.
    static void expectStartLoadedAndImpressions(const std::vector<Value>& list, const char* verificationParameters) {
        const Value start = field(list[0], "data");
        EXPECT_EQ(field(field(start, "context"), "adSessionType"), Value("javascript"));
        EXPECT_EQ(field(field(start, "context"), "omidNativeInfo"),
                  json(R"({"partnerName":"Sonvale Native","partnerVersion":"vira-sdk-i-v12.1.0"})"));
        EXPECT_EQ(field(start, "verificationParameters"), Value(verificationParameters));
        EXPECT_EQ(field(start, "creativeType"), Value("nativeDisplay"));
        EXPECT_EQ(field(start, "impressionType"), Value("beginToRender"));
        EXPECT_EQ(field(list[1], "data"),
                  json(R"({"impressionType":"beginToRender","creativeType":"nativeDisplay","mediaType":"display"})"));
        for (const auto& event : list) {
            if (typeOf(event) != "impression") continue;
            const Value adView = field(field(event, "data"), "adView");
            EXPECT_EQ(field(adView, "geometry"), json(R"({"x":0,"y":100,"width":320,"height":300})"));
            EXPECT_EQ(field(adView, "percentageInView"), Value(100));
            EXPECT_EQ(field(adView, "reasons"), json("[]"));
            EXPECT_EQ(field(field(event, "data"), "viewport"), json(R"({"width":390,"height":844})"));
        }
    }

    std::shared_ptr<GADAdLoader> loader_;
    std::shared_ptr<GADNativeAdView> adView_;
    std::shared_ptr<platform::UILabel> headline_;
    std::shared_ptr<GADNativeAd> ad_;
};

TEST_F(NativeMeasurement, TheVerificationScriptSeesTheSessionThatTheSDKReports) {
    show("omid_native");
    if (HasFatalFailure()) return;
    auto page = measuredPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(inPage(page, "window.omidVerificationLog === undefined"), Value(true)) << "in a frame of its own";

    std::vector<Value> list;
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        list = eventsUntil(
            page,
            [](const std::vector<Value>& read) {
                return count(read, "impression") == 1 && field(lastAdView(read), "percentageInView") == Value(100);
            },
            kImpressionTime, log);
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(typeOf(list[0]), "sessionStart");
        EXPECT_EQ(typeOf(list[1]), "loaded");
        expectStartLoadedAndImpressions(list, "native-parameters");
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
    release();
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        list = eventsUntilFinish(page, log);
        EXPECT_EQ(count(list, "sessionStart"), 1u);
        EXPECT_EQ(count(list, "loaded"), 1u);
        EXPECT_EQ(count(list, "impression"), 1u);
    }
}

// The page's own session client starts its session, under its own identifier, through the SDK's
// JavaScript session service, which the SDK attaches once the page has loaded; the verification
// scripts, in the page itself (the service's sessions do not isolate them), see that session: its
// start, the creative's loaded event and impression (with the ad view's geometry, once the
// application shows the ad), and the finish once the ad goes.
TEST_F(NativeMeasurement, ThePagesSessionClientStartsItsSessionThroughTheSessionService) {
    show("omid_native_session_service");
    if (HasFatalFailure()) return;
    auto page = measuredPage();
    ASSERT_TRUE(page) << "the page's session started";
    const Value sessionId = inPage(page, "window.omidCreativeSessionId");
    ASSERT_TRUE(sessionId.isString());
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        auto list = eventsUntil(page, [](const std::vector<Value>& read) { return count(read, "impression") == 1; },
                                kImpressionTime, log);
        EXPECT_EQ(inPage(page, std::string("Array.isArray(window.") + log + ")"), Value(true)) << "in the page itself";
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(typesOf({list.begin(), list.begin() + 2}), (std::vector<std::string>{"sessionStart", "loaded"}));
        expectStartLoadedAndImpressions(list, "native-session-service-parameters");
        EXPECT_EQ(field(list[0], "adSessionId"), sessionId) << "the page's own session";
        EXPECT_EQ(typeOf(list.back()), "impression");
        EXPECT_EQ(typeOf(list[list.size() - 2]), "geometryChange") << "the impression waits for the ad's placement";
        EXPECT_EQ(field(lastAdView(list), "geometry"), json(R"({"x":0,"y":100,"width":320,"height":300})"));
    }

    release();
    for (const char* log : kVerificationLogs) {
        SCOPED_TRACE(log);
        auto list = eventsUntilFinish(page, log);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(field(list.back(), "adSessionId"), sessionId);
        EXPECT_EQ(count(list, "sessionStart"), 1u);
        EXPECT_EQ(count(list, "loaded"), 1u);
        EXPECT_EQ(count(list, "impression"), 1u);
    }
}

}  // namespace
