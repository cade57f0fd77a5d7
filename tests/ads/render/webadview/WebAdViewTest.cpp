// The web ad view with real pages: queued SDK events, the orientation script, the click test,
// the navigation policy, load failures, held actions, the placeholder and the test label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "WebAdUITest.h"
#include "WebAdViewLookup.h"
#include "ErrorReports.h"
#include "ProcessServer.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindowView.h"
#include "ads/render/views/GADTestLabel.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UILabel.h"

namespace {

using namespace platform;

// Drives GADWebAdView both through real page loads from the local test server and by calling its
// web view delegate methods directly. What the page saw is read back with script from its
// window.received list; what the view told the rest of the SDK is read from the notifications
// PostedBy records. Loads finish on the run loop, so the tests wait for a condition before they
// check it. Time for the click rule comes from the fixture's clock_, which the tests advance by
// hand. Settings changed by a test last until the fixture's TearDown.
std::string creativeURL(const std::string& file) {
    return devservertest::processServer().baseURL() + "/fixtures/creatives/" + file;
}

// Every notification posted with one object, by name, in order.
class PostedBy {
public:
    // The callback holds a bare this, so the observer has to stay at one address from here until
    // its destructor removes the token.
    explicit PostedBy(const std::shared_ptr<Object>& object) {
        token_ = GADNotificationCenter::sharedInstance()->addObserverForName(
            "", object, nullptr, [this](const GADNotification& notification) {
                std::lock_guard<std::mutex> lock(lock_);
                posts_.push_back(notification);
            });
    }
    // Unregisters before the members go away; a later notification would otherwise write into a
    // destroyed vector.
    ~PostedBy() { token_->remove(); }
    // Returns a copy made under the lock, so a caller can walk the list while further
    // notifications are being added.
    std::vector<GADNotification> posts() const {
        std::lock_guard<std::mutex> lock(lock_);
        return posts_;
    }
    // Takes no lock itself: posts() does, and locking a std::mutex twice on one thread is not
    // allowed.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& post : posts()) names.push_back(post.name);
        return names;
    }

private:
    // Mutable because the const readers have to lock it too.
    mutable std::mutex lock_;
    std::vector<GADNotification> posts_;
    std::shared_ptr<GADObserverToken> token_;
};

class WebAdViewTest : public adstest::WebAdUITest {
protected:
    // The frame has the size of the banner creative, 320 by 50, and the view gets no configuration
    // of its own. Tests that need one call make with it directly.
    std::shared_ptr<GADWebAdView> makeView() {
        return GADWebAdView::make(CGRectMake(0, 0, 320, 50), GADEventContext::rootContext());
    }

    // An empty error means both "still loading" and "loaded without error", so done is what tells
    // the two apart.
    struct Load {
        bool done = false;
        std::optional<Error> error;
    };
    // Starts loading the creative; the page has not loaded when this returns.
    static std::shared_ptr<Load> startLoad(const std::shared_ptr<GADWebAdView>& view, const std::string& file) {
        // Shared with the completion handler, so the handler still has somewhere to write if the
        // test has already returned when the load ends.
        auto outcome = std::make_shared<Load>();
        view->loadURL(*URL::fromString(creativeURL(file)), [outcome](std::optional<Error> error) {
            outcome->done = true;
            outcome->error = std::move(error);
        });
        return outcome;
    }
    // If the load does not end in time, the expectation here fails and the returned error is
    // empty, just as after a success. The timeout therefore shows as this failure and not in the
    // caller's comparison.
    static std::optional<Error> finish(const std::shared_ptr<Load>& outcome) {
        EXPECT_TRUE(adstest::waitUntil([&] { return outcome->done; }));
        return outcome->error;
    }
    static std::optional<Error> load(const std::shared_ptr<GADWebAdView>& view, const std::string& file) {
        return finish(startLoad(view, file));
    }

    // The predicate describes a value that is ready to be looked at, not the expected one, in most
    // uses. Callers compare the returned value again, so that a wrong value is reported as such.
    static Value pageValue(const std::shared_ptr<GADWebAdView>& view, const std::string& expression,
                           const std::function<bool(const Value&)>& until) {
        return adstest::pageValueUntil(view, expression, until);
    }

