// The open action monitor and the system open, driven through the creative's raru URLs and the
// dispatcher's action-url notices, in a window with the application's URL handler recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "ErrorReports.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/browser/GADBrowserViewController.h"
#include "ads/render/click/GADBlockedOpenActionSink.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADClickSignals.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/click/GADURLOpener.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/sheets/MFMailComposeViewController.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/sheets/MFMessageComposeViewController.h"
#include "platform/sheets/SFSafariViewController.h"
#include "platform/sheets/SheetClasses.h"
#include "platform/ui/kit/UIView.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;
using clicktest::openedURLs;

// Sends open requests to a GADOpenActionMonitor and checks where each one ends: in the system, the
// in-app browser, the system's web sheet, a composer, the store action, or nowhere. Requests come
// through send(), as raru URLs for the action handler, or navigate(), as notices posted on
// source_, the object the monitor listens to. Nearly every route first asks the click protection,
// so makeMonitor() decides whether the ad has been touched. Results are read from the root view
// controller, the application's list of opened URLs, and the click and leave notices on ad_. Work
// is left pending after a request, so both helpers pump before a test looks.
class OpenActions : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        window_ = makeWindow(makeScene());
        adView_ = clicktest::addAdView(window_);
        // The ad received this provider before there was any view, so the ad view is supplied
        // here.
        provider_->updateView(adView_);
        UIApplication::sharedApplication()->setURLHandler([this](const std::string& url) {
            // Notes how many leave notices exist at the moment the handler is called; a 1 for the
            // first open means that the notice came earlier.
            opensAtAnswer_.push_back(leaves_.count());
            // Only URLs with the fail: scheme are turned down, which gives the tests a failing
            // open at will.
            return url.rfind("fail:", 0) != 0;
        });
        pump();
    }

    // Protection on; touched when asked.
    std::shared_ptr<GADOpenActionMonitor> makeMonitor(bool touched, Value::Dictionary storeKitParameters = {}) {
        // The protection comes before the tap so that it can see the touch, which lands in the
        // middle of the ad view. It is kept in a member and shared with the monitor.
        protection_ = GADClickProtection::make(ad_, adView_, true, std::nullopt);
        if (touched) window_->tap(CGPoint{160, 25});
        return GADOpenActionMonitor::make(ad_, source_, adView_, protection_, storeKitParameters, false);
    }
    void send(const std::string& raru) {
        handler_->handleActionURLRequest(URLRequest(*URL::fromString("raru://sdk/" + raru)));
        pump();
    }
    void navigate(const std::string& name, const std::string& url) {
        // The notice name selects the action, and the URL goes in as plain text. A test can
        // therefore pass an empty or malformed one, which send() could not take as its whole
        // request.
        GADPostNotification(name, source_, Value::Dictionary{{"url", url}});
        pump();
    }

    std::shared_ptr<GADRootViewControllerProvider> provider_ = GADRootViewControllerProvider::make();
    // The declaration order carries meaning: the provider precedes the ad, the source precedes the
    // handler, and the ad precedes the two recorders that listen to it.
    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext(), provider_);
    std::shared_ptr<Object> source_ = std::make_shared<Object>();
    std::shared_ptr<GADActionURLHandler> handler_ = GADActionURLHandler::make(source_);
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> adView_;
    std::shared_ptr<GADClickProtection> protection_;
    NotificationRecorder leaves_{"com.zivire.mt.ad.application-leave.will", ad_};
    NotificationRecorder clicks_{"com.zivire.ad.click.did", ad_};
    std::vector<size_t> opensAtAnswer_;
};

// An application that allows portrait only.
class PortraitOnlyDelegate : public UIApplicationDelegate {
public:
    bool respondsToSupportedInterfaceOrientationsForWindow() const override { return true; }
    // The mask has one bit for each orientation, and 2 is the bit for upright portrait.
    UIInterfaceOrientationMask supportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) override { return 2; }
};

