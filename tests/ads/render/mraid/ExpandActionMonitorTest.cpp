// Expanding a banner's MRAID creative in one part (its own view) and in two (a second view), as
// the creative, the banner's MRAID monitor and the banner slot see it.
#include <gtest/gtest.h>

#include "ErrorReports.h"
#include "MRAIDBannerTest.h"
#include "WebAdViewLookup.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "platform/net/URLComponents.h"
#include "platform/ui/animation/CGImage.h"

namespace {

using namespace platform;
using mraidtest::MRAIDBannerTest;

// An application that allows portrait only.
class PortraitOnlyDelegate : public UIApplicationDelegate {
public:
    // The mask below is an optional answer of a delegate, and this says that it is given.
    bool respondsToSupportedInterfaceOrientationsForWindow() const override { return true; }
    // 2 is UIKit's portrait bit (1 << 1), so neither landscape nor upside down is allowed.
    UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) override { return 2; }
};

// Puts an MRAID monitor and an expand monitor on one banner creative and records what they
// announce. Tests drive it by sending actions as the creative, then read the messages the page
// received.
class ExpandActionMonitor : public MRAIDBannerTest {
protected:
    // The order matters: the page is loaded first, then the monitors and observers are attached,
    // and only then is the ready message sent. A test that replaces webAdView_ or configuration_
    // must do so before calling this, because both are handed over here.
    void attachMonitors(const std::string& page = mraidtest::kRecordingPage) {
        showBanner();
        loadPage(page);
        mraidMonitor_ = GADMRAIDActionMonitor::make(ad_, ad_, webAdView_, configuration_);
        expandMonitor_ = GADExpandActionMonitor::make(ad_, webAdView_, webAdView_, configuration_);
        // This and the end observer append to the same list, so one full expand and close leaves
        // two entries, the presenter at the start and the one at the end.
        observers_.addObserverForName("com.zivire.mt.ad.expand.will", webAdView_, nullptr, [this](const GADNotification& n) {
            announced_.push_back(n.userInfoObject<platform::Object>("presenter"));
        });
        observers_.addObserverForName("com.zivire.mt.ad.expand-end.did", webAdView_, nullptr,
                                      [this](const GADNotification& n) {
                                          announced_.push_back(n.userInfoObject<platform::Object>("presenter"));
                                      });
        observers_.addObserverForName("com.zivire.ad.click.did", ad_, nullptr, [this](const GADNotification&) { ++clicks_; });
        // Sent last so that the monitors are there to hear it. The creative is then told its first
        // state, "default", which is why the state lists in these tests begin with it.
        send("mraidLoaded");
    }
    // Moves the test clock 2.5 seconds in five steps and runs pending work after each. Work that
    // one step schedules for later can thus run in a following step, which a single jump might
    // miss.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            clock_->advance(0.5);
            pump();
        }
    }
    // The creative asks for a two-part expand with these query items; the second view shown, if any.
    std::shared_ptr<GADWebAdView> expandInTwoParts(std::vector<URLQueryItem> items) {
        // The caller gives only what differs, such as the document or the URL; the item that
        // selects the two-part expand is put in front.
        items.insert(items.begin(), URLQueryItem{"a", std::string("webapp")});
        URLComponents query;
        // The query is built through URLComponents so that it does the escaping. A whole HTML
        // document, with its own quotes and ampersands, has to travel as the value of one item.
        query.setQueryItems(items);
        send("open?" + *query.percentEncodedQuery());
        settle();
        auto controller = expandMonitor_->expandableViewController();
        // Null either when nothing was expanded or when the controller shows some other kind of
        // view, so callers assert on the result before using it.
        return controller ? std::dynamic_pointer_cast<GADWebAdView>(controller->adView()) : nullptr;
    }
    void close(const std::shared_ptr<GADFullScreenAdViewController>& controller) {
        // Closes as a user would, through a tap on the button, so the whole path from the button
        // to the restored banner is exercised.
        controller->closeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        settle();
    }

    std::shared_ptr<GADMRAIDActionMonitor> mraidMonitor_;
    std::shared_ptr<GADExpandActionMonitor> expandMonitor_;
    GADObserverCollection observers_;
    // Strong references, so a presenter stays valid for comparison after its expand has ended.
    std::vector<std::shared_ptr<platform::Object>> announced_;
    int clicks_ = 0;
};