    // Waits for at least count events but returns all that have arrived, so an unexpected extra
    // one makes the caller's comparison fail. The page must keep a window.received list; if the
    // result is no array, the names come back empty.
    static std::vector<std::string> receivedNames(const std::shared_ptr<GADWebAdView>& view, size_t count) {
        Value names = pageValue(view, "window.received.map(function(e){return e.name;})",
                                [&](const Value& v) { return v.isArray() && v.count() >= count; });
        std::vector<std::string> out;
        if (const auto* array = names.asArray()) {
            for (const auto& name : *array) out.push_back(name.stringValue());
        }
        return out;
    }
};

// Orientations 1 to 4 give 0, 180, 90 and -90 degrees; 0 and 5, just outside that range, give no
// script. The getter comes before the event in the script, so that a listener reading
// window.orientation sees the new angle.
TEST(OrientationScript, AnglesForTheFourInterfaceOrientations) {
    const std::string event =
        "(function(){var event = document.createEvent('Events');event.initEvent('orientationchange', true, "
        "false);window.dispatchEvent(event);})();";
    struct Case {
        long orientation;
        const char* getter;
    };
    const Case cases[] = {
        {1, "window.__defineGetter__('orientation',function(){return 0;});"},
        {2, "window.__defineGetter__('orientation',function(){return 180;});"},
        {3, "window.__defineGetter__('orientation',function(){return 90;});"},
        {4, "window.__defineGetter__('orientation',function(){return -90;});"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADOrientationScriptForInterfaceOrientation(c.orientation), std::string(c.getter) + event);
    }
    EXPECT_EQ(GADOrientationScriptForInterfaceOrientation(5), std::nullopt);
    EXPECT_EQ(GADOrientationScriptForInterfaceOrientation(0), std::nullopt);
}

// The queue holds twenty events. e1 to e20 wait for the page, e21 finds the queue full and is
// reported, and the page ends up with 21 names because "after" is sent once the load has
// completed.
TEST_F(WebAdViewTest, EventsBeforeTheLoadRunInOrderAfterItAndTheTwentyFirstIsDropped) {
    adstest::ErrorReports reports;
    auto view = makeView();
    // Starts the load without waiting for it, so that the loop below dispatches into a page that
    // cannot receive yet.
    auto loading = startLoad(view, "banner-320x50.html");
    for (int i = 1; i <= 21; ++i) view->dispatchSDKEvent("e" + std::to_string(i), Value::Dictionary{{"n", i}});
    const std::string dropped = "Event queue is full. Dropping the event.\nname: e21\nparameters: ";
    ASSERT_EQ(reports.messages().size(), 1u);
    // rfind with position 0 is a "starts with" check. The printed parameters that follow are left
    // open, as they hold more than the caller's n.
    EXPECT_EQ(reports.messages()[0].rfind(dropped, 0), 0u) << reports.messages()[0];
    // Shows that the dispatches above really came before the completion and so had to be queued.
    EXPECT_FALSE(loading->done);

    ASSERT_EQ(finish(loading), std::nullopt);
    // Sent straight to a loaded page, it must still come behind the twenty queued events.
    view->dispatchSDKEvent("after", std::nullopt);
    const std::vector<std::string> expected{"e1",  "e2",  "e3",  "e4",  "e5",  "e6",  "e7",
                                            "e8",  "e9",  "e10", "e11", "e12", "e13", "e14",
                                            "e15", "e16", "e17", "e18", "e19", "e20", "after"};
    EXPECT_EQ(receivedNames(view, 21), expected);
    // The SDK's own parameters come with the caller's.
    Value first = pageValue(view, "window.received[0].parameters", [](const Value& v) { return v.isDictionary(); });
    // The first event was sent with n set to 1; version and device were not given by the test.
    EXPECT_EQ(*first.find("n"), Value(1));
    EXPECT_NE(first.find("version"), nullptr);
    EXPECT_NE(first.find("device"), nullptr);
}

