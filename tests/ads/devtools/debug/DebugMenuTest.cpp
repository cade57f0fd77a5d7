// The debug options menu: its message and entries, the ad information and its report, creative
// preview and troubleshooting against the devserver's answers, the inspector's gesture alert,
// the features-off path and the end of every flow.
#include "DebugMenuTest.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "platform/ui/kit/UIPasteboard.h"
#include "platform/ui/window/WindowCanvas.h"

namespace debugmenutest {
namespace {

using platform::Value;

// What the developer reads when the server's answer cannot be used.
constexpr const char* kSystemErrorText =
    "In-app preview failed to load because of a system error. Please try again later.";

// Folds the enabled flag into the text, so one vector comparison checks the titles, their order
// and which entries are greyed out. An action "Set gesture: Flick" that is disabled comes back as
// "Set gesture: Flick (disabled)".
std::vector<std::string> titles(const platform::UIAlertController& alert) {
    std::vector<std::string> out;
    for (const auto& action : alert.actions()) out.push_back(action.title + (action.enabled ? "" : " (disabled)"));
    return out;
}

// Counts the dismissal callbacks, so a test can tell a menu that reported its end from one that
// merely left the screen.
class Delegate : public GADDebugOptionsViewControllerDelegate {
public:
    void debugOptionsViewControllerDidDismiss(GADDebugOptionsViewController&) override { ++dismissals; }
    int dismissals = 0;
};

// Runs the menu once per combination of application flags. The message has one line per flag that
// is on, in the fixed order troubleshooting, creative preview, linked device, joined by newlines,
// and is empty when all are off. A non-empty creative token is what counts as creative preview
// being on.
TEST_F(DebugMenuTest, TheMenuNamesWhatIsOnAndOffersItsEntries) {
    struct Case {
        bool troubleshooting;
        std::string token;
        bool linked;
        bool inspectorControls;
        std::string message;
        std::vector<std::string> entries;
    };
    // The full list in display order. The last case switches the inspector controls off and
    // expects the same list without its two inspector entries.
    const std::vector<std::string> all = {"Ad Information",    "Creative Preview",      "Troubleshooting",
                                          "Open ad inspector", "Ad inspector settings", "Dismiss"};
    const Case cases[] = {
        {false, "", false, true, "", all},
        {true, "tok", true, true,
         "Troubleshooting mode is enabled.\nCreative preview is enabled.\nDebug device is linked to Vo Zurodiz.", all},
        {false, "tok", false, true, "Creative preview is enabled.", all},
        {false, "", true, false, "Debug device is linked to Vo Zurodiz.",
         {"Ad Information", "Creative Preview", "Troubleshooting", "Dismiss"}},
    };
    // The flags live in the shared application object and survive from one case to the next, so
    // all three and the setting are written before the menu is made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto& application = GADApplication::sharedInstance();
        application->setTroubleShootingEnabled(c.troubleshooting);
        application->setInAppPreviewCreativeToken(c.token);
        application->setDebugDeviceIsLinked(c.linked);
        pageroad::setSettings({{"inspector_controls_in_debug_menu", Value(c.inspectorControls)}});
        auto delegate = std::make_shared<Delegate>();
        // The delegate is attached right after presenting, before the clock is pumped. The local
        // shared pointer keeps it alive until the count has been read.
        openMenu()->setDelegate(delegate);
        auto shown = waitForAlert("Debug Options");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->message(), c.message);
        EXPECT_EQ(titles(*shown), c.entries);
        // Dismiss has to be last and carry the cancel style; the title comparison above would not
        // notice a wrong style.
        EXPECT_EQ(shown->actions().back().style, platform::UIAlertActionStyle::Cancel);
        // The close control in the top-left corner behind the alert.
        ASSERT_TRUE(menu->closeButton());
        EXPECT_EQ(menu->closeButton()->accessibilityLabel(), "Close Debug Options");
        EXPECT_EQ(menu->closeButton()->superview(), menu->view());
        ASSERT_TRUE(shown->tapActionWithTitle("Dismiss"));
        // Waits for both ends of the flow together, since the menu leaving the screen and the
        // delegate call need not happen in the same turn.
        EXPECT_TRUE(waitFor([&] { return menuGone() && delegate->dismissals == 1; }));
        menu.reset();
    }
}