// Extends the fixture for requests that show a web page: it registers the sheet classes once for
// the process, and afterwards undoes the decorator, delegate and settings that its tests change.
// These are shared state and would otherwise reach later tests.
class LandingPages : public OpenActions {
protected:
    void SetUp() override {
        OpenActions::SetUp();
        static const bool registered = [] {
            registerSheetClasses(ClassRegistry::shared());
            return true;
        }();
        (void)registered;
    }
    void TearDown() override {
        GADSetClickSignalsDecorator(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        OpenActions::TearDown();
    }
    // What the root view controller presents, or null if nothing is up.
    std::shared_ptr<UIViewController> shown() const { return window_->rootViewController()->presentedViewController(); }
};

TEST_F(LandingPages, AVideoOpenShowsItsPageInTheBrowserAsABrowserOpenDoes) {
    auto monitor = makeMonitor(true);
    send("open?a=video&u=https%3A%2F%2Flanding.example%2Fv");
    // The page stays inside the application, so the click is counted while the system is asked to
    // open nothing.
    EXPECT_TRUE(std::dynamic_pointer_cast<GADBrowserViewController>(shown()));
    EXPECT_EQ(clicks_.count(), 1u);
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(LandingPages, TheCustomBrowserSettingShowsWebPagesInTheSystemSheet) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"show_landing_page_in_custom_browser", Value(true)}});
    auto monitor = makeMonitor(true);
    send("open?a=browser&u=https%3A%2F%2Flanding.example%2Fs");
    // The same "browser" action as elsewhere; the setting alone moves an https page from the
    // in-app browser to the system's sheet.
    EXPECT_TRUE(std::dynamic_pointer_cast<SFSafariViewController>(shown()));
    EXPECT_EQ(clicks_.count(), 1u);
}

TEST_F(LandingPages, TheCustomBrowserSettingLeavesOtherSchemesToTheBrowser) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"show_landing_page_in_custom_browser", Value(true)}});
    auto monitor = makeMonitor(true);
    // ftp is not a scheme for the system sheet, so the in-app browser takes the page in spite of
    // the setting, and the click still counts.
    send("open?a=browser&u=ftp%3A%2F%2Ffiles.example%2Ff");
    EXPECT_TRUE(std::dynamic_pointer_cast<GADBrowserViewController>(shown()));
    EXPECT_EQ(clicks_.count(), 1u);
}

TEST_F(LandingPages, TheSettingsDecideWhetherLandingPagesCarryTheClickSignals) {
    // Adds a visible suffix, so the URL in the click notice tells whether the decorator was
    // applied.
    GADSetClickSignalsDecorator([](const URL& url, const std::shared_ptr<UIView>&, const std::shared_ptr<GADAdContent>&) {
        return *URL::fromString(url.absoluteString() + "?signals=1");
    });
    struct Case {
        const char* action;
        const char* setting;
        bool on;
    };
    // Each action has its own setting, and both are tried on and off. With the setting off, the
    // URL must come out exactly as it was sent.
    const Case cases[] = {
        {"browser", "enable_browser_gesture_clicks", true},
        {"browser", "enable_browser_gesture_clicks", false},
        {"inline_browser", "enable_svc_gesture_clicks", true},
        {"inline_browser", "enable_svc_gesture_clicks", false},
    };
    // Touched once, before anything covers the ad.
    auto monitor = makeMonitor(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.on ? " on" : " off"));
        // The monitor is already running, so each new value must be read at the time of the open.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{c.setting, Value(c.on)}});
        // The ad is shared by all passes, so a recorder for each pass starts at zero and its first
        // entry is this case's click.
        NotificationRecorder clicks("com.zivire.ad.click.did", ad_);
        send(std::string("open?a=") + c.action + "&u=https%3A%2F%2Flanding.example%2Fp");
        ASSERT_EQ(clicks.count(), 1u);
        EXPECT_EQ(clicks.userInfos[0].at("url").stringValue(),
                  c.on ? "https://landing.example/p?signals=1" : "https://landing.example/p");
    }
}

TEST_F(LandingPages, OnlyTextEntriesOfTheSystemSheetsSchemeListCount) {
    // The scheme list is a setting whose value is JSON text. Its number 7 is skipped and logged,
    // while "https" beside it stays in force.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"show_landing_page_in_custom_browser", Value(true)},
         {"gads:safariviewcontroller_supported_schemes", Value(R"([7, "https"])")}});
    auto monitor = makeMonitor(true);
    adstest::ErrorReports errors;
    send("open?a=browser&u=https%3A%2F%2Flanding.example%2Fs");
    EXPECT_TRUE(std::dynamic_pointer_cast<SFSafariViewController>(shown()));
    EXPECT_GE(errors.count("Invalid scheme in GADSettingsKeySafariViewControllerSupportedSchemes 7"), 1u);
    // Stops the test here if nothing is shown, as the next line would call through a null pointer.
    ASSERT_TRUE(shown());
    // The sheet has to go before the second request, or the root view controller would still be
    // presenting it.
    shown()->dismissViewControllerAnimated(false, nullptr);
    pump();
    // http is no longer listed: the in-app browser shows it.
    send("open?a=browser&u=http%3A%2F%2Flanding.example%2Fh");
    EXPECT_TRUE(std::dynamic_pointer_cast<GADBrowserViewController>(shown()));
}

