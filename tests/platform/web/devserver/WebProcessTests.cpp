// Each web view's page runs in a process of its own: ending one leaves the others running. Views
// of one process group share a process; a process started ahead is taken by the next view.

#include <gtest/gtest.h>

#include "DevServerWebSupport.h"
#include "platform/core/Clock.h"

// From the engine glue (gtk/WebEngine.h), whose header brings the engine's own headers.
namespace platform::web {
bool spareIsReady();
}

namespace {

using namespace platform;
using namespace webtest;

TEST(WebProcessTest, EndingOneViewsProcessReachesOnlyThatView) {
    DevServerPages pages;
    pages.page("/core", "<title>core</title><script>window.kind = 'core';</script>");
    pages.page("/creative", "<title>creative</title><script>window.kind = 'creative';</script>");
    pages.page("/form", "<title>form</title><script>window.kind = 'form';</script>");

    // Separate configurations and one shared one: neither decides the process.
    WKWebViewConfiguration shared;
    auto core = makeRecordedWebView(shared);
    auto creative = makeRecordedWebView(shared);
    auto form = makeRecordedWebView();
    ASSERT_TRUE(loadURLAndWait(core, pages.server().tlsBaseURL() + "/core"));
    ASSERT_TRUE(loadURLAndWait(creative, pages.server().tlsBaseURL() + "/creative"));
    ASSERT_TRUE(loadURLAndWait(form, pages.server().baseURL() + "/form"));

    core.webView->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return core.delegate->has("terminate"); }));

    for (auto* survivor : {&creative, &form}) {
        auto kind = evaluate(*survivor->webView, "window.kind");
        ASSERT_TRUE(kind.ok()) << kind.error().localizedDescription();
        EXPECT_EQ(survivor->delegate->count("terminate"), 0);
    }
    EXPECT_EQ(evaluate(*creative.webView, "window.kind").value(), Value("creative"));
    EXPECT_EQ(evaluate(*form.webView, "window.kind").value(), Value("form"));
    EXPECT_EQ(core.delegate->count("terminate"), 1);

    // The ended page comes back with a reload, in a new process.
    core.webView->reload();
    ASSERT_TRUE(waitFor([&] { return core.delegate->count("finish") == 2; }, 30));
    auto kind = evaluate(*core.webView, "window.kind");
    ASSERT_TRUE(kind.ok());
    EXPECT_EQ(kind.value(), Value("core"));
    EXPECT_EQ(creative.delegate->count("terminate"), 0);
}

TEST(WebProcessTest, ViewsOfOneGroupShareAProcessThatOutlivesItsFirstView) {
    DevServerPages pages;
    pages.page("/page", "<title>page</title><script>window.kind = location.hash;</script>");
    const std::string url = pages.server().tlsBaseURL() + "/page";
    WKWebViewConfiguration sdk;
    sdk.webProcessGroup = "sdk";
    WKWebViewConfiguration other;
    other.webProcessGroup = "other";

    auto first = makeRecordedWebView(sdk);
    auto second = makeRecordedWebView(sdk);
    auto outsider = makeRecordedWebView(other);
    auto alone = makeRecordedWebView();
    ASSERT_TRUE(loadURLAndWait(first, url + "#first"));
    ASSERT_TRUE(loadURLAndWait(second, url + "#second"));
    ASSERT_TRUE(loadURLAndWait(outsider, url + "#outsider"));
    ASSERT_TRUE(loadURLAndWait(alone, url + "#alone"));

    // The group keeps its process while one of its views lives: a view made after the first is
    // gone joins the second's.
    first.webView.reset();
    auto third = makeRecordedWebView(sdk);
    ASSERT_TRUE(loadURLAndWait(third, url + "#third"));

    second.webView->terminateWebContentProcess();
    ASSERT_TRUE(waitFor([&] { return second.delegate->has("terminate") && third.delegate->has("terminate"); }));
    for (auto* survivor : {&outsider, &alone}) {
        EXPECT_EQ(survivor->delegate->count("terminate"), 0);
        auto kind = evaluate(*survivor->webView, "window.kind");
        ASSERT_TRUE(kind.ok()) << kind.error().localizedDescription();
    }
    EXPECT_EQ(evaluate(*outsider.webView, "window.kind").value(), Value("#outsider"));
    EXPECT_EQ(evaluate(*alone.webView, "window.kind").value(), Value("#alone"));
}

TEST(WebProcessTest, AProcessStartedAheadIsTakenByTheNextViewOrEndedWhenNoneComes) {
    DevServerPages pages;
    pages.page("/page", "<title>page</title><script>window.kind = 'page';</script>");
    const std::string url = pages.server().tlsBaseURL() + "/page";
    VirtualClock::Scope clock;
    const auto& store = WKWebsiteDataStore::defaultDataStore();

    store->prepareWebProcess(30);
    ASSERT_TRUE(waitFor([] { return web::spareIsReady(); }, 30));
    auto taker = makeRecordedWebView();
    EXPECT_FALSE(web::spareIsReady()) << "the new view took the process";
    ASSERT_TRUE(loadURLAndWait(taker, url));
    EXPECT_EQ(evaluate(*taker.webView, "window.kind").value(), Value("page"));

    // Nothing is prepared again by itself, and a process nobody takes is ended at its time.
    clock->advance(1);
    EXPECT_FALSE(web::spareIsReady());
    store->prepareWebProcess(30);
    ASSERT_TRUE(waitFor([] { return web::spareIsReady(); }, 30));
    clock->advance(29);
    EXPECT_TRUE(web::spareIsReady());
    clock->advance(1);
    EXPECT_FALSE(web::spareIsReady());

    // A view of a group never takes a prepared process: the next view of its own does.
    store->prepareWebProcess(30);
    ASSERT_TRUE(waitFor([] { return web::spareIsReady(); }, 30));
    WKWebViewConfiguration grouped;
    grouped.webProcessGroup = "group";
    auto member = makeRecordedWebView(grouped);
    auto partner = makeRecordedWebView(grouped);
    EXPECT_TRUE(web::spareIsReady());
    clock->advance(30);
}

}  // namespace