// Behind the menu's alert a person sees the controller's white, dimmed by the alert, and the close
// control in the top-left corner: the close image (a white cross on a dark disc, 24 points) in
// the middle of its 25-point square at 30, 30.
TEST_F(DebugMenuTest, BehindTheMenuAreWhiteAndTheCloseControlAtTheTopLeft) {
    openMenu();
    ASSERT_TRUE(waitForAlert(kGADDebugOptionsTitle));
    // The canvas is painted at scale 2, so a point coordinate is doubled to find its pixel: 42.5
    // points becomes pixel 85. Half points therefore land exactly on a pixel.
    platform::WindowCanvas canvas;
    ASSERT_TRUE(canvas.paint(*window, 2));
    auto at = [&](double x, double y) {
        const platform::CGPixel seen = canvas.snapshot()->pixel(size_t(x * 2), size_t(y * 2));
        return std::vector<int>{seen.red, seen.green, seen.blue};
    };
    // The alert's dimming takes a fifth of every colour behind it.
    const std::vector<int> dimmedWhite{204, 204, 204};
    // The square runs from 30 to 55 points on both axes, with its middle at 42.5. So 25, 25 lies
    // outside it, and 56.5 is 1.5 points below its lower edge.
    EXPECT_EQ(at(20, 400), dimmedWhite) << "the controller's white";
    EXPECT_EQ(at(25, 25), dimmedWhite) << "outside the close control";
    EXPECT_EQ(at(42.5, 42.5), dimmedWhite) << "the cross in the middle of the square";
    // Eight points above the middle is still inside the disc, whose radius is 12, but clear of the
    // cross. The expected 84 is a dimmed value, about 105 before the alert's fifth is taken away,
    // and the tolerance of 3 leaves room for blending and rounding.
    const std::vector<int> disc = at(42.5, 34.5);
    EXPECT_NEAR(disc[0], 84, 3) << "the disc above the cross";
    EXPECT_EQ(disc[0], disc[2]);
    EXPECT_EQ(at(42.5, 56.5), dimmedWhite) << "below the square";
    ASSERT_TRUE(alert()->tapActionWithTitle("Dismiss"));
    EXPECT_TRUE(waitFor([&] { return menuGone(); }));
}

// Walks the same dialog twice, once for Copy and once for Report, because either choice ends the
// menu. The pasteboard is shared, so it starts with a marker text that shows whether Copy really
// wrote to it.
TEST_F(DebugMenuTest, AdInformationShowsCopiesAndReportsTheDiagnosticText) {
    platform::UIPasteboard::generalPasteboard()->setString(std::string("before"));
    choose("Ad Information");
    auto information = waitForAlert("Debug Ad Information");
    ASSERT_TRUE(information);
    EXPECT_EQ(information->message(), "creative 42 / line 7");
    EXPECT_EQ(titles(*information), (std::vector<std::string>{"Copy", "Report", "OK"}));
    ASSERT_TRUE(information->tapActionWithTitle("Copy"));
    EXPECT_TRUE(waitFor([&] { return menuGone(); }));
    EXPECT_EQ(platform::UIPasteboard::generalPasteboard()->string(), "creative 42 / line 7");

    // choose() opens a menu only when the field is empty. Without this reset it would keep the
    // dismissed menu and wait for an alert that does not come back.
    menu.reset();
    choose("Ad Information");
    information = waitForAlert("Debug Ad Information");
    ASSERT_TRUE(information);
    ASSERT_TRUE(information->tapActionWithTitle("Report"));
    // The request arrives some time after the tap, so the count is awaited first. Asserting it
    // also guarantees that front() below has an element.
    ASSERT_TRUE(waitFor([] { return pageroad::server().requestCount("/s/reportAd") == 1; }));
    const auto report = pageroad::server().requests("/s/reportAd").front();
    EXPECT_EQ(report.method, "POST");
    const std::string* type = platform::headerValue(report.headers, "Content-Type");
    EXPECT_EQ(type ? *type : "", "application/json");
    // Compares parsed values rather than text, so spacing does not matter, while an extra or
    // missing key still fails.
    EXPECT_EQ(Value::fromJSON(report.body).value(), Value(Value::Dictionary{{"debugHeader", Value("creative 42 / line 7")}}));
    EXPECT_TRUE(waitFor([&] { return menuGone(); }));
}

