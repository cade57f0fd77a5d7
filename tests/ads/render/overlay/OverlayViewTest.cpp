// The overlay view: the native ad's script context asks for the overlay page, shows and hides
// it, and hears the page's messages; all through real pages.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ErrorReports.h"
#include "ProcessServer.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/overlay/GADOverlayView.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/DesktopWindow.h"

namespace {

using platform::CGPoint;
using platform::CGRectMake;
using platform::Value;

// Joins the two parts as they are, so the path has to bring its own leading slash.
std::string serverURL(const std::string& path) { return devservertest::processServer().baseURL() + path; }

// The native ad's page: it keeps every message the SDK sends it.
constexpr const char* kNativePage =
    "<!DOCTYPE html><html><head><script>window.received = [];"
    "function VIRA_ReceiveMessage(name, parameters) { window.received.push([name, parameters]); }"
    "</script></head><body></body></html>";

// The overlay page: it sends the SDK what a test asks it to, by raru URL.
constexpr const char* kOverlayPage =
    "<!DOCTYPE html><html><head><script>function send(action) {"
    "window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://overlay/' + action); return true; }"
    "</script></head><body style=\"background:transparent\">overlay</body></html>";

// Every notification posted with one object, by name, in order.
class PostedNames {
public:
    // The empty name subscribes to whatever the object posts; the prefix test then keeps only the
    // overlay's own events.
    explicit PostedNames(const std::shared_ptr<platform::Object>& object) {
        token_ = GADNotificationCenter::sharedInstance()->addObserverForName(
            "", object, nullptr, [this](const GADNotification& notification) {
                // The list is filled by the callback and read by the test, so both sides take the
                // lock in case a notification is posted from another thread.
                std::lock_guard<std::mutex> lock(lock_);
                if (notification.name.rfind("com.zivire.ad.overlay.", 0) == 0) names_.push_back(notification.name);
            });
    }
    // The callback holds a bare pointer to this object, so it must be unsubscribed before the
    // members go away.
    ~PostedNames() { token_->remove(); }
    std::vector<std::string> names() const {
        // Returns a copy made under the lock, so the caller can compare it while further
        // notifications arrive.
        std::lock_guard<std::mutex> lock(lock_);
        return names_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> names_;
    std::shared_ptr<GADObserverToken> token_;
};

// Two real pages talk through the SDK here. An action from the native page goes by its script
// handler to nativeContext_, and from there to the overlay, which loads, shows or hides its own
// page. Whatever the overlay has to say comes back as a message recorded in the native page.
// Nearly every step is asynchronous, so the tests wait for a recorded message or a visible change
// before they check anything.
class OverlayViewTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        adstest::AdsUITest::SetUp();
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(true)}});
        context_ = GADEventContext::rootContext();
        // The native ad's context is the message source of its page, as the native ad loads it.
        nativeContext_ = std::make_shared<GADNativeAdContext>(context_, std::nullopt);
        // The script handler has to be enabled in the configuration: the page sends its raru URLs
        // through window.webkit.messageHandlers.gadRARUHandler.
        page_ = GADJSContext::make(GADWebViewConfiguration(Value::Dictionary{{"enable_raru_script_handler", Value(1)}}),
                                   context_, nativeContext_);
        bool loaded = false;
        // Only a load without an error sets the flag, so a failed load ends in the assertion
        // below.
        page_->loadWithHTMLString(kNativePage, platform::URL::fromString(serverURL("/fixtures/")),
                                  [&](std::optional<platform::Error> error) { loaded = !error; });
        ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
        // The page was made with the context as its message source; now the context learns of the
        // page in return. By this point the page has loaded, so its receiving function exists.
        nativeContext_->setJSContext(page_);
        overlay_ = GADOverlayView::make(context_, nativeContext_);
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        adstest::AdsUITest::TearDown();
    }

    // The native ad page sends an action by raru URL; its query names reach the SDK lower-cased.
    void nativeAction(const std::string& name, const Value::Dictionary& parameters = {}) {
        std::string url = "raru://native/" + name;
        // A question mark goes before the first parameter and an ampersand before each later one;
        // without parameters the URL ends at the action's name.
        char separator = '?';
        for (const auto& [key, value] : parameters) {
            // The values include whole HTML pages, whose quotes and ampersands would otherwise end
            // the script's string or split the query. Each value has to be a string, since
            // asString() is dereferenced.
            url += separator + key + "=" + GADPercentEncodedString(*value.asString());
            separator = '&';
        }
        // If postMessage returns undefined, JSON.stringify has nothing to write; "|| 1" gives
        // evaluate() a proper value to return.
        evaluate(page_->webViewController(),
                 "window.webkit.messageHandlers.gadRARUHandler.postMessage('" + url + "') || 1");
    }

    // Runs one expression in the page and brings its value back as JSON text, so objects and
    // arrays survive the trip. The script must be an expression, because it is placed inside a
    // call. A failed evaluation comes back as null.
    Value evaluate(const std::shared_ptr<GADWebViewController>& controller, const std::string& script) {
        std::optional<Value> answer;
        controller->asyncEvaluateJavaScriptFromString("JSON.stringify(" + script + ")",
                                                      [&](std::optional<Value> result, std::optional<platform::Error>) {
                                                          answer = result.value_or(Value("null"));
                                                      });
        EXPECT_TRUE(adstest::waitUntil([&] { return answer.has_value(); })) << script;
        if (!answer || !answer->isString()) return Value();
        return *Value::fromJSON(*answer->asString());
    }

    // The messages the native page received, once there are `count`.
    Value received(size_t count) {
        Value messages;
        // On a timeout the last list read is returned, so the caller's comparison fails and shows
        // what did arrive. Each entry is a pair of name and parameters, and the page never clears
        // its list, so counts run on through a test.
        adstest::waitUntil(
            [&] {
                messages = evaluate(page_->webViewController(), "window.received");
                return messages.isArray() && messages.asArray()->size() >= count;
            },
            30);
        return messages;
    }

    // Only asks for the load. Callers wait for the htmlLoaded message in the native page to know
    // that it is done.
    void loadOverlay(const std::string& id) {
        nativeAction("loadHtml", {{"overlayHtml", Value(kOverlayPage)}, {"baseUrl", Value(serverURL("/fixtures/"))},
                                  {"id", Value(id)}});
    }

    std::shared_ptr<GADEventContext> context_;
    std::shared_ptr<GADNativeAdContext> nativeContext_;
    std::shared_ptr<GADJSContext> page_;
    std::shared_ptr<GADOverlayView> overlay_;
};