TEST_F(WebAdViewTest, ANewLoadDropsTheEventsQueuedForThePreviousPage) {
    // The first page never finishes loading (its image never arrives), so its events stay
    // queued until the second load starts.
    auto& server = devservertest::processServer();
    const std::string held = "/fixtures/creatives/held-image.png";
    devserver::Fault hold;
    hold.neverAnswer = true;
    // The fault is used up by one request, so it does not stay on the shared server for later
    // loads of the same path.
    hold.times = 1;
    server.setFault(held, hold);
    auto view = makeView();
    view->loadHTMLString("<img src=\"" + held + "\">", URL::fromString(server.baseURL() + "/"), nullptr);
    // Once the image has been asked for, the first page is certainly being loaded, and it cannot
    // complete while the answer is held back.
    ASSERT_TRUE(adstest::waitUntil([&] { return server.requestCount(held) == 1; }));
    view->dispatchSDKEvent("stale", std::nullopt);

    // Starting this load is what empties the queue. "kept" is dispatched after it and so belongs
    // to the new page; had "stale" survived, it would be the first name in the list below.
    auto second = startLoad(view, "banner-320x50.html");
    view->dispatchSDKEvent("kept", std::nullopt);
    ASSERT_EQ(finish(second), std::nullopt);
    view->dispatchSDKEvent("later", std::nullopt);
    EXPECT_EQ(receivedNames(view, 2), (std::vector<std::string>{"kept", "later"}));
}

// The page learns its orientation without the test asking for it, while the two visibility events
// come from the two explicit calls. The flag arrives as the strings "0" and "1", not as booleans.
TEST_F(WebAdViewTest, TheLoadedPageIsToldItsOrientationAndVisibility) {
    auto window = makeWindow(makeScene());
    auto view = makeView();
    window->addSubview(view);
    ASSERT_EQ(load(view, "banner-320x50.html"), std::nullopt);
    EXPECT_EQ(pageValue(view, "window.orientation", [](const Value& v) { return v.isNumber(); }).description(), "0");
    view->visibilityChanged(false);
    view->visibilityChanged(true);
    EXPECT_EQ(receivedNames(view, 2), (std::vector<std::string>{"onAdVisibilityChanged", "onAdVisibilityChanged"}));
    Value visible = pageValue(view, "window.received.map(function(e){return e.parameters.visible;})",
                              [](const Value& v) { return v.count() == 2; });
    // Hidden first and visible second, in the order of the calls.
    EXPECT_EQ(visible, Value::array({"0", "1"}));
}

// Checks the width in two ways: by the page's own innerWidth and by the pixels of a snapshot. A
// page laid out wider or narrower than its view would fail the first, and one drawn too narrow
// would miss the colour at the right end.
TEST_F(WebAdViewTest, TheBannerCreativeShowsAcrossItsViewsFullWidth) {
    auto window = makeWindow(makeScene());
    auto view = makeView();
    window->addSubview(view);
    ASSERT_EQ(load(view, "banner-320x50.html"), std::nullopt);
    EXPECT_EQ(pageValue(view, "window.innerWidth", [](const Value& v) { return v.isNumber(); }).description(), "320");
    // The page is laid out for the phone's width and cannot be zoomed.
    EXPECT_EQ(pageValue(view, "document.querySelector('meta[name=viewport]').content",
                        [](const Value& v) { return v.isString(); }),
              Value("width=device-width,initial-scale=1,minimum-scale=1,maximum-scale=1,user-scalable=no,viewport-fit=cover"));
    // While the view is in a window the page is its direct subview, not parked in the placeholder.
    EXPECT_EQ(view->webViewController()->webView()->superview(), view);

    std::shared_ptr<UIImage> image;
    bool done = false;
    // The callback sets done on failure as well, so a failed snapshot ends the wait at once and is
    // then caught by the null check on the image.
    view->webViewController()->webView()->takeSnapshot([&](Result<std::shared_ptr<UIImage>> result) {
        if (result) image = result.value();
        done = true;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return done; }));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (CGSize{320, 50}));
    // The creative's blue band (#1e6be6) at its left and right ends.
    for (double x : {2.0, 318.0}) {
        // The sample points are in view points and the bitmap is in pixels, so x is scaled: in a
        // bitmap 640 pixels wide, point 318 is pixel 636. The row, 2, is a pixel row as it stands.
        const auto pixel = image->cgImage()->pixel(static_cast<size_t>(x * image->pixelWidth() / 320), 2);
        EXPECT_EQ(pixel, (CGPixel{0x1e, 0x6b, 0xe6, 0xff}));
    }
}

