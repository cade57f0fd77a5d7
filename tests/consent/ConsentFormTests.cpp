// The consent form in a real web view: loading, the page's actions, presentation, dismissal,
// time-out, the privacy-options form and the foreground observers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FormTestSupport.h"
#include "consent/UMPAppIcon.h"
#include "consent/UMPConsentViewController.h"
#include "consent/UMPError.h"
#include "consent/UMPMainWindowView.h"
#include "consent/UMPWebViewHost.h"
#include "platform/foundation/NotificationCenter.h"

using platform::Value;

namespace consenttest {
namespace {

// What a presentation's completion reported. The count is kept beside the error so that a test can
// tell a completion that has not come yet (0) from one that came without an error, and can catch a
// second call.
struct PresentOutcome {
    int calls = 0;
    std::optional<platform::Error> error;
};

// Starts a presentation and returns without waiting; the caller drives the transition or waits,
// then reads the outcome. The completion holds its own reference to the outcome, so a call that
// comes after the test has let go of its pointer still writes to live memory.
std::shared_ptr<PresentOutcome> present(const std::shared_ptr<UMPConsentForm>& form,
                                        const std::shared_ptr<platform::UIViewController>& controller) {
    auto outcome = std::make_shared<PresentOutcome>();
    form->presentFromViewController(controller, [outcome](std::optional<platform::Error> error) {
        ++outcome->calls;
        outcome->error = std::move(error);
    });
    return outcome;
}

TEST_F(ConsentFormTest, TheServiceFormLoadsAndReportsItsLoad) {
    // The EEA answer is what brings a form to load. With UMPDebugGeographyNotEEA the same load
    // ends in an error, as WithoutHTMLTheLoadFailsAtOnce checks.
    update(debugParameters(UMPDebugGeographyEEA));
    // Filled by reference from the observer below, which therefore has to be removed while this
    // vector still exists.
    std::vector<Value::Dictionary> telemetry;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        "com.ump.post.log", nullptr, nullptr, [&](const platform::Notification& n) { telemetry.push_back(n.userInfo); });

    const FormOutcome outcome = loadForm();
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    ASSERT_TRUE(outcome.form);
    EXPECT_FALSE(outcome.form->hasPresented());
    // The form reported "load_complete" with {"status":"ok"} through a consent:// navigation.
    auto sent = evaluate(*outcome.form->view()->webView(), "consentFormState.sent.join(',')");
    ASSERT_TRUE(sent && sent->ok());
    EXPECT_NE((*sent)->stringValue().find("load_complete"), std::string::npos);
    // While loading it waits hidden in the main window.
    auto host = outcome.form->view()->webViewHost();
    EXPECT_EQ(host->window(), window_);
    EXPECT_TRUE(outcome.form->view()->webView()->isHidden());
    EXPECT_TRUE(waitForPage(*outcome.form->view()->webView(), "document.visibilityState === 'hidden'"));

    // Lets posts that are still under way arrive before the observer goes; the search below then
    // looks through whatever came, since other posts may stand beside the one it wants.
    pump();
    token.remove();
    bool sawLoad = false;
    for (const auto& post : telemetry) sawLoad = sawLoad || post.at("description") == Value("load_form_l");
    EXPECT_TRUE(sawLoad);
    // The answer also prepared a form in advance.
    EXPECT_TRUE(waitFor([&] { return info()->cachedForm() != nullptr; }));
}

// There are two ways to have no form: no answer has come yet, or one came for a geography that
// needs none. Both give code 7 and differ in their text alone, so the text is what tells an
// application which of the two it met.
TEST_F(ConsentFormTest, WithoutHTMLTheLoadFailsAtOnce) {
    struct Case {
        std::optional<UMPDebugGeography> responseFrom;  // nullopt: no answer yet
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, ump_text::kFormUnavailableWithoutResponse},
        {UMPDebugGeographyNotEEA, ump_text::kFormUnavailableAfterResponse},
    };
    for (const Case& c : cases) {
        // The shared instance keeps the answer it received, so it is renewed before each case; an
        // answer left from earlier would turn "no answer yet" into the other case.
        UMPConsentInformation::resetSharedInstanceForTesting();
        if (c.responseFrom) update(debugParameters(*c.responseFrom));
        int calls = 0;
        std::optional<platform::Error> error;
        // Capturing locals by reference is enough here, because the completion runs inside this
        // very call: neither a pump nor a wait stands between it and the check of the count.
        UMPConsentForm::loadWithCompletionHandler([&](std::shared_ptr<UMPConsentForm> form, std::optional<platform::Error> e) {
            ++calls;
            EXPECT_EQ(form, nullptr);
            error = e;
        });
        ASSERT_EQ(calls, 1) << "called on the caller's thread, at once";
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 7);
        EXPECT_EQ(error->localizedDescription(), c.text);
    }
}

