// Web views against the devserver: history, the website data store's cookies, the scroll view
// following the document, snapshots with pixels, and media suspended and resumed.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devserver/DevServer.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebsiteDataStore.h"

namespace {

using namespace platform;

// The default website data store lives under the data root of its first use, once per process:
// a fresh root for this whole program, so that nothing lands in the user's folders.
class DataRootEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this before the first test, so the root is in place before any test body can
    // ask for the default store.
    void SetUp() override { root_ = std::make_unique<TemporaryDataRoot>(); }
    // Dropping the root here, after the last test, ends it while the program still runs instead of
    // leaving it to static destruction.
    void TearDown() override { root_.reset(); }

private:
    std::unique_ptr<TemporaryDataRoot> root_;
};
// Registration happens during static initialization, ahead of the test run. GoogleTest takes
// ownership of the environment and deletes it, so the plain `new` has no matching `delete` here.
const auto* const kDataRoot = ::testing::AddGlobalTestEnvironment(new DataRootEnvironment);

// A file that cannot be opened reads as empty text, so a caller can poll for content before the
// file exists.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits by running the main run loop, so callbacks delivered there can make the condition true.
// False means that the seconds passed first, and callers must check it before they use what they
// waited for.
bool waitFor(const std::function<bool()>& condition, double seconds = 30) {
    return RunLoop::main().runUntil(condition, seconds);
}

// Counts how navigations end. One instance serves all the views of a test, so the numbers are
// totals over those views and never go back to zero; waiting code compares with a count taken
// earlier.
class Finishes : public WKNavigationDelegate {
public:
    int finished = 0;
    int failed = 0;
    void webViewDidFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override { ++finished; }
    // WebKit reports a failure before the page is committed here and a later one through
    // webViewDidFailNavigation. Both feed one counter, so a waiting load ends in either case.
    void webViewDidFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const Error&) override {
        ++failed;
    }
    void webViewDidFailNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const Error&) override { ++failed; }
};

// A mono 8-bit WAV of `seconds` of silence at 8 kHz.
std::string silentWAV(int seconds) {
    // One byte per sample in one channel, so this is also the length of the data in bytes: 16000
    // for two seconds.
    const uint32_t samples = 8000u * static_cast<uint32_t>(seconds);
    std::string out;
    // WAV numbers are little-endian, so the low byte goes first whatever the host's own order:
    // 8000 (0x1f40) is written as 40 1f 00 00.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff)); };
    out += "RIFF";
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8
    // of the data chunk's header, then the samples. Two seconds give 16036.
    u32(36 + samples);
    out += "WAVEfmt ";
    // The format chunk holds 16 bytes: PCM (1), one channel, 8000 samples a second, 8000 bytes a
    // second, 1 byte per frame, 8 bits per sample. The rates and sizes must agree with each other
    // and with the sample count above.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out += "data";
    u32(samples);
    // 8-bit WAV samples are unsigned with their midpoint at 128, so silence is 128; zeros would be
    // the lowest level.
    out.append(samples, static_cast<char>(128));
    return out;
}