// A creative that starts a looping sound on its own (a short silent sound made in the page).
constexpr const char* kPlayingCreative =
    "<audio id=a loop></audio><script>"
    "var n = 8000, b = new ArrayBuffer(44 + n), v = new DataView(b);"
    "function t(o, s) { for (var i = 0; i < s.length; i++) v.setUint8(o + i, s.charCodeAt(i)); }"
    "t(0, 'RIFF'); v.setUint32(4, 36 + n, true); t(8, 'WAVEfmt '); v.setUint32(16, 16, true);"
    "v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, 8000, true); v.setUint32(28, 8000, true);"
    "v.setUint16(32, 1, true); v.setUint16(34, 8, true); t(36, 'data'); v.setUint32(40, n, true);"
    "for (var i = 0; i < n; i++) v.setUint8(44 + i, 128);"
    "a.src = URL.createObjectURL(new Blob([b], {type: 'audio/wav'})); a.play().catch(function() {});"
    "window.received = []; function VIRA_ReceiveMessage(n, p) { window.received.push({name: n, parameters: p}); }"
    "</script>";

// The same creative runs in two views, one with media_viewability and one without. In the first,
// playback follows visibilityChanged: held after the load, playing after true, held again after
// false. In the second, the same call reaches the page as an event but does not stop the sound.
TEST_F(WebAdViewTest, WithMediaControlsTheCreativesSoundPlaysOnlyWhileTheAdCanBeSeen) {
    // Waits for the wanted state and then compares once more, so a state that is not reached in
    // time gives false.
    auto paused = [](const std::shared_ptr<GADWebAdView>& view, bool expected) {
        return pageValue(view, "a.paused", [&](const Value& v) { return v == Value(expected); }) == Value(expected);
    };
    // loaded becomes true on success alone; a load that fails lets the wait run out and returns
    // false.
    auto loadPlaying = [](const std::shared_ptr<GADWebAdView>& view) {
        bool loaded = false;
        view->loadHTMLString(kPlayingCreative, URL::fromString("https://creative.test.example/"),
                             [&](std::optional<Error> error) { loaded = !error; });
        return adstest::waitUntil([&] { return loaded; });
    };

    auto controlled = GADWebAdView::make(CGRectMake(0, 0, 320, 50),
                                         GADWebViewConfiguration(Value::Dictionary{{"media_viewability", Value(true)}}),
                                         GADEventContext::rootContext());
    ASSERT_TRUE(loadPlaying(controlled));
    // Loaded but not yet seen: held.
    EXPECT_TRUE(paused(controlled, true));
    controlled->visibilityChanged(true);
    EXPECT_TRUE(paused(controlled, false));
    controlled->visibilityChanged(false);
    EXPECT_TRUE(paused(controlled, true));

    // Without the switch the sound is the creative's own business.
    auto plain = makeView();
    ASSERT_TRUE(loadPlaying(plain));
    plain->visibilityChanged(false);
    // Seeing the event in the page first makes sure the visibility change has arrived before the
    // sound is checked.
    EXPECT_EQ(receivedNames(plain, 1), std::vector<std::string>{"onAdVisibilityChanged"});
    // That nothing pauses the sound cannot be waited for as a condition, so the loop runs for a
    // fixed time in which a late pause would show.
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(pageValue(plain, "a.paused", [](const Value& v) { return v.isBool(); }), Value(false));
}

