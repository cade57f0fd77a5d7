// Clicks end to end: a devserver creative in a web ad view in a window asks to go places; the
// landing page opens in the in-app browser, its links leave through the application or reach
// the composers, redirect chains end in the store stand-in, and deeplink+ pings its tracking
// URLs on the devserver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "PersonsClick.h"
#include "ProcessServer.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/render/browser/GADBrowserChrome.h"
#include "ads/render/browser/GADBrowserViewController.h"
#include "ads/render/click/GADBlockedOpenActionSink.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADClickSignals.h"
#include "ads/render/click/GADInAppStoreMonitor.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/click/GADOpenDeeplinkMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/signals/GADSpamSignals.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/sheets/MFMailComposeViewController.h"
#include "platform/sheets/MFMessageComposeViewController.h"
#include "platform/sheets/SFSafariViewController.h"
#include "platform/sheets/SheetClasses.h"
#include "platform/sheets/SKOverlay.h"
#include "platform/sheets/SKStoreProductViewController.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;
using clicktest::openedURLs;

// Runs a real creative page from the devserver in a GADWebAdView and follows its clicks to where
// they end: the in-app browser, the store sheet, the composers, the overlay or the application's
// URL handler. The fixture loads the creative, and each test then adds the monitors it needs,
// makes a touch where one is required and calls the page's own script functions. Results are read
// from the presented view controller, openedURLs(), the click and leave notifications and the
// server's request counts. Those counts, the main bundle and the global hooks outlive a single
// test, so tests use request paths of their own or compare with an earlier count, and TearDown
// clears the hooks.
devserver::DevServer& server() { return devservertest::processServer(); }

// The test bundle, with the store host on the devserver and the development authority trusted.
void pointTheStoreAtTheDevserver() {
    // The main bundle path belongs to the process, so the bundle is written once and later tests
    // reuse it. The flag is set before the work, so a failed attempt is reported in one test and
    // not repeated.
    static bool done = false;
    if (done) return;
    done = true;
    // Starts from the entries of the bundle already in use, so that only the trusted certificates
    // and the store host differ from it.
    Value::Dictionary info = Bundle::main()->infoDictionary();
    std::stringstream text;
    text << std::ifstream(std::filesystem::path(SONVALE_DEVELOPMENT_BUNDLE_DIR) / "Info.plist").rdbuf();
    auto development = Value::fromJSON(text.str());
    ASSERT_TRUE(development.ok());
    if (const Value* trusted = development->find("DevelopmentTrustedCertificates")) {
        info["DevelopmentTrustedCertificates"] = *trusted;
    }
    info["AppStoreHost"] = Value("127.0.0.1:" + std::to_string(server().tlsPort()));
    std::filesystem::path bundle = std::filesystem::path(Bundle::main()->bundlePath()).parent_path() / "click-bundle";
    std::filesystem::create_directories(bundle);
    // The trusted certificates are named relative to the bundle.
    std::filesystem::copy(std::filesystem::path(SONVALE_DEVELOPMENT_BUNDLE_DIR) / "certs", bundle / "certs",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    // The property list is written as JSON, the form in which the development one was read above.
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // bundle path changes.
    std::ofstream(bundle / "Info.plist") << Value(info).toJSON();
    Bundle::setMainBundlePath(bundle.string());
}

class ClickEndToEnd : public adstest::AdsUITest {
protected:
    // The order counts: the store host must be in the bundle before a monitor loads a product, and
    // the window must hold the ad view before the page is loaded and touched.
    void SetUp() override {
        AdsUITest::SetUp();
        pointTheStoreAtTheDevserver();
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"allow_early_networking_before_init", Value(true)}});
        // The handler captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        GADSetBlockedOpenActionHandler([this](const Value::Dictionary& p) { pageReports_.push_back(p); });
        UIApplication::sharedApplication()->setURLHandler([](const std::string& url) {
            return url.rfind("sonvaleapp:", 0) != 0 || url.rfind("sonvaleapp://installed", 0) == 0;
        });
        window_ = makeWindow(makeScene());
        adView_ = GADWebAdView::make(CGRectMake(0, 0, 320, 50), GADEventContext::rootContext());
        window_->rootViewController()->view()->addSubview(adView_);
        provider_->updateView(adView_);
        // The string comes back as debugDialog in the report of a refused open, which is how the
        // first test recognises it.
        protection_ = GADClickProtection::make(ad_, adView_, true, std::string("auto-click"));
        bool loaded = false;
        adView_->loadURL(*URL::fromString(server().baseURL() + "/fixtures/creatives/click-creative.html"),
                         [&](std::optional<Error>) { loaded = true; });
        // Tests call functions such as openLanding() straight after SetUp, and these exist only
        // once the creative's page has loaded.
        ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }));
    }
    void TearDown() override {
        // The desktop window shows window_ and runs on the test clock, so it is stopped before the
        // base class takes its environment down.
        if (desktop_) desktop_->stop();
        desktop_.reset();
        // These hooks are global. Only some tests set the decorator and the error observer, but
        // clearing them after each test spares the others from having to know.
        GADSetClickSignalsDecorator(nullptr);
        GADSetErrorEventObserverForTesting(nullptr);
        GADSetBlockedOpenActionHandler(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
    // Tests call this themselves because the store parameters differ between them, and because
    // tests of the store or deeplink monitor alone do without it.
    void addOpenActionMonitor(const Value::Dictionary& storeKitParameters = {}) {
        openMonitor_ = GADOpenActionMonitor::make(ad_, adView_, adView_, protection_, storeKitParameters, false);
    }
    // Runs a script in a page and lets what it starts reach the SDK.
    static void run(const std::shared_ptr<WKWebView>& webView, const std::string& script) {
        bool done = false;
        webView->evaluateJavaScript(script, [&](Result<Value>) { done = true; });
        // A failed assertion here returns from this helper only; the calling test carries on, so
        // the message names the script that did not run.
        ASSERT_TRUE(adstest::waitUntil([&] { return done; })) << "the page never ran: " << script;
        // The completion says that the script has run, not that the message or navigation it
        // started has arrived. The extra turns of the run loop let tests look at the outcome
        // directly after the call.
        for (int i = 0; i < 20; ++i) {
            RunLoop::main().pump();
        }
    }
    void inCreative(const std::string& script) { run(adView_->webViewController()->webView(), script); }
    // The creative does `action` (a RARU action) when its ad is clicked, as a tap handler would,
    // and keeps the SDK's answers and events with their parameters.
    void onClick(const std::string& action) {
        // The action is pasted between single quotes in the script. A caller can therefore close
        // the quote, add an expression and open it again: "open?a=app&u=' +
        // encodeURIComponent('...') + '" encodes its value in the page. A plain action needs
        // nothing special, but a stray quote would break the script. Each call also empties the
        // list of answers.
        inCreative("window.answers = [];"
                   "VIRA_ReceiveMessage = function (name, p) { answers.push([name, p]); };"
                   "document.getElementById('ad').onclick = function () { send('" + action + "'); };");
    }
    // What the creative was told, as [name, parameters] pairs.
    Value answers() {
        bool done = false;
        Value answers;
        // The list crosses from the page as JSON text. If the script fails or the text does not
        // parse, the result stays a default Value, which is why callers ask isArray() before they
        // read it.
        adView_->webViewController()->webView()->evaluateJavaScript("JSON.stringify(window.answers)", [&](Result<Value> r) {
            if (auto parsed = r.ok() ? Value::fromJSON(r->stringValue()) : Result<Value>(Value()); parsed.ok()) {
                answers = *parsed;
            }
            done = true;
        });
        // The callback writes to the two locals by reference, so the method waits for it before
        // returning.
        adstest::waitUntil([&] { return done; });
        return answers;
    }
    // The creative's own click on its ad: no person's touch.
    void creativeClicksItself() { inCreative("document.getElementById('ad').click()"); }
    // The window on the desktop and a person's click at a point of the window: the ad's view
    // lies at (0, 0, 320, 50) in it.
    void personClicks(CGPoint point) {
        // The desktop window is made on the first click and kept until TearDown; tests that only
        // tap or run scripts do without one. It shares the test clock with the rest of the
        // environment.
        if (!desktop_) desktop_ = adstest::showOnDesktop(window_, clock_.clock());
        ASSERT_TRUE(desktop_);
        adstest::personClicks(point);
    }
    // Null both when nothing is presented and when something other than the in-app browser is,
    // such as the store sheet.
    std::shared_ptr<GADBrowserViewController> browser() const {
        return std::dynamic_pointer_cast<GADBrowserViewController>(window_->rootViewController()->presentedViewController());
    }

    // Declaration order is initialisation order: ad_ takes provider_, and both recorders at the
    // end take ad_.
    std::shared_ptr<GADRootViewControllerProvider> provider_ = GADRootViewControllerProvider::make();
    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext(), provider_);
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<GADWebAdView> adView_;
    std::shared_ptr<GADClickProtection> protection_;
    std::shared_ptr<GADOpenActionMonitor> openMonitor_;
    // Filled by the handler set in SetUp, one dictionary for each refused open.
    std::vector<Value::Dictionary> pageReports_;
    std::shared_ptr<DesktopWindow> desktop_;
    NotificationRecorder clicks_{"com.zivire.ad.click.did", ad_};
    NotificationRecorder leaves_{"com.zivire.mt.ad.application-leave.will", ad_};
};