TEST_F(ConsentFormTest, PageStatusesEndTheLoad) {
    // A missing errorText means that the load succeeds; otherwise it is the exact description the
    // load's error must carry.
    struct Case {
        std::optional<std::string> args;
        std::optional<std::string> errorText;
    };
    // The status "ok" ends the load without an error. Another status that is not empty becomes the
    // error's text unchanged, prefix included. An empty status and arguments that do not parse
    // have no text to give, so both fall back to "No information."
    const Case cases[] = {
        {R"({"status":"ok"})", std::nullopt},
        {R"({"status":"Error: the page broke"})", "Error: the page broke"},
        {R"({"status":"error"})", "error"},
        {R"({"status":""})", "No information."},
        {"not json", "No information."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.value_or("<none>"));
        auto outcome = std::make_shared<LoadOutcome>();
        auto view = loadView(kSilentPage, outcome);
        // The silent page reports nothing of its own, so the load is still open when the page has
        // arrived, and the action sent next is what ends it.
        ASSERT_TRUE(waitFor([&] { return !view->webView()->isLoading(); }));
        sendAction(*view->webView(), "load_complete", c.args);
        ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
        ASSERT_EQ(outcome->error.has_value(), c.errorText.has_value());
        if (outcome->error) {
            EXPECT_EQ(outcome->error->domain(), UMPErrorDomain);
            EXPECT_EQ(outcome->error->code(), 5);
            EXPECT_EQ(outcome->error->localizedDescription(), *c.errorText);
        }
        // Only the first outcome counts.
        sendAction(*view->webView(), "load_complete", std::string(R"({"status":"ok"})"));
        // The whole time-out passes in one step, so a timer still armed after the first report
        // would fire here and raise the count to 2, just as a second accepted report would.
        clock_->advance(UMPFormLoadTimeout);
        pump();
        EXPECT_EQ(outcome->calls, 1);
    }
}

TEST_F(ConsentFormTest, APageThatNeverReportsTimesOutAfterSixtySeconds) {
    auto outcome = std::make_shared<LoadOutcome>();
    auto view = loadView(kSilentPage, outcome);
    ASSERT_TRUE(waitFor([&] { return !view->webView()->isLoading(); }));
    // The clock is moved by hand to either side of the limit: at 59.5 s nothing may have been
    // reported, and the further 0.5 s makes exactly 60, where the time-out must already count as
    // due.
    clock_->advance(59.5);
    pump();
    EXPECT_EQ(outcome->calls, 0);
    clock_->advance(0.5);
    pump();
    ASSERT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    // The time-out has a code of its own, 8, apart from the 5 that a status reported by the page
    // gives.
    EXPECT_EQ(outcome->error->code(), 8);
    EXPECT_EQ(outcome->error->localizedDescription(), "Consent form load timed out.");

    sendAction(*view->webView(), "load_complete", std::string(R"({"status":"ok"})"));
    pump();
    EXPECT_EQ(outcome->calls, 1) << "a late report is dropped";
}

// A local port nothing listens on.
int closedPort() {
    // The address is zeroed and its port left at 0, so bind lets the system choose a free port and
    // getsockname writes the choice back into the address. The socket never listens and is closed
    // again, so a connection to that port is refused instead of hanging.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    // The port is stored in network byte order and must be turned round before it goes into a URL.
    // On a little-endian machine port 8080 (0x1f90) would otherwise read as 0x901f, that is 36895.
    return ntohs(address.sin_port);
}

