// An MRAID full-screen creative sets its orientation properties: the devserver's orientation
// creative, on the interstitial MRAID script, in a full-screen controller presented over the
// window, with the MRAID monitor that controller's ad has. A person taps its four zones.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MRAIDWindowTest.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/mraid/GADMRAIDActionMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/web/WKWebView.h"

using platform::Value;
using namespace pageroad;

namespace {

// Drives the orientation creative from page script to native state: a tap on one of its zones runs
// its script, and the result is read back as the orientation mask of the presenting controller.
// Creative, controller and action monitor are built around one shared ad and its context, so the
// controller that is polled is the one handed to the monitor's configuration. The order is load,
// present, wait for the page's own ready entry, tap, dismiss.
class MRAIDOrientationEndToEnd : public mraide2e::MRAIDWindowTest {
protected:
    // Asks the page once and returns false both for "not ready yet" and for a script that failed
    // or gave no answer in time, so callers poll it. The `|| []` covers a page whose log does not
    // exist yet.
    static bool pageIsReady(const std::shared_ptr<GADWebAdView>& view) {
        auto done = std::make_shared<bool>(false);
        auto ready = std::make_shared<bool>(false);
        view->webViewController()->webView()->evaluateJavaScript(
            "(window.mraidLog || []).some(function (line) { return line.indexOf('ready') === 0; })",
            [done, ready](platform::Result<Value> result) {
                *ready = result.ok() && result->boolValue();
                *done = true;
            });
        adstest::waitUntil([&] { return *done; });
        return *ready;
    }
};

TEST_F(MRAIDOrientationEndToEnd, EachPropertySetsTheControllersMask) {
    const std::string base = server().baseURL();
    // `mraid.js` is relative and resolves against the base URL given to the load below; the other
    // two scripts have absolute addresses. They run in document order, recorder first.
    const std::string html =
        "<!DOCTYPE html><html><head><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<script src=\"mraid.js\"></script><script src=\"" +
        base + "/fixtures/mraid/creatives/recorder.js\" data-creative=\"orientation\"></script></head><body><script src=\"" +
        base + "/fixtures/mraid/creatives/orientation.js\"></script></body></html>";
    auto provider = GADRootViewControllerProvider::make();
    provider->updateViewController(window_->rootViewController());
    auto ad = std::make_shared<GADAdContent>(GADEventContext::make(), provider);
    GADWebViewConfiguration webViewConfiguration;
    webViewConfiguration.setMRAIDURLString(base + "/mads/static/mad/sdk/native/production/mraid/v3/mraid_app_interstitial.js");
    auto creative = GADWebAdView::make(platform::CGRectMake(0, 0, 390, 844), webViewConfiguration, ad->context());
    auto controller = GADFullScreenAdViewController::make(creative, ad->context());
    auto configuration = GADExpandActionMonitorConfiguration::makeWithPresenter(
        controller, nullptr, false, std::make_shared<GADClickProtection>(), {});
    ad->addMonitor(GADMRAIDActionMonitor::make(ad, ad, creative, configuration));

    // Set when loading ends, with or without an error, so it does not show that the creative's
    // scripts ran; the later ready check does.
    bool loaded = false;
    creative->loadHTMLString(html, platform::URL::fromString(base + "/mads/creatives/"),
                             [&loaded](std::optional<platform::Error>) { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    bool presented = false;
    GADPresentWithPresenter(controller, window_->rootViewController(), ad, [&presented] { presented = true; });
    ASSERT_TRUE(waitFor([&] {
        // Each poll moves the test clock a tenth of a second, so timed work in the presentation
        // can go on.
        clock_->advance(0.1);
        return presented;
    }));
    ASSERT_TRUE(waitFor([&] { return pageIsReady(creative); }, 10));

    // Four zones side by side across the 390-point screen: any, portrait, landscape, locked.
    struct Step {
        const char* name;
        double x;
        platform::UIInterfaceOrientationMask mask;
    };
    // Each x is near the middle of a 97.5-point zone: 390 / 4 / 2 = 48.75, then 146.25, 243.75 and
    // 341.25. Masks add orientation bits: portrait 2, upside down 4, landscape 8 and 16, so 6 is
    // both portraits, 24 both landscapes and 30 all four. The locked step follows "any" because
    // its expected 2 depends on the state that step leaves.
    const Step steps[] = {
        {"any", 48, 30},
        {"locked while any orientation is allowed: the current one, portrait", 341, 2},
        {"portrait", 146, 6},
        {"landscape", 243, 24},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window_->tap({step.x, 400});
        // Neighbouring steps expect different masks, so one step's leftover value cannot satisfy
        // the next. A failed expectation still lets the remaining steps and the dismissal run.
        EXPECT_TRUE(waitFor([&] {
            pump();
            return controller->adOrientations() == step.mask;
        })) << "mask " << controller->adOrientations();
    }
    GADDismissPresenter(controller);
    // Dismissal also needs the clock moved; the wait lets the controller leave the window before
    // teardown resets the shared settings.
    waitFor([&] {
        clock_->advance(0.1);
        return !window_->rootViewController()->presentedViewController();
    });
}

}  // namespace
