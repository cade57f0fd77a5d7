// A web view on the terminal screen: drawn as its page's visible text with the page's controls
// as keys, a key pressing in the page as a person's touch, and the picture following the page's
// changes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/terminal/TerminalScreen.h"
#include "platform/web/WKWebView.h"

namespace {

using namespace platform;
using webtest::evaluate;
using webtest::loadAndWait;
using webtest::RecordingNavigationDelegate;
using webtest::waitFor;

const char* kForm = R"(<!doctype html><html><body style="margin:0; font: 16px sans-serif">
<p id="status">Consent needed</p>
<button id="accept" onclick="window.trusted = event.isTrusted; window.clicks = (window.clicks || 0) + 1;
  document.getElementById('status').textContent = 'Thanks ' + window.clicks">Accept</button>
<a href="consent://action?name=dismiss">Privacy</a>
<input type="checkbox" id="news">
<button disabled>Later</button>
<p style="display: none">Hidden words</p>
<p style="visibility: hidden">Invisible words</p>
<script>document.write('<p id="hostile"></p>');
document.getElementById('hostile').textContent = 'ab\u202Ecd \u001b[2J' + 'w'.repeat(50);</script>
<p>Row 1</p><p>Row 2</p><p>Row 3</p><p>Row 4</p><p>Row 5</p><p>Row 6</p><p>Row 7</p>
</body></html>)";

// The screen is made in SetUp but not started: each test loads its page first and then calls
// start(). Window, view and screen belong to the fixture, so a test may move the view or cover it
// without rebuilding anything.
class WebViewOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        // Cancelling the consent scheme lets a press on the link be seen as a decision while the
        // page stays loaded. An action without a URL has no scheme, compares unequal and is
        // allowed.
        delegate->policy = [](const WKNavigationAction& action) {
            auto scheme = action.request().url() ? action.request().url()->scheme() : std::nullopt;
            return scheme == "consent" ? WKNavigationActionPolicy::Cancel : WKNavigationActionPolicy::Allow;
        };
        webView->setNavigationDelegate(delegate);
        window->setHidden(false);
        window->addSubview(webView);
        TerminalScreen::Options options;
        options.columns = 40;  // 10 x 10 points a cell: the web view takes 40 x 10 cells
        options.rows = 80;
        options.mode = TerminalScreen::OutputMode::Plain;
        options.plainFrameInterval = 0;
        // Every frame is kept in order; the last one is what a terminal would be showing now, so
        // the tests look at written.back().
        options.write = [this](const std::string& frame) { written.push_back(frame); };
        screen = TerminalScreen::make(window, options);
    }
    void TearDown() override {
        // The screen's write callback holds this fixture, so the screen is stopped here, while
        // `written` still exists.
        screen->stop();
        webView->removeFromSuperview();
    }

    // Waits until the last frame written holds `text`.
    bool shows(const std::string& text) {
        // Only the newest frame counts, so text that was drawn once and has gone since does not
        // satisfy it. Gives false if the text has not appeared when the wait runs out, and copes
        // with no frame having been written yet.
        return waitFor([&] { return !written.empty() && written.back().find(text) != std::string::npos; });
    }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 400, 800));
    std::shared_ptr<WKWebView> webView = WKWebView::make(CGRectMake(0, 0, 400, 100));
    std::shared_ptr<RecordingNavigationDelegate> delegate = std::make_shared<RecordingNavigationDelegate>();
    std::shared_ptr<TerminalScreen> screen;
    std::vector<std::string> written;
};

TEST_F(WebViewOnTerminal, DrawsThePagesVisibleTextWithItsControlsClippedToTheFrame) {
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kForm));
    screen->start();
    ASSERT_TRUE(shows("Row 5")) << (written.empty() ? "nothing" : written.back());
    // Ten rows for the view's 100 points, then an empty row of the window below it. The word after
    // "abcd" is 53 characters, too long for what is left of that row, so it starts a new one and
    // is broken at 40 columns: "[2J" with 37 of the letters, then the other 13. The disabled
    // button is drawn without a key number.
    const std::string expected =
        "Consent needed\n"
        "[1 Accept] [2 →Privacy] [3 _] Later\n"
        "abcd\n"
        "[2Jwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
        "wwwwwwwwwwwww\n"
        "Row 1\n"
        "Row 2\n"
        "Row 3\n"
        "Row 4\n"
        "Row 5\n"
        "\n";
    EXPECT_TRUE(written.back().starts_with(expected)) << written.back();
    EXPECT_EQ(written.back().find("Row 6"), std::string::npos) << "text below the frame is clipped";
    // Both hidden paragraphs contain "words" and no visible text does, so one search covers
    // display: none and visibility: hidden.
    EXPECT_EQ(written.back().find("words"), std::string::npos) << "hidden text is not drawn";
    // The escape character is dropped while the "[2J" after it stays as ordinary text, so a page
    // cannot send the terminal a command to clear its screen.
    EXPECT_EQ(written.back().find('\x1b'), std::string::npos);
}