TEST_F(DebugMenuTest, WithoutDiagnosticTextCopyAndReportChangeNothing) {
    platform::UIPasteboard::generalPasteboard()->setString(std::string("before"));
    for (const char* action : {"Copy", "Report"}) {
        SCOPED_TRACE(action);
        menu.reset();
        // Passes an empty string, not an absent one. The menu is opened here by hand because
        // choose() would open one with the default diagnostic text; finding the field set, it uses
        // this one.
        openMenu("");
        choose("Ad Information");
        auto information = waitForAlert("Debug Ad Information");
        ASSERT_TRUE(information);
        EXPECT_EQ(information->message(), "Creative information is not available");
        ASSERT_TRUE(information->tapActionWithTitle(action));
        EXPECT_TRUE(waitFor([&] { return menuGone(); }));
    }
    // Both checks come after the menus have ended, so they cover the Copy and the Report round
    // together.
    EXPECT_EQ(platform::UIPasteboard::generalPasteboard()->string(), "before");
    EXPECT_EQ(pageroad::server().requestCount("/s/reportAd"), 0u);
}

TEST_F(DebugMenuTest, CreativePreviewFollowsTheServersAnswer) {
    // The slashes of the ad unit are percent-encoded in the query: "/6499/example/banner" becomes
    // "%2F6499%2Fexample%2Fbanner".
    const std::string linkingPage =
        pageroad::server().baseURL() + "/daz/linkDevice?adSlotPath=%2F6499%2Fexample%2Fbanner&linkedDeviceId=" + kDevice;
    struct Case {
        int status;
        std::string body;
        std::string alert;        // empty: none, the linking page opens
        std::string token;        // the creative token afterwards
        bool linked;
    };
    // A token in "gct" decides first, with or without a status. Without one the status must be a
    // string: "1" opens the linking page and empties the stored token, "2" reports that nothing
    // was pushed, and the number 1 is refused like an unknown status. Answers other than 200 fail
    // even when they carry a token, as the 404 case shows, and failures leave the old token in
    // place.
    const Case cases[] = {
        {200, R"({"gct":"creative-token-1"})", "The device is successfully linked for creative preview.", "creative-token-1", true},
        {200, R"({"gct":"creative-token-2","status":"1"})", "The device is successfully linked for creative preview.",
         "creative-token-2", true},
        {200, R"({"status":"1"})", "", "", false},
        {200, R"({"status":"2"})", "There was no creative pushed from VUZ to the device.", "old", false},
        {200, R"({"status":"3"})", kSystemErrorText, "old", false},
        {200, R"({"status":1})", kSystemErrorText, "old", false},
        {200, "not json", kSystemErrorText, "old", false},
        {200, "[]", kSystemErrorText, "old", false},
        {404, R"({"gct":"never"})", kSystemErrorText, "old", false},
        {500, "", kSystemErrorText, "old", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Starting from "old" lets the table tell a token that was left alone ("old") from one
        // that was cleared ("") or replaced.
        GADApplication::sharedInstance()->setInAppPreviewCreativeToken("old");
        GADApplication::sharedInstance()->setDebugDeviceIsLinked(false);
        // Opened URLs and the request log outlive a case. Both have to start empty, or the page
        // opened by the third case would fail the later ones that expect none.
        platform::UIApplication::sharedApplication()->reset();
        pageroad::server().clearLog();
        answer("/daz/inAppPreview", c.status, c.body);
        menu.reset();
        choose("Creative Preview");
        if (c.alert.empty()) {
            EXPECT_TRUE(waitFor([&] { return menuGone() && !openedURLs().empty(); }));
            EXPECT_EQ(openedURLs(), std::vector<std::string>{linkingPage});
        } else {
            auto shown = waitForAlert(c.alert);
            // On failure, prints the title of the alert that is showing instead, which usually
            // tells which branch the menu took.
            ASSERT_TRUE(shown) << (alert() ? alert()->alertTitle() : "no alert");
            EXPECT_TRUE(shown->tapActionWithTitle("Dismiss"));
            EXPECT_TRUE(waitFor([&] { return menuGone(); }));
            EXPECT_TRUE(openedURLs().empty());
        }
        EXPECT_EQ(GADApplication::sharedInstance()->inAppPreviewCreativeToken(), c.token);
        EXPECT_EQ(GADApplication::sharedInstance()->debugDeviceIsLinked(), c.linked);
        // Exactly one request per choice, so a retry after a failed answer would fail here. The
        // assertion also protects front() on the next line.
        ASSERT_EQ(pageroad::server().requestCount("/daz/inAppPreview"), 1u);
        const auto request = pageroad::server().requests("/daz/inAppPreview").front();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.query, std::string("adSlotPath=%2F6499%2Fexample%2Fbanner&linkedDeviceId=") + kDevice);
    }
}

