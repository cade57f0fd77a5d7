// Each web view's page runs in a process of its own: ending one leaves the others running.

#include <gtest/gtest.h>

#include "DevServerWebSupport.h"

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

}  // namespace
