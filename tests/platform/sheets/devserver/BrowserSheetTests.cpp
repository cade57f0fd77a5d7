// The browser sheet showing a devserver page: its first load, Done with its callback, Reload
// and Share.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sheets/SFSafariViewController.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/web/WKWebView.h"
#include "tests/platform/sheets/devserver/SheetTestSupport.h"

namespace platform {
namespace {

// Presents an SFSafariViewController on pages of the local devserver and works it through its own
// buttons. Two kinds of waiting are mixed: page loads are real work and need waitFor(), while
// transitions follow the test clock and need advance(). The recorder keeps the delegate's calls in
// order, so the tests can check both what was reported and that nothing was reported twice. The
// window and the recorder are fixture members, set up or attached by present(), and stay available
// to the test body after it returns.
class BrowserRecorder : public SFSafariViewControllerDelegate {
public:
    std::vector<std::string> events;
    void safariViewControllerDidCompleteInitialLoad(SFSafariViewController&, bool ok) override {
        events.push_back(ok ? "loaded" : "failed");
    }
    void safariViewControllerDidFinish(SFSafariViewController&) override { events.push_back("finished"); }
};

class BrowserSheet : public testing::SheetTest {
protected:
    std::shared_ptr<SFSafariViewController> present(const std::string& url) {
        window_ = makeWindow();
        auto browser = std::make_shared<SFSafariViewController>(*URL::fromString(url));
        browser->setDelegate(recorder_);
        window_->rootViewController()->presentViewController(browser, false);
        pump();
        return browser;
    }
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<BrowserRecorder> recorder_ = std::make_shared<BrowserRecorder>();
};

TEST_F(BrowserSheet, LoadsADevserverPageAndDoneDismissesWithItsCallback) {
    auto browser = present(server_->tlsBaseURL() + "/app/id42");
    ASSERT_TRUE(waitFor([&] { return !recorder_->events.empty(); }));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"loaded"});
    // The title is awaited separately because it may reach the web view after the load has been
    // reported.
    EXPECT_TRUE(waitFor([&] { return browser->webView()->title() == "App 42"; }));
    EXPECT_EQ(server_->requestCount("/app/id42"), 1u);

    ASSERT_TRUE(tapControlNamed(*window_, "Done"));
    EXPECT_EQ(recorder_->events.size(), 1u) << "the callback waits for the dismissal";
    // Runs the dismissal's animation to its end; only then does the delegate hear "finished" and
    // the presenter let go of the sheet.
    advance(kTransitionDuration);
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"loaded", "finished"}));
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(BrowserSheet, ReloadLoadsThePageAgainAndShareOffersItsURL) {
    auto browser = present(server_->tlsBaseURL() + "/app/id7");
    // Waiting for isLoading() to clear as well keeps the reload from starting while the first load
    // is still under way.
    ASSERT_TRUE(waitFor([&] { return !recorder_->events.empty() && !browser->webView()->isLoading(); }));
    ASSERT_TRUE(tapControlNamed(*window_, "Reload"));
    // The server's count is the proof of a reload, since the recorder stays silent about later
    // loads.
    ASSERT_TRUE(waitFor([&] { return server_->requestCount("/app/id7") == 2; }));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"loaded"}) << "only the first load is reported";

    // The log of shared items is static and could still hold entries from elsewhere.
    UIActivityViewController::clearSharedItemsLog();
    ASSERT_TRUE(tapControlNamed(*window_, "Share"));
    advance(kTransitionDuration);
    // The share sheet is presented by the browser sheet, so it is found there and not on the
    // window's root controller.
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(browser->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->itemTexts(), std::vector<std::string>{server_->tlsBaseURL() + "/app/id7"});
}

TEST_F(BrowserSheet, AFailedFirstLoadIsReported) {
    std::string gone;
    {
        // This server runs only long enough to yield a URL with a real port. It is destroyed at
        // the end of the block, so by the time the page is requested nothing answers there and the
        // load fails.
        devserver::DevServer closed;
        ASSERT_TRUE(closed.start());
        gone = closed.tlsBaseURL() + "/app/id9";
    }
    present(gone);
    ASSERT_TRUE(waitFor([&] { return !recorder_->events.empty(); }));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"failed"});
}

// The page's process ends while the sheet shows it: Reload brings the page back in a new
// process (the engine may take it from its cache), and the first load stays the only one
// reported.
TEST_F(BrowserSheet, APageWhoseProcessEndsComesBackOnReload) {
    const std::string page = server_->tlsBaseURL() + "/app/id5";
    auto browser = present(page);
    ASSERT_TRUE(waitFor([&] { return !recorder_->events.empty() && !browser->webView()->isLoading(); }));
    ASSERT_EQ(browser->webView()->title(), "App 5");

    browser->webView()->terminateWebContentProcess();
    ASSERT_TRUE(tapControlNamed(*window_, "Reload"));
    // Not loading is not enough by itself, since a view that has lost its page may be idle too;
    // the URL must be the page's again. Requests are not counted, because a cached page would
    // cause none.
    ASSERT_TRUE(waitFor([&] {
        auto shown = browser->webView()->URL();
        return !browser->webView()->isLoading() && shown && shown->absoluteString() == page;
    }));
    std::optional<Result<Value>> title;
    // Running a script needs a live page process, so this answer shows more than a title the view
    // might have kept from before.
    browser->webView()->evaluateJavaScript("document.title", [&](Result<Value> result) { title = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return title.has_value(); }));
    ASSERT_TRUE(title->ok()) << title->error().localizedDescription();
    EXPECT_EQ(title->value(), Value("App 5"));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"loaded"});
}

}  // namespace
}  // namespace platform