// GoogleTest builds a new fixture for each test, so every test gets its own server, cookie store
// and navigation counts.
class WebViewPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        // The captured word becomes both title and text: /pages/one has the title "one", by which
        // the history test tells which page is showing.
        server_.addRoute("GET", R"(/pages/(\w+))", [](const devserver::Request& request, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            response.body = "<title>" + request.matches[1] + "</title><p>" + request.matches[1] + "</p>";
        });
        server_.addRoute("GET", "/long", [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            // With margins at zero the document is exactly 5000 high, and its 100 px content is
            // narrower than the view, so the content width is the view's own.
            response.body = "<style>html, body { margin: 0; padding: 0 } #tall { width: 100px; height: 5000px }</style>"
                            "<div id=tall></div>";
        });
        server_.addRoute("GET", "/colours", [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            response.body = "<style>html, body { margin: 0; background: rgb(255, 0, 0) }"
                            "#box { position: absolute; left: 200px; top: 100px; width: 50px; height: 40px;"
                            " background: rgb(0, 0, 255) }</style><div id=box></div>";
        });
        server_.addRoute("GET", "/media/page", [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            // The scripts in the tests reach this element as plain `a`, since an element's id is
            // also a global name in the page.
            response.body = "<audio id=a loop preload=auto src=/media/silence.wav></audio>";
        });
        // The page plays on its own, without a user's action (scripts sent by the app count as one).
        server_.addRoute("GET", "/media/autoplay", [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            // `outcome` settles to 'playing' or to the name of the error. As the rejection is
            // turned into a value, a test can await it without a throw.
            response.body = "<audio id=a loop src=/media/silence.wav></audio>"
                            "<script>window.outcome = a.play().then(() => 'playing', e => e.name)</script>";
        });
        server_.addRoute("GET", "/media/silence.wav", [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "audio/wav";
            response.body = silentWAV(2);
        });
        ASSERT_TRUE(server_.start());
        // A store in memory keeps cookies off the disk and out of other tests. Views made from
        // configuration_ share it.
        configuration_.setWebsiteDataStore(WKWebsiteDataStore::nonPersistentDataStore());
    }

    // The view is made with configuration_ as it stands at the call, so a test that needs other
    // settings changes them first. The shared delegate is what lets load() see the view's
    // navigations end.
    std::shared_ptr<WKWebView> makeView(CGRect frame = CGRectMake(0, 0, 320, 480)) {
        auto webView = WKWebView::make(frame, configuration_);
        webView->setNavigationDelegate(delegate_);
        return webView;
    }

    // Loads a path of the test server and waits for the navigation to end. The path must form a
    // valid URL, as the parsed result is dereferenced unchecked. Failures are not reset, so after
    // one failed navigation every later load in the same test returns false.
    bool load(WKWebView& webView, const std::string& path) {
        // Taken before the request starts: with one page finished already, the wait needs a count
        // of 2 and cannot be satisfied by the earlier load.
        const int before = delegate_->finished;
        webView.loadRequest(URLRequest(*URL::fromString(server_.tlsBaseURL() + path)));
        return waitFor([&] { return delegate_->finished > before || delegate_->failed > 0; }) &&
               delegate_->failed == 0;
    }

    // Scripts of one view run in the order they were sent, after what the view sent the page
    // before them (scrolling, media): their answers see its effect.
    Result<Value> evaluate(WKWebView& webView, const std::string& script) {
        // The callback shares ownership of the slot, so an answer that comes after the wait has
        // given up still writes to live memory.
        auto answer = std::make_shared<std::optional<Result<Value>>>();
        webView.evaluateJavaScript(script, [answer](Result<Value> r) { *answer = std::move(r); });
        // A missing answer becomes an error result, so callers can check ok() for both a script
        // that failed and one that never answered.
        if (!waitFor([&] { return answer->has_value(); })) return Error::withDescription("Test", 1, "no answer");
        return **answer;
    }

    // Unlike evaluate(), this takes the body of an async function: it may use `await`, needs an
    // explicit `return`, and answers when the returned promise settles.
    Result<Value> callAsync(WKWebView& webView, const std::string& body) {
        auto answer = std::make_shared<std::optional<Result<Value>>>();
        webView.callAsyncJavaScript(body, {}, nullptr, nullptr, [answer](Result<Value> r) { *answer = std::move(r); });
        if (!waitFor([&] { return answer->has_value(); })) return Error::withDescription("Test", 1, "no answer");
        return **answer;
    }

    // Cuts the server's base URL off by length, without comparing it, so the view must be showing
    // a page of this server. A view with no URL gives an empty string.
    std::string path(const WKWebView& webView) const {
        auto url = webView.URL();
        return url ? url->absoluteString().substr(server_.tlsBaseURL().size()) : "";
    }

    // Members are destroyed in reverse order, so the server outlives the configuration and the
    // delegate held here.
    devserver::DevServer server_;
    WKWebViewConfiguration configuration_;
    std::shared_ptr<Finishes> delegate_ = std::make_shared<Finishes>();
};