TEST_F(LandingPages, ABrowserInOrientationsTheApplicationRefusesOpensNothing) {
    UIApplication::sharedApplication()->setDelegate(std::make_shared<PortraitOnlyDelegate>());
    auto monitor = makeMonitor(true);
    adstest::ErrorReports errors;
    send("open?a=browser&o=landscape&u=https%3A%2F%2Flanding.example%2Fl");
    // The 24 in the message is 8 plus 16, the bits of the two landscape orientations. The
    // application allows only 2, so they have no orientation in common.
    EXPECT_EQ(errors.count("Cannot open browser. Application does not support provided orientations. 24"), 1u);
    EXPECT_FALSE(shown());
    // The refusal comes before the click is recorded: a page that is not shown makes no click.
    EXPECT_EQ(clicks_.count(), 0u);
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(OpenActions, AnAppOpenBeforeAnyTouchIsDroppedAndAfterATouchOpensOnceWithOneLeaveNotice) {
    auto monitor = makeMonitor(false);
    std::vector<Value::Dictionary> pageReports;
    // Replaces the handler for the refused request only. It captures a local list, so it is
    // removed again before the test goes on.
    GADSetBlockedOpenActionHandler([&](const Value::Dictionary& p) { pageReports.push_back(p); });
    send("open?a=app&u=myapp%3A%2F%2Fitem%2F7");
    EXPECT_TRUE(openedURLs().empty());
    EXPECT_EQ(clicks_.count(), 0u);
    EXPECT_EQ(leaves_.count(), 0u);
    EXPECT_EQ(pageReports.size(), 1u);
    GADSetBlockedOpenActionHandler(nullptr);

    // The same monitor and gate are unlocked by this tap. The refused request is not made up for:
    // after the second send, only one URL has been opened.
    window_->tap(CGPoint{160, 25});
    send("open?a=app&u=myapp%3A%2F%2Fitem%2F7");
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"myapp://item/7"}));
    ASSERT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", "myapp://item/7"}}));
    EXPECT_EQ(leaves_.count(), 1u);
    EXPECT_EQ(opensAtAnswer_, (std::vector<size_t>{1}));  // the notice came before the system was asked
}

TEST_F(OpenActions, AStoreURLMatchingAPatternGoesToTheInAppStoreUnopened) {
    auto monitor = makeMonitor(true, {{"gad_url_patterns", Value::array({"^https://apps\\.example/app/"})}});
    // Listens on source_ because the monitor passes the action on by posting a new notice for the
    // same object.
    NotificationRecorder store("com.zivire.ad.action.received.open.in_app_store", source_);
    GADPostNotification("com.zivire.ad.action.received.open.app", source_,
                        Value::Dictionary{{"url", "https://creative.example/click"},
                                          {"src_url", "https://creative.example/ad.html"},
                                          {"parameters", Value::dictionary({{"u", "https://apps.example/app/id42"}})}});
    pump();
    ASSERT_EQ(store.count(), 1u);
    // The forwarded notice keeps the click and source URLs but drops the parameters.
    EXPECT_EQ(store.withoutTimestamp(0), (Value::Dictionary{{"url", "https://creative.example/click"},
                                                           {"src_url", "https://creative.example/ad.html"}}));
    EXPECT_TRUE(openedURLs().empty());
    // Handing the action on counts as neither a click nor a departure.
    EXPECT_EQ(clicks_.count(), 0u);
    EXPECT_EQ(leaves_.count(), 0u);
}

TEST_F(OpenActions, AGenericSchemeNavigationOpensThroughTheSystem) {
    auto monitor = makeMonitor(true);
    // Such a URL has no page to show, so it goes straight to the system, with one click and one
    // leave notice.
    navigate(kGADGenericSchemeActionName, "tel:+15550100");
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"tel:+15550100"}));
    EXPECT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(leaves_.count(), 1u);
}