TEST_F(ConsentFormTest, ANavigationFailureEndsTheLoadWithItsOwnError) {
    auto outcome = std::make_shared<LoadOutcome>();
    auto view = loadView(kSilentPage, outcome);
    ASSERT_TRUE(waitFor([&] { return !view->webView()->isLoading(); }));
    // The page itself navigates away to an address that refuses the connection. The load has not
    // been reported yet, so this failure is its first outcome.
    evaluate(*view->webView(), "location.href = 'http://127.0.0.1:" + std::to_string(closedPort()) + "/form'");
    ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
    ASSERT_TRUE(outcome->error);
    // The loader's error arrives as it is: its domain and its code, -1004 for a host that cannot
    // be connected to, are not rewritten into UMPErrorDomain as a status from the page is.
    EXPECT_EQ(outcome->error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(outcome->error->code(), -1004);
    clock_->advance(UMPFormLoadTimeout);
    pump();
    EXPECT_EQ(outcome->calls, 1) << "the time-out comes too late";
}

TEST_F(ConsentFormTest, TheHiddenHomeFollowsTheKeyWindowAndTakesNoTouch) {
    auto outcome = std::make_shared<LoadOutcome>();
    auto view = loadView(kSilentPage, outcome);
    // The view that holds the web view's host while the form is not presented. It lies in the
    // application's own window, so it must not get in the way there.
    const auto home = view->webViewHost()->superview();
    ASSERT_TRUE(home);
    ASSERT_EQ(home->window(), window_);
    // A hit test that finds nothing lets the touch go on to the views beneath. Without that, the
    // invisible home would swallow touches meant for the application.
    EXPECT_EQ(home->hitTest({0.5, 0.5}, nullptr), nullptr);

    // Another window becoming key takes it, below what that window shows.
    auto other = platform::UIWindow::makeWithWindowScene(scene_);
    auto content = platform::UIView::make<platform::UIView>();
    other->addSubview(content);
    other->makeKeyAndVisible();
    pump();
    EXPECT_EQ(home->window(), other);
    ASSERT_FALSE(other->subviews().empty());
    // Subviews are listed from back to front, so the first is the lowest. The content was added
    // before the window became key, so the home can stand first only if it was inserted beneath
    // the content and not simply appended.
    EXPECT_EQ(other->subviews().front(), home);
}

TEST_F(ConsentFormTest, PresentationAndDismissal) {
    update(debugParameters(UMPDebugGeographyEEA));
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);
    auto form = loaded.form;
    auto webView = form->view()->webView();
    // The icon is read in the background once the first form view exists.
    ASSERT_TRUE(waitFor([] { return !UMPAppIcon::dataURL().empty(); }));

    // The controller is in place as soon as this call returns. The checks from here to
    // finishTransition look at it while the transition has not yet been run to its end.
    auto outcome = present(form, root_);
    auto presented = std::dynamic_pointer_cast<UMPConsentViewController>(root_->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), platform::UIModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(presented->modalTransitionStyle(), platform::UIModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(form->view()->superview(), presented->view());
    // The host has moved out of the hidden home into the form's view, taking the loaded page with
    // it. After the dismissal it has to be back in the home, which is checked further down.
    EXPECT_EQ(form->view()->webViewHost()->superview(), form->view());
    // The page lies over the application with no backdrop of the view's own, nor of its controller.
    EXPECT_EQ(presented->view()->backgroundColor(), platform::UIColor::clear());
    EXPECT_FALSE(presented->view()->isOpaque());
    EXPECT_EQ(webView->backgroundColor(), platform::UIColor::clear());
    EXPECT_FALSE(webView->isOpaque());
    EXPECT_FALSE(webView->scrollView().bounces());
    EXPECT_EQ(webView->scrollView().contentInsetAdjustmentBehavior(),
              platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
    finishTransition();
    EXPECT_FALSE(webView->isHidden());
    // Shown, the page knows it is.
    EXPECT_TRUE(waitForPage(*webView, "document.visibilityState === 'visible'"));

    // The page hears of the presentation, the app's assets and the tracking state.
    ASSERT_TRUE(waitForPage(*webView, "consentFormState.presented"));
    ASSERT_TRUE(waitForPage(*webView, "consentFormState.assets && consentFormState.assets.app_name === 'Sonvale'"));
    // The page keeps the messages it hears in a list, so the search finds both reasons in whatever
    // order they came. Both have to carry code 1, the tracking state before it is changed to
    // Denied below.
    ASSERT_TRUE(waitForPage(*webView,
                            "consentFormState.transparency.some(function(s){return s.attmas===1&&s.reason===1;}) &&"
                            "consentFormState.transparency.some(function(s){return s.attmas===1&&s.reason===3;})"));
    // The icon is compared in full, which is why the test waited for dataURL before presenting:
    // assets sent while the icon was still being read could not contain it.
    EXPECT_TRUE(waitForPage(*webView, "consentFormState.assets.app_icon === 'data:image/png;base64,"
                                      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNY/ugpAASiAm8IBZRvAAAAAElFTkSuQmCC'"));
    // The map is empty because no page has written anything yet. PageActionsReachTheApplication
    // checks the same map after a write action has filled it.
    auto stored = evaluate(*webView, "JSON.stringify(consentFormState.assets.stored_infos_map)");
    ASSERT_TRUE(stored && stored->ok());
    EXPECT_EQ((*stored)->stringValue(), "{}");

    // Back to the foreground while shown: reason 2 with the current tracking code.
    platform::ATTrackingManager::setTrackingAuthorizationStatus(platform::ATTrackingManagerAuthorizationStatus::Denied);
    // The status was changed first, so the message on returning must carry the new code 3 and not
    // the 1 sent at presentation. The scene has to leave the foreground before it can come back,
    // hence the two changes of state.
    scene_->setActivationState(platform::UISceneActivationState::Background);
    scene_->setActivationState(platform::UISceneActivationState::ForegroundActive);
    pump();
    ASSERT_TRUE(waitForPage(*webView, "consentFormState.transparency.some(function(s){return s.attmas===3&&s.reason===2;})"));

    // The page dismisses with a consent decision.
    evaluate(*webView, "location.href = 'consent://consent/?action=dismiss&args=' + "
                       "encodeURIComponent(JSON.stringify({status: 'CONSENT_SIGNAL_PERSONALIZED_ADS'}))");
    // A dismissal passes through two states: the controller is still there but on its way out,
    // then it is gone. The wait accepts either one, because it cannot tell how far the dismissal
    // will be when it looks.
    ASSERT_TRUE(waitFor([&] { return root_->presentedViewController() == nullptr || root_->presentedViewController()->isBeingDismissed(); }));
    EXPECT_EQ(outcome->calls, 0) << "not before the dismissal animation ended";
    finishTransition();
    ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Obtained);
    // The decision is also written to the user defaults as the number of the status, here 3 for
    // Obtained, so both places have to agree.
    EXPECT_EQ(defaults()->integerForKey("ump_status"), 3);
    EXPECT_EQ(form->view()->webViewHost()->superview(), UMPSharedMainWindowView()) << "back in the hidden home";

    // A second dismissal from the page reaches nobody.
    evaluate(*webView, "location.href = 'consent://consent/?action=dismiss&args=%7B%22status%22%3A%22ok%22%7D'");
    finishTransition();
    EXPECT_EQ(outcome->calls, 1);

    // A form is presented once.
    auto again = present(form, root_);
    ASSERT_TRUE(waitFor([&] { return again->calls > 0; }));
    ASSERT_TRUE(again->error);
    EXPECT_EQ(again->error->code(), 6);
    EXPECT_EQ(again->error->localizedDescription(), "Already presented. Cannot reuse form.");
}

// Ends the web process of the view for real and waits until a new page has loaded in its place
// (the old one carried a marker, the new one does not).
void endWebProcessAndWaitForTheReload(platform::WKWebView& webView) {
    // A property of window lives no longer than its page, so once the marker is undefined the page
    // being asked is a new one. Checking readyState alone could be satisfied by the old page,
    // which had finished loading too.
    evaluate(webView, "window.beforeTheEnd = true");
    webView.terminateWebContentProcess();
    // The wait gets a longer limit of 30 because a new web process has to start and load the page
    // first. GoogleTest's ASSERT macros need a function returning void, so the helper cannot hand
    // back a result.
    ASSERT_TRUE(waitForPage(webView, "document.readyState === 'complete' && window.beforeTheEnd === undefined", 30));
}

TEST_F(ConsentFormTest, AShownFormWhoseWebProcessEndsComesBackOnce) {
    update(debugParameters(UMPDebugGeographyEEA));
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);
    auto webView = loaded.form->view()->webView();
    auto outcome = present(loaded.form, root_);
    finishTransition();
    ASSERT_TRUE(waitForPage(*webView, "consentFormState.presented"));

    endWebProcessAndWaitForTheReload(*webView);
    // The new page hears again that it is shown, and with what.
    ASSERT_TRUE(waitForPage(*webView, "consentFormState.presented && consentFormState.assets", 30));
    EXPECT_EQ(outcome->calls, 0);
    // The reload replaced the page and nothing else: the form's view still lies in the controller
    // that presented it, and the application has not been called.
    EXPECT_EQ(root_->presentedViewController()->view(), loaded.form->view()->superview());

    // A tap still ends the flow as a form does. It goes through the page's own sending, which
    // spaces its actions: the new page is still sending what it says on being shown, and a
    // navigation of ours beside it could replace it or be replaced.
    evaluate(*webView, "document.getElementById('accept').click()");
    ASSERT_TRUE(waitFor([&] { return root_->presentedViewController() == nullptr || root_->presentedViewController()->isBeingDismissed(); }));
    finishTransition();
    ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Obtained);
}

TEST_F(ConsentFormTest, ASecondEndOfTheWebProcessEndsTheFlowAndTheKeptConsentStands) {
    update(debugParameters(UMPDebugGeographyEEA));
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);
    // A decision from an earlier session.
    info()->setConsentStatusFromString("CONSENT_SIGNAL_NON_PERSONALIZED_ADS");
    auto webView = loaded.form->view()->webView();
    auto outcome = present(loaded.form, root_);
    finishTransition();
    ASSERT_TRUE(waitForPage(*webView, "consentFormState.presented"));

    endWebProcessAndWaitForTheReload(*webView);
    // The first end was answered with a reload. This second one is not: the form gives up,
    // dismisses itself and passes an error to the presentation's completion.
    webView->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return root_->presentedViewController() == nullptr || root_->presentedViewController()->isBeingDismissed(); }));
    finishTransition();
    ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "com.zivire.user_messaging_platform");
    EXPECT_EQ(outcome->error->code(), 5);
    EXPECT_EQ(outcome->error->localizedDescription(), "The consent form's web content process ended.");
    EXPECT_EQ(root_->presentedViewController(), nullptr);
    // Ending with an error is no decision, so the status stays Obtained, its stored number stays
    // 3, and ads may still be requested on the strength of the earlier consent.
    EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Obtained);
    EXPECT_EQ(defaults()->integerForKey("ump_status"), 3);
    EXPECT_TRUE(info()->canRequestAds());
    // Nothing more reaches the application afterwards.
    finishTransition();
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(ConsentFormTest, AFormWhoseWebProcessEndsBeforeItsLoadStartsLoadsAgain) {
    auto loadOutcome = std::make_shared<LoadOutcome>();
    // This page reports its own load, unlike the silent one. No action is sent below, so the
    // completion can come only from a page that really was loaded after the process ended.
    auto view = loadView(kRecordingPage, loadOutcome);
    // Ended before the engine could start the load: the reload must not wait for that start.
    view->webView()->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return loadOutcome->calls > 0; }));
    EXPECT_FALSE(loadOutcome->error);
}

