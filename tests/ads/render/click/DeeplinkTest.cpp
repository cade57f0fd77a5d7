// The deep-link monitor: deep links answered to the creative, deeplink+ with its tracking pings,
// and universal links handed to the application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "ErrorReports.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenDeeplinkMonitor.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/sheets/NSUserActivity.h"
#include "platform/ui/kit/UIView.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;
using clicktest::openedURLs;

// Feeds link requests to a GADOpenDeeplinkMonitor by two routes and checks what comes out. send()
// passes a raru URL through the action handler, while navigate() posts the deeplink+ notice
// itself; both act for page_, which also records the answers as function calls. The other results
// are the URLs the application was asked to open and the click notices on ad_. Universal links
// take a separate way out, to a scene or application delegate, and the two delegate classes stand
// at that end. Each test keeps its monitor in a local variable while it sends.
class SceneDelegate : public UISceneDelegate {
public:
    bool respondsToContinueUserActivity() const override { return true; }
    void sceneContinueUserActivity(UIScene&, const NSUserActivity& activity) override {
        // An activity without a web page URL is kept as an empty string, so the call itself still
        // shows in the list.
        continued.push_back(activity.webpageURL() ? activity.webpageURL()->absoluteString() : "");
    }
    std::vector<std::string> continued;
};

class AppDelegate : public UIApplicationDelegate {
public:
    bool respondsToContinueUserActivity() const override { return true; }
    bool applicationContinueUserActivity(UIApplication&, const NSUserActivity&, RestorationHandler) override {
        return answer;
    }
    // What the application says about an activity; a test changes it between two requests to see
    // both a refused and an accepted link.
    bool answer = false;
};

class Deeplinks : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        scene_ = makeScene();
        window_ = makeWindow(scene_);
        adView_ = clicktest::addAdView(window_);
        // Static and apart from SetUp because the deeplink+ test calls it again after each reset
        // of the application.
        SetUpHandlersAgain();
        pump();
    }
    // Installed: myapp:// and the application that claims https://app.example.
    static void SetUpHandlersAgain() {
        // Accepts myapp:, app.example and landing.example. Other URLs, such as those of
        // nobody.example or missing.example, are turned down.
        UIApplication::sharedApplication()->setURLHandler([](const std::string& url) {
            return url.rfind("myapp:", 0) == 0 || url.rfind("https://app.example/", 0) == 0 ||
                   url.rfind("https://landing.example/", 0) == 0;
        });
        // Only app.example is claimed as a universal link. landing.example can be opened but
        // belongs to no application, which keeps the two questions apart.
        UIApplication::sharedApplication()->setUniversalLinkClaims(
            [](const std::string& url) { return url.rfind("https://app.example/", 0) == 0; });
    }
    void TearDown() override {
        // The settings and the application are shared by all tests in the process, so a
        // switched-off deeplink+ or a leftover delegate would change the tests that follow.
        GADSettings::sharedInstance()->resetToDefaults();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        AdsUITest::TearDown();
    }
    std::shared_ptr<GADOpenDeeplinkMonitor> makeMonitor(bool touched) {
        // The protection exists before the tap, so the touch at (160, 25), the middle of the 320
        // by 50 view, can unlock it. Untouched, the gate stays shut, and only requests that do not
        // need a touch get through.
        auto protection = GADClickProtection::make(ad_, adView_, true, std::nullopt);
        if (touched) window_->tap(CGPoint{160, 25});
        return GADOpenDeeplinkMonitor::make(ad_, adView_, page_, protection, false);
    }
    void send(const std::string& raru) {
        handler_->handleActionURLRequest(URLRequest(*URL::fromString("raru://sdk/" + raru)));
        pump();
    }
    void navigate(const std::string& url) {
        // Posted on page_, the object the monitor was made with, so it arrives without passing
        // through the action handler.
        GADPostNotification("com.zivire.ad-view.action-url.received.deeplink+", page_, Value::Dictionary{{"url", url}});
        pump();
    }

    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    std::shared_ptr<clicktest::RecordingPage> page_ = std::make_shared<clicktest::RecordingPage>();
    std::shared_ptr<GADActionURLHandler> handler_ = GADActionURLHandler::make(page_);
    std::shared_ptr<UIWindowScene> scene_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> adView_;
    // Members are initialised in the order they are declared, so this recorder must stay below
    // ad_, just as handler_ must stay below page_.
    NotificationRecorder clicks_{"com.zivire.ad.click.did", ad_};
};