TEST_F(OverlayViewTest, LoadsShowsTalksAndHidesOnRequest) {
    // Subscribed before the first action, so the first change of visibility is recorded too.
    PostedNames posted(overlay_);
    EXPECT_TRUE(overlay_->isHidden());
    EXPECT_EQ(overlay_->overlayWebViewController(), nullptr);

    loadOverlay("overlay-1");
    // The reply carries the identifier of the request, which lets the native page tell which load
    // has finished.
    EXPECT_EQ(received(1), *Value::fromJSON(R"([["sendMessageToNativeJs",{"messageType":"htmlLoaded","id":"overlay-1"}]])"));
    const auto controller = overlay_->overlayWebViewController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->webView()->superview(), overlay_);
    EXPECT_EQ(controller->webView()->accessibilityIdentifier(), "overlayWebView");
    // The web view must not be opaque, or the ad could not be seen through the clear parts of the
    // page.
    EXPECT_FALSE(controller->webView()->isOpaque());
    EXPECT_EQ(overlay_->overlayIdentifier(), std::optional<std::string>("overlay-1"));
    // Loading alone does not show the overlay; that takes a showOverlay action.
    EXPECT_TRUE(overlay_->isHidden());

    nativeAction("showOverlay");
    ASSERT_TRUE(adstest::waitUntil([&] { return !overlay_->isHidden(); }));

    // The page's messages, with the overlay's identifier added unless they carry their own.
    evaluate(controller, "send('sendMessageToSdk?action=close')");
    evaluate(controller, "send('sendMessageToSdk?action=replay&id=own')");
    // The whole list is compared, so this also checks the order and that nothing else was sent.
    // The first message had no identifier and gets "overlay-1"; the second keeps its own.
    EXPECT_EQ(received(3), *Value::fromJSON(R"([["sendMessageToNativeJs",{"messageType":"htmlLoaded","id":"overlay-1"}],)"
                                            R"(["sendMessageToNativeJs",{"action":"close","id":"overlay-1"}],)"
                                            R"(["sendMessageToNativeJs",{"action":"replay","id":"own"}]])"));

    evaluate(controller, "send('hideValidatorOverlay')");
    ASSERT_TRUE(adstest::waitUntil([&] { return overlay_->isHidden(); }));
    // The two actions are sent without waiting in between, so the overlay may never be caught
    // visible by polling. The list of posted names is what proves that it was shown and then
    // hidden.
    nativeAction("showOverlay");
    nativeAction("hideOverlay");
    // Four changes so far: shown by the native page, hidden by the overlay page, then shown and
    // hidden by the native page. The overlay's initial hidden state posts nothing.
    ASSERT_TRUE(adstest::waitUntil([&] { return posted.names().size() >= 4; }));
    EXPECT_EQ(posted.names(), (std::vector<std::string>{"com.zivire.ad.overlay.visible", "com.zivire.ad.overlay.hidden",
                                                         "com.zivire.ad.overlay.visible", "com.zivire.ad.overlay.hidden"}));
    EXPECT_TRUE(overlay_->isHidden());
    nativeAction("showOverlay");
    ASSERT_TRUE(adstest::waitUntil([&] { return !overlay_->isHidden(); }));
    evaluate(controller, "send('hideOverlay')");
    EXPECT_TRUE(adstest::waitUntil([&] { return overlay_->isHidden(); })) << "the page hides its own overlay";

    // A second load reuses the overlay's web view.
    loadOverlay("overlay-2");
    // The fourth message overall, after one load reply and two forwarded messages.
    EXPECT_EQ(received(4).asArray()->back(),
              *Value::fromJSON(R"(["sendMessageToNativeJs",{"messageType":"htmlLoaded","id":"overlay-2"}])"));
    // The same controller as after the first load, although the page and the identifier are new.
    EXPECT_EQ(overlay_->overlayWebViewController(), controller);
}