TEST_F(WebAdViewTest, ATapCountsAsAClickOnlyAfterTheLoadDelay) {
    struct Case {
        double secondsAfterLoad;
        bool tapped;
        bool clicked;
    };
    const Case cases[] = {
        {0.1, true, false},
        {0.15, true, false},
        {0.2, true, true},
        {0.2, false, false},
    };
    auto window = makeWindow(makeScene());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.secondsAfterLoad) + (c.tapped ? " tapped" : " untouched"));
        // A new view for each case, so that neither the touch nor the load time of the case before
        // carries over.
        auto view = makeView();
        window->addSubview(view);
        PostedBy posted(view);
        ASSERT_EQ(load(view, "banner-320x50.html"), std::nullopt);
        // Moves the fixture's clock on from the completed load, so the case does not depend on how
        // long the load really took.
        clock_->advance(c.secondsAfterLoad);
        // The middle of the 320 by 50 view, which sits at the window's origin.
        if (c.tapped) window->tap(CGPoint{160, 25});
        EXPECT_EQ(view->touched(), c.tapped);

        const bool valid = view->isNavigationValidClick(WKNavigationType::LinkActivated);
        EXPECT_EQ(valid, c.clicked);
        URLRequest request(*URL::fromString(creativeURL("landing.html")));
        // A request whose main document is its own URL is a navigation of the whole page and not
        // of a frame inside it.
        request.setMainDocumentURL(request.url());
        // The answer is reversed: a click is refused to the web view because the SDK handles it as
        // an action, while a navigation that is no click goes on inside the page.
        EXPECT_EQ(view->webViewControllerShouldStartLoadWithRequest(*view->webViewController(), request,
                                                                    WKNavigationType::LinkActivated),
                  !c.clicked);
        // Recording started before the load, so in the cases without a click this also shows that
        // loading and tapping post nothing with the view.
        EXPECT_EQ(!posted.names().empty(), c.clicked);
        view->removeFromSuperview();
    }
}

