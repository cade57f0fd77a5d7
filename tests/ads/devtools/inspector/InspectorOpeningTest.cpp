// Opening and closing the inspector: the public entry and its gate, refusals, the page's record
// and close message, the close button, load failures with and without the error alert, and a
// close that comes before the inspector was on screen.
#include <algorithm>

#include "InspectorTest.h"
#include "ads/core/start/GADMobileAds.h"

namespace {

using namespace inspectortest;
using platform::Value;

// Opens the inspector through the public entry or the fixture's open(), and ends it by page
// message, close button, failed load, ended web process or refusal. An Opening counts the
// completion's calls and keeps its error, so each test can check that it comes once and, where an
// alert is shown, only after OK. settle() lets presentations and dismissals finish between steps.
// Refused or failed presentations carry code 17 in com.zivire.vorov; the closed gate, an invalid
// page URL and an ended web process carry code 22 in the internal domain.
constexpr const char* kRefusalText =
    "Ad Inspector can only be launched if the device is in test mode. To enable test mode, set your device using the "
    "VoRov/Vo Zurodiz UI or programmatic set it with: \nObjective-C\n\tGADMobileAds.sharedInstance.requestConfiguration."
    "testDeviceIdentifiers \nSwift\n\tGADMobileAds.sharedInstance().requestConfiguration.testDeviceIdentifiers\n";

TEST_F(InspectorTest, ThePublicEntryOpensWithAPIAndASecondOpeningIsRefused) {
    auto first = std::make_shared<Opening>();
    markTheEarlierPage();
    // The completion owns a share of the Opening because it runs much later, when the inspector
    // closes, and not when this call returns.
    GADMobileAds::sharedInstance().presentAdInspectorFromViewController(
        window->rootViewController(), [first](std::optional<platform::Error> error) {
            ++first->calls;
            first->error = std::move(error);
        });
    settle();
    ASSERT_TRUE(inspectorOnScreen());
    ASSERT_TRUE(waitForRecords(0));
    const Value::Dictionary record = lastRecord();
    EXPECT_EQ(record.at("openAction"), Value("API"));
    EXPECT_EQ(record.at("platform"), Value("IOS"));

    // The refusal arrives before open() returns, hence no settle(). It must not touch the running
    // opening: that one stays open, keeps "API" as its action, and its completion is still
    // waiting.
    auto second = open(window->rootViewController(), "DEBUG_MENU");
    ASSERT_EQ(second->calls, 1);
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->domain(), "com.zivire.vorov");
    EXPECT_EQ(second->error->code(), 17);
    EXPECT_EQ(second->error->localizedDescription(), "Ad Inspector cannot be opened because it is already open.");
    EXPECT_EQ(first->calls, 0);
    EXPECT_TRUE(inspector->isOpen());
    EXPECT_EQ(inspector->openAction(), "API");

    // The page's "close": completion nil, no alert.
    send("raru://inspector/close");
    // The page's message arrives in its own time, so one settle() might come too early; the loop
    // settles until the completion has run.
    ASSERT_TRUE(adstest::waitUntil([&] {
        settle();  // the dismissal's animation
        return first->calls > 0;
    }));
    // Settles once more after the completion, so that a wrong second call would show up in the
    // count.
    settle();
    EXPECT_EQ(first->calls, 1);
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(inspector->isOpen());
    EXPECT_EQ(top(), window->rootViewController());
}

TEST_F(InspectorTest, ThePublicEntryRefusesWhileTheGateIsClosed) {
    GADApplication::sharedInstance()->setAppLevelTestMode(false);
    GADApplication::sharedInstance()->setDebugDeviceIsLinked(false);
    std::optional<platform::Error> refusal;
    int calls = 0;
    // The completion refers to locals of this test, which works because the refusal is delivered
    // before the call returns.
    GADMobileAds::sharedInstance().presentAdInspectorFromViewController(window->rootViewController(),
                                                                        [&](std::optional<platform::Error> error) {
                                                                            ++calls;
                                                                            refusal = std::move(error);
                                                                        });
    ASSERT_EQ(calls, 1);  // at once, on the caller's thread
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(refusal->code(), 22);
    EXPECT_EQ(refusal->localizedDescription(), kRefusalText);
    settle();
    EXPECT_FALSE(inspector->isOpen());
    EXPECT_EQ(top(), window->rootViewController());
}