// The overlay page's process ends under it: the overlay forgets the page, and the native ad's
// next load gets a new page that talks as the first did.
TEST_F(OverlayViewTest, AnOverlayWhoseProcessEndsIsForgottenAndTheNextLoadGetsANewPage) {
    adstest::ErrorReports reports;
    loadOverlay("overlay-1");
    ASSERT_EQ(received(1), *Value::fromJSON(R"([["sendMessageToNativeJs",{"messageType":"htmlLoaded","id":"overlay-1"}]])"));
    const auto controller = overlay_->overlayWebViewController();
    ASSERT_NE(controller, nullptr);

    // Ends the page's process while the overlay still holds its identifier, as a crash would.
    controller->webView()->terminateWebContentProcess();
    // The report is the sign that the overlay has noticed; the identifier is checked only after
    // it.
    ASSERT_TRUE(adstest::waitUntil([&] { return reports.containsPrefix("Failed to load overlay view load. "); }));
    EXPECT_EQ(overlay_->overlayIdentifier(), std::nullopt);

    loadOverlay("overlay-2");
    // The native page was not affected and still holds the reply to the first load, so the second
    // load's reply is message two.
    EXPECT_EQ(received(2).asArray()->back(),
              *Value::fromJSON(R"(["sendMessageToNativeJs",{"messageType":"htmlLoaded","id":"overlay-2"}])"));
    // The controller is asked for again here because the load after a failure makes a new one. The
    // reply must carry the new identifier, which shows that the new page is connected to the
    // overlay.
    evaluate(overlay_->overlayWebViewController(), "send('sendMessageToSdk?action=close')");
    EXPECT_EQ(received(3).asArray()->back(),
              *Value::fromJSON(R"(["sendMessageToNativeJs",{"action":"close","id":"overlay-2"}])"));
}

TEST_F(OverlayViewTest, ALoadWithoutItsPageIsIgnoredAndOneWithoutABaseUsesABlankPage) {
    adstest::ErrorReports reports;
    // Sent before the good load. Had it been accepted, its reply would be in the list too, and the
    // comparison with a single message would fail.
    nativeAction("loadHtml", {{"baseUrl", Value(serverURL("/fixtures/"))}, {"id", Value("no-page")}});
    nativeAction("loadHtml", {{"overlayHtml", Value(kOverlayPage)}, {"id", Value("blank-base")}});
    EXPECT_EQ(received(1), *Value::fromJSON(R"([["sendMessageToNativeJs",{"messageType":"htmlLoaded","id":"blank-base"}]])"));
    EXPECT_TRUE(reports.containsPrefix("Ignoring overlay view load. Missing or invalid argument. "));
    // With no base URL given, the page's own address is the blank page.
    EXPECT_EQ(evaluate(overlay_->overlayWebViewController(), "location.href"), Value("about:blank"));
}