// The view is loaded, tapped and well past the load delay before the table starts, so a link
// navigation of the main document counts as a click. What differs between the cases is then the
// URL, the main document and the navigation type.
TEST_F(WebAdViewTest, NavigationPolicy) {
    auto view = makeView();
    ASSERT_EQ(load(view, "banner-320x50.html"), std::nullopt);
    clock_->advance(1);
    auto window = makeWindow(makeScene());
    window->addSubview(view);
    window->tap(CGPoint{160, 25});
    pump();
    const std::string page = creativeURL("banner-320x50.html");
    struct Case {
        std::string url;
        std::optional<std::string> mainDocument;
        WKNavigationType type;
        bool allowed;
        const char* dispatchedAs;  // null: nothing
    };
    const std::string landing = creativeURL("landing.html");
    const std::string frame = creativeURL("frame.html");
    // Both spellings of about: pass. The raru and tel URLs are refused and dispatched, the first
    // even though its type is Other. A link to a fragment of the current page is refused without
    // any action. Landing passes as a reload but is dispatched as a link, and the frame passes as
    // a link because its main document is the page around it.
    const Case cases[] = {
        {"about:blank", std::nullopt, WKNavigationType::Other, true, nullptr},
        {"ABOUT:blank", std::nullopt, WKNavigationType::Other, true, nullptr},
        {"raru://sdk/appEvent?name=a", std::nullopt, WKNavigationType::Other, false,
         "com.zivire.ad.action.received.appEvent"},
        {"tel:5550100", std::nullopt, WKNavigationType::LinkActivated, false,
         "com.zivire.ad-view.action-url.received.generic-scheme"},
        {page + "#part", page, WKNavigationType::LinkActivated, false, nullptr},
        {landing, landing, WKNavigationType::Reload, true, nullptr},
        {frame, page, WKNavigationType::LinkActivated, true, nullptr},
        {landing, landing, WKNavigationType::LinkActivated, false,
         "com.zivire.ad-view.action-url.received.generic-scheme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A recorder per case keeps the posts of earlier cases out. The names are read right after
        // the call, so the dispatch has to happen before the call returns.
        PostedBy posted(view);
        URLRequest request(*URL::fromString(c.url));
        if (c.mainDocument) request.setMainDocumentURL(URL::fromString(*c.mainDocument));
        EXPECT_EQ(view->webViewControllerShouldStartLoadWithRequest(*view->webViewController(), request, c.type),
                  c.allowed);
        if (c.dispatchedAs) {
            EXPECT_EQ(posted.names(), std::vector<std::string>{c.dispatchedAs});
        } else {
            EXPECT_TRUE(posted.names().empty());
        }
    }
    // A request without a URL is refused, whatever its type.
    EXPECT_FALSE(view->webViewControllerShouldStartLoadWithRequest(*view->webViewController(), URLRequest(),
                                                                   WKNavigationType::Other));
}

// A navigation that would be a click once the page has loaded: tapped, past the load delay, of the
// main document.
TEST_F(WebAdViewTest, BeforeTheLoadHasCompletedWebNavigationsAreAllowed) {
    auto window = makeWindow(makeScene());
    auto view = makeView();
    window->addSubview(view);
    clock_->advance(1);
    window->tap(CGPoint{160, 25});
    // Without a registered tap the navigation below would be no click anyway, and the test would
    // show nothing about the loading state.
    ASSERT_TRUE(view->touched());
    PostedBy posted(view);
    auto load = startLoad(view, "banner-320x50.html");
    URLRequest request(*URL::fromString(creativeURL("landing.html")));
    request.setMainDocumentURL(request.url());
    // The same kind of request is refused and dispatched in NavigationPolicy, where the load has
    // completed; here it has to pass, or the page could not finish its own navigations.
    EXPECT_TRUE(view->webViewControllerShouldStartLoadWithRequest(*view->webViewController(), request,
                                                                  WKNavigationType::LinkActivated));
    EXPECT_FALSE(load->done) << "asked while the page was still loading";
    EXPECT_TRUE(posted.names().empty());
    view->removeFromSuperview();
}

// The delegate is called directly, with no page loaded and no tap. For an open action the value of
// its a parameter becomes the last part of the notification's name, here browser.
TEST_F(WebAdViewTest, ANewWindowIsDispatchedAsAnAction) {
    auto view = makeView();
    PostedBy posted(view);
    view->webViewControllerOpenNewTabWithRequest(*view->webViewController(),
                                                 URLRequest(*URL::fromString("raru://sdk/open?a=browser")));
    EXPECT_EQ(posted.names(), std::vector<std::string>{"com.zivire.ad.action.received.open.browser"});
}

// Code -999, a cancelled load, is swallowed unless use_cancelled_url_error is on; -1003, an
// unknown host, completes with the setting off. The handler gets the SDK's own domain and code 2
// in place of the original ones, but the original description is kept.
TEST_F(WebAdViewTest, LoadFailures) {
    struct Case {
        int64_t code;
        bool useCancelledURLError;
        bool completes;
    };
    const Case cases[] = {
        {-999, false, false},
        {-999, true, true},
        {-1003, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"use_cancelled_url_error", Value(c.useCancelledURLError)}});
        auto view = makeView();
        std::optional<Error> outcome;
        int calls = 0;
        view->setLoadCompletionHandler([&](std::optional<Error> error) {
            ++calls;
            outcome = std::move(error);
        });
        // Reports the failure through the delegate method, so no network is involved and the code
        // can be chosen freely.
        view->webViewControllerDidFailLoadWithError(
            *view->webViewController(),
            Error("NSURLErrorDomain", c.code, {{"NSLocalizedDescription", Value("The host was not found.")}}));
        // The count is checked without waiting, so the handler has to be called before the
        // delegate method returns.
        EXPECT_EQ(calls, c.completes ? 1 : 0);
        if (c.completes) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->domain(), "com.zivire.vorov");
            EXPECT_EQ(outcome->code(), 2);
            EXPECT_EQ(outcome->localizedDescription(), "The host was not found.");
        }
    }
}

