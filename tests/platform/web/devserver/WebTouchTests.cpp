// A touch delivered through the window reaches the page as real input: its click handlers run and
// the engine counts the user gesture that a page needs to open a window.

#include <gtest/gtest.h>

#include "DevServerWebSupport.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using namespace platform;
using namespace webtest;

class WindowRequests : public WKUIDelegate {
public:
    std::vector<std::string> urls;
    std::vector<bool> gestures;
    std::shared_ptr<WKWebView> webViewCreateWebViewWithConfiguration(WKWebView&, const WKWebViewConfiguration&,
                                                                     const WKNavigationAction& action) override {
        urls.push_back(action.request().url() ? action.request().url()->absoluteString() : "");
        gestures.push_back(action.isUserGesture());
        return nullptr;
    }
};

const char* kButtonPage = R"(<!doctype html><title>tap</title>
<style>body { margin: 0 } #b { position: absolute; left: 40px; top: 100px; width: 200px; height: 80px }</style>
<button id="b">open</button>
<script>
window.clicks = [];
window.openedWithoutTap = window.open('/landing') !== null;
document.getElementById('b').addEventListener('click', (e) => {
  window.clicks.push([e.isTrusted, e.clientX, e.clientY]);
  window.open('/landing');
});
</script>)";

// The button page in a web view at (20, 50) in a shown window.
class WebTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        pages.page("/tap", kButtonPage);
        window->setHidden(false);  // a window takes touches once shown
        window->addSubview(view.webView);
        view.webView->setUIDelegate(ui);
        ASSERT_TRUE(loadURLAndWait(view, pages.server().tlsBaseURL() + "/tap"));
    }

    DevServerPages pages;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 400, 800));
    RecordedWebView view = makeRecordedWebView({}, CGRectMake(20, 50, 320, 480));
    std::shared_ptr<WindowRequests> ui = std::make_shared<WindowRequests>();
};

TEST_F(WebTouchTest, ATapRunsTheClickHandlerAndAllowsAWindowThatIsRefusedWithoutOne) {
    // The page's own script is no user gesture: its window was refused before the delegate heard
    // of it. (A script the application evaluates counts as one, as on the phone.)
    auto refused = evaluate(*view.webView, "window.openedWithoutTap");
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.value(), Value(false));
    EXPECT_TRUE(ui->urls.empty());

    // Window point (80, 200) is (60, 150) in the web view: inside the button.
    EXPECT_EQ(window->tap(CGPointMake(80, 200)), view.webView);
    ASSERT_TRUE(waitFor([&] { return !ui->urls.empty(); }));
    EXPECT_EQ(ui->urls, std::vector<std::string>{pages.server().tlsBaseURL() + "/landing"});
    EXPECT_EQ(ui->gestures, std::vector<bool>{true});
    auto clicks = evaluate(*view.webView, "window.clicks");
    ASSERT_TRUE(clicks.ok());
    EXPECT_EQ(clicks.value(), Value::array({Value::array({Value(true), Value(60), Value(150)})}));

    // A tap beside the button clicks nothing.
    window->tap(CGPointMake(300, 600));
    auto after = evaluate(*view.webView, "window.clicks.length");
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(), Value(1));
    EXPECT_EQ(ui->urls.size(), 1u);
}

TEST_F(WebTouchTest, ACancelledTouchClicksNothing) {
    ASSERT_TRUE(evaluate(*view.webView, "window.downs = 0; document.getElementById('b')"
                                        ".addEventListener('mousedown', () => window.downs++); 1").ok());

    auto touch = window->beginTouch(CGPointMake(80, 200));
    window->cancelTouch(touch);
    auto seen = evaluate(*view.webView, "[window.downs, window.clicks.length]");
    ASSERT_TRUE(seen.ok());
    EXPECT_EQ(seen.value(), Value::array({Value(1), Value(0)}));
}

}  // namespace