// Follows one whole cycle. The creative's own view moves into a full screen controller while a
// snapshot fills its slot, and closing undoes both and tells the creative.
TEST_F(ExpandActionMonitor, OnePartExpandReachesExpandedAndClosingBringsDefaultBack) {
    attachMonitors();
    std::vector<std::pair<std::shared_ptr<platform::Object>, std::shared_ptr<platform::Object>>> tracked;
    GADObserverCollection trackObservers;
    trackObservers.addObserverForName("com.zivire.ad-verification.expandView.track", ad_, nullptr,
                                  [&](const GADNotification& n) {
                                      tracked.emplace_back(n.userInfoObject<platform::Object>("newMonitoredView"),
                                                           n.userInfoObject<platform::Object>("presenter"));
                                  });
    // An expand is refused until the user has touched the ad, so this has to come before the
    // action.
    touchBanner();
    send("open?a=expand");
    settle();
    auto controller = expandMonitor_->expandableViewController();
    ASSERT_TRUE(controller);
    // Measurement moves to the expanded creative's web view.
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].first, std::static_pointer_cast<platform::Object>(webAdView_->webViewController()->webView()));
    EXPECT_EQ(tracked[0].second, std::static_pointer_cast<platform::Object>(controller));
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), controller);
    // In a one-part expand the controller shows the same view that was in the banner, not a copy;
    // the snapshot checked next stands in for it.
    EXPECT_EQ(controller->adView(), webAdView_);
    EXPECT_TRUE(swappableView_->snapshotView());
    auto messages = receivedWithStates(2);
    EXPECT_EQ(states(messages), (std::vector<std::string>{"default", "expanded"}));
    const std::vector<std::string> messageNames = names(messages);
    // The creative must hear of the coming change exactly once, besides the two states.
    EXPECT_EQ(std::count(messageNames.begin(), messageNames.end(), "expanding"), 1);
    // An expand that goes through counts as one click on the ad.
    EXPECT_EQ(clicks_, 1);

    close(controller);
    // The list holds every state since the page became ready, so the last "default" is the one
    // sent by closing.
    EXPECT_EQ(states(receivedWithStates(3)), (std::vector<std::string>{"default", "expanded", "default"}));
    // After closing, the monitor has let go of its controller, the view is back in its slot and
    // the snapshot is gone.
    EXPECT_FALSE(expandMonitor_->expandableViewController());
    EXPECT_EQ(webAdView_->superview(), swappableView_);
    EXPECT_FALSE(swappableView_->snapshotView());
    ASSERT_EQ(announced_.size(), 2u);
    // The start and the end of the expand must name the same presenter, so that observers can pair
    // them.
    EXPECT_EQ(announced_[0], announced_[1]);
    EXPECT_EQ(announced_[0], std::static_pointer_cast<platform::Object>(controller));
}