TEST_F(ClickEndToEnd, TheLandingPageOpensInTheBrowserOnlyAfterATouch) {
    addOpenActionMonitor();
    const std::string landing = server().baseURL() + "/fixtures/creatives/landing-links.html";
    // No touch has been made yet, so this open is refused: no browser, no click, and one report to
    // the blocked-open handler.
    inCreative("openLanding()");
    EXPECT_FALSE(browser());
    ASSERT_EQ(pageReports_.size(), 1u);
    const std::string port = server().baseURL().substr(std::string("http://127.0.0.1:").size());
    EXPECT_EQ(pageReports_[0],
              (Value::Dictionary{{"debugDialog", "auto-click"},
                                 {"navigationURL", "raru://sdk/open?a=browser&u=http%3A%2F%2F127.0.0.1%3A" + port +
                                                       "%2Ffixtures%2Fcreatives%2Flanding-links.html"}}));
    EXPECT_EQ(clicks_.count(), 0u);

    // The same call now succeeds; the tap is the only thing that has changed.
    window_->tap(CGPoint{160, 25});
    inCreative("openLanding()");
    auto shown = browser();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(adstest::waitUntil(
        [&] {
            // The web view can already report the new URL while the page is still loading, so both
            // the URL and the end of the load are awaited.
            auto url = shown->webViewController()->webView()->URL();
            return url && url->absoluteString() == landing && !shown->webViewController()->webView()->isLoading();
        },
        30));
    ASSERT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", landing}}));
    // The in-app browser keeps the user inside the application, so the open is a click but not a
    // leave.
    EXPECT_EQ(leaves_.count(), 0u);
    // The landing page learns only the host of the creative's page that sent the user.
    const auto landingRequests = server().requests("/fixtures/creatives/landing-links.html");
    ASSERT_FALSE(landingRequests.empty());
    const auto referer = landingRequests.front().headers.find("Referer");
    ASSERT_NE(referer, landingRequests.front().headers.end());
    EXPECT_EQ(referer->second, "127.0.0.1");

    // A tel: link leaves through the application, with one leave notice and one more click.
    run(shown->webViewController()->webView(), "document.getElementById('tel').click()");
    // The tel: link was clicked inside the browser's page, not in the creative, yet its click is
    // counted for the same ad: the total goes from 1 to 2.
    ASSERT_TRUE(adstest::waitUntil([&] { return !openedURLs().empty(); }));
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"tel:+15550100"}));
    EXPECT_EQ(leaves_.count(), 1u);
    EXPECT_EQ(clicks_.count(), 2u);
}