TEST_F(OpenActions, AFailedSystemOpenWithdrawsTheLeaveNotice) {
    NotificationRecorder failed("com.zivire.mt.ad.application-leave.fail.did", ad_);
    adstest::ErrorReports errors;
    std::vector<bool> outcomes;
    // Calls the opener directly, with no monitor and no gate in between.
    GADOpenURLWithApplication(*URL::fromString("fail:nothing"), ad_, {}, [&](bool ok) { outcomes.push_back(ok); });
    // The leave notice is out as soon as the call returns, but the outcome is known only after the
    // pump. The failure notice then takes back what was announced.
    EXPECT_EQ(leaves_.count(), 1u);
    EXPECT_EQ(failed.count(), 0u);
    pump();
    EXPECT_EQ(outcomes, (std::vector<bool>{false}));
    EXPECT_EQ(failed.count(), 1u);
    EXPECT_EQ(errors.count("Failed to open URL using UIApplication. URL fail:nothing"), 1u);

    GADOpenURLWithApplication(*URL::fromString("myapp://ok"), ad_, {}, [&](bool ok) { outcomes.push_back(ok); });
    pump();
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
    // Still one: a successful open adds no failure notice.
    EXPECT_EQ(failed.count(), 1u);
}

TEST_F(OpenActions, ADeepLinkOpenOfAWebURLAsksForUniversalLinksOnly) {
    std::vector<bool> outcomes;
    // The fixture's handler would accept this URL, as it refuses only fail:. The open fails
    // because it is limited to universal links and no application has claimed the address.
    GADURLOpener::sharedInstance().openDeepLinkURL(*URL::fromString("https://shop.example/item"), ad_,
                                                   [&](bool ok) { outcomes.push_back(ok); });
    GADURLOpener::sharedInstance().openDeepLinkURL(*URL::fromString("myapp://item"), ad_,
                                                   [&](bool ok) { outcomes.push_back(ok); });
    pump();
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
    // Both opens announced a departure, including the one that failed.
    EXPECT_EQ(leaves_.count(), 2u);
    const auto& requests = UIApplication::sharedApplication()->openedURLs();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].options, (Value::Dictionary{{"UIApplicationOpenURLOptionUniversalLinksOnly", true}}));
    // A custom scheme is opened without the restriction, since universal links are web addresses.
    EXPECT_TRUE(requests[1].options.empty());
}

TEST_F(OpenActions, SMSReachesTheComposerWithParsedRecipientsAndBody) {
    auto monitor = makeMonitor(true);
    // The part before the question mark is split at the commas into two recipients, %20 becomes a
    // space, and the key "Subject" is understood despite its capital letter.
    navigate("com.zivire.ad-view.action-url.received.sms", "sms:+15550100,+15550111?body=Hello%20there&Subject=Hi");
    auto composer =
        std::dynamic_pointer_cast<MFMessageComposeViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->recipients(), (std::vector<std::string>{"+15550100", "+15550111"}));
    EXPECT_EQ(composer->body(), "Hello there");
    EXPECT_EQ(composer->subject(), "Hi");
    EXPECT_EQ(clicks_.count(), 1u);
    // The composer appears within the application, so there is a click but no departure.
    EXPECT_EQ(leaves_.count(), 0u);

    // Whatever the person does with it, the composer goes away.
    composer->cancel();
    // The composer's dismissal takes time on the test clock, so a pump alone would not be enough
    // to see it gone.
    clock_->advance(1);
    pump();
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
}

TEST_F(OpenActions, MailReachesTheComposerWithParsedRecipientsSubjectAndPlainBody) {
    auto monitor = makeMonitor(true);
    // The address before the question mark becomes the recipient; cc and bcc are lists split at
    // commas, of which cc has two entries here.
    navigate("com.zivire.ad-view.action-url.received.mailto",
             "mailto:sales@shop.example?cc=a@x.example,b@x.example&bcc=c@x.example&subject=Offer&body=Hi%20all");
    auto composer =
        std::dynamic_pointer_cast<MFMailComposeViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->toRecipients(), (std::vector<std::string>{"sales@shop.example"}));
    EXPECT_EQ(composer->ccRecipients(), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_EQ(composer->bccRecipients(), (std::vector<std::string>{"c@x.example"}));
    EXPECT_EQ(composer->subject(), "Offer");
    EXPECT_EQ(composer->messageBody(), "Hi all");
    // The text of a link is put in as plain text, so any markup in it would be shown as written.
    EXPECT_FALSE(composer->isBodyHTML());
    EXPECT_EQ(clicks_.count(), 1u);
    composer->cancel();
    clock_->advance(1);
    pump();
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
}