TEST_F(ExpandActionMonitor, WhileExpandedTheBannerSlotShowsTheCreativesLastPicture) {
    // Red on the left half, blue on the right; it notes when two animation frames have passed,
    // by which time it has drawn.
    attachMonitors(std::string(mraidtest::kRecordingPage) +
                   "<div style='position:fixed;left:0;top:0;width:160px;height:50px;background:rgb(255,0,0)'></div>"
                   "<div style='position:fixed;left:160px;top:0;width:160px;height:50px;background:rgb(0,0,255)'></div>"
                   "<script>requestAnimationFrame(() => requestAnimationFrame(() => window.drawn = true));</script>");
    // The colour of a point of the slot (the banner view) as it draws now.
    auto slot = [&](platform::CGPoint point) -> std::vector<int> {
        // Takes what the slot shows at this moment, without waiting for further drawing. With no
        // picture the result is an empty list, which matches no colour, so a caller polling for
        // one simply tries again.
        auto picture = bannerView_->snapshotViewAfterScreenUpdates(false);
        const auto& image = picture ? picture->layer()->contents() : nullptr;
        if (!image) return {};
        // The banner is 320 points wide and the picture may have more pixels. If it is 640 wide
        // the scale is 2, and the point (40, 25) is read at pixel (80, 50).
        const double scale = double(image->width()) / 320;
        const platform::CGPixel p = image->pixel(size_t(point.x * scale), size_t(point.y * scale));
        return {p.red, p.green, p.blue, p.alpha};
    };
    const std::vector<int> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // The creative's process draws in its own time; its frame reaches the banner soon after.
    ASSERT_EQ(adstest::pageValueUntil(webAdView_, "window.drawn === true", [](const Value& v) { return v == Value(true); }),
              Value(true));
    std::vector<int> last;
    // Polls because the page's finished drawing and its arrival in the banner are separate
    // moments. The last colours read are kept outside the lambda for the failure message.
    ASSERT_TRUE(adstest::waitUntil([&] { return (last = slot({40, 25})) == red; })) << ::testing::PrintToString(last);

    touchBanner();
    send("open?a=expand");
    settle();
    ASSERT_TRUE(expandMonitor_->expandableViewController());
    // The live view has left the slot, so the colours read next can only come from the picture
    // left behind.
    ASSERT_NE(webAdView_->superview(), swappableView_);
    // One point is taken from each half, 40 from the red (0 to 160) and 280 from the blue (160 to
    // 320), so a blank, single-coloured or mirrored picture fails.
    EXPECT_EQ(slot({40, 25}), red);
    EXPECT_EQ(slot({280, 25}), blue);
}

TEST_F(ExpandActionMonitor, CustomCloseAskedWhereBlockedExpandsWithTheSDKCloseAndTellsTheCreative) {
    // The true is what blocks custom close in this slot; the other tests that build this
    // configuration pass false. It is replaced before attachMonitors(), which gives it to both
    // monitors.
    configuration_ = GADExpandActionMonitorConfiguration::makeWithSwappableView(swappableView_, bannerView_, true,
                                                                                clickProtection_, {});
    int blocked = 0;
    GADObserverCollection blockedObservers;
    blockedObservers.addObserverForName("com.zivire.ad.action.received.custom-close-blocked", webAdView_, nullptr,
                                  [&](const GADNotification&) { ++blocked; });
    attachMonitors();
    touchBanner();
    send("open?a=expand&custom_close=true&o=portrait");
    settle();
    auto controller = expandMonitor_->expandableViewController();
    ASSERT_TRUE(controller);
    // 6 is portrait (2) plus portrait upside down (4), the result of "o=portrait" in the action.
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 6u);
    EXPECT_EQ(states(receivedWithStates(2)), (std::vector<std::string>{"default", "expanded"}));
    // The block is told on two sides, as a notification and as an error to the creative. Neither
    // stops the expand, which has already reached its state above.
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(errors(received()), (std::vector<Value::Dictionary>{{{"message", "Custom close has been disabled in this ad slot."},
                                                                   {"action", "useCustomClose"}}}));
    EXPECT_FALSE(controller->closeButton()->useCustomCloseImage());
}

