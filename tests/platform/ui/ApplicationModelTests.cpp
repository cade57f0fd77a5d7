/*
 * Checks the application-level model: which URLs may be queried or opened, orientations, scene
 * delegates, protected data, window notices and screen values. The tests put state on shared
 * objects (application, main screen, current device) and on an Info.plist given as JSON text, then
 * compare the answers. Plist and idiom must be in place before the question is asked, since the
 * answer is worked out from them. Notices are gathered through the fixture's `observe`, so the
 * point where a test calls it decides which ones count.
 */
#include <memory>
#include <string>
#include <vector>

#include "InfoPlistScope.h"
#include "UITestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sheets/NSUserActivity.h"

namespace platform::testing {
namespace {

// Records notices for the tests. The callbacks registered by `observe` append to `posted_` and
// `senders_` together, so the same index in both belongs to one notice.
class ApplicationModel : public UITest {
protected:
    // Registers one callback per name. The null second argument leaves the sender open, where the
    // protected data test passes the application instead. The callbacks capture `this`, so none
    // may run once the fixture is gone.
    void observe(std::initializer_list<const char*> names) {
        for (const char* name : names)
            tokens_.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr, [this](const Notification& n) {
                    posted_.push_back(n.name);
                    senders_.push_back(n.object);
                }));
    }
    std::vector<std::string> posted_;
    std::vector<const void*> senders_;
    std::vector<NotificationCenter::ObserverToken> tokens_;
};

TEST_F(ApplicationModel, CanOpenURLAsksOnlyForDeclaredSchemes) {
    InfoPlistScope info(R"({"LSApplicationQueriesSchemes": ["whatsapp", "FB", 7]})");
    auto app = UIApplication::sharedApplication();
    std::vector<std::string> asked;
    app->setURLHandler([&](const std::string& url) {
        asked.push_back(url);
        return url != "fb://blocked";
    });
    struct Case {
        const char* url;
        bool expected;
        bool handlerAsked;
    };
    const Case cases[] = {
        {"whatsapp://send?phone=1", true, true},
        {"WhatsApp://send", true, true},  // schemes compare without case
        {"fb://profile", true, true},
        {"fb://blocked", false, true},
        {"twitter://user", false, false},  // not declared: the handler is never asked
        {"https://example.org/", true, true},
        {"http://example.org/", true, true},
        {"7://x", false, false},
        {"no scheme here", false, false},
        {":nothing", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        asked.clear();
        EXPECT_EQ(app->canOpenURL(c.url), c.expected);
        EXPECT_EQ(asked.size(), c.handlerAsked ? 1u : 0u);
    }
}

TEST_F(ApplicationModel, WithoutAListOfSchemesOnlyWebURLsCanBeAsked) {
    auto app = UIApplication::sharedApplication();
    app->setURLHandler([](const std::string&) { return true; });
    // Once the key is absent and once it holds a bare string. A string is not read as a list of
    // one, so both plists declare nothing.
    for (const char* plist : {R"({})", R"({"LSApplicationQueriesSchemes": "whatsapp"})"}) {
        SCOPED_TRACE(plist);
        InfoPlistScope info(plist);
        EXPECT_FALSE(app->canOpenURL("whatsapp://send"));
        EXPECT_TRUE(app->canOpenURL("https://example.org/"));
    }
}

TEST_F(ApplicationModel, UniversalLinksOnlyOpensClaimedWebURLs) {
    auto app = UIApplication::sharedApplication();
    app->setUniversalLinkClaims([](const std::string& url) {
        return url.rfind("https://claimed.example/", 0) == 0 || url.rfind("whatsapp:", 0) == 0;
    });
    const Value::Dictionary universal{{UIApplicationOpenURLOptionUniversalLinksOnly, Value(true)}};
    const Value::Dictionary notUniversal{{UIApplicationOpenURLOptionUniversalLinksOnly, Value(false)}};
    struct Case {
        const char* url;
        Value::Dictionary options;
        bool opened;
    };
    const std::vector<Case> cases = {
        {"https://claimed.example/item/1", universal, true},
        {"https://other.example/item/1", universal, false},
        {"whatsapp://send", universal, false},  // only web URLs are universal links
        {"https://other.example/item/1", {}, true},
        {"https://other.example/item/1", notUniversal, true},
    };
    std::vector<bool> results;
    // The callbacks append to `results` by reference and carry no URL, so they are matched to the
    // cases by order alone.
    for (const auto& c : cases) app->openURL(c.url, c.options, [&](bool ok) { results.push_back(ok); });
    pump();
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_EQ(results[i], cases[i].opened);
        // `openedURLs` lists refused requests too: entry 1 is the unclaimed URL whose result is
        // false. Sharing the index also needs the list to be empty before the first `openURL`.
        EXPECT_EQ(app->openedURLs()[i].url, cases[i].url);
        EXPECT_EQ(app->openedURLs()[i].options, cases[i].options);
    }
}