TEST_F(OpenActions, MalformedComposerLinksGiveComposersWithWhatParses) {
    struct Case {
        const char* action;
        const char* url;
        std::vector<std::string> recipients;
        std::string body;
    };
    // Nothing after the scheme gives no recipients, yet a body is still read. Two commas alone
    // give three empty recipients, since empty pieces are kept. An empty cc does not spoil the
    // rest of the mail link.
    const std::vector<Case> cases = {
        {"sms", "sms:", {}, ""},
        {"sms", "sms:?body=only%20text", {}, "only text"},
        {"sms", "sms:,,?body=x", {"", "", ""}, "x"},
        {"mailto", "mailto:", {}, ""},
        {"mailto", "mailto:?body=x&cc=", {}, "x"},
    };
    auto monitor = makeMonitor(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        navigate(std::string("com.zivire.ad-view.action-url.received.") + c.action, c.url);
        auto presented = window_->rootViewController()->presentedViewController();
        ASSERT_TRUE(presented);
        // The class of the presented controller decides which getters apply; anything that is
        // neither composer fails the case.
        if (auto message = std::dynamic_pointer_cast<MFMessageComposeViewController>(presented)) {
            EXPECT_EQ(message->recipients(), c.recipients);
            EXPECT_EQ(message->body(), c.body);
        } else if (auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(presented)) {
            EXPECT_EQ(mail->toRecipients(), c.recipients);
            EXPECT_EQ(mail->messageBody(), c.body);
        } else {
            ADD_FAILURE() << "not a composer";
        }
        // Closed without animation, so a pump is enough before the next case presents its own
        // composer.
        presented->dismissViewControllerAnimated(false, nullptr);
        pump();
    }
    // Text that makes no URL shows nothing.
    navigate("com.zivire.ad-view.action-url.received.sms", "sms:1?body=%ZZ");
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
}

TEST_F(OpenActions, ComposersBeforeAnyTouchShowNothing) {
    auto monitor = makeMonitor(false);
    navigate("com.zivire.ad-view.action-url.received.sms", "sms:+15550100");
    navigate("com.zivire.ad-view.action-url.received.mailto", "mailto:a@x.example");
    // Looked at once for both requests: neither the message nor the mail composer came up behind
    // the shut gate.
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
    EXPECT_EQ(clicks_.count(), 0u);
}

TEST_F(OpenActions, AClickPingWithScPostsTheAdapterClickEvenWithoutU) {
    auto monitor = makeMonitor(false);
    NotificationRecorder adapterClicks("com.zivire.ad.adapter-click.did", ad_);
    adstest::ErrorReports errors;
    // The ad is untouched and the ping has no "u", yet sc=1 posts the adapter's click. The later
    // sc=0 leaves the count at one, and neither ping is an ordinary click.
    send("click?sc=1");
    EXPECT_EQ(adapterClicks.count(), 1u);
    send("click?sc=0");
    EXPECT_EQ(adapterClicks.count(), 1u);
    EXPECT_EQ(clicks_.count(), 0u);
}

TEST_F(OpenActions, MissingClickURLsAreLogged) {
    // The ad is touched, so the gate cannot be what stops these requests; only the missing URL is.
    auto monitor = makeMonitor(true);
    adstest::ErrorReports errors;
    send("open?a=browser");
    send("open?a=inline_browser");
    // An empty string is treated like a missing URL. The three messages differ by route, so each
    // count of one belongs to one request.
    navigate(kGADGenericSchemeActionName, "");
    EXPECT_EQ(errors.count("Cannot open browser with nil click URL."), 1u);
    EXPECT_EQ(errors.count("Cannot open safari with nil click URL."), 1u);
    EXPECT_EQ(errors.count("Cannot open application with nil click URL."), 1u);
    EXPECT_TRUE(openedURLs().empty());
}

}  // namespace
