// The inspector with the devserver's own inspector page: the page shows the record the SDK gives
// it, its out-of-context controls load a banner that comes back to it marked out of context, load
// and show a native ad that the window then shows, and its Close button ends the opening.
#include <cstdlib>

#include "InspectorTest.h"
#include "PageRoadSupport.h"
#include "ProcessServer.h"
#include "ads/devtools/ooct/GADOutOfContextAdViewController.h"
#include "ads/devtools/ooct/GADOutOfContextNativeAdView.h"
#include "ads/native/media/GADMediaView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIStackView.h"
#include "platform/ui/window/DesktopWindow.h"

namespace {

using namespace inspectortest;
using platform::Value;

class InspectorPageEndToEnd : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        pageroad::pointAtDevserver();
        setSettings({{"inspector_url_string", Value(devservertest::processServer().baseURL() + "/")}});
    }
    std::string text(const std::string& selector) const {
        return evaluate("(function () { const node = document.querySelector(" + Value(selector).toJSON() +
                        "); return node ? node.textContent : null; })()")
            .stringValue();
    }
    // The texts of `selector` inside the page's section of one ad unit, joined by "|".
    std::string inAdUnit(const std::string& adUnit, const std::string& selector) const {
        return evaluate("(function () { const unit = Array.from(document.querySelectorAll('.ad-unit'))"
                        ".find(function (node) { return node.querySelector('h3').textContent === " +
                        Value(adUnit).toJSON() + "; }); return unit ? Array.from(unit.querySelectorAll(" +
                        Value(selector).toJSON() + ")).map(function (node) { return node.textContent; }).join('|')"
                        " : ''; })()")
            .stringValue();
    }
    void click(const std::string& selector) const {
        evaluate("document.querySelector(" + Value(selector).toJSON() + ").click(); true");
    }
    void type(const std::string& selector, const std::string& value) const {
        evaluate("(function () { const node = document.querySelector(" + Value(selector).toJSON() +
                 "); node.value = " + Value(value).toJSON() + "; node.dispatchEvent(new Event('input'));"
                 " node.dispatchEvent(new Event('change')); return true; })()");
    }
};

TEST_F(InspectorPageEndToEnd, ThePageShowsTheRecordLoadsOutOfContextAndCloses) {
    auto opening = open(window->rootViewController(), std::nullopt);
    settle();
    ASSERT_TRUE(pageroad::waitFor([&] { return text("[data-field=sdkVersion]") == "vira-sdk-i-v12.1.0"; }));
    EXPECT_EQ(text("[data-field=platform]"), "IOS");
    EXPECT_EQ(text("[data-field=openAction]"), "UNKNOWN");
    EXPECT_EQ(text("[data-field=gesture]"), "NONE");
    EXPECT_EQ(text("[data-field=serverData]"), "{}");

    type("#ooc-ad-unit", "insp-page-banner");
    type("#ooc-format", "BANNER");
    click("#ooc-load");
    ASSERT_TRUE(pageroad::waitFor([&] {
        return inAdUnit("insp-page-banner", ".transaction .badge") == "AD_LOADED|Out of context";
    })) << text("#adUnits");
    EXPECT_EQ(inAdUnit("insp-page-banner", ".transaction [data-field=format]"), "banner");

    click("#close");
    ASSERT_TRUE(pageroad::waitFor([&] {
        settle();
        return opening->calls == 1;
    }));
    EXPECT_FALSE(opening->error) << opening->error->localizedDescription();
    EXPECT_FALSE(inspector->isOpen());
}

// The page's pixels are drawn by its engine over the window's picture; the close button, a view
// added to the page's web view, shows over them: its disc, 59 % black, darkens the page's light
// grey (248) to 102 above the cross's middle.
TEST_F(InspectorPageEndToEnd, TheCloseButtonShowsOverThePageInTheWindow) {
    if (!platform::DesktopWindow::displayAvailable()) GTEST_SKIP() << "no display: run under xvfb-run";
    open(window->rootViewController(), std::nullopt);
    settle();
    ASSERT_TRUE(pageroad::waitFor([&] { return text("[data-field=sdkVersion]") == "vira-sdk-i-v12.1.0"; }));
    std::shared_ptr<platform::UIView> button;
    for (const auto& view : inspector->webViewController()->webView()->subviews())
        if (view->accessibilityLabel() == "Close Ad Inspector") button = view;
    ASSERT_TRUE(button);
    const auto frame = button->convertRectToView(button->bounds(), nullptr);
    auto desktop = platform::DesktopWindow::make(window, {});
    ASSERT_TRUE(desktop);
    desktop->start();
    const double scale = desktop->scale();
    const platform::CGPixel disc{102, 102, 102, 255};
    platform::CGPixel seen{};
    EXPECT_TRUE(pageroad::waitFor([&] {
        desktop->redraw();
        auto shot = desktop->screenshot();
        if (!shot || desktop->embeddedWidgets() == 0) return false;
        seen = shot->pixel(size_t((frame.origin.x + frame.size.width / 2) * scale),
                           size_t((frame.origin.y + frame.size.height / 2 - 8) * scale));
        return std::abs(seen.red - disc.red) <= 3 && std::abs(seen.green - disc.green) <= 3 &&
               std::abs(seen.blue - disc.blue) <= 3;
    })) << "the window shows " << int(seen.red) << "," << int(seen.green) << "," << int(seen.blue);
    desktop->stop();
}