TEST_F(InspectorTest, WithoutAViewControllerItOpensOnTheTopOneAndTheCloseButtonClosesIt) {
    auto presented = platform::UIViewController::make();
    // Makes the top controller differ from the root, so that the test can tell which one was
    // chosen when none is given.
    window->rootViewController()->presentViewController(presented, false);
    settle();

    auto opening = open(nullptr, std::nullopt);
    settle();
    ASSERT_TRUE(inspectorOnScreen());
    EXPECT_EQ(inspector->fullScreenViewController()->presentingViewController(), presented);
    ASSERT_TRUE(waitForRecords(0));
    // An opening without an action is reported to the page as "UNKNOWN".
    EXPECT_EQ(lastRecord().at("openAction"), Value("UNKNOWN"));

    pressCloseButton();
    settle();
    EXPECT_EQ(opening->calls, 1);
    EXPECT_FALSE(opening->error);
    EXPECT_FALSE(inspector->isOpen());
    // Closing takes down the inspector only; the controller it was opened on stays presented.
    EXPECT_EQ(top(), presented);
}

// The presentation itself fails (the given controller already presents another one): the opening
// ends with that error instead of staying open with nothing on screen.
TEST_F(InspectorTest, AViewControllerThatCannotPresentEndsTheOpening) {
    auto presented = platform::UIViewController::make();
    window->rootViewController()->presentViewController(presented, false);
    settle();

    // The root is named explicitly, so the inspector does not look for the top controller as it
    // does for nullptr, and the presentation fails.
    auto opening = open(window->rootViewController(), "API");
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "The provided view controller is already presenting another view controller.");
    ASSERT_TRUE(alert()->tapActionWithTitle("OK"));
    settle();
    // The failure is found after the opening has begun, so it takes the alert's route and
    // completes after OK, unlike a refusal that completes at once.
    ASSERT_EQ(opening->calls, 1);
    ASSERT_TRUE(opening->error);
    EXPECT_EQ(opening->error->domain(), "com.zivire.vorov");
    EXPECT_EQ(opening->error->code(), 17);
    EXPECT_FALSE(inspector->isOpen());
    EXPECT_EQ(top(), presented);
}

TEST_F(InspectorTest, AViewControllerWhoseViewIsNotLoadedIsRefused) {
    // Nothing has asked this new controller for its view, so the view is not loaded. The refusal
    // comes before open() returns.
    auto opening = open(platform::UIViewController::make(), "API");
    ASSERT_EQ(opening->calls, 1);
    ASSERT_TRUE(opening->error);
    EXPECT_EQ(opening->error->domain(), "com.zivire.vorov");
    EXPECT_EQ(opening->error->code(), 17);
    EXPECT_EQ(opening->error->localizedDescription(),
              "Ad Inspector cannot be opened because the passed view controller is not loaded yet.");
    EXPECT_FALSE(inspector->isOpen());
}

// The web view's report of a failed page load, as its controller hands it on.
TEST_F(InspectorTest, APageLoadFailureShowsTheAlertThenCompletesWithTheError) {
    auto opening = open(window->rootViewController(), "API");
    settle();
    ASSERT_TRUE(inspectorOnScreen());
    const platform::Error failure("NSURLErrorDomain", -1004,
                                  {{platform::kLocalizedDescriptionKey, Value("Could not connect to the server.")}});
    // Called directly, so that the error is known exactly and no connection has to fail.
    inspector->webViewControllerDidFailLoadWithError(*inspector->webViewController(), failure);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "Ad Inspector Error");
    EXPECT_EQ(alert()->message(), "Could not connect to the server.");
    ASSERT_EQ(alert()->actions().size(), 1u);
    EXPECT_EQ(alert()->actions()[0].title, "OK");
    // While the alert is up the opening is not over: the completion waits for OK and the inspector
    // still counts as open.
    EXPECT_EQ(opening->calls, 0);
    EXPECT_TRUE(inspector->isOpen());

    ASSERT_TRUE(alert()->tapActionWithTitle("OK"));
    settle();
    ASSERT_EQ(opening->calls, 1);
    // The whole error is compared: the caller gets the page's own error, not one wrapped in the
    // inspector's domain and code.
    EXPECT_EQ(opening->error, failure);
    EXPECT_FALSE(inspector->isOpen());
    EXPECT_EQ(top(), window->rootViewController());
    EXPECT_NE(std::find(errorEvents.begin(), errorEvents.end(),
                        "An error occurred when presenting Ad Inspector. Error Domain: NSURLErrorDomain Error Code: -1004 "
                        "Error Localized Description: Could not connect to the server."),
              errorEvents.end());
}