TEST_F(OverlayViewTest, ALoadedMessageTypeOfItsOwnAndNoIdentifier) {
    auto custom = GADOverlayView::make(context_, nativeContext_, "validatorLoaded");
    // Both overlays were made with the same native context. Releasing the fixture's own leaves
    // only the custom one to answer, so the list holds a single reply.
    overlay_.reset();
    nativeAction("loadHtml", {{"overlayHtml", Value(kOverlayPage)}});
    // Without an identifier in the request, the reply leaves the key out instead of sending a
    // null.
    EXPECT_EQ(received(1), *Value::fromJSON(R"([["sendMessageToNativeJs",{"messageType":"validatorLoaded"}]])"));
    EXPECT_EQ(custom->overlayIdentifier(), std::nullopt);
}

TEST_F(OverlayViewTest, WithoutANativeContextOnlyADirectLoadLoadsAndNewWindowsAreRefused) {
    // With no native context this overlay has nobody to take requests from. The actions below go
    // to the fixture's context and must leave it without a page and hidden.
    auto alone = GADOverlayView::make(context_, nullptr);
    nativeAction("loadHtml", {{"overlayHtml", Value(kOverlayPage)}});
    nativeAction("showOverlay");
    pump();
    EXPECT_EQ(alone->overlayWebViewController(), nullptr);
    EXPECT_TRUE(alone->isHidden());

    // A direct load carries its identifier one level down, under "parameters".
    const Value::Dictionary userInfo{{"parameters", Value(Value::Dictionary{{"id", Value("direct")}})}};
    alone->loadOverlayWebViewWithRequest(platform::URLRequest(*platform::URL::fromString(serverURL("/fixtures/creatives/landing.html"))),
                                         userInfo);
    const auto controller = alone->overlayWebViewController();
    ASSERT_NE(controller, nullptr);
    // The controller is there as soon as the call returns, whereas the identifier is waited for.
    ASSERT_TRUE(adstest::waitUntil([&] { return alone->overlayIdentifier() == std::optional<std::string>("direct"); }));
    // A new window opens nothing; a plain navigation is let through.
    EXPECT_TRUE(alone->webViewControllerShouldStartLoadWithRequest(
        *controller, platform::URLRequest(*platform::URL::fromString(serverURL("/fixtures/creatives/landing.html"))),
        platform::WKNavigationType::LinkActivated));
    adstest::ErrorReports reports;
    alone->webViewControllerOpenNewTabWithRequest(*controller, platform::URLRequest(*platform::URL::fromString("https://example.test/")));
    EXPECT_EQ(reports.count("Creating new web views from overlay views not supported."), 1u);
    // A failed load forgets the overlay.
    alone->webViewControllerDidFailLoadWithError(*controller, platform::Error("NSURLErrorDomain", -1001));
    EXPECT_EQ(alone->overlayIdentifier(), std::nullopt);
    EXPECT_TRUE(reports.containsPrefix("Failed to load overlay view load. "));
    // A fresh direct load makes a fresh web view.
    alone->loadOverlayWebViewWithRequest(platform::URLRequest(*platform::URL::fromString(serverURL("/fixtures/creatives/landing.html"))), {});
    // Unlike a second load after a good one, a load after a failure does not reuse the web view.
    // The test still holds the old controller, so the new one cannot have taken over its address.
    EXPECT_NE(alone->overlayWebViewController(), controller);
}

// An overlay that paints a band along its top and a square in its bottom-right corner and leaves
// the rest clear.
constexpr const char* kPaintedOverlayPage =
    "<!DOCTYPE html><html><body style=\"margin:0;background:transparent\">"
    "<div style=\"height:40px;background:rgb(200,40,120)\"></div>"
    "<div style=\"position:fixed;right:0;bottom:0;width:20px;height:20px;background:rgb(30,60,200)\"></div>"
    "</body></html>";