TEST_F(ClickEndToEnd, TheBrowserGoesBackAndForwardAndShowsStopWhileASlowPageLoads) {
    addOpenActionMonitor();
    window_->tap(CGPoint{160, 25});
    inCreative("openLanding()");
    auto shown = browser();
    ASSERT_TRUE(shown);
    auto webView = shown->webViewController()->webView();
    // Waits until the browser has finished loading the named page. Each step below relies on it,
    // since pressing a button or running a script during a load would act on the page before.
    auto at = [&](const std::string& file) {
        return adstest::waitUntil(
            [&] {
                auto url = webView->URL();
                return url && url->absoluteString() == server().baseURL() + "/fixtures/creatives/" + file &&
                       !webView->isLoading();
            },
            30);
    };
    ASSERT_TRUE(at("landing-links.html"));
    auto footer = shown->footerView();
    auto header = shown->headerView();
    EXPECT_EQ(header->navigationItem()->title(), std::optional<std::string>("127.0.0.1"));
    // Refresh takes the place of Stop when the load ends, and the bar may follow a little later
    // than the web view, hence the wait.
    EXPECT_TRUE(adstest::waitUntil([&] { return header->navigationItem()->rightBarButtonItem() == header->refreshButton(); }));

    run(webView, "document.getElementById('next').click()");
    ASSERT_TRUE(at("landing-history.html"));
    ASSERT_TRUE(adstest::waitUntil([&] { return footer->backButton()->isEnabled(); }));
    // The page was reached through a link, so there is nothing ahead in the history; going back
    // below is what enables the forward button.
    EXPECT_FALSE(footer->forwardButton()->isEnabled());
    footer->backButtonPressed();
    ASSERT_TRUE(at("landing-links.html"));
    ASSERT_TRUE(adstest::waitUntil([&] { return footer->forwardButton()->isEnabled(); }));
    footer->forwardButtonPressed();
    ASSERT_TRUE(at("landing-history.html"));
    // Returns to the page that holds the slow link.
    footer->backButtonPressed();
    ASSERT_TRUE(at("landing-links.html"));

    // The slow page answers after 3 s: meanwhile the right item is Stop, and Stop ends the load.
    run(webView, "document.getElementById('slow').click()");
    // Waits for Stop to appear, which shows that the load has begun. Pressing a button earlier
    // would test the idle state instead.
    ASSERT_TRUE(adstest::waitUntil([&] { return header->navigationItem()->rightBarButtonItem() == header->stopButton(); }));
    header->refreshButtonPressed();  // does nothing during a load
    // Still loading after the press, so the Stop below has a load to end.
    EXPECT_TRUE(webView->isLoading());
    header->stopButtonPressed();
    ASSERT_TRUE(adstest::waitUntil([&] { return header->navigationItem()->rightBarButtonItem() == header->refreshButton(); }));
    // The one click is the opening of the browser: following links, going back and forward and
    // stopping a load add none.
    EXPECT_EQ(clicks_.count(), 1u);
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(ClickEndToEnd, ARedirectChainEndingAtAStoreURLOpensTheStoreStandIn) {
    const Value::Dictionary storeKit{{"gad_url_patterns", Value::array({"^https://127\\.0\\.0\\.1:[0-9]+/app/id[0-9]+$"})},
                                     {"gad_match_redirect", true},
                                     {"fullscreen_params", Value::dictionary({{"id", "42"}})}};
    addOpenActionMonitor(storeKit);
    // The diverted action carries no product: the ad's store parameters name it.
    auto store = GADInAppStoreMonitor::make(ad_, adView_, adView_, protection_, storeKit, false);
    window_->tap(CGPoint{160, 25});
    const std::string storeURL = server().tlsBaseURL() + "/app/id42";
    // The server counts for the whole program: other redirect chains may have ended there before.
    const size_t chainEndsBefore = server().requestCount("/landing/redirect/0");
    // The number in the path counts down, so redirect/2 passes through redirect/0 before it goes
    // to the URL in to. The store URL has no query of its own and can be put there unencoded.
    inCreative("openApp('" + server().baseURL() + "/landing/redirect/2?to=" + storeURL + "')");
    std::shared_ptr<SKStoreProductViewController> sheet;
    ASSERT_TRUE(adstest::waitUntil(
        [&] {
            sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(
                window_->rootViewController()->presentedViewController());
            return sheet != nullptr;
        },
        30));
    // The product comes from fullscreen_params, not from the URL: the string "42" there reaches
    // the sheet as an integer.
    EXPECT_EQ(sheet->productParameters(), (Value::Dictionary{{"id", Value(static_cast<int64_t>(42))}}));
    // The chain was followed inside the SDK, so neither its first URL nor the store URL was handed
    // to the application.
    EXPECT_TRUE(openedURLs().empty());
    // Exactly one more request at the last step: the chain was walked once, and showing the store
    // did not walk it again.
    EXPECT_EQ(server().requestCount("/landing/redirect/0"), chainEndsBefore + 1);
    // The store's click is recorded after the sheet's transition, which runs on the test clock, so
    // the clock has to move before the click is counted.
    for (int i = 0; i < 5; ++i) {
        clock_->advance(1);
        RunLoop::main().pump();
    }
    ASSERT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", "iTunesApp:42"}}));
}

TEST_F(ClickEndToEnd, ARedirectChainEndingInAConnectionErrorOpensTheFailingURL) {
    addOpenActionMonitor({{"gad_url_patterns", Value::array({"^https://127\\.0\\.0\\.1:[0-9]+/app/id[0-9]+$"})}, {"gad_match_redirect", true}});
    window_->tap(CGPoint{160, 25});
    // One redirect step leads to port 1, where no server is expected to listen, so the chain ends
    // in a refused connection and not in a page.
    inCreative("openApp('" + server().baseURL() + "/landing/redirect/1?to=http://127.0.0.1:1/gone')");
    ASSERT_TRUE(adstest::waitUntil([&] { return !openedURLs().empty(); }));
    // The application gets the URL that failed, not the redirect URL the creative asked for.
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"http://127.0.0.1:1/gone"}));
    EXPECT_EQ(clicks_.count(), 1u);
}