// With an empty stored identifier the server cannot know the device, so both entries go straight
// to the linking page. The identifier made on the way must be stored and be the one sent in the
// URL.
TEST_F(DebugMenuTest, AFirstUseMakesTheDeviceIdentifierAndOpensTheLinkingPage) {
    for (const char* entry : {"Creative Preview", "Troubleshooting"}) {
        SCOPED_TRACE(entry);
        GADSQLStorage::sharedInstance()->setString("", "debug_device_identifier");
        platform::UIApplication::sharedApplication()->reset();
        pageroad::server().clearLog();
        menu.reset();
        choose(entry);
        ASSERT_TRUE(waitFor([&] { return menuGone() && !openedURLs().empty(); }));
        const std::string identifier = GADSQLStorage::sharedInstance()->stringForKey("debug_device_identifier");
        // 36 characters is the length of a UUID written with hyphens: 32 hexadecimal digits and 4
        // hyphens. The next check then demands upper-case digits by finding no letter from a to f.
        ASSERT_EQ(identifier.size(), 36u);
        EXPECT_EQ(identifier.find_first_of("abcdef"), std::string::npos) << identifier;
        EXPECT_EQ(openedURLs(), std::vector<std::string>{pageroad::server().baseURL() +
                                                         "/daz/linkDevice?adSlotPath=%2F6499%2Fexample%2Fbanner&linkedDeviceId=" +
                                                         identifier});
        // Adds up both status endpoints, since either entry asking its server first would be wrong
        // here.
        EXPECT_EQ(pageroad::server().requestCount("/daz/inAppPreview") + pageroad::server().requestCount("/daz/debugSignals"), 0u);
    }
}