// The first half shows that a page given as a string has the same event queue as one loaded by
// URL. The second half switches early networking off and expects a new view to refuse the load.
TEST_F(WebAdViewTest, HTMLLoadsRunTheirEventsAndFailAtOnceBeforeNetworkingIsAllowed) {
    auto view = makeView();
    bool loaded = false;
    view->loadHTMLString(
        "<script>window.received = []; function VIRA_ReceiveMessage(n) { window.received.push({name: n}); }</script>",
        URL::fromString("https://creative.test.example/"), [&](std::optional<Error> error) { loaded = !error; });
    view->dispatchSDKEvent("queued", std::nullopt);
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    EXPECT_EQ(receivedNames(view, 1), std::vector<std::string>{"queued"});

    // The fixture allowed this in SetUp. The change comes before the second view is made, and
    // TearDown undoes it.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(false)}});
    auto refused = makeView();
    int calls = 0;
    std::optional<Error> outcome;
    refused->loadHTMLString("<p>ad</p>", URL::fromString("https://creative.test.example/"),
                            [&](std::optional<Error> error) {
                                ++calls;
                                outcome = std::move(error);
                            });
    // There is no wait before this check: the refusal has to reach the handler within the
    // loadHTMLString call, and once.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->domain(), "com.zivire.vorov");
    EXPECT_EQ(outcome->code(), 2);
    EXPECT_EQ(outcome->localizedDescription(), "SDK tried to perform a networking task before being initialized.");
}

// The handler is set on the ad view, but the load is started on the inner web view, which leaves
// that handler in place. Ending the page's process then yields a different error from a failed
// load: the internal domain and code 22.
TEST_F(WebAdViewTest, AnEndedPageProcessIsAnnouncedAndFailsThePendingLoad) {
    auto view = makeView();
    PostedBy posted(view);
    std::optional<Error> outcome;
    view->setLoadCompletionHandler([&](std::optional<Error> error) { outcome = std::move(error); });
    view->webViewController()->webView()->loadHTMLString("<p>", URL::fromString("https://creative.test.example/"));
    view->webViewController()->webView()->terminateWebContentProcess();
    // outcome is filled by an error alone; if the page completed normally, it would stay empty and
    // the wait would run out.
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(outcome->code(), 22);
    EXPECT_EQ(outcome->localizedDescription(), "Web content process terminated.");
    EXPECT_EQ(posted.names(), std::vector<std::string>{"com.zivire.ad-view.terminate.did"});
}

// The first completion uses the handler up, and the second reaches no handler and is reported.
// Setting a handler, even a null one, starts afresh: the third completion adds no report and the
// count stays at 1.
TEST_F(WebAdViewTest, ASecondCompletionIsRefusedWithAnErrorEvent) {
    adstest::ErrorReports reports;
    auto view = makeView();
    int calls = 0;
    view->setLoadCompletionHandler([&](std::optional<Error>) { ++calls; });
    view->loadCompletedWithError(std::nullopt);
    view->loadCompletedWithError(std::nullopt);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reports.count("Method must not be called multiple times."), 1u);
    view->setLoadCompletionHandler(nullptr);
    view->loadCompletedWithError(std::nullopt);
    EXPECT_EQ(reports.count("Method must not be called multiple times."), 1u);
}

// The ad is a plain object that serves as the sender to wait for. Until the attached notification
// is posted with that same object, the view's actions are held back, and then they are delivered
// under their usual name.
TEST_F(WebAdViewTest, HeldActionsArriveOnceTheAdIsAttached) {
    auto view = makeView();
    auto ad = std::make_shared<Object>();
    PostedBy posted(view);
    view->bufferNotificationsUntilAdAvailableToDelegate(ad);
    view->webViewControllerShouldStartLoadWithRequest(*view->webViewController(),
                                                      URLRequest(*URL::fromString("raru://sdk/appEvent?name=held")),
                                                      WKNavigationType::Other);
    // Gives an action that was wrongly let through the chance to arrive before the list is
    // checked.
    pump();
    EXPECT_TRUE(posted.names().empty());
    GADPostNotification("com.zivire.ad.attached-format.did", ad);
    ASSERT_TRUE(adstest::waitUntil([&] { return !posted.names().empty(); }));
    EXPECT_EQ(posted.names(), std::vector<std::string>{"com.zivire.ad.action.received.appEvent"});
}