// As the window shows it: nothing of the overlay until the native ad asks to show it; then its
// page over the whole ad, the ad seen through where the page paints nothing; gone again when
// the native ad asks to hide it.
TEST_F(OverlayViewTest, ThePersonSeesTheOverlaysClearPageOverTheWholeAdWhileItIsShown) {
    // Real pixels are read from a desktop window, so without a display the test is skipped and not
    // failed.
    if (!platform::DesktopWindow::displayAvailable()) GTEST_SKIP() << "no display: run under xvfb-run";
    using RGB = std::array<int, 3>;
    // The expected colours repeat those given to the window, the ad view and the page's two
    // painted blocks.
    const RGB white{255, 255, 255}, ad{20, 160, 60}, band{200, 40, 120}, corner{30, 60, 200};
    auto window = std::make_shared<platform::UIWindow>(CGRectMake(0, 0, 400, 600));
    window->setBackgroundColor(platform::UIColor::colorWithWhite(1));
    window->makeKeyAndVisible();
    auto adView = platform::UIView::make(CGRectMake(40, 100, 320, 300));
    adView->setBackgroundColor(platform::UIColor::colorWithRGBA(20 / 255.0, 160 / 255.0, 60 / 255.0));
    window->addSubview(adView);
    // The overlay takes the ad view's bounds, so it covers the whole ad from the ad's own origin.
    overlay_->setFrame(adView->bounds());
    adView->addSubview(overlay_);
    nativeAction("loadHtml", {{"overlayHtml", Value(kPaintedOverlayPage)},
                              {"baseUrl", Value(serverURL("/fixtures/"))},
                              {"id", Value("painted")}});
    // Waits for the load reply, so that the first checks see an overlay that is loaded but hidden,
    // not one that has yet to load.
    ASSERT_EQ(received(1).asArray()->size(), 1u);
    const auto controller = overlay_->overlayWebViewController();
    ASSERT_NE(controller, nullptr);
    auto desktop = platform::DesktopWindow::make(window, {});
    ASSERT_TRUE(desktop);
    desktop->start();

    // Keeps the last colour seen outside the wait, so that a failure can say what the window
    // showed instead.
    RGB last{};
    // Redraws, takes a screenshot and converts window points to pixels by the desktop's scale. A
    // missing screenshot or a point outside it gives -1 in each channel, which matches no real
    // colour.
    auto shown = [&](CGPoint point) {
        desktop->redraw();
        const auto shot = desktop->screenshot();
        const size_t x = size_t(point.x * desktop->scale()), y = size_t(point.y * desktop->scale());
        if (!shot || x >= shot->width() || y >= shot->height()) return RGB{-1, -1, -1};
        const auto pixel = shot->pixel(x, y);
        return RGB{pixel.red, pixel.green, pixel.blue};
    };
    // A page is painted by its own process: its first frame may take a while on a loaded machine.
    auto shows = [&](CGPoint point, RGB expected) -> ::testing::AssertionResult {
        if (adstest::waitUntil([&] { return (last = shown(point)) == expected; }, 30))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window shows " << last[0] << "," << last[1] << "," << last[2];
    };
    // Window points: the ad starts at (40, 100) and ends at (360, 400).
    const CGPoint inBand{200, 115}, inTheMiddle{200, 250}, inTheCorner{350, 390}, besideTheAd{370, 390};

    EXPECT_TRUE(shows(inBand, ad)) << "loaded but not shown yet";
    // Read once without waiting, as the check before it has already seen the ad painted.
    EXPECT_EQ(shown(inTheCorner), ad);

    nativeAction("showOverlay");
    // The first check after showing carries the wait for the page's first frame. Only then do the
    // clear middle and the area beside the ad say anything about a page that is really on screen.
    EXPECT_TRUE(shows(inBand, band));
    EXPECT_TRUE(shows(inTheCorner, corner)) << "the page fills the ad to its bottom-right corner";
    EXPECT_TRUE(shows(inTheMiddle, ad)) << "the page is clear where it paints nothing";
    EXPECT_TRUE(shows(besideTheAd, white));

    nativeAction("hideOverlay");
    // The hidden flag changes first; the checks that follow wait for the window itself to show the
    // ad again.
    ASSERT_TRUE(adstest::waitUntil([&] { return overlay_->isHidden(); }));
    EXPECT_TRUE(shows(inBand, ad));
    EXPECT_TRUE(shows(inTheCorner, ad));
    desktop->stop();
}

}  // namespace