// Two reasons for refusal, run in turn on one banner. After each the creative must have an error,
// and the view must still be in its slot with no snapshot over it.
TEST_F(ExpandActionMonitor, RefusedExpandsAreReportedAndTheBannerShowsItsCreative) {
    struct Case {
        const char* name;
        // Whether to touch the banner before the action. A touch lasts for the later cases too, so
        // the untouched case has to stay first.
        bool touched;
        const char* action;
        const char* message;
    };
    const Case cases[] = {
        {"before any touch", false, "open?a=expand",
         "Expanding an ad is not allowed until the user interacts with the ad."},
        {"landscape in a portrait application", true, "open?a=expand&o=landscape",
         "Application does not support requested orientations. Supported orientation mask: 2. Requested orientation "
         "mask: 24"},
    };
    // Only the landscape case depends on this delegate: it asks for mask 24 (8 + 16), which shares
    // no bit with the allowed 2.
    UIApplication::sharedApplication()->setDelegate(std::make_shared<PortraitOnlyDelegate>());
    attachMonitors();
    std::vector<Value::Dictionary> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.touched) touchBanner();
        send(c.action);
        settle();
        // The errors are never cleared between cases, so the expected list grows along with them:
        // one after the first case, two after the second.
        expected.push_back({{"message", c.message}, {"action", "expand"}});
        EXPECT_EQ(errors(received()), expected);
        EXPECT_FALSE(window_->rootViewController()->presentedViewController());
        EXPECT_EQ(webAdView_->superview(), swappableView_);
        EXPECT_FALSE(swappableView_->snapshotView());
    }
    // Refused expands must not be counted as clicks, even though the banner was touched.
    EXPECT_EQ(clicks_, 0);
    // Only the state told with the ready event.
    EXPECT_EQ(states(received()), (std::vector<std::string>{"default"}));
}

// Attaches only the expand monitor and never sends the ready message, so the page should have
// received nothing at all. That makes the empty list at the end a strict check.
TEST_F(ExpandActionMonitor, WithNoControllerToPresentFromTheBannerKeepsItsCreative) {
    showBanner();
    loadPage();
    // The null is the view controller the ad would present from.
    auto adWithoutController = std::make_shared<GADAdContent>(GADEventContext::rootContext(), nullptr);
    auto monitor = GADExpandActionMonitor::make(adWithoutController, webAdView_, webAdView_, configuration_);
    touchBanner();
    send("open?a=expand");
    settle();
    EXPECT_FALSE(monitor->expandableViewController());
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
    EXPECT_EQ(webAdView_->superview(), swappableView_);
    EXPECT_FALSE(swappableView_->snapshotView());
    EXPECT_TRUE(received().empty()) << "neither \"expanding\" nor an error";
}

TEST_F(ExpandActionMonitor, AnInterstitialDoesNotExpand) {
    showBanner();
    loadPage();
    auto host = GADFullScreenAdViewController::make(UIView::make(), GADEventContext::rootContext());
    // The configuration is made with a full screen presenter in place of a swappable banner view.
    // With that the expand action is ignored without a word to the creative, even after a touch.
    auto configuration = GADExpandActionMonitorConfiguration::makeWithPresenter(host, nullptr, false, clickProtection_, {});
    auto monitor = GADExpandActionMonitor::make(ad_, webAdView_, webAdView_, configuration);
    touchBanner();
    send("open?a=expand");
    settle();
    EXPECT_FALSE(monitor->expandableViewController());
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
    EXPECT_TRUE(received().empty());
}

TEST_F(ExpandActionMonitor, TwoPartExpandShowsASecondViewWithAnMRAIDHostOfItsOwn) {
    attachMonitors();
    touchBanner();
    // The second view gets a recording page as well, so it too can take part in the exchange of
    // messages.
    auto second = expandInTwoParts({{"html", std::string(mraidtest::kRecordingPage)}});
    ASSERT_TRUE(second);
    auto controller = expandMonitor_->expandableViewController();
    EXPECT_NE(second, webAdView_);
    EXPECT_EQ(second->accessibilityIdentifier(), "expandActionWebAdView");
    // Unlike a one-part expand, the first creative stays in its slot. It is still the one told
    // "expanded" here, and "default" after the close.
    EXPECT_EQ(webAdView_->superview(), swappableView_);
    EXPECT_EQ(states(receivedWithStates(2)), (std::vector<std::string>{"default", "expanded"}));

    // The second view's own host follows its controller from the start.
    send(second, "mraidLoaded");
    // Sent from the second view, not from the banner's creative. The controller must follow it: 24
    // is both landscape directions, 8 + 16.
    send(second, "mraid?a=setOrientationProperties&forceOrientation=landscape");
    EXPECT_EQ(controller->adOrientations(), 24u);

    close(controller);
    EXPECT_EQ(states(receivedWithStates(3)), (std::vector<std::string>{"default", "expanded", "default"}));
}