TEST_F(ClickEndToEnd, ASecondAppOpenDuringARedirectPingIsIgnored) {
    addOpenActionMonitor({{"gad_url_patterns", Value::array({"^https://127\\.0\\.0\\.1:[0-9]+/app/id[0-9]+$"})},
                          {"gad_match_redirect", true}});
    window_->tap(CGPoint{160, 25});
    // The two seconds before the answer keep the redirect ping running while the second open
    // arrives.
    const std::string slow = server().baseURL() + "/landing/slow?seconds=2";
    // The slow URL carries a query of its own, so it is encoded to remain a single value of to.
    inCreative("openApp('" + server().baseURL() + "/landing/redirect/0?to=' + encodeURIComponent('" + slow + "'))");
    // Guards the test itself: if the ping had already ended, the second open would be an ordinary
    // one and prove nothing about being ignored.
    ASSERT_TRUE(openMonitor_->URLRedirectInProgress());
    // The URL handler would accept this URL, so its absence from openedURLs() below comes from the
    // monitor and not from a refusal.
    inCreative("openApp('sonvaleapp://installed/second')");
    ASSERT_TRUE(adstest::waitUntil([&] { return !openedURLs().empty(); }));
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{slow}));
    EXPECT_FALSE(openMonitor_->URLRedirectInProgress());
    // The ignored open leaves no click either; the one counted belongs to the first.
    EXPECT_EQ(clicks_.count(), 1u);
}

TEST_F(ClickEndToEnd, TheStoreSheetShowsTheProductPage) {
    auto store = GADInAppStoreMonitor::make(ad_, adView_, adView_, protection_, {}, false);
    window_->tap(CGPoint{160, 25});
    inCreative("send('open?a=in_app_store&product_id=42')");
    auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(adstest::waitUntil(
        [&] {
            // The sheet may have no web view yet when it is first looked at, so that case counts
            // as not loaded.
            auto url = sheet->webView() ? sheet->webView()->URL() : std::nullopt;
            return url && url->absoluteString() == server().tlsBaseURL() + "/app/id42" && !sheet->webView()->isLoading();
        },
        30));
    for (int i = 0; i < 5; ++i) {
        clock_->advance(1);
        RunLoop::main().pump();
    }
    // The sheet must still be up after five seconds on the test clock: a product that loads keeps
    // its sheet, whereas a failing load closes it.
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), sheet);
    EXPECT_EQ(clicks_.count(), 1u);
}

TEST_F(ClickEndToEnd, APrefetchedStoreSheetShowsWithoutLoadingAgainAndLeavesTheCache) {
    std::vector<std::string> errors;
    GADSetErrorEventObserverForTesting([&](const std::string& message) { errors.push_back(message); });
    auto store = GADInAppStoreMonitor::make(ad_, adView_, adView_, protection_, {}, false);
    // The other tests in this file that load a product use 42. The server counts requests for the
    // whole program, so a product of its own lets this test compare with exact counts.
    const std::string product = "/app/id43";
    inCreative("send('fetchAppStore?product_id=43')");
    // The sheet enters the cache only when its load has succeeded, so a count of 1 also means that
    // the product page has been fetched. The message lists the errors seen, to tell a failed load
    // from a slow one.
    ASSERT_TRUE(adstest::waitUntil([&] { return store->cachedSheetCount() == 1; }, 30))
        << "errors: " << testing::PrintToString(errors) << ", product page asked " << server().requestCount(product);
    EXPECT_EQ(server().requestCount(product), 1u);
    EXPECT_FALSE(window_->rootViewController()->presentedViewController()) << "a prefetch shows nothing";
    EXPECT_EQ(clicks_.count(), 0u) << "and is no click";

    window_->tap(CGPoint{160, 25});
    inCreative("send('open?a=in_app_store&product_id=43')");
    auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet);
    // Showing the sheet takes it out of the cache, so one prefetch serves one open.
    EXPECT_EQ(store->cachedSheetCount(), 0u);
    for (int i = 0; i < 3; ++i) {
        clock_->advance(1);
        RunLoop::main().pump();
    }
    // The count is read after the clock has moved on, which gives a repeated load time to show
    // itself.
    EXPECT_EQ(server().requestCount(product), 1u) << "shown as it was loaded";
    EXPECT_EQ(clicks_.count(), 1u);

    // Gone from the cache: the next open of the product loads it afresh.
    sheet->dismissViewControllerAnimated(false, nullptr);
    RunLoop::main().pump();
    inCreative("send('open?a=in_app_store&product_id=43')");
    // The second request proves that the dismissed sheet was not put back in the cache.
    ASSERT_TRUE(adstest::waitUntil([&] { return server().requestCount(product) == 2; }, 30));
    // Only errors that begin with the sheet's class name fail the test, as a failed load is
    // reported that way; other messages are let through.
    for (const auto& error : errors) EXPECT_EQ(error.rfind("SKStoreProductViewController", 0), std::string::npos) << error;
}