TEST_F(WebViewPageTest, HistoryGoesBackAndForwardAndAnnouncesWhatIsPossible) {
    auto webView = makeView();
    std::vector<std::string> changes;
    // Only new values are asked for, so the list starts empty and records changes, not the flags'
    // state at the start.
    auto backs = webView->observe("canGoBack", KeyValueObservingOptions::New, [&](const KeyValueChange& c) {
        changes.push_back(std::string("back ") + (c.newValue->boolValue() ? "yes" : "no"));
    });
    auto forwards = webView->observe("canGoForward", KeyValueObservingOptions::New, [&](const KeyValueChange& c) {
        changes.push_back(std::string("forward ") + (c.newValue->boolValue() ? "yes" : "no"));
    });
    // With no history there is nowhere to go: the null result says that no navigation was started,
    // so there is nothing to wait for.
    EXPECT_EQ(webView->goBack(), nullptr);
    EXPECT_EQ(webView->goForward(), nullptr);
    ASSERT_TRUE(load(*webView, "/pages/one"));
    EXPECT_FALSE(webView->canGoBack());
    ASSERT_TRUE(load(*webView, "/pages/two"));
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());
    // The first load changes neither flag and the second only canGoBack. Comparing the whole list
    // also catches a notice sent without a change.
    EXPECT_EQ(changes, std::vector<std::string>{"back yes"});

    // The count is taken before goBack() so that the finish of this navigation is the one waited
    // for.
    int finished = delegate_->finished;
    ASSERT_NE(webView->goBack(), nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate_->finished > finished; }));
    EXPECT_EQ(path(*webView), "/pages/one");
    EXPECT_FALSE(webView->canGoBack());
    EXPECT_TRUE(webView->canGoForward());
    EXPECT_EQ(evaluate(*webView, "document.title").value(), Value("one"));

    finished = delegate_->finished;
    ASSERT_NE(webView->goForward(), nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate_->finished > finished; }));
    EXPECT_EQ(path(*webView), "/pages/two");
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());
    // Each step flips both flags, and the back flag is announced first: going back adds "back no",
    // "forward yes", and going forward adds "back yes", "forward no".
    EXPECT_EQ(changes, (std::vector<std::string>{"back yes", "back no", "forward yes", "back yes", "forward no"}));
    EXPECT_EQ(webView->valueForKey("canGoBack"), Value(true));
}

TEST_F(WebViewPageTest, CookiesSetByAPageAreInTheStoreAndAreDeletedByDomain) {
    auto webView = makeView();
    ASSERT_TRUE(load(*webView, "/cookies/set?server=1&other=2"));
    // Adds a third cookie from script. Waiting for the answer means that the page has run the
    // assignment before the store is read.
    ASSERT_TRUE(evaluate(*webView, "document.cookie = 'page=3; path=/'; document.cookie").ok());

    auto& cookies = configuration_.websiteDataStore()->httpCookieStore();
    auto all = [&] {
        auto got = std::make_shared<std::optional<std::vector<HTTPCookie>>>();
        cookies.getAllCookies([got](std::vector<HTTPCookie> list) { *got = std::move(list); });
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
        // return one. After a timeout the fallback below gives an empty list.
        EXPECT_TRUE(waitFor([&] { return got->has_value(); }));
        auto list = got->value_or(std::vector<HTTPCookie>{});
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.name + "=" + c.value + " " + c.domain + c.path);
        std::sort(out.begin(), out.end());
        return std::make_pair(out, list);
    };
    auto [names, list] = all();
    EXPECT_EQ(names, (std::vector<std::string>{"other=2 127.0.0.1/", "page=3 127.0.0.1/", "server=1 127.0.0.1/"}));

    // A cookie set from outside reaches the page.
    HTTPCookie outside;
    outside.name = "outside";
    outside.value = "4";
    outside.domain = "127.0.0.1";
    // The completion writes to this local by reference, so the wait below must see it before the
    // test goes on.
    bool set = false;
    cookies.setCookie(outside, [&] { set = true; });
    ASSERT_TRUE(waitFor([&] { return set; }));
    // The store answers once it holds the cookie; the page's process learns of it a moment later.
    const auto pageCookies = [&] { return evaluate(*webView, "document.cookie.split('; ').sort().join(' ')").value(); };
    EXPECT_TRUE(waitFor([&] { return pageCookies() == Value("other=2 outside=4 page=3 server=1"); }));
    EXPECT_EQ(pageCookies(), Value("other=2 outside=4 page=3 server=1"));

    // Deleting every cookie whose domain is in the host leaves none, for the page too.
    std::tie(names, list) = all();
    int deleted = 0;
    for (const auto& c : list) {
        // The test asks whether the host contains the cookie's domain, not the reverse. Deletions
        // complete separately, so each one adds to the count.
        if (std::string("127.0.0.1").find(c.domain) != std::string::npos) cookies.deleteCookie(c, [&] { ++deleted; });
    }
    // Four cookies are expected: other, outside, page and server.
    ASSERT_TRUE(waitFor([&] { return deleted == 4; }));
    EXPECT_TRUE(all().first.empty());
    // As with setting, the page's process learns of the deletion a moment after the store.
    EXPECT_TRUE(waitFor([&] { return evaluate(*webView, "document.cookie").value() == Value(""); }));
}