// A delegate with a switch: `responds` plays the part of an optional method being there or not,
// and `askedFor` logs each call, so a test can prove the method was left alone.
struct OrientationDelegate : UIApplicationDelegate {
    bool responds = true;
    UIInterfaceOrientationMask answer = 0;
    std::vector<UIWindow*> askedFor;
    bool respondsToSupportedInterfaceOrientationsForWindow() const override { return responds; }
    UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(UIApplication&, UIWindow* window) override {
        askedFor.push_back(window);
        return answer;
    }
};

// With no usable list the idiom decides: 2 + 8 + 16 = 26 on a phone, and 30 on a pad, where upside
// down is added. Unknown names are skipped, so "Sideways" leaves 8 + 16 = 24. The `~ipad` key
// replaces the plain one on a pad (4) and is ignored on a phone (2). A string in place of the
// array counts as no list, hence 30 again.
TEST_F(ApplicationModel, SupportedOrientationsComeFromTheDelegateElseInfoPlist) {
    auto app = UIApplication::sharedApplication();
    auto window = makeWindow();
    struct Case {
        const char* plist;
        UIUserInterfaceIdiom idiom;
        UIInterfaceOrientationMask expected;
    };
    // Masks: portrait 2, upside down 4, landscape right 8, landscape left 16.
    const Case cases[] = {
        {R"({})", UIUserInterfaceIdiom::Phone, 26},
        {R"({})", UIUserInterfaceIdiom::Pad, 30},
        {R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait"]})", UIUserInterfaceIdiom::Phone, 2},
        {R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationLandscapeLeft",
             "UIInterfaceOrientationLandscapeRight", "Sideways"]})",
         UIUserInterfaceIdiom::Phone, 24},
        {R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait"],
             "UISupportedInterfaceOrientations~ipad": ["UIInterfaceOrientationPortraitUpsideDown"]})",
         UIUserInterfaceIdiom::Pad, 4},
        {R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait"],
             "UISupportedInterfaceOrientations~ipad": ["UIInterfaceOrientationPortraitUpsideDown"]})",
         UIUserInterfaceIdiom::Phone, 2},
        {R"({"UISupportedInterfaceOrientations": "UIInterfaceOrientationPortrait"})", UIUserInterfaceIdiom::Pad, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plist);
        InfoPlistScope info(c.plist);
        UIDevice::currentDevice().setUserInterfaceIdiom(c.idiom);
        EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(window.get()), c.expected);
    }
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);

    // A delegate that answers decides; one without the method leaves it to Info.plist.
    InfoPlistScope info(R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationPortrait"]})");
    auto delegate = std::make_shared<OrientationDelegate>();
    delegate->answer = 8;
    app->setDelegate(delegate);
    // The delegate's 8 replaces the plist's 2. Combining the two masks would give 10 or 0.
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(window.get()), 8u);
    EXPECT_EQ(delegate->askedFor, (std::vector<UIWindow*>{window.get()}));
    delegate->responds = false;
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(window.get()), 2u);
    EXPECT_EQ(delegate->askedFor.size(), 1u);
    // The test still holds `delegate`, so the null below comes from `reset` and not from the
    // object having died.
    app->reset();
    EXPECT_EQ(app->delegate(), nullptr);
}

struct ContinuingSceneDelegate : UISceneDelegate {
    std::vector<std::string> continued;
    bool respondsToContinueUserActivity() const override { return true; }
    void sceneContinueUserActivity(UIScene&, const NSUserActivity& activity) override {
        continued.push_back(activity.activityType() + " " + (activity.webpageURL() ? activity.webpageURL()->absoluteString() : ""));
    }
};

TEST_F(ApplicationModel, SceneDelegatesAreKeptByTheirSceneAndAnswerOnlyWhatTheyImplement) {
    auto scene = UIWindowScene::make();
    EXPECT_EQ(scene->delegate(), nullptr);
    auto plain = std::make_shared<UISceneDelegate>();
    EXPECT_FALSE(plain->respondsToContinueUserActivity());
    auto delegate = std::make_shared<ContinuingSceneDelegate>();
    scene->setDelegate(delegate);
    NSUserActivity activity(NSUserActivityTypeBrowsingWeb);
    activity.setWebpageURL(URL::fromString("https://claimed.example/item/1"));
    auto held = scene->delegate();
    ASSERT_TRUE(held && held->respondsToContinueUserActivity());
    held->sceneContinueUserActivity(*scene, activity);
    EXPECT_EQ(delegate->continued,
              (std::vector<std::string>{"NSUserActivityTypeBrowsingWeb https://claimed.example/item/1"}));
    held.reset();
    delegate.reset();
    // Both of the test's references are gone by now, so the scene itself must be keeping the
    // delegate alive.
    EXPECT_NE(scene->delegate(), nullptr);
}