TEST_F(ClickEndToEnd, APrefetchThatFailsSaysWhyAndCachesNothing) {
    std::vector<std::string> errors;
    GADSetErrorEventObserverForTesting([&](const std::string& message) { errors.push_back(message); });
    auto store = GADInAppStoreMonitor::make(ad_, adView_, adView_, protection_, {}, false);
    // "none" is not a number, so the load fails on the identifier itself.
    inCreative("send('fetchAppStore?product_id=none')");
    ASSERT_TRUE(adstest::waitUntil([&] { return !errors.empty(); }, 30));
    // The report is a fixed start followed by the text of the load's error. Comparing the whole
    // list also checks that it is sent once.
    EXPECT_EQ(errors, (std::vector<std::string>{"SKStoreProductViewController failed to load with error: "
                                                "The product identifier is missing or malformed."}));
    // The failed sheet is dropped, so a later open could not be given an empty one.
    EXPECT_EQ(store->cachedSheetCount(), 0u);
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
}

// The text as a query value of a deeplink+ URL.
std::string encodedQueryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == '/' || c == '?' || c == '=' || c == '&') {
            // Room for the percent sign, two hex digits and the closing zero.
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

TEST_F(ClickEndToEnd, DeeplinkPlusWithAnUnclaimedPrimaryPingsTheFallbackAndOpensIt) {
    auto deeplinks = GADOpenDeeplinkMonitor::make(ad_, adView_, adView_, protection_, false);
    const std::string fallback = server().baseURL() + "/fixtures/creatives/landing-links.html";
    auto encode = encodedQueryValue;
    // SetUp's URL handler refuses this primary, which makes the monitor turn to the fallback.
    // fallbackTrackingUrl is given twice on purpose: repeated parameters are all to be pinged, not
    // just the first or the last.
    std::string url = "deeplink+://navigate?primaryUrl=" + encode("sonvaleapp://missing/1") +
                      "&primaryTrackingUrl=" + encode(server().baseURL() + "/sink/ping/primary") +
                      "&fallbackUrl=" + encode(fallback) +
                      "&fallbackTrackingUrl=" + encode(server().baseURL() + "/sink/ping/fallback-1") +
                      "&fallbackTrackingUrl=" + encode(server().baseURL() + "/sink/ping/fallback-2");
    inCreative("navigate('" + url + "')");
    ASSERT_TRUE(adstest::waitUntil([&] {
        return server().requestCount("/sink/ping/fallback-1") == 1 && server().requestCount("/sink/ping/fallback-2") == 1;
    }));
    ASSERT_TRUE(adstest::waitUntil([&] { return !openedURLs().empty(); }));
    // Checked after both fallback pings and the open have been seen, so a ping of the primary
    // would have had time to arrive.
    EXPECT_EQ(server().requestCount("/sink/ping/primary"), 0u);
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{fallback}));
    EXPECT_EQ(clicks_.count(), 1u);
}

TEST_F(ClickEndToEnd, DeeplinkPlusWithAClaimedPrimaryPingsOnlyThePrimaryTrackingAndOpensIt) {
    auto deeplinks = GADOpenDeeplinkMonitor::make(ad_, adView_, adView_, protection_, false);
    // An http URL counts as claimed, because the URL handler refuses nothing outside the
    // sonvaleapp scheme.
    const std::string primary = server().baseURL() + "/fixtures/creatives/landing-links.html";
    // The sink paths differ from those of the test above, since the server's counts carry over
    // from one test to the next.
    std::string url = "deeplink+://navigate?primaryUrl=" + encodedQueryValue(primary) +
                      "&primaryTrackingUrl=" + encodedQueryValue(server().baseURL() + "/sink/ping/claimed-primary") +
                      "&fallbackUrl=" + encodedQueryValue(server().baseURL() + "/fixtures/creatives/landing.html") +
                      "&fallbackTrackingUrl=" + encodedQueryValue(server().baseURL() + "/sink/ping/claimed-fallback");
    inCreative("navigate('" + url + "')");
    ASSERT_TRUE(adstest::waitUntil([&] { return server().requestCount("/sink/ping/claimed-primary") == 1; }));
    ASSERT_TRUE(adstest::waitUntil([&] { return !openedURLs().empty(); }));
    // With the primary opened, the fallback is neither opened nor pinged, although both of its
    // URLs are valid.
    EXPECT_EQ(server().requestCount("/sink/ping/claimed-fallback"), 0u);
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{primary}));
    EXPECT_EQ(clicks_.count(), 1u);
}

TEST_F(ClickEndToEnd, AnHTTPTrackActionPingsItsURLOnce) {
    const std::string tracked = server().baseURL() + "/sink/ping/http-track";
    // No monitor is made in this test: tracking works without one and counts no click.
    inCreative("send('httpTrack?u=' + encodeURIComponent('" + tracked + "'))");
    // The wait takes one ping or more, so a second one is reported by the exact comparison below
    // and not as a timeout.
    ASSERT_TRUE(adstest::waitUntil([&] { return server().requestCount("/sink/ping/http-track") >= 1; }));
    EXPECT_EQ(server().requestCount("/sink/ping/http-track"), 1u);
    EXPECT_EQ(clicks_.count(), 0u);
}