// The first two cases let the devserver answer from its list of linked devices; the last two
// script the answer to reach replies that list would not give. A numeric debug_mode of 1 does not
// count as linked and leads to the linking page, while an unreadable answer shows the system
// error.
TEST_F(DebugMenuTest, TroubleshootingAsksWhetherTheDeviceIsLinked) {
    struct Case {
        const char* name;
        const char* linked;  // the devserver's linked devices
        std::optional<std::pair<int, std::string>> scripted;
        std::string alert;  // empty: the linking page opens
        bool troubleshooting;
    };
    // Kept in a named string because the table holds only a pointer to its characters; it must
    // live as long as the cases.
    const std::string thisDevice = std::string(R"({"linked": [{"linkedDeviceId": ")") + kDevice +
                                   R"(", "adSlotPath": "/6499/example/banner"}]})";
    const Case cases[] = {
        {"linked", thisDevice.c_str(), std::nullopt, "The device is successfully linked for troubleshooting.", true},
        {"not linked", R"({"linked": []})", std::nullopt, "", false},
        {"debug_mode as a number", R"({"linked": []})", std::make_pair(200, std::string(R"({"debug_mode":1})")), "", false},
        {"not JSON", R"({"linked": []})", std::make_pair(500, std::string("<html>oops</html>")), kSystemErrorText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the opposite of the expected value, so a flag that is never written cannot
        // pass.
        GADApplication::sharedInstance()->setTroubleShootingEnabled(!c.troubleshooting);
        platform::UIApplication::sharedApplication()->reset();
        pageroad::control("POST", "/daz/control/debug-devices", c.linked);
        // Without a scripted reply only the path is posted, with no status or body, as the fixture
        // does at set-up.
        if (c.scripted) answer("/daz/debugSignals", c.scripted->first, c.scripted->second);
        else pageroad::control("POST", "/daz/control/answer", R"({"path": "/daz/debugSignals"})");
        menu.reset();
        choose("Troubleshooting");
        if (c.alert.empty()) {
            EXPECT_TRUE(waitFor([&] { return menuGone() && !openedURLs().empty(); }));
        } else {
            auto shown = waitForAlert(c.alert);
            ASSERT_TRUE(shown) << (alert() ? alert()->alertTitle() : "no alert");
            shown->tapActionWithTitle("Dismiss");
            EXPECT_TRUE(waitFor([&] { return menuGone(); }));
        }
        // The flags are compared only for answers with status 200; for the 500 case the alert is
        // the whole expectation.
        if (!c.scripted || c.scripted->first == 200) {
            EXPECT_EQ(GADApplication::sharedInstance()->troubleShootingEnabled(), c.troubleshooting);
            EXPECT_EQ(GADApplication::sharedInstance()->debugDeviceIsLinked(), c.troubleshooting);
        }
    }
    // The fixture empties this key before the test, so the ad unit found here was stored by the
    // troubleshooting flow.
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("debug_mode_ad_unit_id"), kAdUnit);
}

// Only creative preview is off, so the menu itself still appears and the entry answers with its
// own alert, without a request to the server.
TEST_F(DebugMenuTest, SwitchedOffFeaturesSaySo) {
    pageroad::setSettings({{"enable_in_app_preview", Value(false)}});
    choose("Creative Preview");
    auto shown = waitForAlert("Feature Not Enabled");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message(), "");
    EXPECT_EQ(titles(*shown), std::vector<std::string>{"Dismiss"});
    shown->tapActionWithTitle("Dismiss");
    EXPECT_TRUE(waitFor([&] { return menuGone(); }));
    EXPECT_EQ(pageroad::server().requestCount("/daz/inAppPreview"), 0u);
}

TEST_F(DebugMenuTest, WithEveryLinkingFeatureOffTheAdInformationShowsOnceInsteadOfTheMenu) {
    pageroad::setSettings({{"enable_in_app_preview", Value(false)}, {"enable_debug_signals", Value(false)}});
    // Uses openMenu() and not choose(), which would wait for the "Debug Options" alert that must
    // not appear here.
    openMenu();
    auto information = waitForAlert("Debug Ad Information");
    ASSERT_TRUE(information);
    // A condition that never holds turns the wait into a plain 0.2 seconds of pumping, long enough
    // for a second alert to show up. The alert must then be the very same object, not just one
    // with the same title.
    waitFor([] { return false; }, 0.2);
    EXPECT_EQ(alert(), information);
    information->tapActionWithTitle("OK");
    EXPECT_TRUE(waitFor([&] { return menuGone(); }));
    EXPECT_FALSE(alert());
}