TEST_F(WebViewPageTest, StoresKeepTheirCookiesApart) {
    auto webView = makeView();
    ASSERT_TRUE(load(*webView, "/cookies/set?mine=1"));
    WKWebViewConfiguration otherConfiguration;
    otherConfiguration.setWebsiteDataStore(WKWebsiteDataStore::nonPersistentDataStore());
    auto other = WKWebView::make(CGRectMake(0, 0, 320, 480), otherConfiguration);
    // load() waits on delegate_, so a view made outside makeView() must be given it too, or its
    // loads would never be seen to finish.
    other->setNavigationDelegate(delegate_);
    ASSERT_TRUE(load(*other, "/pages/plain"));
    EXPECT_EQ(evaluate(*other, "document.cookie").value(), Value(""));
    // A new view on the first configuration sees the cookie, which shows that cookies belong to
    // the store and not to the view that received them.
    auto sameStore = makeView();
    ASSERT_TRUE(load(*sameStore, "/pages/plain"));
    EXPECT_EQ(evaluate(*sameStore, "document.cookie").value(), Value("mine=1"));
    EXPECT_FALSE(configuration_.websiteDataStore()->isPersistent());
    EXPECT_TRUE(WKWebsiteDataStore::defaultDataStore()->isPersistent());
}

TEST_F(WebViewPageTest, TheScrollViewFollowsTheDocument) {
    // Shown in a window: a hidden page reports at its loads only, as its scroll and resize events
    // wait for the rendering updates that a hidden page does not get.
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto webView = makeView();
    window->addSubview(webView);
    auto& scrollView = webView->scrollView();
    ASSERT_TRUE(load(*webView, "/long"));
    // The size comes from the page's process and may arrive after the load has finished, so it is
    // waited for.
    ASSERT_TRUE(waitFor([&] { return scrollView.contentSize().height == 5000; }))
        << scrollView.contentSize().width << " x " << scrollView.contentSize().height;
    EXPECT_EQ(scrollView.contentSize().width, 320);
    EXPECT_EQ(scrollView.contentOffset(), CGPointMake(0, 0));

    // Setting the offset scrolls the page; the page's own scrolling comes back.
    scrollView.setContentOffset(CGPointMake(0, 1200));
    // No wait is needed: the script is sent after the scroll, so its answer already includes it.
    EXPECT_EQ(evaluate(*webView, "window.scrollY").value(), Value(1200));
    ASSERT_TRUE(evaluate(*webView, "window.scrollTo(0, 300); window.scrollY").ok());
    // In this direction the page reports on its own, and the script's answer may come before the
    // view's offset has changed.
    ASSERT_TRUE(waitFor([&] { return scrollView.contentOffset() == CGPointMake(0, 300); }))
        << scrollView.contentOffset().y;
    // Past the end, the page decides where it stops: 5000 - 480.
    scrollView.setContentOffset(CGPointMake(0, 9000));
    ASSERT_TRUE(waitFor([&] { return scrollView.contentOffset() == CGPointMake(0, 4520); }))
        << scrollView.contentOffset().y;

    // The document grows: so does the content size.
    ASSERT_TRUE(evaluate(*webView, "document.getElementById('tall').style.height = '6000px'; 0").ok());
    ASSERT_TRUE(waitFor([&] { return scrollView.contentSize().height == 6000; })) << scrollView.contentSize().height;

    // Without scrolling enabled, the offset can still be set.
    scrollView.setScrollEnabled(false);
    EXPECT_FALSE(scrollView.isScrollEnabled());
    // Disabling scrolling is about the user's gestures; an offset set by the application must
    // still reach the page.
    scrollView.setContentOffset(CGPointMake(0, 10));
    EXPECT_EQ(evaluate(*webView, "window.scrollY").value(), Value(10));
    scrollView.setScrollsToTop(false);
    EXPECT_FALSE(scrollView.scrollsToTop());
}