TEST_F(ClickEndToEnd, SMSAndMailLinksOfTheCreativeReachTheComposers) {
    addOpenActionMonitor();
    window_->tap(CGPoint{160, 25});
    auto presented = [&] { return window_->rootViewController()->presentedViewController(); };
    inCreative("navigate('sms:+15550100,+15550111?body=Hello%20Sonvale')");
    // The result of the wait is not used: if nothing is presented, the cast gives null and the
    // assertion below reports it.
    adstest::waitUntil([&] { return presented() != nullptr; });
    auto message =
        std::dynamic_pointer_cast<MFMessageComposeViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(message);
    // The part before the question mark is split at the comma into two recipients, and the body's
    // %20 is decoded to a space.
    EXPECT_EQ(message->recipients(), (std::vector<std::string>{"+15550100", "+15550111"}));
    EXPECT_EQ(message->body(), "Hello Sonvale");
    // The composer has to be gone before the next link is followed, because the root view
    // controller presents one controller at a time. The wait below makes sure of it.
    message->dismissViewControllerAnimated(false, nullptr);
    adstest::waitUntil([&] { return presented() == nullptr; });

    inCreative("navigate('mailto:hello@sonvale.example?cc=a@x.example,b@x.example&subject=Hi&body=More%20please')");
    adstest::waitUntil([&] { return presented() != nullptr; });
    auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"hello@sonvale.example"}));
    EXPECT_EQ(mail->ccRecipients(), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_EQ(mail->subject(), "Hi");
    EXPECT_EQ(mail->messageBody(), "More please");
    // One click for each composer, and no leave, since both are sheets inside the application.
    EXPECT_EQ(clicks_.count(), 2u);
    EXPECT_EQ(leaves_.count(), 0u);
}

TEST_F(ClickEndToEnd, TheInlineBrowserUsesTheSystemBrowserSheet) {
    // The class registry is shared by the whole process; the static initialiser registers the
    // sheet classes once, however often the test is repeated.
    static const bool registered = [] {
        registerSheetClasses(ClassRegistry::shared());
        return true;
    }();
    (void)registered;
    addOpenActionMonitor();
    window_->tap(CGPoint{160, 25});
    const std::string landing = server().baseURL() + "/fixtures/creatives/landing-links.html";
    // The landing URL is encoded in the page, so it arrives as one value of u.
    inCreative("send('open?a=inline_browser&u=' + encodeURIComponent('" + landing + "'))");
    auto sheet = std::dynamic_pointer_cast<SFSafariViewController>(window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet);
    // This click is there without moving the clock, unlike that of the store sheet.
    ASSERT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", landing}}));
    EXPECT_TRUE(openedURLs().empty());
}

// The interaction types of the overlay notices so far, in order.
std::vector<std::string> interactionTypes(const NotificationRecorder& recorder) {
    // The types are kept in order of arrival, so comparing the whole list checks both what was
    // posted and when.
    std::vector<std::string> types;
    for (const auto& info : recorder.userInfos) types.push_back(info.at("interaction_type").stringValue());
    return types;
}

TEST_F(ClickEndToEnd, TheStoreOverlayTellsTheCreativeAndTheAdWhatBecomesOfIt) {
    auto store = GADInAppStoreMonitor::make(ad_, adView_, adView_, protection_, {}, false);
    NotificationRecorder interactions("com.zivire.mt.ad.overlay.interact.did", ad_);
    using Types = std::vector<std::string>;
    // The triggers are JSON inside a query value, so the page stringifies and encodes them. The
    // notice below carries them in parsed form, not as text.
    inCreative("send('presentStoreOverlay?product_id=42&c=1&url_ping_triggers=' + "
               "encodeURIComponent(JSON.stringify({skoverlay_triggered: ['shown']})))");
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions.count() == 1; }));
    EXPECT_EQ(interactionTypes(interactions), Types{"skoverlay_triggered"});
    const auto shown = interactions.withoutTimestamp(0);
    EXPECT_EQ(shown.at("app_id"), Value("42"));
    EXPECT_EQ(shown.at("url_ping_triggers"), *Value::fromJSON(R"({"skoverlay_triggered": ["shown"]})"));
    ASSERT_EQ(clicks_.count(), 1u) << "\"c\" records the click once the overlay is shown";
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", "iTunesApp:42"}}));

    // Closing at the creative's request ends in skoverlay_dismissed_prg; dismissing through the
    // scene, as below, ends in skoverlay_dismissed_user.
    inCreative("send('closeStoreOverlay')");
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions.count() == 2; }));
    EXPECT_EQ(interactionTypes(interactions), (Types{"skoverlay_triggered", "skoverlay_dismissed_prg"}));

    // Shown again, and closed by the user this time.
    inCreative("send('presentStoreOverlay?product_id=42')");
    // The recorder keeps earlier notices, so the counts waited for run on from the first showing:
    // 3 for this opening and 4 for its close.
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions.count() == 3; }));
    SKOverlay::dismissOverlayInScene(window_->windowScene());
    ASSERT_TRUE(adstest::waitUntil([&] { return interactions.count() == 4; }));
    EXPECT_EQ(interactionTypes(interactions), (Types{"skoverlay_triggered", "skoverlay_dismissed_prg",
                                                     "skoverlay_triggered", "skoverlay_dismissed_user"}));
    EXPECT_EQ(clicks_.count(), 1u) << "no \"c\", no click";

    // The creative's events go through the main queue: read them once the fourth is there.
    auto received = [&] {
        bool done = false;
        std::string text;
        adView_->webViewController()->webView()->evaluateJavaScript("JSON.stringify(window.received)", [&](Result<Value> r) {
            if (r.ok()) text = r->stringValue();
            done = true;
        });
        adstest::waitUntil([&] { return done; });
        return text;
    };
    // The text searched for needs a close followed by another open and close, so it can match only
    // when the fourth event is in the list.
    ASSERT_TRUE(adstest::waitUntil([&] { return received().find("Close\",\"onSKOverlayOpen\",\"onSKOverlayClose") != std::string::npos; }))
        << received();
    EXPECT_EQ(received(), R"(["onSKOverlayOpen","onSKOverlayClose","onSKOverlayOpen","onSKOverlayClose"])");
}