// Gestures are stored in capitals ("FLICK") and shown in title case ("Flick"); an absent gesture
// shows as None. The entry for the current gesture is disabled.
TEST_F(DebugMenuTest, TheInspectorSettingsNameTheGestureAndDisableItsOwnEntry) {
    GADApplication::sharedInstance()->setAppLevelTestMode(true);
    struct Case {
        std::optional<std::string> gesture;
        std::string message;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"FLICK", "Current gesture: Flick",
         {"Set gesture: Shake", "Set gesture: Flick (disabled)", "Set gesture: None", "Dismiss"}},
        {"SHAKE", "Current gesture: Shake",
         {"Set gesture: Shake (disabled)", "Set gesture: Flick", "Set gesture: None", "Dismiss"}},
        {std::nullopt, "Current gesture: None",
         {"Set gesture: Shake", "Set gesture: Flick", "Set gesture: None (disabled)", "Dismiss"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GADInspector::sharedInstance()->setGesture(c.gesture);
        menu.reset();
        choose("Ad inspector settings");
        auto shown = waitForAlert("Ad inspector");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->message(), c.message);
        EXPECT_EQ(titles(*shown), c.entries);
        // Only the case that starts with Shake tries a disabled entry, and the tap must be
        // refused. The other cases tap a title that does not exist, which must be refused as well.
        EXPECT_FALSE(shown->tapActionWithTitle(c.entries[0].find("disabled") != std::string::npos ? "Set gesture: Shake"
                                                                                               : "no such entry"));
        // Picks an entry that is enabled in this case: Flick changes to Shake, and both Shake and
        // no gesture change to Flick. Comparing an absent gesture with text is simply false.
        ASSERT_TRUE(shown->tapActionWithTitle(c.gesture == "FLICK" ? "Set gesture: Shake" : "Set gesture: Flick"));
        EXPECT_TRUE(waitFor([&] { return menuGone(); }));
        // Awaited separately, since the new gesture need not be in place by the time the menu has
        // gone.
        EXPECT_TRUE(waitFor([&] { return GADInspector::sharedInstance()->gesture() == (c.gesture == "FLICK" ? "SHAKE" : "FLICK"); }));
    }
    // The inspector is shared and the fixture's own tear-down does not touch its gesture, so the
    // last case's Flick would otherwise carry over.
    GADInspector::sharedInstance()->setGesture(std::nullopt);
}

// The fixture leaves the devserver with no linked devices. The entry must therefore ask the server
// once, then open the linking page and leave the inspector closed.
TEST_F(DebugMenuTest, TheInspectorEntryOfAnUnlinkedDeviceAsksFirstThenOpensTheLinkingPage) {
    choose("Open ad inspector");
    EXPECT_TRUE(waitFor([&] { return pageroad::server().requestCount("/daz/debugSignals") == 1 && !openedURLs().empty(); }));
    EXPECT_FALSE(GADInspector::sharedInstance()->isOpen());
}

TEST_F(DebugMenuTest, TheInspectorEntryOfADeviceTheServerLinksOpensTheInspectorFromTheMenu) {
    // A minimal page stands in for the inspector. It defines inspectorInfo as an empty function,
    // so a call to it from the app succeeds and does nothing.
    pageroad::server().addRoute("GET", "/debug-test/inspector", [](const devserver::Request&, devserver::Response& response) {
        response.contentType = "text/html; charset=utf-8";
        response.body = "<!doctype html><html><body><script>window.inspectorInfo = function () {};</script></body></html>";
    });
    pageroad::setSettings({{"inspector_url_string", Value(pageroad::server().baseURL() + "/debug-test/inspector")}});
    pageroad::control("POST", "/daz/control/debug-devices",
                      std::string(R"({"linked": [{"linkedDeviceId": ")") + kDevice + R"(", "adSlotPath": ")" + kAdUnit + "\"}]}");
    choose("Open ad inspector");
    const auto& inspector = GADInspector::sharedInstance();
    // Waits for three things: the inspector says it is open, its controller is on top, and the
    // presentation has ended. The checks below then see a settled screen.
    ASSERT_TRUE(waitFor([&] {
        return inspector->isOpen() && top() == inspector->fullScreenViewController() && !top()->isBeingPresented();
    })) << "the inspector did not open";
    EXPECT_EQ(inspector->openAction(), "DEBUG_MENU");
    // Not awaited: by the time the inspector is on top, the menu must already have left.
    EXPECT_TRUE(menuGone());
    EXPECT_TRUE(GADApplication::sharedInstance()->debugDeviceIsLinked());
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("debug_mode_ad_unit_id"), kAdUnit);
    EXPECT_EQ(pageroad::server().requestCount("/daz/debugSignals"), 1u);

    // Closes the shared inspector through its close notification, so that it is not still open
    // when the next test starts.
    GADPostNotification("com.zivire.ad.action.received.close", inspector);
    EXPECT_TRUE(waitFor([&] { return !inspector->isOpen(); }));
}

}  // namespace
}  // namespace debugmenutest
