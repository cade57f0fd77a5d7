// The consent form over the application in its desktop window: the form's page is the engine's
// own drawing inside the web view's frame, seen in a screenshot of the window.
#include <fstream>

#include "AppFixture.h"
#include "StationEnvironment.h"
#include "consent/UMPConsentForm.h"
#include "consent/UMPConsentInformation.h"
#include "consent/UMPConsentViewController.h"
#include "consent/UMPDebugSettings.h"
#include "consent/UMPRequestParameters.h"
#include "consent/UMPView.h"
#include "platform/device/IdentifierForVendor.h"
#include "platform/ui/window/DesktopWindow.h"
#include "platform/web/WKWebView.h"

namespace apptest {
namespace {

using platform::CGPixel;
using platform::CGRect;
using platform::Value;

constexpr const char* kVendorID = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
// The form's "Consent" button is #1a73e8.
const CGPixel kAcceptColour{0x1a, 0x73, 0xe8, 255};

class ConsentFormWindowTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The bundle names the devserver's consent service and an application identifier.
        const auto plistPath = env_->bundlePath() / "Info.plist";
        auto info = Value::fromJSON(readFile(plistPath));
        ASSERT_TRUE(info.ok());
        Value plist = *info;
        plist.set("ConsentServiceHost", "127.0.0.1:" + std::to_string(env_->server().tlsPort()));
        plist.set("UMPApplicationIdentifier", "sonvale-consent-window-test");
        std::ofstream(plistPath, std::ios::trunc) << plist.toJSON();
        platform::IdentifierForVendor::setForTesting(std::string(kVendorID));
        UMPConsentInformation::resetSharedInstanceForTesting();
    }
    void TearDown() override {
        desktop_.reset();
        UMPConsentInformation::resetSharedInstanceForTesting();
        AppFixture::TearDown();
    }

    // Asks the consent service as a device in the EEA would, which makes the form required.
    bool requestConsentAsInTheEEA() {
        auto settings = UMPDebugSettings::make();
        settings->setTestDeviceIdentifiers({kVendorID});
        settings->setGeography(UMPDebugGeographyEEA);
        auto parameters = UMPRequestParameters::make();
        parameters->setDebugSettings(settings);
        auto done = std::make_shared<std::optional<std::optional<platform::Error>>>();
        UMPConsentInformation::sharedInstance()->requestConsentInfoUpdateWithParameters(
            parameters, [done](std::optional<platform::Error> error) { *done = std::move(error); });
        if (!pumpUntil([&] { return done->has_value(); })) return false;
        EXPECT_FALSE(**done) << (*done)->value().localizedDescription();
        return !**done && UMPConsentInformation::sharedInstance()->consentStatus() == UMPConsentStatus::Required;
    }

    // The form's web view once the form is presented and its page has heard of it.
    std::shared_ptr<platform::WKWebView> presentForm() {
        UMPConsentForm::loadAndPresentIfRequiredFromViewController(app_.window->rootViewController(),
                                                                   [](std::optional<platform::Error>) {});
        std::shared_ptr<platform::WKWebView> webView;
        auto ready = std::make_shared<bool>(false);
        auto asking = std::make_shared<bool>(false);
        pumpUntil([&] {
            advance(0.05);  // the presentation's animation runs on the virtual clock
            auto presented = std::dynamic_pointer_cast<UMPConsentViewController>(
                app_.window->rootViewController()->presentedViewController());
            auto view = presented ? std::dynamic_pointer_cast<UMPView>(presented->consentView()) : nullptr;
            webView = view ? view->webView() : nullptr;
            if (webView && !*asking && !*ready) {
                *asking = true;
                webView->evaluateJavaScript("!!(consentFormState.presented && consentFormState.assets)",
                                            [ready, asking](platform::Result<Value> v) {
                                                *asking = false;
                                                *ready = v.ok() && v->boolValue();
                                            });
            }
            return *ready;
        });
        return *ready ? webView : nullptr;
    }

    // A rectangle of the page (CSS pixels are points: the viewport is the view's bounds).
    std::optional<CGRect> pageRect(platform::WKWebView& webView, const std::string& element) {
        auto answer = std::make_shared<std::optional<platform::Result<Value>>>();
        webView.evaluateJavaScript("(r => [r.x, r.y, r.width, r.height])(document.getElementById('" + element +
                                       "').getBoundingClientRect())",
                                   [answer](platform::Result<Value> v) { *answer = std::move(v); });
        if (!pumpUntil([&] { return answer->has_value(); }) || !(*answer)->ok()) return std::nullopt;
        const Value& r = (*answer)->value();
        if (!r.asArray() || r.asArray()->size() != 4) return std::nullopt;
        auto n = [&](size_t i) { return (*r.asArray())[i].doubleValue(); };
        return CGRect{{n(0), n(1)}, {n(2), n(3)}};
    }