// A touch of the overlay's window counts as a stay once the overlay has stayed up that long with
// the application in front, and as a click before the background when the application leaves
// soon enough after it.
TEST_F(ClickEndToEnd, ATouchedOverlayCountsAStayAfterItsMinimumAndABackgroundClickWithinItsMaximum) {
    // The name UIWindow makes the plain windows created below count as the overlay's own. A touch
    // must last 3 s to be a stay, and the application must leave within 5 s of it for a background
    // click.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"overlay_window_name", Value("UIWindow")},
                                                            {"overlay_touch_to_dismiss_min_time", Value(3)},
                                                            {"overlay_touch_to_bg_max_time", Value(5)}});
    auto store = GADInAppStoreMonitor::make(ad_, adView_, adView_, protection_, {}, false);
    auto scene = window_->windowScene();
    using Types = std::vector<std::string>;
    struct Case {
        double backgroundAfter;
        Types posted;
    };
    // After 1 s the stay is not reached, but the background click is in time. After 4 s both
    // apply, as 4 lies between 3 and 5. After 6 s the stay has been counted and the background
    // comes too late.
    const Case cases[] = {
        {1, {"skoverlay_touched", "skoverlay_background", "skoverlay_click_background"}},
        {4, {"skoverlay_touched", "skoverlay_click_stay", "skoverlay_background", "skoverlay_click_background"}},
        {6, {"skoverlay_touched", "skoverlay_click_stay", "skoverlay_background"}},
    };
    // Keeps each round's window alive to the end of the test, so that none disappears while
    // notices are still being awaited.
    std::vector<std::shared_ptr<UIWindow>> overlayWindows;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "background " << c.backgroundAfter << " s after the touch");
        window_->makeKeyAndVisible();  // no overlay tracked yet: not a touch
        // A new recorder for each round, so its list starts empty.
        NotificationRecorder interactions("com.zivire.mt.ad.overlay.interact.did", ad_);
        inCreative("send('presentStoreOverlay?product_id=42')");
        ASSERT_TRUE(adstest::waitUntil([&] { return interactions.count() == 1; }));
        ASSERT_EQ(interactionTypes(interactions), Types{"skoverlay_triggered"});

        overlayWindows.push_back(UIWindow::makeWithWindowScene(scene));
        // Making this window key while an overlay is tracked is what the monitor takes for a
        // touch.
        overlayWindows.back()->makeKeyAndVisible();
        pump();
        clock_->advance(c.backgroundAfter);
        pump();
        scene->setActivationState(UISceneActivationState::Background);
        pump();
        clock_->advance(10);  // a stay still due would come now
        pump();
        Types posted = interactionTypes(interactions);
        // Drops skoverlay_triggered, which was checked above, so that the table lists only what
        // follows the touch.
        posted.erase(posted.begin());
        EXPECT_EQ(posted, c.posted);

        // The scene returns to the front before the overlay is closed. Both are needed for the
        // next round, which starts with window_ becoming key again and must find no overlay
        // tracked.
        scene->setActivationState(UISceneActivationState::ForegroundActive);
        pump();
        inCreative("send('closeStoreOverlay')");
        ASSERT_TRUE(adstest::waitUntil([&] { return interactionTypes(interactions).back() == "skoverlay_dismissed_prg"; }));
    }
}

// What the click entry of a click URL carries: its last query parameter's name, a token with an
// empty value.
Value::Dictionary clickEntryOf(const std::string& url) {
    const size_t start = url.rfind('&');
    if (start == std::string::npos) return {};
    std::string token = url.substr(start + 1);
    if (!token.empty() && token.back() == '=') token.pop_back();
    return GADTouchSignals::decodeToken(token).value_or(Value::Dictionary());
}

// The click signals of a click URL are those of the person's click that opened it: where it
// began, in window points, and that it began in the ad's view.
TEST_F(ClickEndToEnd, AClickURLOpenedOnAPersonsClickCarriesThatClicksTouch) {
    // The decorator returns the URL that is opened in place of the original; TearDown removes it.
    GADSetClickSignalsDecorator([](const URL& url, const std::shared_ptr<UIView>& view, const std::shared_ptr<GADAdContent>& ad) {
        return GADSpamSignalsForAdEvent(url, view, ad);
    });
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"as_domains", Value(R"(["127.0.0.1"])")}, {"gesture_view_api_enabled", Value(true)}});
    addOpenActionMonitor();
    const std::string landing = server().baseURL() + "/sink/ping/landing?ai=AB12";
    // Closes the quote that onClick() opens, so that encodeURIComponent runs in the page and the
    // landing URL, which has its own query, stays one value of u.
    onClick("open?a=app&u=' + encodeURIComponent('" + landing + "') + '");
    personClicks(CGPoint{100, 20});
    ASSERT_TRUE(adstest::waitUntil([&] { return !openedURLs().empty(); }, 30)) << "the person's click opened nothing";
    ASSERT_EQ(openedURLs().size(), 1u);
    const std::string opened = openedURLs()[0];
    // The landing URL must stay whole at the front, with the signals added as a further parameter.
    // Including the ampersand in the comparison checks that something was added.
    EXPECT_EQ(opened.rfind(landing + "&", 0), 0u) << opened;
    const Value::Dictionary entry = clickEntryOf(opened);
    // Missing entries are compared as an empty Value, so a lost signal shows up as a failed
    // expectation and the rest are still checked.
    EXPECT_EQ(entry.count("ai") ? entry.at("ai") : Value(), Value("AB12")) << opened;
    // The ad view starts at the window's origin, so the point clicked, (100, 20), is the same in
    // the window and in the view.
    EXPECT_EQ(entry.count("dl") ? entry.at("dl") : Value(), Value::array({Value(100.0), Value(20.0)}));
    // The frame of the ad's view as SetUp made it: origin (0, 0), 320 wide and 50 high.
    EXPECT_EQ(entry.count("vf") ? entry.at("vf") : Value(), Value::array({Value(0.0), Value(0.0), Value(320.0), Value(50.0)}));
    EXPECT_EQ(entry.count("vt") ? entry.at("vt") : Value(), Value(true));
}