TEST_F(WebViewPageTest, ASnapshotHoldsThePagesPixels) {
    auto webView = makeView(CGRectMake(0, 0, 300, 200));
    ASSERT_TRUE(load(*webView, "/colours"));
    std::optional<Result<std::shared_ptr<UIImage>>> snapshot;
    webView->takeSnapshot([&](Result<std::shared_ptr<UIImage>> image) { snapshot = std::move(image); });
    ASSERT_TRUE(waitFor([&] { return snapshot.has_value(); }));
    ASSERT_TRUE(snapshot->ok()) << snapshot->error().localizedDescription();
    const auto& image = snapshot->value();
    // A 300 by 200 view gives as many pixels at scale 1, so page coordinates serve directly as
    // pixel coordinates below.
    ASSERT_EQ(image->pixelWidth(), 300);
    ASSERT_EQ(image->pixelHeight(), 200);
    EXPECT_EQ(image->scale(), 1);
    ASSERT_TRUE(image->cgImage());
    auto pixel = [&](long x, long y) {
        const auto& p = image->cgImage()->rgba();
        // Rows run from the top, four bytes to a pixel: (225, 120) is at (120 * 300 + 225) * 4 =
        // 144900.
        const size_t i = static_cast<size_t>(y * image->pixelWidth() + x) * 4;
        return std::vector<int>{p[i], p[i + 1], p[i + 2], p[i + 3]};
    };
    EXPECT_EQ(pixel(10, 10), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(225, 120), (std::vector<int>{0, 0, 255, 255}));
    // This point and the next lie on either side of the box's top left corner at (200, 100), so a
    // picture shifted or scaled by even one pixel fails.
    EXPECT_EQ(pixel(199, 99), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(200, 100), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(WebViewPageTest, AViewsSnapshotHoldsThePageAsLastDrawnAtOnce) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 400, 600));
    auto holder = UIView::make(CGRectMake(20, 30, 300, 200));
    // The web view covers the whole holder, so green in a snapshot would mean that the page is
    // missing from it.
    holder->setBackgroundColor(UIColor::colorWithRGBA(0, 1, 0));
    window->addSubview(holder);
    auto webView = makeView(CGRectMake(0, 0, 300, 200));
    holder->addSubview(webView);
    // A view over the page stays over it in the picture.
    auto badge = UIView::make(CGRectMake(0, 0, 20, 20));
    // Black occurs neither in the page nor in the holder, so it can only come from this view.
    badge->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0));
    holder->addSubview(badge);
    ASSERT_TRUE(load(*webView, "/colours"));

    // The colour of a point of the holder in a snapshot taken now.
    auto shown = [&](CGPoint point) -> std::vector<int> {
        // False asks for what is on screen now, without waiting for pending changes. The page may
        // therefore be absent from early snapshots.
        auto snapshot = holder->snapshotViewAfterScreenUpdates(false);
        const auto& image = snapshot ? snapshot->layer()->contents() : nullptr;
        // An empty result equals no colour, so the polling below simply tries again.
        if (!image) return {};
        // The image may hold more pixels than the holder has points: at 600 pixels wide the scale
        // is 2, and point (225, 120) is read at (450, 240).
        const double scale = double(image->width()) / 300;
        const CGPixel p = image->pixel(size_t(point.x * scale), size_t(point.y * scale));
        return {p.red, p.green, p.blue, p.alpha};
    };
    const std::vector<int> red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    // The page's process draws in its own time: once two animation frames have passed, the page
    // has drawn, and its frame reaches the widget soon after.
    ASSERT_TRUE(callAsync(*webView, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
                                    "return 1;")
                    .ok());
    std::vector<int> last;
    // Only the first colour is polled for. Once the page's frame is in the picture, the remaining
    // points are checked without waiting. The last colour seen is kept for the failure message.
    ASSERT_TRUE(waitFor([&] { return (last = shown(CGPointMake(100, 50))) == red; }))
        << ::testing::PrintToString(last);
    EXPECT_EQ(shown(CGPointMake(225, 120)), blue);
    EXPECT_EQ(shown(CGPointMake(199, 99)), red);
    // The page is red at this point, but the badge covers it.
    EXPECT_EQ(shown(CGPointMake(10, 10)), black);
}