TEST_F(ConsentFormTest, AFormWhoseWebProcessEndsTwiceBeforeItIsShownFails) {
    // While the form loads: the load completion gets the error.
    auto loadOutcome = std::make_shared<LoadOutcome>();
    auto view = loadView(kSilentPage, loadOutcome);
    // Makes sure that the first end meets a page that has loaded. The process ending before the
    // load starts is the case of the test before this one.
    ASSERT_TRUE(waitForPage(*view->webView(), "document.readyState === 'complete'"));
    endWebProcessAndWaitForTheReload(*view->webView());
    EXPECT_EQ(loadOutcome->calls, 0) << "the first end only reloads";
    view->webView()->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return loadOutcome->calls > 0; }));
    ASSERT_TRUE(loadOutcome->error);
    EXPECT_EQ(loadOutcome->error->code(), 5);
    EXPECT_EQ(loadOutcome->error->localizedDescription(), "The consent form's web content process ended.");
    clock_->advance(UMPFormLoadTimeout);
    pump();
    EXPECT_EQ(loadOutcome->calls, 1) << "the time-out comes too late";

    // Loaded and waiting to be shown: the presentation gets it.
    update(debugParameters(UMPDebugGeographyEEA));
    // This form's load completion has already run, so there is nobody to tell when the process
    // ends for the second time. The error is kept in pageEndedError and handed to whoever presents
    // the form next.
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);
    auto webView = loaded.form->view()->webView();
    endWebProcessAndWaitForTheReload(*webView);
    webView->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return loaded.form->view()->pageEndedError().has_value(); }));
    auto outcome = present(loaded.form, root_);
    ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), 5);
    // The kept error is reported in place of a presentation, so no controller with a dead page
    // appears.
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(ConsentFormTest, UnsuitableControllersAreRefusedAndTheFormStaysUsable) {
    update(debugParameters(UMPDebugGeographyEEA));
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);

    // Occupies root_, which makes root_ itself unsuitable in the first case below: a controller
    // that already presents another cannot present the form.
    auto busy = platform::UIViewController::make();
    root_->presentViewController(busy, false);
    pump();
    clock_->advance(0.01);
    pump();
    ASSERT_EQ(root_->presentedViewController(), busy);

    // The controller and the preparation are functions so that they run when their case does. The
    // last case hides the window and resets the application, and doing that earlier would spoil
    // the cases before it; for the same reason it has to stay last.
    struct Case {
        std::string name;
        std::function<std::shared_ptr<platform::UIViewController>()> controller;
        std::function<void()> before;
        const char* text;
    };
    const Case cases[] = {
        {"already presenting", [&] { return root_; }, [] {}, ump_text::kAlreadyPresenting},
        {"not in a window", [] { return platform::UIViewController::make(); }, [] {}, ump_text::kNotPresented},
        {"no window at all", [] { return nullptr; }, [&] { window_->setHidden(true); platform::UIApplication::sharedApplication()->reset(); },
         ump_text::kNilViewController},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        auto outcome = present(loaded.form, c.controller());
        EXPECT_EQ(outcome->calls, 0) << "errors arrive asynchronously";
        ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code(), 9);
        EXPECT_EQ(outcome->error->localizedDescription(), c.text);
        // A refusal does not use the form up. Were it marked as presented here, the next case
        // would get the "already presented" error with code 6 in place of its own.
        EXPECT_FALSE(loaded.form->hasPresented());
    }

    // With a window again, the topmost controller presents it.
    makeWindow();
    auto outcome = present(loaded.form, nullptr);
    EXPECT_TRUE(loaded.form->hasPresented());
    EXPECT_TRUE(std::dynamic_pointer_cast<UMPConsentViewController>(root_->presentedViewController()));
}