// The devserver's 1200 x 627 picture, the native ad's first image.
const platform::CGPixel kFirstImageColour{191, 173, 176, 255};

bool near(platform::CGPixel a, platform::CGPixel b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// The leftmost and rightmost columns, in window points, where the rectangle holds a dark pixel
// (text drawn in black); {-1, -1} when it holds none.
std::pair<double, double> inkColumns(const platform::CGImage& shot, double scale, platform::CGRect rect) {
    std::pair<double, double> columns{-1, -1};
    for (size_t x = size_t(rect.origin.x * scale); x < size_t((rect.origin.x + rect.size.width) * scale); ++x) {
        for (size_t y = size_t(rect.origin.y * scale); y < size_t((rect.origin.y + rect.size.height) * scale); ++y) {
            const auto pixel = shot.pixel(x, y);
            if (pixel.red < 96 && pixel.green < 96 && pixel.blue < 96) {
                if (columns.first < 0) columns.first = double(x) / scale;
                columns.second = double(x) / scale;
                break;
            }
        }
    }
    return columns;
}

TEST_F(InspectorPageEndToEnd, ThePageLoadsAndShowsANativeAdOutOfContext) {
    if (!platform::DesktopWindow::displayAvailable()) GTEST_SKIP() << "no display: run under xvfb-run";
    setSettings({{"native_ad_html_url",
                  Value(devservertest::processServer().baseURL() + "/mads/static/mad/sdk/native/production/native_ads.html")}});
    pageroad::control("POST", "/adserver/control/answer", R"({"ad_unit": "insp-page-native", "answer": "native_app_install"})");
    open(window->rootViewController(), std::nullopt);
    settle();
    // The page of an earlier opening may still be there: typing into it would be lost.
    ASSERT_TRUE(pageroad::waitFor([&] { return evaluate("window.earlierPage !== true").boolValue(); }));
    ASSERT_TRUE(pageroad::waitFor([&] { return text("[data-field=sdkVersion]") == "vira-sdk-i-v12.1.0"; }));

    type("#ooc-ad-unit", "insp-page-native");
    type("#ooc-format", "NATIVE");
    click("#ooc-load");
    ASSERT_TRUE(pageroad::waitFor([&] {
        return inAdUnit("insp-page-native", ".transaction .badge") == "AD_LOADED|Out of context";
    })) << text("#adUnits");
    EXPECT_EQ(inAdUnit("insp-page-native", ".transaction [data-field=format]"), "native");

    click("#ooc-show");
    ASSERT_TRUE(pageroad::waitFor([&] {
        return inAdUnit("insp-page-native", ".transaction .badge") == "AD_LOADED|Out of context|Shown";
    })) << "the shown request comes back marked: " << text("#adUnits");
    settle();
    auto tester = std::dynamic_pointer_cast<GADOutOfContextAdViewController>(top());
    ASSERT_TRUE(tester) << "the tester's controller over the inspector";
    auto adView = tester->outOfContextNativeAdView();
    ASSERT_TRUE(adView);
    auto headlineSection = std::dynamic_pointer_cast<platform::UIStackView>(adView->headlineView());
    ASSERT_TRUE(headlineSection);
    auto headline = std::dynamic_pointer_cast<platform::UILabel>(headlineSection->arrangedSubviews().at(1));
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->text(), "Sonvale Radio Deluxe");

    auto desktop = platform::DesktopWindow::make(window, {});
    ASSERT_TRUE(desktop);
    desktop->start();
    const auto media = adView->mediaView()->convertRectToView(adView->mediaView()->bounds(), nullptr);
    const auto headlineBox = headline->convertRectToView(headline->bounds(), nullptr);
    const double scale = desktop->scale();
    std::shared_ptr<const platform::CGImage> shot;
    std::pair<double, double> ink;
    EXPECT_TRUE(pageroad::waitFor([&] {
        desktop->redraw();
        shot = desktop->screenshot();
        if (!shot) return false;
        ink = inkColumns(*shot, scale, headlineBox);
        return near(shot->pixel(size_t((media.origin.x + media.size.width / 2) * scale),
                                size_t((media.origin.y + media.size.height / 2) * scale)),
                    kFirstImageColour, 3) &&
               ink.first >= 0;
    })) << "the first image in the media view, the headline in its label";
    // The headline's ink starts at the label's left and stays inside it; at 13 points the
    // headline takes some 140 points, the empty text ("<Empty>") under 60.
    EXPECT_NEAR(ink.first, headlineBox.origin.x, 3);
    EXPECT_GT(ink.second - ink.first, 100);
    EXPECT_LE(ink.second, headlineBox.origin.x + headlineBox.size.width);
    desktop->stop();
}

}  // namespace