TEST_F(Deeplinks, DeepLinkAnswers) {
    struct Case {
        const char* query;
        Value::Dictionary answer;
        size_t clicks;
        std::vector<std::string> opened;
    };
    // The answer uses the requested URL as its key, or "invalid_url" when there is none, and
    // echoes the event ID as text, empty if missing. Without an event ID even a link that would
    // open is refused. file: and about: links never reach the system. The nobody.example link is
    // passed to the system but answers false, since no application claims it, and so makes no
    // click.
    const std::vector<Case> cases = {
        {"u=myapp%3A%2F%2Fitem&event_id=7", {{"myapp://item", true}, {"event_id", "7"}}, 1, {"myapp://item"}},
        {"u=myapp%3A%2F%2Fitem", {{"myapp://item", false}, {"event_id", ""}}, 0, {}},
        {"", {{"invalid_url", false}, {"event_id", ""}}, 0, {}},
        {"u=file%3A%2F%2F%2Ftmp%2Fx&event_id=8", {{"file:///tmp/x", false}, {"event_id", "8"}}, 0, {}},
        {"u=about%3Ablank&event_id=11", {{"about:blank", false}, {"event_id", "11"}}, 0, {}},
        {"u=https%3A%2F%2Fnobody.example%2Fp&event_id=9", {{"https://nobody.example/p", false}, {"event_id", "9"}}, 0,
         {"https://nobody.example/p"}},
        {"u=https%3A%2F%2Fapp.example%2Fp&event_id=10", {{"https://app.example/p", true}, {"event_id", "10"}}, 1,
         {"https://app.example/p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The monitor of the pass before has gone out of scope here, so one request gives exactly
        // one answer, as the size check below demands.
        auto monitor = makeMonitor(true);
        page_->calls.clear();
        // The recorder and the application's list keep growing over the passes, so only the
        // difference since this point belongs to the case.
        size_t clicksBefore = clicks_.count();
        size_t openedBefore = openedURLs().size();
        send(std::string("open?a=deep_link&") + c.query);
        ASSERT_EQ(page_->calls.size(), 1u);
        EXPECT_EQ(page_->calls[0].first, "openDeepLink");
        EXPECT_EQ(page_->calls[0].second, c.answer);
        EXPECT_EQ(clicks_.count() - clicksBefore, c.clicks);
        auto opened = openedURLs();
        // Cuts off the opens of earlier cases and compares the rest with the case's own list.
        EXPECT_EQ(std::vector<std::string>(opened.begin() + openedBefore, opened.end()), c.opened);
    }
}

TEST_F(Deeplinks, RequestsWithoutURLOrEventIDAreReported) {
    auto monitor = makeMonitor(true);
    adstest::ErrorReports errors;
    send("open?a=deep_link&u=myapp%3A%2F%2Fitem");
    send("open?a=in_app_universal_link&event_id=7");
    // The missing half is printed as (null), and the wording names the kind of link. A count of
    // one for each shows that neither request logs the other's message.
    EXPECT_EQ(errors.count("Cannot open deeplink. Invalid URL or event ID provided in parameters: URL: myapp://item, "
                           "EventID: (null)"),
              1u);
    EXPECT_EQ(errors.count("Cannot open in app universal link. Invalid URL or event ID provided in parameters: URL: "
                           "(null), EventID: 7"),
              1u);
}

TEST_F(Deeplinks, ADeepLinkBeforeAnyTouchAnswersFalse) {
    auto monitor = makeMonitor(false);
    send("open?a=deep_link&u=myapp%3A%2F%2Fitem&event_id=7");
    ASSERT_EQ(page_->calls.size(), 1u);
    // The refusal is answered in the same form as a failed open, with the event ID, so the
    // creative can match it to its request.
    EXPECT_EQ(page_->calls[0].second, (Value::Dictionary{{"myapp://item", false}, {"event_id", "7"}}));
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(Deeplinks, DeeplinkPlusChoosesBetweenPrimaryAndFallback) {
    struct Case {
        const char* url;
        std::vector<std::string> opened;
    };
    // The four cases in turn: a primary that opens wins and the fallback is left alone; a primary
    // that nothing can open gives way to the fallback; without a fallback nothing opens; a host
    // other than "navigate" is ignored even with a good primary. A rejected primary and the
    // tracking URLs do not appear among the opened URLs.
    const std::vector<Case> cases = {
        {"deeplink+://navigate?primaryUrl=https%3A%2F%2Fapp.example%2Fopen&primaryTrackingUrl=https%3A%2F%2Ft.example%2Fp1"
         "&fallbackUrl=https%3A%2F%2Flanding.example%2Ff&fallbackTrackingUrl=https%3A%2F%2Ft.example%2Ff1",
         {"https://app.example/open"}},
        {"deeplink+://navigate?primaryUrl=https%3A%2F%2Fmissing.example%2Fopen"
         "&fallbackUrl=https%3A%2F%2Flanding.example%2Ff&fallbackTrackingUrl=https%3A%2F%2Ft.example%2Ff1",
         {"https://landing.example/f"}},
        {"deeplink+://navigate?primaryUrl=https%3A%2F%2Fmissing.example%2Fopen", {}},
        {"deeplink+://elsewhere?primaryUrl=https%3A%2F%2Fapp.example%2Fopen", {}},
    };
    auto monitor = makeMonitor(false);  // no touch needed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Emptying the application's record lets each case compare the whole list. The handler and
        // the claims are then installed again.
        UIApplication::sharedApplication()->reset();
        SetUpHandlersAgain();
        size_t clicksBefore = clicks_.count();
        navigate(c.url);
        EXPECT_EQ(openedURLs(), c.opened);
        // One click for one opened link, whether primary or fallback, and none when nothing
        // opened.
        EXPECT_EQ(clicks_.count() - clicksBefore, c.opened.size());
    }
}

TEST_F(Deeplinks, DeeplinkPlusSwitchedOffDoesNothingAndABadPrimaryIsLogged) {
    auto monitor = makeMonitor(true);
    adstest::ErrorReports errors;
    // Without a primary URL the request is logged and dropped; the fallback is not tried, although
    // it could be opened.
    navigate("deeplink+://navigate?fallbackUrl=https%3A%2F%2Flanding.example%2Ff");
    EXPECT_EQ(errors.count("Deeplink+ URL received with invalid primary URL: "
                           "deeplink+://navigate?fallbackUrl=https%3A%2F%2Flanding.example%2Ff"),
              1u);
    // Changed while the monitor is already running, so the setting has to be read when the link
    // arrives, not when the monitor is made.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"deeplinkplus_enabled", Value(false)}});
    navigate("deeplink+://navigate?primaryUrl=https%3A%2F%2Fapp.example%2Fopen");
    // This one check covers both requests: the malformed one and the one sent with the switch off.
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(Deeplinks, UniversalLinksGoToTheSceneThenTheApplication) {
    auto monitor = makeMonitor(false);  // no touch needed
    // The scene is asked first. With a delegate that continues activities it takes the link, and
    // "handler" in the answer says so.
    auto sceneDelegate = std::make_shared<SceneDelegate>();
    scene_->setDelegate(sceneDelegate);
    send("open?a=in_app_universal_link&u=https%3A%2F%2Fapp.example%2Fp&event_id=3");
    EXPECT_EQ(sceneDelegate->continued, (std::vector<std::string>{"https://app.example/p"}));
    ASSERT_EQ(page_->calls.size(), 1u);
    EXPECT_EQ(page_->calls[0].first, "openInAppUniversalLink");
    EXPECT_EQ(page_->calls[0].second, (Value::Dictionary{{"success", true}, {"event_id", "3"}, {"handler", "scene"}}));
    EXPECT_EQ(clicks_.count(), 1u);

    // With the scene's delegate gone the application is next. Its delegate refuses event 4 and
    // accepts event 5, so "handler" names who was asked and "success" what was answered.
    scene_->setDelegate(nullptr);
    auto appDelegate = std::make_shared<AppDelegate>();
    UIApplication::sharedApplication()->setDelegate(appDelegate);
    send("open?a=in_app_universal_link&u=https%3A%2F%2Fapp.example%2Fp&event_id=4");
    appDelegate->answer = true;
    send("open?a=in_app_universal_link&u=https%3A%2F%2Fapp.example%2Fp&event_id=5");
    // Nobody is left to ask for event 6, and event 7 has no URL to hand over; both answer with the
    // handler "none".
    UIApplication::sharedApplication()->setDelegate(nullptr);
    send("open?a=in_app_universal_link&u=https%3A%2F%2Fapp.example%2Fp&event_id=6");
    send("open?a=in_app_universal_link&event_id=7");
    ASSERT_EQ(page_->calls.size(), 5u);
    EXPECT_EQ(page_->calls[1].second, (Value::Dictionary{{"success", false}, {"event_id", "4"}, {"handler", "application"}}));
    EXPECT_EQ(page_->calls[2].second, (Value::Dictionary{{"success", true}, {"event_id", "5"}, {"handler", "application"}}));
    EXPECT_EQ(page_->calls[3].second, (Value::Dictionary{{"success", false}, {"event_id", "6"}, {"handler", "none"}}));
    EXPECT_EQ(page_->calls[4].second, (Value::Dictionary{{"success", false}, {"event_id", "7"}, {"handler", "none"}}));
    // One click from the scene's success and one from the application's; the three failures add
    // none.
    EXPECT_EQ(clicks_.count(), 2u);
    // A universal link is handed over as a user activity, so not even the successful ones appear
    // as opened URLs.
    EXPECT_TRUE(UIApplication::sharedApplication()->openedURLs().empty());
}

}  // namespace