TEST_F(ApplicationModel, StatusBarOrientationFollowsTheWindowScene) {
    auto app = UIApplication::sharedApplication();
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::Unknown);
    makeWindow();
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::Portrait);
    // Registered after `makeWindow`, so the change from Unknown to Portrait is outside the count.
    observe({UIApplicationDidChangeStatusBarOrientationNotification});
    // Device and interface landscape are named from opposite sides, so LandscapeLeft on the device
    // gives LandscapeRight in the interface.
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeLeft);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(posted_, (std::vector<std::string>{"UIApplicationDidChangeStatusBarOrientationNotification"}));
    EXPECT_EQ(senders_, (std::vector<const void*>{app.get()}));
    // The same orientation again changes nothing.
    scene_->setInterfaceOrientation(UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(posted_.size(), 1u);
}

TEST_F(ApplicationModel, ProtectedDataNoticesComeOnlyWithAChange) {
    auto app = UIApplication::sharedApplication();
    observe({UIApplicationProtectedDataWillBecomeUnavailable, UIApplicationProtectedDataDidBecomeAvailable});
    std::vector<bool> availableWhenPosted;
    // Reads the state inside the callback, because afterwards it is too late to see on which side
    // of the change a notice came.
    auto token = NotificationCenter::defaultCenter()->addObserver(
        "", app.get(), nullptr, [&](const Notification&) { availableWhenPosted.push_back(app->isProtectedDataAvailable()); });
    EXPECT_TRUE(app->isProtectedDataAvailable());
    app->setProtectedDataAvailable(false);
    app->setProtectedDataAvailable(false);
    EXPECT_FALSE(app->isProtectedDataAvailable());
    app->setProtectedDataAvailable(true);
    app->setProtectedDataAvailable(true);
    EXPECT_EQ(posted_, (std::vector<std::string>{"UIApplicationProtectedDataWillBecomeUnavailable",
                                                 "UIApplicationProtectedDataDidBecomeAvailable"}));
    // "Will become unavailable" comes while the data is still there, "did become available" after.
    EXPECT_EQ(availableWhenPosted, (std::vector<bool>{true, true}));
    app->setProtectedDataAvailable(false);
    app->reset();
    EXPECT_TRUE(app->isProtectedDataAvailable());
}

// The flag counts only inside a manifest that is a dictionary; at the top level, or beside a
// manifest of `true`, it reads as false. The string "YES" is accepted as true, but an array
// holding true is not.
TEST_F(ApplicationModel, MultipleScenesFlagComesFromTheSceneManifest) {
    struct Case {
        const char* plist;
        bool expected;
    };
    const Case cases[] = {
        {R"({})", false},
        {R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})", true},
        {R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": false}})", false},
        {R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": "YES"}})", true},
        {R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": [true]}})", false},
        {R"({"UIApplicationSceneManifest": true})", false},
        {R"({"UIApplicationSupportsMultipleScenes": true})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plist);
        InfoPlistScope info(c.plist);
        EXPECT_EQ(UIApplication::sharedApplication()->supportsMultipleScenes(), c.expected);
    }
}

TEST_F(ApplicationModel, WindowsAnnounceKeyVisibleAndHidden) {
    // Observing starts before the first window exists, so its key and visible notices open the
    // list.
    observe({UIWindowDidBecomeKeyNotification, UIWindowDidResignKeyNotification, UIWindowDidBecomeVisibleNotification,
             UIWindowDidBecomeHiddenNotification});
    auto first = makeWindow();
    auto second = UIWindow::makeWithWindowScene(scene_);
    second->makeKeyAndVisible();
    // Hiding the key window posts the hidden notice alone: `second` doesn't resign and `first`
    // isn't made key again. The repeated call posts nothing.
    second->setHidden(true);
    second->setHidden(true);
    first->setHidden(false);  // already visible
    EXPECT_EQ(posted_, (std::vector<std::string>{
                           "UIWindowDidBecomeKeyNotification", "UIWindowDidBecomeVisibleNotification",
                           "UIWindowDidResignKeyNotification", "UIWindowDidBecomeKeyNotification",
                           "UIWindowDidBecomeVisibleNotification", "UIWindowDidBecomeHiddenNotification"}));
    EXPECT_EQ(senders_, (std::vector<const void*>{first.get(), first.get(), first.get(), second.get(), second.get(),
                                                  second.get()}));
}

TEST_F(ApplicationModel, ScreenNativeScaleAndFrameRateFollowTheDevice) {
    auto screen = UIScreen::mainScreen();
    EXPECT_EQ(screen->nativeScale(), 3);
    EXPECT_EQ(screen->maximumFramesPerSecond(), 60);
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(screen->nativeScale(), 2);
    EXPECT_EQ(screen->maximumFramesPerSecond(), 60);
    screen->setNativeScale(2.5);
    screen->setMaximumFramesPerSecond(120);
    EXPECT_EQ(screen->nativeScale(), 2.5);
    EXPECT_EQ(screen->maximumFramesPerSecond(), 120);
    EXPECT_EQ(screen->scale(), 2);
    // Setting the idiom drops both overrides: the native scale goes from 2.5 to 3 and the frame
    // rate from 120 to 60.
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);
    EXPECT_EQ(screen->nativeScale(), 3);
    EXPECT_EQ(screen->maximumFramesPerSecond(), 60);
}

}  // namespace
}  // namespace platform::testing