TEST_F(InspectorTest, APageWhoseWebProcessEndsClosesTheInspectorWithAnError) {
    auto opening = open(window->rootViewController(), "API");
    settle();
    ASSERT_TRUE(inspectorOnScreen());
    // Waits for the page's record first, so that the process ends under a page that is already
    // running.
    ASSERT_TRUE(waitForRecords(0));
    inspector->webViewController()->webView()->terminateWebContentProcess();
    // The end of the process is reported later, so the test settles repeatedly until the alert
    // appears.
    ASSERT_TRUE(adstest::waitUntil([&] {
        settle();
        return alert() != nullptr;
    }));
    EXPECT_EQ(alert()->message(), "Ad Inspector closed unexpectedly.");
    ASSERT_TRUE(alert()->tapActionWithTitle("OK"));
    settle();
    ASSERT_EQ(opening->calls, 1);
    ASSERT_TRUE(opening->error);
    EXPECT_EQ(opening->error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(opening->error->code(), 22);
    EXPECT_EQ(opening->error->localizedDescription(), "Ad Inspector closed unexpectedly.");
    EXPECT_FALSE(inspector->isOpen());
    EXPECT_EQ(top(), window->rootViewController());
}

// An invalid page URL closes the opening before its controller was presented: the completion is
// still called once and the inspector can be opened again.
TEST_F(InspectorTest, AnInvalidPageURLEndsTheOpeningBeforeItIsShown) {
    struct Case {
        const char* alertTitle;
        bool alertShown;
    };
    // The rounds differ only in the alert's title. Without an alert the completion must have run
    // by the time settle() returns; with one it is held back until OK. The error and the final
    // state are the same in both.
    for (const Case& c : {Case{"", false}, Case{"Ad Inspector Error", true}}) {
        SCOPED_TRACE(c.alertTitle);
        setSettings({{"inspector_url_string", Value("")}, {"inspector_error_alert_title", Value(c.alertTitle)}});
        // The list is compared as a whole below, so events of the previous round would make it
        // fail.
        errorEvents.clear();
        auto opening = open(window->rootViewController(), "API");
        settle();
        EXPECT_FALSE(inspectorOnScreen());
        if (c.alertShown) {
            ASSERT_TRUE(alert());
            EXPECT_EQ(alert()->message(), "Invalid Ad Inspector URL.");
            EXPECT_EQ(opening->calls, 0);
            ASSERT_TRUE(alert()->tapActionWithTitle("OK"));
            settle();
        } else {
            EXPECT_FALSE(alert());
        }
        ASSERT_EQ(opening->calls, 1);
        ASSERT_TRUE(opening->error);
        EXPECT_EQ(opening->error->domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(opening->error->code(), 22);
        EXPECT_EQ(opening->error->localizedDescription(), "Invalid Ad Inspector URL.");
        EXPECT_FALSE(inspector->isOpen());
        EXPECT_FALSE(inspectorOnScreen());
        EXPECT_EQ(top(), window->rootViewController());
        // Exactly these two events in this order: first the URL that could not be made, then the
        // error that ended the opening.
        EXPECT_EQ(errorEvents, (std::vector<std::string>{
                                   "Failed to create NSURL from URL string: ",
                                   "An error occurred when presenting Ad Inspector. Error Domain: com.zivire.vorov.internal "
                                   "Error Code: 22 Error Localized Description: Invalid Ad Inspector URL."}));
    }

    // A usable page after two failed openings: had either left the inspector marked as open, this
    // one would be refused. The completion count stays 0 because it reports the end of an opening,
    // not its success.
    setSettings({{"inspector_url_string", Value(pageURL())}});
    auto again = open(window->rootViewController(), "API");
    settle();
    EXPECT_TRUE(inspectorOnScreen());
    EXPECT_EQ(again->calls, 0);
}

}  // namespace