// An application delegate that only answers its window.
class WindowDelegate : public platform::UIApplicationDelegate {
public:
    // The delegate shares ownership, so the window stays alive for as long as the delegate can be
    // asked for it.
    explicit WindowDelegate(std::shared_ptr<platform::UIWindow> window) : window_(std::move(window)) {}
    std::shared_ptr<platform::UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<platform::UIWindow> window_;
};

// Without a controller given, the form goes over whatever the root controller already shows.
TEST_F(ConsentFormTest, WithoutAControllerTheTopmostOnePresents) {
    update(debugParameters(UMPDebugGeographyEEA));
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);
    // With the sheet shown, root_ is already presenting and would be refused if it were given by
    // name. The search therefore has to go on from the root to the sheet, and the form must end up
    // on the sheet.
    auto sheet = platform::UIViewController::make();
    root_->presentViewController(sheet, false);
    finishTransition();
    ASSERT_EQ(root_->presentedViewController(), sheet);

    auto outcome = present(loaded.form, nullptr);
    finishTransition();
    EXPECT_TRUE(loaded.form->hasPresented());
    EXPECT_TRUE(std::dynamic_pointer_cast<UMPConsentViewController>(sheet->presentedViewController()));
    EXPECT_EQ(outcome->calls, 0);
}