TEST_F(WebViewPageTest, MediaIsSuspendedAndResumed) {
    // Lets script start playback without a user's action, so that suspension alone decides the
    // states below. It is set before the view is made.
    configuration_.mediaTypesRequiringUserActionForPlayback = WKAudiovisualMediaTypeNone;
    auto webView = makeView();
    ASSERT_TRUE(load(*webView, "/media/page"));
    // Whether the engine can decode the file does not matter here: play() makes the element play
    // at once as far as the page can tell (paused false), and suspension is about that state.
    EXPECT_EQ(evaluate(*webView, "a.play().catch(() => {}); a.paused").value(), Value(false));

    bool done = false;
    webView->setAllMediaPlaybackSuspended(true, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(evaluate(*webView, "a.paused").value(), Value(true));
    // The page cannot start it again while suspended.
    EXPECT_EQ(callAsync(*webView, "const paused = new Promise(r => a.addEventListener('pause', r, {once: true}));"
                                  "a.play().catch(() => {}); await paused; return a.paused")
                  .value(),
              Value(true));

    // The flag is reset before each call, as a leftover true would end the next wait before its
    // completion has run.
    done = false;
    webView->setAllMediaPlaybackSuspended(false, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The element plays again although the page did not call play() a second time after the
    // resumption.
    EXPECT_EQ(evaluate(*webView, "a.paused").value(), Value(false));

    // Suspension lasts across loads: a page that plays on its own is paused.
    done = false;
    webView->setAllMediaPlaybackSuspended(true, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(load(*webView, "/media/autoplay"));
    // The new page called play() itself while loading, yet its element is paused; lifting the
    // suspension below lets it play.
    EXPECT_EQ(evaluate(*webView, "a.paused").value(), Value(true));
    done = false;
    webView->setAllMediaPlaybackSuspended(false, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(evaluate(*webView, "a.paused").value(), Value(false));
}

TEST_F(WebViewPageTest, MediaThatRequiresAUserActionDoesNotStartWithoutOne) {
    struct Case {
        uint64_t types;
        const char* outcome;
    };
    // The page's element is audio, so requiring an action for audio alone refuses it just as
    // requiring one for all types does.
    const Case cases[] = {
        {WKAudiovisualMediaTypeAll, "NotAllowedError"},
        {WKAudiovisualMediaTypeAudio, "NotAllowedError"},
        {WKAudiovisualMediaTypeNone, "playing"},
    };
    for (const auto& c : cases) {
        configuration_.mediaTypesRequiringUserActionForPlayback = c.types;
        // Each case needs a view made after its setting is in place, so none is reused.
        auto webView = makeView();
        ASSERT_TRUE(load(*webView, "/media/autoplay"));
        // A refused play() rejects at once; an allowed one leaves the element playing.
        EXPECT_EQ(callAsync(*webView, "return await Promise.race([outcome,"
                                      "new Promise(r => setTimeout(() => r(a.paused ? 'paused' : 'playing'), 0))])")
                      .value(),
                  Value(c.outcome))
            << c.types;
    }
}

TEST_F(WebViewPageTest, TheDefaultStoreKeepsCookiesUnderTheDataRoot) {
    // This store belongs to the whole process and not to the fixture, so its cookie outlives this
    // test.
    const auto& store = WKWebsiteDataStore::defaultDataStore();
    EXPECT_TRUE(store->isPersistent());
    HTTPCookie cookie;
    cookie.name = "kept";
    cookie.value = "across-launches";
    cookie.domain = "127.0.0.1";
    // A cookie without an expiry date lasts for the session only and would not be written to disk.
    cookie.expiresDate = 4102444800;  // 2100-01-01
    bool set = false;
    store->httpCookieStore().setCookie(cookie, [&] { set = true; });
    ASSERT_TRUE(waitFor([&] { return set; }));
    const std::string file = FileLocations::dataRoot() + "/Application Support/WebKit/cookies.sqlite";
    // Searches the raw bytes of the database, where SQLite keeps text as it is. The wait allows
    // for a file that is written, or even created, after the store has answered.
    EXPECT_TRUE(waitFor([&] { return fileText(file).find("across-launches") != std::string::npos; })) << file;
}

}  // namespace