TEST_F(ExpandActionMonitor, TwoPartExpandLoadsTheDocumentWithItsBase) {
    attachMonitors();
    touchBanner();
    auto second = expandInTwoParts({{"html", std::string(mraidtest::kRecordingPage)},
                                    {"baseurl", std::string("https://creative.example/expanded/")}});
    ASSERT_TRUE(second);
    // The page knows its base only once loaded: the recording page defines its receiver then.
    std::optional<Value> location;
    // Asks the page again and again until it is loaded. Until then the script answers with an
    // empty string, which is not taken as a location.
    ASSERT_TRUE(adstest::waitUntil([&] {
        bool answered = false;
        second->webViewController()->webView()->evaluateJavaScript(
            "window.received ? location.href : ''", [&](platform::Result<Value> result) {
                if (result && result->isString() && !result->asString()->empty()) location = result.value();
                answered = true;
            });
        // The script answers later through its callback, which writes to the local variables by
        // reference, so each attempt waits for its own answer before returning.
        adstest::waitUntil([&] { return answered; });
        return location.has_value();
    }));
    EXPECT_EQ(*location, Value("https://creative.example/expanded/"));
}

TEST_F(ExpandActionMonitor, TwoPartExpandLoadsTheURLItNamesWithTheExpandedMRAIDScriptAndTheCreativesAgent) {
    // The path is set before any monitor is made, and must turn up in the second view's
    // configuration.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"mraid_expanded_path", Value("https://static.test.example/expanded/mraid.js")}});
    // A creative with a user agent of its own keeps it in its second part.
    webAdView_ = GADWebAdView::make({{0, 0}, {320, 50}},
                                    GADWebViewConfiguration(Value::Dictionary{{"user_agent", Value("CreativeAgent/3")}}),
                                    GADEventContext::rootContext());
    // The old slot still holds the previous creative, so it is taken out and a new one is built
    // around the new view. The configuration has to be remade as well, since it was given the old
    // slot.
    swappableView_->removeFromSuperview();
    swappableView_ = GADSwappableView::make(webAdView_, GADEventContext::rootContext());
    swappableView_->setFrame(bannerView_->bounds());
    bannerView_->addSubview(swappableView_);
    configuration_ = GADExpandActionMonitorConfiguration::makeWithSwappableView(swappableView_, bannerView_, false,
                                                                                clickProtection_, {});
    attachMonitors();
    touchBanner();
    // A blank page needs no network, and the fragment tells this load apart from an ordinary blank
    // page.
    auto second = expandInTwoParts({{"u", std::string("about:blank#second-part")}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->configuration().MRAIDURLString(), "https://static.test.example/expanded/mraid.js");
    EXPECT_EQ(second->configuration().customUserAgent(), std::optional<std::string>("CreativeAgent/3"));
    const auto& webView = second->webViewController()->webView();
    // The web view has no URL until the load is under way, so the address can be read only after
    // this wait.
    ASSERT_TRUE(adstest::waitUntil([&] { return webView->URL().has_value(); }));
    EXPECT_EQ(webView->URL()->absoluteString(), "about:blank#second-part");
}

TEST_F(ExpandActionMonitor, TwoPartExpandWithoutURLOrDocumentOnlyLogs) {
    adstest::ErrorReports reports;
    attachMonitors();
    touchBanner();
    // A base URL alone is not enough to expand: there must be a document or a URL to load.
    send("open?a=webapp&baseurl=https%3A%2F%2Fcreative.example%2F");
    settle();
    EXPECT_FALSE(expandMonitor_->expandableViewController());
    // Only the beginning is compared, because the opener's dictionary follows it. The creative
    // gets no new state, so the failure shows only in the reports.
    EXPECT_TRUE(reports.containsPrefix(
        "Cannot expand. URL and HTML are either empty or not provided in opener dictionary: "));
    // Only the state told with the ready event.
    EXPECT_EQ(states(received()), (std::vector<std::string>{"default"}));
}

}  // namespace