TEST_F(WebViewOnTerminal, KeysClickInThePageAndItsChangesAreRedrawn) {
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kForm));
    screen->start();
    ASSERT_TRUE(shows("[1 Accept]"));

    EXPECT_TRUE(screen->handleKey('1'));
    ASSERT_TRUE(shows("Thanks 1")) << "the page's handler ran and the change was drawn";
    // The page's handler stored event.isTrusted, which is true only for input from the engine. A
    // click dispatched by script would have left false here.
    auto clicked = evaluate(*webView, "[window.clicks, window.trusted]");
    ASSERT_TRUE(clicked.ok());
    EXPECT_EQ(clicked.value(), Value::array({Value(1), Value(true)})) << "one real click, as a person's";

    // The checkbox changes its label from "_" to "x". The frame shows what was drawn, the script
    // below what the page itself holds.
    EXPECT_TRUE(screen->handleKey('3'));
    ASSERT_TRUE(shows("[3 x]"));
    EXPECT_EQ(evaluate(*webView, "document.getElementById('news').checked").value(), Value(true));

    // Loading the page has already been decided once, so the press is recognised by the list
    // growing, not by its being non-empty.
    const size_t before = delegate->decisions.size();
    EXPECT_TRUE(screen->handleKey('2'));
    ASSERT_TRUE(waitFor([&] { return delegate->decisions.size() > before; }));
    EXPECT_EQ(delegate->decisions.back().url, "consent://action?name=dismiss");
    EXPECT_EQ(delegate->decisions.back().type, WKNavigationType::LinkActivated);
}

// A key for a page's control is a person's press on the page: a touch on the web view at the
// control, which the recognizers of the web view and its ancestors are offered.
TEST_F(WebViewOnTerminal, AKeyForAControlIsATouchOfferedToTheRecognizersOfThePagesViewAndItsAncestors) {
    auto container = UIView::make(CGRectMake(0, 200, 400, 300));
    window->addSubview(container);
    webView->setFrame(CGRectMake(0, 50, 400, 100));  // at (0, 250) in the window
    container->addSubview(webView);
    auto pageWatcher = webtest::watchTouches(*webView);
    auto containerWatcher = webtest::watchTouches(*container);
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kForm));
    screen->start();
    ASSERT_TRUE(shows("[1 Accept]"));
    // The button's centre in the page's own coordinates; `accept` is the global that a page gets
    // for an element with that id. This is where the touch is expected.
    auto box = evaluate(*webView, "const r = accept.getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]");
    ASSERT_TRUE(box.ok());

    EXPECT_TRUE(screen->handleKey('1'));
    ASSERT_TRUE(shows("Thanks 1")) << "the page still gets the click";
    // One press gives each recognizer one touch: it is offered to the view and to its ancestor,
    // and neither is offered it twice.
    ASSERT_EQ(pageWatcher->offered.size(), 1u);
    ASSERT_EQ(containerWatcher->offered.size(), 1u);
    // The container and the web view both begin at x = 0 in the window, so the page's x needs no
    // shift.
    EXPECT_DOUBLE_EQ(pageWatcher->offered[0].x, box.value().asArray()->at(0).doubleValue());
    // Touches are recorded in window coordinates: the container's 200 and the view's 50 inside it
    // put the page's top edge at 250.
    EXPECT_DOUBLE_EQ(pageWatcher->offered[0].y, 250 + box.value().asArray()->at(1).doubleValue());
}

TEST_F(WebViewOnTerminal, APageWhoseProcessEndedDrawsAsEmptyUntilTheNextLoad) {
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kForm));
    screen->start();
    ASSERT_TRUE(shows("[1 Accept]"));

    webView->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return delegate->has("terminate"); }));
    // The end is reported first and the empty picture follows with a later frame, so the text's
    // disappearance is waited for separately.
    ASSERT_TRUE(waitFor([&] { return written.back().find("Consent needed") == std::string::npos; })) << written.back();
    EXPECT_EQ(written.back().find("Accept"), std::string::npos) << written.back();
    EXPECT_FALSE(screen->handleKey('1')) << "a dead page has no controls";

    // The same view is used again: loading into it is all it takes to have a living page after its
    // process ended.
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>Next ad</p>"));
    ASSERT_TRUE(shows("Next ad"));
}