TEST_F(ConsentFormTest, WithoutAKeyWindowTheFormUsesTheDelegatesWindow) {
    // A shown window that is not key, as early at launch, known to the application's delegate.
    makeWindow(false);
    platform::UIApplication::sharedApplication()->setDelegate(std::make_shared<WindowDelegate>(window_));
    // Secures the premise: with a key window present, the form could find its place without ever
    // asking the delegate, and the checks below would say nothing about it.
    ASSERT_EQ(platform::UIApplication::sharedApplication()->keyWindow(), nullptr);

    update(debugParameters(UMPDebugGeographyEEA));
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);
    EXPECT_EQ(loaded.form->view()->webViewHost()->window(), window_) << "it loads hidden in that window";

    auto outcome = present(loaded.form, nullptr);
    pump();
    EXPECT_EQ(outcome->calls, 0) << (outcome->error ? outcome->error->localizedDescription() : "");
    EXPECT_TRUE(std::dynamic_pointer_cast<UMPConsentViewController>(root_->presentedViewController()));
}

TEST_F(ConsentFormTest, AShownFormFollowsTheWindowsSize) {
    update(debugParameters(UMPDebugGeographyEEA));
    const FormOutcome loaded = loadForm();
    ASSERT_TRUE(loaded.form);
    auto outcome = present(loaded.form, root_);
    finishTransition();
    auto presented = root_->presentedViewController();
    ASSERT_TRUE(presented);

    // The device turns: the window takes the other orientation.
    const platform::CGSize turned{window_->bounds().size.height, window_->bounds().size.width};
    window_->setFrame({{0, 0}, turned});
    window_->layoutIfNeeded();
    pump();
    ASSERT_TRUE(platform::CGSizeEqualToSize(presented->view()->bounds().size, turned));
    EXPECT_TRUE(platform::CGRectEqualToRect(loaded.form->view()->frame(), presented->view()->bounds()));
    // The frame of the form's view has just been checked; its own layout still has to run before
    // the web view inside it takes the new size.
    loaded.form->view()->layoutIfNeeded();
    EXPECT_TRUE(platform::CGSizeEqualToSize(loaded.form->view()->webView()->bounds().size, turned));
}

TEST_F(ConsentFormTest, OnlyConsentDecisionsChangeTheStatusOnDismissal) {
    struct Case {
        std::optional<std::string> status;
        std::optional<std::string> errorText;
        UMPConsentStatus after;
    };
    // Texts that report an error, or no text, give the completion an error and leave the status
    // alone. CLOSED_BY_USER and CONSENT_SIGNAL_ERROR do neither: the dismissal succeeds and the
    // status stays, despite the second one's name. The last two rows are decisions and replace the
    // status.
    const Case cases[] = {
        {"Error: storage full", "Error: storage full", UMPConsentStatus::Obtained},
        {"", "No information.", UMPConsentStatus::Obtained},
        {std::nullopt, "No information.", UMPConsentStatus::Obtained},
        {"CLOSED_BY_USER", std::nullopt, UMPConsentStatus::Obtained},
        {"CONSENT_SIGNAL_ERROR", std::nullopt, UMPConsentStatus::Obtained},
        {"CONSENT_SIGNAL_COLLECT_CONSENT", std::nullopt, UMPConsentStatus::Required},
        {"CONSENT_SIGNAL_NOT_REQUIRED", std::nullopt, UMPConsentStatus::NotRequired},
    };
    update(debugParameters(UMPDebugGeographyNotEEA));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.value_or("<none>"));
        // Puts the status back to Obtained before each case. For the rows that expect Obtained
        // afterwards this is what shows that nothing changed, and it undoes what a deciding row
        // has left behind.
        info()->setConsentStatusFromString("CONSENT_SIGNAL_NON_PERSONALIZED_ADS");
        // A bare view without a page or a controller is enough, since the dismissal is called
        // directly. This leaves the reading of the status as the one thing under test.
        auto view = UMPView::make({{0, 0}, {390, 844}});
        int calls = 0;
        std::optional<platform::Error> error;
        view->setDismissCompletion([&](std::optional<platform::Error> e) {
            ++calls;
            error = e;
        });
        view->dismissWithStatusString(c.status);
        pump();
        ASSERT_EQ(calls, 1);
        // The completion is let go once it has been called, so a later dismissal of the same view
        // finds nobody to call again.
        EXPECT_EQ(view->dismissCompletion(), nullptr);
        ASSERT_EQ(error.has_value(), c.errorText.has_value());
        if (error) {
            EXPECT_EQ(error->code(), 5);
            EXPECT_EQ(error->localizedDescription(), *c.errorText);
        }
        EXPECT_EQ(info()->consentStatus(), c.after);
        EXPECT_EQ(defaults()->integerForKey("ump_status"), static_cast<int64_t>(c.after));
        // Obtained and NotRequired both permit requests for ads; among the results in this table,
        // Required alone holds them back.
        EXPECT_EQ(info()->canRequestAds(), c.after != UMPConsentStatus::Required);
    }
}