    static bool near(CGPixel a, CGPixel b, int tolerance) {
        return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
               std::abs(a.blue - b.blue) <= tolerance;
    }

    std::shared_ptr<platform::DesktopWindow> desktop_;
};

TEST_F(ConsentFormWindowTest, TheFormsPageIsDrawnInsideItsFrame) {
    launchToMainScreen();
    desktop_ = platform::DesktopWindow::make(app_.window, {});
    ASSERT_TRUE(desktop_) << "no display: run under xvfb-run";
    desktop_->start();
    ASSERT_TRUE(requestConsentAsInTheEEA());
    auto webView = presentForm();
    ASSERT_TRUE(webView) << "the form was not presented";
    advance(1);
    const CGRect frame = webView->convertRectToView(webView->bounds(), nullptr);
    ASSERT_GT(frame.size.width, 100);
    ASSERT_GT(frame.size.height, 100);
    auto accept = pageRect(*webView, "accept");
    ASSERT_TRUE(accept);
    // Inside the button, left of its centred title.
    const platform::CGPoint onButton{frame.origin.x + accept->origin.x + 10,
                                     frame.origin.y + accept->origin.y + accept->size.height / 2};
    ASSERT_TRUE(platform::CGRectContainsPoint(frame, onButton));

    // The page draws itself (into the window, not into our picture): wait for its pixels.
    std::shared_ptr<const platform::CGImage> shot;
    const double scale = desktop_->scale();
    auto pixel = [&](platform::CGPoint p) { return shot->pixel(size_t(p.x * scale), size_t(p.y * scale)); };
    ASSERT_TRUE(pumpUntil([&] {
        desktop_->redraw();
        shot = desktop_->screenshot();
        return shot && near(pixel(onButton), kAcceptColour, 3);
    })) << "the Consent button's colour beside its title";

    // Inside the frame the window shows the page, not the application's picture beneath it.
    const auto picture = desktop_->snapshot();
    ASSERT_TRUE(picture);
    int differing = 0, probes = 0;
    for (double y = frame.origin.y + 2; y < frame.origin.y + frame.size.height - 2; y += 8)
        for (double x = frame.origin.x + 2; x < frame.origin.x + frame.size.width - 2; x += 8) {
            ++probes;
            const CGPixel drawn = picture->pixel(size_t(x * scale), size_t(y * scale));
            if (!near(pixel({x, y}), drawn, 6)) ++differing;
        }
    EXPECT_GT(differing, probes / 2) << differing << " of " << probes << " points differ from the picture";
    // The form's view and its page are clear where the page draws nothing of its own: above its
    // sheet the application shows through the page's translucent black, so the logo's middle is
    // a darker blue, not the grey an opaque page would show.
    const auto logo = find(app::kStationLogoView);
    ASSERT_TRUE(logo);
    const CGRect logoFrame = logo->convertRectToView(logo->bounds(), nullptr);
    const platform::CGPoint logoMiddle{logoFrame.origin.x + logoFrame.size.width / 2,
                                       logoFrame.origin.y + logoFrame.size.height / 2};
    ASSERT_LT(logoMiddle.y, frame.origin.y + accept->origin.y - 150) << "the logo lies above the sheet";
    const CGPixel beneath = picture->pixel(size_t(logoMiddle.x * scale), size_t(logoMiddle.y * scale));
    ASSERT_GT(beneath.blue, beneath.red + 100) << "the logo is blue";
    const CGPixel shown = pixel(logoMiddle);
    EXPECT_GT(shown.blue, shown.red + 10) << "shown " << int(shown.red) << "," << int(shown.green) << ","
                                          << int(shown.blue);
    EXPECT_LT(shown.blue, beneath.blue - 30) << "dimmed";
    // The page's html and body each lay 40 % black over it, once: the logo's (32, 96, 192) at
    // 36 %, not darker.
    ASSERT_TRUE(near(beneath, CGPixel{32, 96, 192, 255}, 1)) << "the logo's own blue";
    EXPECT_TRUE(near(shown, CGPixel{12, 35, 69, 255}, 3));
    // Outside the frame the window shows the picture as drawn.
    if (frame.origin.y >= 4) {
        const platform::CGPoint above{frame.origin.x + frame.size.width / 2, frame.origin.y - 2};
        EXPECT_TRUE(near(pixel(above), picture->pixel(size_t(above.x * scale), size_t(above.y * scale)), 6));
    }
}

}  // namespace
}  // namespace apptest