// The engine asks before a page is left only once a person has used it.
TEST_F(WebViewOnTerminal, APageAskingToStayIsLeftAllTheSame) {
    // The handler both prevents the default and returns a string, the two ways in which a page can
    // ask to be kept.
    ASSERT_TRUE(loadAndWait(*webView, *delegate, R"(<button onclick="window.touched = true">Touch</button>
<script>window.onbeforeunload = (event) => { event.preventDefault(); return 'Stay'; };</script>)"));
    screen->start();
    ASSERT_TRUE(shows("[1 Touch]"));
    EXPECT_TRUE(screen->handleKey('1'));
    // The press has to have reached the page before the next load, or the engine would not count
    // the page as used and the question would not arise. An evaluation that fails counts as not
    // yet.
    ASSERT_TRUE(waitFor([&] {
        auto touched = evaluate(*webView, "window.touched === true");
        return touched.ok() && touched.value() == Value(true);
    }));
    ASSERT_TRUE(loadAndWait(*webView, *delegate, "<p>Next ad</p>"));
    ASSERT_TRUE(shows("Next ad"));
}

TEST_F(WebViewOnTerminal, AWebProcessStuckInALoopIsEndedSomeSecondsAfterTheEngineCallsItUnresponsive) {
    ASSERT_TRUE(loadAndWait(*webView, *delegate, R"(<button onclick="for (;;) {}">Spin</button>)"));
    screen->start();
    ASSERT_TRUE(shows("[1 Spin]"));
    // The handler never returns, so nothing the page does can end this state: the terminate event
    // awaited below comes only from its process being ended.
    EXPECT_TRUE(screen->handleKey('1'));
    // The engine finds the page unresponsive after some seconds of real time, and the grace after
    // it runs on real time too.
    EXPECT_TRUE(waitFor([&] { return delegate->has("terminate"); }, 60));
}

TEST_F(WebViewOnTerminal, AnOpaqueSheetOverThePageHidesItsTextAndWhatCoversAllOfItTakesItsKeys) {
    ASSERT_TRUE(loadAndWait(*webView, *delegate, kForm));
    screen->start();
    ASSERT_TRUE(shows("Row 5"));
    // A sheet over the page's lower half (rows 5 on): the page's rows under it are not drawn.
    auto sheet = UIView::make(CGRectMake(0, 50, 400, 750));
    // The opaque background is what hides the text; the dimming view later in the test has an
    // alpha of 0.2 and lets it through. With 10 points a row, the sheet's top edge at 50 leaves
    // the rows from "Consent needed" to the last of the letters uncovered and hides "Row 1" and
    // everything after it.
    sheet->setBackgroundColor(UIColor::white());
    window->addSubview(sheet);
    ASSERT_TRUE(waitFor([&] { return written.back().find("Row") == std::string::npos; })) << written.back();
    // The controls are on the second row, above the sheet, so they keep their keys while other
    // parts of the page are covered.
    EXPECT_NE(written.back().find("[1 Accept]"), std::string::npos) << written.back();
    // Searching without the first letter also catches a row of which only the first cell was drawn
    // over.
    EXPECT_EQ(written.back().find("ow 2"), std::string::npos) << written.back();

    // A dimming view over the whole window (an alert's): the page's text shows through it, but
    // its controls cannot be reached.
    sheet->removeFromSuperview();
    auto dim = UIView::make(window->bounds());
    dim->setBackgroundColor(UIColor::black().withAlphaComponent(0.2));
    window->addSubview(dim);
    ASSERT_TRUE(waitFor([&] { return written.back().find("[1 Accept]") == std::string::npos; })) << written.back();
    // The text is looked for without its first letter, so the check holds even if that cell shows
    // something else.
    EXPECT_NE(written.back().find("ow 3"), std::string::npos) << written.back();
    EXPECT_FALSE(screen->handleKey('1'));
    dim->removeFromSuperview();
    ASSERT_TRUE(shows("[1 Accept]"));
    EXPECT_TRUE(screen->handleKey('1'));
    // The count is 1, not 2: the key refused under the dimming view did not reach the page later
    // either.
    ASSERT_TRUE(shows("Thanks 1"));
}

}  // namespace