TEST_F(ConsentFormTest, PageActionsReachTheApplication) {
    update(debugParameters(UMPDebugGeographyEEA));
    auto outcome = std::make_shared<LoadOutcome>();
    auto view = loadView(kRecordingPage, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
    auto& webView = *view->webView();
    auto application = platform::UIApplication::sharedApplication();

    // One write stores two keys. The first is cleared again below, while the second is left in
    // place on purpose: the assets sent to the page later must still contain it.
    sendAction(webView, "write", std::string(R"({"IABTCF_TCString":"CPxyz","IABGPP_GppSID":"2"})"));
    ASSERT_TRUE(waitFor([&] { return defaults()->objectForKey("IABTCF_TCString") == Value("CPxyz"); }));
    EXPECT_EQ(info()->userDefaultsKeys().count("IABGPP_GppSID"), 1u);

    sendAction(webView, "clear", std::string(R"({"keys":["IABTCF_TCString"]})"));
    ASSERT_TRUE(waitFor([&] { return defaults()->objectForKey("IABTCF_TCString").isNull(); }));
    // Clearing removes the value and also the record that the page had written it, so the set of
    // remembered keys does not name a key that is gone.
    EXPECT_EQ(info()->userDefaultsKeys().count("IABTCF_TCString"), 0u);

    // The malformed request goes first. When the valid one after it has been carried out, a count
    // of exactly 1 shows that the first opened nothing.
    sendAction(webView, "browser", std::string("not json"));
    sendAction(webView, "browser", std::string(R"({"url":"https://example.test/privacy"})"));
    ASSERT_TRUE(waitFor([&] { return !application->openedURLs().empty(); }));
    ASSERT_EQ(application->openedURLs().size(), 1u);
    EXPECT_EQ(application->openedURLs()[0].url, "https://example.test/privacy");

    // Prepares the answer a person would give. The page then hears code 4 for Authorized, and the
    // request count shows that the permission was asked for once.
    platform::ATTrackingManager::setAnswerToRequest(platform::ATTrackingManagerAuthorizationStatus::Authorized);
    sendAction(webView, "request_idfa_consent", std::nullopt);
    ASSERT_TRUE(waitForPage(webView, "heard.transparency.some(function(s){return s.attmas===4&&s.reason===1;})"));
    EXPECT_EQ(platform::ATTrackingManager::requestCount(), 1);

    sendAction(webView, "configure_app_assets", std::nullopt);
    ASSERT_TRUE(waitForPage(webView, "heard.assets && heard.assets.app_name === 'Sonvale' && "
                                     "heard.assets.stored_infos_map.IABGPP_GppSID === '2'"));

    // The form has to be available beforehand, or its being unavailable after mark_form_void would
    // show nothing. Voiding empties the stored HTML, and the form's status follows from that.
    ASSERT_EQ(info()->formStatus(), UMPFormStatus::Available);
    sendAction(webView, "mark_form_void", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return info()->wallHTML().empty(); }));
    EXPECT_EQ(info()->formStatus(), UMPFormStatus::Unavailable);

    // An ordinary link stays in the web view and opens nothing outside.
    const std::string page = server().tlsBaseURL() + "/consent/form/";
    // Writing the address as JSON gives a quoted and escaped string that is also a valid
    // JavaScript literal, so it can be put into the script as it is.
    evaluate(webView, "location.href = " + Value(page).toJSON());
    ASSERT_TRUE(waitFor([&] { return webView.URL() && webView.URL()->absoluteString() == page; }));
    EXPECT_EQ(application->openedURLs().size(), 1u);
}

// Without a usage description the permission cannot be asked: the page hears code 100 at once.
TEST_F(ConsentFormTest, WithoutAUsageDescriptionTrackingPermissionIsNotAsked) {
    installBundle({.trackingUsage = std::nullopt});
    auto outcome = std::make_shared<LoadOutcome>();
    auto view = loadView(kRecordingPage, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome->calls > 0; }));
    auto& webView = *view->webView();
    // An answer is prepared all the same: had the permission been asked for, the page would hear
    // code 4 as in the test above. Code 100 together with a request count of 0 shows that it was
    // not.
    platform::ATTrackingManager::setAnswerToRequest(platform::ATTrackingManagerAuthorizationStatus::Authorized);
    sendAction(webView, "request_idfa_consent", std::nullopt);
    ASSERT_TRUE(waitForPage(webView, "heard.transparency.some(function(s){return s.attmas===100&&s.reason===1;})"));
    EXPECT_EQ(platform::ATTrackingManager::requestCount(), 0);
}