// The same web view moves between two parents: the placeholder while the ad view has no window,
// and the ad view itself while it has one. Nothing is reloaded or rebuilt by the test in between.
TEST_F(WebAdViewTest, OffWindowThePageLivesInThePlaceholder) {
    auto view = makeView();
    const auto& webView = view->webViewController()->webView();
    EXPECT_EQ(webView->superview(), GADInstallMainWindowView());
    auto window = makeWindow(makeScene());
    window->addSubview(view);
    EXPECT_EQ(webView->superview(), view);
    view->removeFromSuperview();
    EXPECT_EQ(webView->superview(), GADInstallMainWindowView());
}

TEST_F(WebAdViewTest, WithoutThePlaceholderThePageStaysInTheView) {
    // Written before the view is made, because the page's first parent is already checked below.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"ad_placeholder_enabled", Value(false)}});
    auto view = makeView();
    const auto& webView = view->webViewController()->webView();
    EXPECT_EQ(webView->superview(), view);
    auto window = makeWindow(makeScene());
    window->addSubview(view);
    view->removeFromSuperview();
    // With the setting off, leaving the window does not move the page: its parent is the ad view
    // before, during and after.
    EXPECT_EQ(webView->superview(), view);
}

// The two scroll switches change together: both off gives a view without subviews and a page that
// does not scroll, both on gives one subview and a page that does. Transparency, clipping,
// resizing with the parent and the missing bounce are the same in both.
TEST_F(WebAdViewTest, TheWebViewIsClearClippedAndScrollsOnlyWhenConfigured) {
    struct Case {
        bool scrollEnabledSetting;
        bool configurationScrolls;
        size_t ownSubviews;  // with the placeholder on, the page is parked elsewhere
    };
    const Case cases[] = {{false, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"wvc_scroll_enabled", Value(c.scrollEnabledSetting)}});
        GADWebViewConfiguration configuration;
        configuration.setScrollEnabled(c.configurationScrolls);
        auto view = GADWebAdView::make(CGRectMake(0, 0, 320, 50), configuration, GADEventContext::rootContext());
        const auto& webView = view->webViewController()->webView();
        EXPECT_EQ(view->subviews().size(), c.ownSubviews);
        EXPECT_FALSE(webView->isOpaque());
        EXPECT_TRUE(webView->clipsToBounds());
        EXPECT_EQ(webView->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        EXPECT_FALSE(webView->scrollView().bounces());
        EXPECT_EQ(webView->scrollView().isScrollEnabled(), c.configurationScrolls);
    }
}

// A label without a text of its own says "Test mode". It is a subview of the web view, not of the
// ad view, so it moves along when the page changes its parent.
TEST_F(WebAdViewTest, TheTestLabelSitsOnTopOfThePage) {
    struct Case {
        std::optional<std::string> text;
        const char* shown;
    };
    const Case cases[] = {{std::nullopt, "Test mode"}, {std::string("Sonvale test ad"), "Sonvale test ad"}};
    for (const Case& c : cases) {
        auto view = makeView();
        // Clear of the window's unsafe top edge, so the label's place is the page's own top.
        view->setFrame(CGRectMake(0, 200, 320, 50));
        view->setTestAdLabelText(c.text);
        view->setShouldRenderTestAdLabel(true);
        auto window = makeWindow(makeScene());
        window->addSubview(view);
        const auto& label = view->testAdLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(label->superview(), view->webViewController()->webView());
        // Later subviews are drawn over earlier ones, so the last place means the label is on top.
        EXPECT_EQ(view->webViewController()->webView()->subviews().back(), label);
        // Frames are settled by the layout pass, so it has to run before the label's position is
        // read.
        window->layoutIfNeeded();
        // Centred at the top, four points down.
        EXPECT_EQ(label->frame().origin.y, 4);
        // 160 is half of the view's 320 points. Comparing the centre keeps the check free of the
        // label's width, which depends on its text.
        EXPECT_EQ(label->frame().origin.x + label->frame().size.width / 2, 160);
        // Positioning again must reuse the existing label; a second one would lie on top of the
        // first.
        view->positionTestAdLabel();
        EXPECT_EQ(view->testAdLabel(), label);
    }
}

}  // namespace