// A creative that asks for its click signals as a person clicks it gets those of that click.
TEST_F(ClickEndToEnd, TheClickSignalsACreativeAsksForOnAPersonsClickAreThoseOfThatClick) {
    // Nothing is kept from this call, unlike the make() calls above, whose monitors the tests hold
    // themselves.
    GADAddClickMonitors(*ad_, ad_, adView_, protection_, {}, false);
    onClick("getClickSignals?event_id=e1&click_string=' + encodeURIComponent('c=1') + '");
    personClicks(CGPoint{110, 30});
    Value told;
    // Stores the list on each try, so that the checks below read the same answer that ended the
    // wait.
    ASSERT_TRUE(adstest::waitUntil([&] { return (told = answers()).isArray() && !told.asArray()->empty(); }, 30))
        << "the creative was told nothing";
    ASSERT_EQ(told.asArray()->size(), 1u) << told.toJSON();
    const Value& answer = told.asArray()->at(0);
    // Each answer is a pair of the message's name and its parameters, as onClick() stored them.
    ASSERT_EQ(answer.asArray()->at(0), Value("ruzClickSignalsReady")) << told.toJSON();
    const Value& parameters = answer.asArray()->at(1);
    EXPECT_EQ(*parameters.find("event_id"), Value("e1"));
    const Value* ms = parameters.find("ms");
    ASSERT_TRUE(ms) << told.toJSON();
    // The signals come as one token; decoding gives the entries compared below, with the
    // creative's click_string returned under c.
    const Value::Dictionary value = GADTouchSignals::decodeToken(ms->stringValue()).value_or(Value::Dictionary());
    EXPECT_EQ(value.count("c") ? value.at("c") : Value(), Value("c=1"));
    EXPECT_EQ(value.count("dl") ? value.at("dl") : Value(), Value::array({Value(110.0), Value(30.0)}));
    EXPECT_EQ(value.count("vf") ? value.at("vf") : Value(), Value::array({Value(0.0), Value(0.0), Value(320.0), Value(50.0)}));
}

// A deep link the creative opens by itself is refused; the same open on a person's click goes
// through, answered true, and is the ad's click.
TEST_F(ClickEndToEnd, ADeepLinkOpensOnlyOnAPersonsClick) {
    GADAddClickMonitors(*ad_, ad_, adView_, protection_, {}, false);
    onClick("open?a=deep_link&event_id=d1&u=' + encodeURIComponent('sonvaleapp://installed/deep') + '");
    // A click made by script runs the same handler as a person's click but brings no touch. The
    // refusal is still answered, with false for the URL, so the creative can react to it.
    creativeClicksItself();
    ASSERT_TRUE(adstest::waitUntil([&] { return answers().isArray() && answers().asArray()->size() == 1; }, 30));
    EXPECT_EQ(answers(), *Value::fromJSON(R"([["openDeepLink", {"sonvaleapp://installed/deep": false, "event_id": "d1"}]])"));
    EXPECT_TRUE(openedURLs().empty());
    EXPECT_EQ(clicks_.count(), 0u);

    personClicks(CGPoint{160, 25});
    // The list was not emptied in between, so the refused answer stays first and this one is found
    // at index 1.
    ASSERT_TRUE(adstest::waitUntil([&] { return answers().isArray() && answers().asArray()->size() == 2; }, 30))
        << answers().toJSON();
    EXPECT_EQ(answers().asArray()->at(1), *Value::fromJSON(R"(["openDeepLink", {"sonvaleapp://installed/deep": true, "event_id": "d1"}])"));
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"sonvaleapp://installed/deep"}));
    ASSERT_EQ(clicks_.count(), 1u);
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", "sonvaleapp://installed/deep"}}));
}

// The creative's own open of the store shows nothing; on a person's click the store sheet shows
// and the ad's click is recorded.
TEST_F(ClickEndToEnd, TheStoreSheetOpensOnlyOnAPersonsClick) {
    GADAddClickMonitors(*ad_, ad_, adView_, protection_, {}, false);
    onClick("open?a=in_app_store&product_id=42");
    auto sheet = [&] {
        return std::dynamic_pointer_cast<SKStoreProductViewController>(window_->rootViewController()->presentedViewController());
    };
    creativeClicksItself();
    // Gives a sheet time to appear, so that finding none below means the open was refused and not
    // merely late.
    clock_->advance(1);
    pump();
    EXPECT_FALSE(sheet());
    EXPECT_EQ(clicks_.count(), 0u);

    personClicks(CGPoint{160, 25});
    ASSERT_TRUE(adstest::waitUntil([&] { return sheet() != nullptr; }, 30)) << "the person's click showed no store";
    // The click follows the sheet's transition on the test clock, which stands still unless moved,
    // so each try of the wait advances it by a tenth of a second.
    ASSERT_TRUE(adstest::waitUntil([&] {
        clock_->advance(0.1);
        return clicks_.count() == 1;
    }, 30));
    EXPECT_EQ(clicks_.withoutTimestamp(0), (Value::Dictionary{{"url", "iTunesApp:42"}}));
}

}  // namespace