TEST_F(ConsentFormTest, PrivacyOptionsForm) {
    struct ErrorCase {
        std::optional<UMPDebugGeography> responseFrom;
        BundleOptions bundle;
        const char* text;
    };
    const ErrorCase errors[] = {
        {std::nullopt, {}, ump_text::kPrivacyFormWithoutResponse},
        {UMPDebugGeographyNotEEA, {}, ump_text::kPrivacyFormNotRequired},
        // A valid answer that leaves the requirement unknown.
        {UMPDebugGeographyEEA, {.appID = std::string("sonvale/misconfigured")}, ump_text::kPrivacyFormNotRequired},
    };
    for (const ErrorCase& c : errors) {
        // A fresh instance and bundle for each case keep an earlier answer, or a cached form
        // belonging to it, from deciding the next one.
        UMPConsentInformation::resetSharedInstanceForTesting();
        installBundle(c.bundle);
        if (c.responseFrom) update(debugParameters(*c.responseFrom));
        PresentOutcome outcome;
        UMPConsentForm::presentPrivacyOptionsFormFromViewController(root_, [&](std::optional<platform::Error> e) {
            ++outcome.calls;
            outcome.error = e;
        });
        ASSERT_TRUE(waitFor([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 7);
        EXPECT_EQ(outcome.error->localizedDescription(), c.text);
    }

    // With a required entry, the form prepared in advance is presented; until its successor is
    // ready, a second request is told to wait.
    installBundle();
    update(debugParameters(UMPDebugGeographyEEA));
    ASSERT_TRUE(waitFor([&] { return info()->cachedForm() != nullptr; }));
    // Holding the first form keeps it alive, so its successor cannot be created at the same
    // address. The comparison of pointers at the end of the test relies on that.
    auto cached = info()->cachedForm();
    PresentOutcome first;
    UMPConsentForm::presentPrivacyOptionsFormFromViewController(root_, [&](std::optional<platform::Error> e) {
        ++first.calls;
        first.error = e;
    });
    EXPECT_TRUE(cached->hasPresented());
    EXPECT_EQ(std::dynamic_pointer_cast<UMPConsentViewController>(root_->presentedViewController())->consentView(), cached->view());
    // The cached form is now in use and cannot be shown twice, so this request gets an error
    // saying that the form is still loading, rather than waiting for the new one.
    PresentOutcome second;
    UMPConsentForm::presentPrivacyOptionsFormFromViewController(nullptr, [&](std::optional<platform::Error> e) {
        ++second.calls;
        second.error = e;
    });
    ASSERT_TRUE(waitFor([&] { return second.calls > 0; }));
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->localizedDescription(), ump_text::kPrivacyFormLoading);
    EXPECT_TRUE(waitFor([&] { return info()->cachedForm() != cached; })) << "a fresh form is prepared";
}

TEST_F(ConsentFormTest, PrivacyOptionsWithoutAnAnswerRetryTheLastRequest) {
    // The failed request leaves no valid answer but does leave parameters behind, which is the
    // state a retry starts from. The fault is cleared again so that the retry can succeed.
    server().setFault("/a/consent", {.status = 500});
    ASSERT_TRUE(update(debugParameters(UMPDebugGeographyEEA)).error);
    server().clearFaults();
    ASSERT_FALSE(info()->receivedValidResponse());

    // Counted after the failed request, so exactly one more means that asking for the privacy
    // options caused a single retry and that a success is not followed by another.
    const size_t before = server().requestCount("/a/consent");
    PresentOutcome outcome;
    UMPConsentForm::presentPrivacyOptionsFormFromViewController(root_, [&](std::optional<platform::Error> e) {
        ++outcome.calls;
        outcome.error = e;
    });
    ASSERT_TRUE(waitFor([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(outcome.error);
    // The caller is told that there is no answer even though the retry goes on to succeed; the
    // form is not presented late on its behalf. A later call can use what the retry brought.
    EXPECT_EQ(outcome.error->localizedDescription(), ump_text::kPrivacyFormWithoutResponse);
    // The retry repeats the last request, with its parameters, once.
    ASSERT_TRUE(waitFor([&] { return info()->receivedValidResponse(); }));
    EXPECT_EQ(server().requestCount("/a/consent"), before + 1);
    // The body of the newest request is the retry's. Its debug parameters must be those of the
    // request that failed, which a retry with default parameters would not contain.
    auto body = Value::fromJSON(server().requests("/a/consent").back().body);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(*body->find("debug_params"), Value::array({2, 4}));
    EXPECT_EQ(info()->privacyOptionsRequirementStatus(), UMPPrivacyOptionsRequirementStatus::Required);
}

TEST_F(ConsentFormTest, LoadAndPresentIfRequiredDoesNothingWhenAdsMayBeRequested) {
    update(debugParameters(UMPDebugGeographyNotEEA));
    ASSERT_TRUE(info()->canRequestAds());
    PresentOutcome outcome;
    UMPConsentForm::loadAndPresentIfRequiredFromViewController(root_, [&](std::optional<platform::Error> e) {
        ++outcome.calls;
        outcome.error = e;
    });
    // The completion must not run inside the call even when there is nothing to do. A caller thus
    // meets the same order as after a form was shown: the call returns first, the completion
    // follows.
    EXPECT_EQ(outcome.calls, 0);
    ASSERT_TRUE(waitFor([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace consenttest
