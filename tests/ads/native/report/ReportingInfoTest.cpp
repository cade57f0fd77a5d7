// Reporting info: impression and click URLs of a publisher-drawn native ad get the touch module's
// "ms" and the native ad page's "nas", and every update answers, the page's absence included.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "NativeRenderSupport.h"
#include "ads/native/report/GADReportingInfo.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "tests/ads/SDKConsole.h"

using namespace nativetest;
using platform::Value;

namespace {

// handedToFreshProcess sets this variable to "1" for the process it starts and looks for it on
// entry, so the started process runs the test body instead of starting yet another one.
constexpr const char* kFreshProcessVariable = "SONVALE_NATIVE_REPORT_FRESH_PROCESS";
// The first update with asset views loads the shared native ad page in a web process of its own,
// which takes some 20 s on a machine running other sanitized builds and tests beside.
constexpr double kPageBound = 90;

// What one update answered. It is held by shared_ptr, by the completion as well as the test, so an
// answer that comes after the test stopped waiting still has somewhere to go.
struct Outcome {
    bool done = false;
    // Counts answers apart from done, because a flag set twice looks the same as a flag set once.
    int calls = 0;
    std::vector<std::string> urls;
    std::string error;  // "domain code description"
};

GADReportingInfo::URLsCompletion recordInto(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](std::optional<std::vector<platform::URL>> urls, std::optional<platform::Error> error) {
        ++outcome->calls;
        outcome->done = true;
        // A missing list adds nothing, just as an empty one does, so an Outcome can't tell the two
        // apart. Tests that expect a failure look at the error too.
        for (const auto& url : urls.value_or(std::vector<platform::URL>{})) outcome->urls.push_back(url.absoluteString());
        // The text joins all three parts, as in "com.zivire.vorov.internal 22 Could not update
        // click URL." It stays "" when no error came, which is what the success cases compare
        // with.
        if (error) outcome->error = error->domain() + " " + std::to_string(error->code()) + " " + error->localizedDescription();
    };
}

// The parse result is dereferenced unchecked, so each text given here must be a valid URL.
std::vector<platform::URL> urls(const std::vector<std::string>& texts) {
    std::vector<platform::URL> result;
    for (const auto& text : texts) result.push_back(*platform::URL::fromString(text));
    return result;
}

// The URL with its "ms" and "nas" values replaced by "<ms>" and "<nas>", for comparison.
std::string masked(std::string url) {
    for (const char* name : {"ms=", "nas="}) {
        // This is a plain substring search for the first match, so it would also hit a longer
        // parameter name that ends in "ms" or "nas". Keep such names out of the test URLs.
        const size_t at = url.find(std::string(name));
        // A URL without the parameter stays as it is, so a signal that was not added shows up as a
        // difference in the comparison.
        if (at == std::string::npos) continue;
        const size_t end = url.find('&', at);
        // In "?ms=x&ai=2" the name is found at 1 and the "&" at 5, so 5 - 1 - 3 = 1 character is
        // replaced, giving "?ms=<ms>&ai=2". Without a following "&" the value runs to the end of
        // the URL.
        url.replace(at + std::strlen(name), (end == std::string::npos ? url.size() : end) - at - std::strlen(name),
                    std::string("<") + std::string(name, std::strlen(name) - 1) + ">");
    }
    return url;
}

// Each test gets a 300 by 250 ad view with one headline in it, and one host that counts as the
// SDK's. Tests make their own GADReportingInfo, mostly after changing settings, and send URLs
// through updateImpressions or updateClicks, which wait for the answer.
class ReportingInfo : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtNativePage();
        // URLs on the hosts listed here get signals, and other.example is left out on purpose.
        // Tests that later set other keys still count on this host being listed.
        pageroad::setSettings({{"as_domains", Value(Value::Array{Value("ads.sonvale.test")})}});
        GADTouchSignals::sharedInstance().initialize("test", {});
        view_ = std::make_shared<platform::UIView>(platform::CGRect{{0, 0}, {300, 250}});
        // AssetViewsAddTheNativeAdSignalFromThePage expects exactly this frame in the page's call,
        // so change both together.
        headline_ = std::make_shared<platform::UIView>(platform::CGRect{{10, 10}, {280, 20}});
        view_->addSubview(headline_);
    }
    // The settings live in a shared instance, so a host list or page address set by one test would
    // otherwise carry over into the next.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Returns the outcome even when the wait ran out: the failure is recorded but the test goes
    // on, with an empty URL list. Check the size with an ASSERT before indexing into urls.
    std::shared_ptr<Outcome> updateImpressions(const std::shared_ptr<GADReportingInfo>& info, const std::vector<std::string>& texts) {
        auto outcome = std::make_shared<Outcome>();
        info->updateImpressionURLs(urls(texts), recordInto(outcome));
        EXPECT_TRUE(waitFor([&] { return outcome->done; }, kPageBound));
        return outcome;
    }
    std::shared_ptr<Outcome> updateClicks(const std::shared_ptr<GADReportingInfo>& info, const std::vector<std::string>& texts) {
        auto outcome = std::make_shared<Outcome>();
        info->updateClickURLs(urls(texts), recordInto(outcome));
        EXPECT_TRUE(waitFor([&] { return outcome->done; }, kPageBound));
        return outcome;
    }

    // The fixture's own reference to the ad view. One test drops it while an update is running to
    // see what a released view does.
    std::shared_ptr<platform::UIView> view_;
    std::shared_ptr<platform::UIView> headline_;
};

// The "ms" value of a URL, decoded.
Value signalOf(const std::string& url) {
    const size_t at = url.find("ms=");
    // An absent token and one that can't be decoded both give an empty Value, so callers check
    // isDictionary() before looking up keys.
    if (at == std::string::npos) return Value();
    const size_t end = url.find('&', at);
    auto record = GADTouchSignals::decodeToken(url.substr(at + 3, (end == std::string::npos ? url.size() : end) - at - 3));
    return record ? Value(*record) : Value();
}

// Outside the fresh process, runs the test again alone in one and says so.
bool handedToFreshProcess(const char* test) {
    // The variable is set in the started process, so false here means "run the body now". The
    // caller must return at once on true.
    if (std::getenv(kFreshProcessVariable)) return false;
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess(test, kFreshProcessVariable, "1", output)) << output;
    // True even when the other run failed: the expectation above has already failed this test and
    // printed that run's output, and the body must not run in this process as well.
    return true;
}

std::vector<std::string> maskedAll(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    for (const auto& text : texts) result.push_back(masked(text));
    return result;
}

}  // namespace

TEST_F(ReportingInfo, ImpressionURLsGetTheSignalsOnlyOnTheSDKsHosts) {
    auto info = GADReportingInfo::make(view_, {});
    // One URL for each case: a plain one on a listed host, one that already has "ms", one on a
    // foreign host, and one with "adurl", which must stay last, so "ms" goes in before it.
    auto outcome = updateImpressions(info, {"https://ads.sonvale.test/imp?x=1", "https://ads.sonvale.test/imp?ms=old",
                                            "https://other.example/imp", "https://ads.sonvale.test/imp?a=1&adurl="});
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(maskedAll(outcome->urls),
              (std::vector<std::string>{"https://ads.sonvale.test/imp?x=1&ms=<ms>", "https://ads.sonvale.test/imp?ms=<ms>",
                                        "https://other.example/imp", "https://ads.sonvale.test/imp?a=1&ms=<ms>&adurl="}));
    // masked() turns "old" into "<ms>" too, so the comparison above can't show that the old value
    // was kept. This one looks at the raw URL.
    EXPECT_EQ(outcome->urls[1], "https://ads.sonvale.test/imp?ms=old") << "already updated: unchanged";
    EXPECT_TRUE(nativePageCalls("zivire.vira.nativeAds.getPublisherCustomRenderedImpressionSignals").empty())
        << "no asset views, no page";

    // An empty impression list is answered with an empty list, whereas an empty click list is an
    // error, as ClickUpdatesFailAsAWhole shows.
    EXPECT_EQ(updateImpressions(info, {})->urls, std::vector<std::string>{});
}

TEST_F(ReportingInfo, RecordingSendsEachUpdatedURLOnce) {
    const auto base = platform::URL::fromString(server().baseURL());
    // Recording really sends the URLs, so the test server's own host has to be the listed one
    // here, or no "ms" would be added. The setting takes a bare host, without scheme or port.
    pageroad::setSettings({{"as_domains", Value(Value::Array{Value(base->host().value_or(""))})}});
    auto info = GADReportingInfo::make(view_, {});
    server().clearLog();
    info->recordImpressionWithURLs(urls({server().baseURL() + "/sink/ping/report-impression"}));
    info->recordClickWithURLs(urls({server().baseURL() + "/sink/ping/report-click?ai=abc"}));
    // An ASSERT, because front() below needs at least one logged request for each path.
    ASSERT_TRUE(waitFor([] {
        return server().requestCount("/sink/ping/report-impression") == 1 && server().requestCount("/sink/ping/report-click") == 1;
    }));
    EXPECT_EQ(masked("?" + server().requests("/sink/ping/report-impression").front().query), "?ms=<ms>");
    EXPECT_EQ(masked("?" + server().requests("/sink/ping/report-click").front().query), "?ai=abc&ms=<ms>");
}

TEST_F(ReportingInfo, AssetViewsAddTheNativeAdSignalFromThePage) {
    // The key "3001" is the asset's name, and the page's call lists the view's signal under the
    // same key.
    auto info = GADReportingInfo::make(view_, {{"3001", headline_}});
    auto outcome = updateImpressions(info, {"https://ads.sonvale.test/imp"});
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(maskedAll(outcome->urls), std::vector<std::string>{"https://ads.sonvale.test/imp?ms=<ms>&nas=<nas>"});
    const auto calls = nativePageCalls("zivire.vira.nativeAds.getPublisherCustomRenderedImpressionSignals");
    ASSERT_EQ(calls.size(), 1u);
    // find() gives a null pointer for a missing key, so the outer key is checked first. A missing
    // signal then fails the assertion below instead of being dereferenced.
    const Value* headline = calls[0].find("asset_view_signal") ? calls[0].find("asset_view_signal")->find("3001") : nullptr;
    ASSERT_TRUE(headline) << "the headline's entry in the view signals";
    // The headline lies directly in the ad view, so its frame relative to "ad_view" is the one
    // from SetUp.
    EXPECT_EQ(*headline->find("frame"), *Value::fromJSON(R"({"x": 10, "y": 10, "width": 280, "height": 20, "relative_to": "ad_view"})"));
    EXPECT_TRUE(calls[0].find("ad_view_signal"));

    auto clicks = updateClicks(info, {"https://ads.sonvale.test/aclk?ai=abc"});
    EXPECT_EQ(clicks->error, "");
    EXPECT_EQ(maskedAll(clicks->urls), std::vector<std::string>{"https://ads.sonvale.test/aclk?ai=abc&ms=<ms>&nas=<nas>"});
}

TEST_F(ReportingInfo, WithTheViewAPIOffTheSignalsDescribeNoViewButStillCome) {
    for (bool viewAPI : {true, false}) {
        SCOPED_TRACE(viewAPI ? "view API on" : "view API off");
        // Set before the info is made, so both its construction and its updates run under the
        // setting of this pass.
        pageroad::setSettings({{"gesture_view_api_enabled", Value(viewAPI)}});
        auto info = GADReportingInfo::make(view_, {});
        auto impressions = updateImpressions(info, {"https://ads.sonvale.test/imp"});
        EXPECT_EQ(impressions->error, "");
        ASSERT_EQ(maskedAll(impressions->urls), std::vector<std::string>{"https://ads.sonvale.test/imp?ms=<ms>"});
        auto clicks = updateClicks(info, {"https://ads.sonvale.test/aclk?ai=abc"});
        EXPECT_EQ(clicks->error, "");
        ASSERT_EQ(maskedAll(clicks->urls), std::vector<std::string>{"https://ads.sonvale.test/aclk?ai=abc&ms=<ms>"});
        for (const auto& url : {impressions->urls[0], clicks->urls[0]}) {
            const Value signal = signalOf(url);
            ASSERT_TRUE(signal.isDictionary()) << url;
            // An exact match in both directions: with the view API on "vf" must be there, with it
            // off it must be missing, while the signal itself still decodes to a dictionary.
            EXPECT_EQ(signal.find("vf") != nullptr, viewAPI) << url << ": the ad view's frame only with the view API";
        }
    }
}

TEST_F(ReportingInfo, TouchesOnTheAdViewReachItsSignals) {
    // The application is shared by the whole process, so it is reset both here and at the end to
    // keep this test's window away from the others.
    platform::UIApplication::sharedApplication()->reset();
    auto scene = platform::UIWindowScene::make();
    scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    auto window = platform::UIWindow::makeWithWindowScene(scene);
    window->setRootViewController(platform::UIViewController::make());
    window->makeKeyAndVisible();
    // Moved down by 100 so that window and ad view coordinates differ. The tap at (123, 187) in
    // the window is (123, 87) in the ad view, and the "dl" expected below is the window's point.
    view_->setFrame(platform::CGRect{{0, 100}, {300, 250}});
    window->addSubview(view_);

    // Made before the tap, because touches on the view must be recorded from then on and not just
    // from the first update.
    auto info = GADReportingInfo::make(view_, {});
    window->tap(platform::CGPoint{123, 187});
    auto outcome = updateImpressions(info, {"https://ads.sonvale.test/imp"});
    ASSERT_EQ(outcome->urls.size(), 1u) << outcome->error;
    const Value signal = signalOf(outcome->urls[0]);
    ASSERT_TRUE(signal.isDictionary()) << outcome->urls[0];
    ASSERT_TRUE(signal.find("dl")) << outcome->urls[0] << ": the tap on the ad view was not recorded";
    EXPECT_EQ(*signal.find("dl"), Value::array({Value(123.0), Value(187.0)}));

    window->setHidden(true);
    platform::UIApplication::sharedApplication()->reset();
}

TEST_F(ReportingInfo, ClickUpdatesFailAsAWhole) {
    auto info = GADReportingInfo::make(view_, {});
    struct Case {
        std::vector<std::string> urls;
        std::vector<std::string> updated;
        std::string error;
    };
    // Foreign and already updated URLs pass through unchanged beside an updated one. A URL on the
    // SDK's host without "ai" fails the whole call, so the good first URL of the second case is
    // not handed back either. An empty list is an error as well.
    const Case cases[] = {
        {{"https://ads.sonvale.test/aclk?ai=1", "https://other.example/c", "https://ads.sonvale.test/aclk?ms=x&ai=2"},
         {"https://ads.sonvale.test/aclk?ai=1&ms=<ms>", "https://other.example/c", "https://ads.sonvale.test/aclk?ms=<ms>&ai=2"},
         ""},
        {{"https://ads.sonvale.test/aclk?ai=1", "https://ads.sonvale.test/aclk?b=2"},
         {},
         "com.zivire.vorov.internal 22 Invalid click URL: https://ads.sonvale.test/aclk?b=2"},
        {{}, {}, "com.zivire.vorov.internal 22 Could not update click URL."},
    };
    for (const Case& c : cases) {
        // The cases have 3, 2 and 0 URLs, so the size is enough to name the failing one.
        SCOPED_TRACE(c.urls.size());
        auto outcome = updateClicks(info, c.urls);
        EXPECT_EQ(maskedAll(outcome->urls), c.updated);
        EXPECT_EQ(outcome->error, c.error);
        EXPECT_EQ(outcome->calls, 1);
    }
    bool done = false;
    std::optional<platform::URL> single;
    info->updateClickURL(*platform::URL::fromString("https://ads.sonvale.test/aclk?ai=7"),
                         [&](std::optional<platform::URL> url, std::optional<platform::Error>) {
                             single = url;
                             done = true;
                         });
    // The usual wait is enough here: the info has no asset views, so no page has to load.
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(single);
    EXPECT_EQ(masked(single->absoluteString()), "https://ads.sonvale.test/aclk?ai=7&ms=<ms>");

    // Without this reset the next wait would end at once on the first call's answer.
    done = false;
    std::string error;
    info->updateClickURL(*platform::URL::fromString("https://ads.sonvale.test/aclk?b=7"),
                         [&](std::optional<platform::URL> url, std::optional<platform::Error> failure) {
                             // Also assigned on failure, so that the URL left from the first call
                             // is overwritten and the check for no URL means something.
                             single = url;
                             if (failure) error = failure->localizedDescription();
                             done = true;
                         });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(single);
    EXPECT_EQ(error, "Invalid click URL: https://ads.sonvale.test/aclk?b=7");
}

TEST_F(ReportingInfo, FailuresOfTheViewAndThePageAnswerWithTheirText) {
    struct Case {
        const char* name;
        bool withView;
        const char* mode;  // the page's answer to the signal calls
        std::string impressionError;
        std::string clickError;
    };
    // In the first case the page is set to answer, so the error can come from the missing view
    // alone. The two page cases expect the same general text, since what went wrong in the page is
    // not passed on.
    const Case cases[] = {
        {"no view", false, "answer", "com.zivire.vorov.internal 22 View was deallocated. Could not update impression URLs.",
         "com.zivire.vorov.internal 22 View was deallocated. Could not update click URL."},
        {"empty signal", true, "empty_nas", "com.zivire.vorov.internal 22 Could not update impression URLs.",
         "com.zivire.vorov.internal 22 Could not update click URL."},
        {"page failure", true, "fail_reason", "com.zivire.vorov.internal 22 Could not update impression URLs.",
         "com.zivire.vorov.internal 22 Could not update click URL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Impressions and clicks ask different page functions, so both get the mode. Otherwise one
        // of the two updates below would meet the behaviour left by the case before.
        for (const char* function : {"zivire.vira.nativeAds.getPublisherCustomRenderedImpressionSignals",
                                     "zivire.vira.nativeAds.getPublisherCustomRenderedClickSignals"}) {
            control("POST", "/native/control/behaviour",
                    std::string(R"({"function": ")") + function + R"(", "mode": ")" + c.mode + R"("})");
        }
        // A null view is reported like one that was released. The headline is passed in all cases,
        // since without asset views the page would not be asked at all.
        auto info = GADReportingInfo::make(c.withView ? view_ : nullptr, {{"3001", headline_}});
        EXPECT_EQ(updateImpressions(info, {"https://ads.sonvale.test/imp"})->error, c.impressionError);
        EXPECT_EQ(updateClicks(info, {"https://ads.sonvale.test/aclk?ai=1"})->error, c.clickError);
    }
}

TEST_F(ReportingInfo, WhatIsLeftAloneOrRefusedIsSaidOnTheConsole) {
    auto info = GADReportingInfo::make(view_, {});
    auto gone = GADReportingInfo::make(nullptr, {});
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> lines;  // the start of each line, in order
    };
    // Impression lines continue after " in ", while click lines end in a full stop after the URL,
    // so the two sets of texts can't be shared.
    const Case cases[] = {
        {"impressions", [&] { updateImpressions(info, {"https://ads.sonvale.test/imp?ms=old", "https://other.example/imp"}); },
         {"default <Zivire> URL has already been updated: https://ads.sonvale.test/imp?ms=old in ",
          "default <Zivire> URL is not a Zivire URL: https://other.example/imp in "}},
        {"clicks", [&] { updateClicks(info, {"https://ads.sonvale.test/aclk?ms=x&ai=2", "https://other.example/c"}); },
         {"default <Zivire> URL has already been updated: https://ads.sonvale.test/aclk?ms=x&ai=2.",
          "default <Zivire> URL is not a Zivire URL: https://other.example/c."}},
        {"no completion handler",
         [&] {
             // Without a handler there is nobody to answer, so the console line is the sole sign
             // of the refusal. Each of the three lines names its own method.
             info->updateImpressionURLs(urls({"https://ads.sonvale.test/imp"}), nullptr);
             info->updateClickURLs(urls({"https://ads.sonvale.test/aclk?ai=1"}), nullptr);
             info->updateClickURL(*platform::URL::fromString("https://ads.sonvale.test/aclk?ai=1"), nullptr);
         },
         {"error <Zivire> Must provide a nonnull completion handler to -[GADReportingInfo "
          "updateImpressionURLs:completionHandler:].",
          "error <Zivire> Must provide a nonnull completion handler to -[GADReportingInfo updateClickURLs:completionHandler:].",
          "error <Zivire> Must provide a nonnull completion handler to -[GADReportingInfo updateClickURL:completionHandler:]."}},
        {"recording without a view",
         [&] {
             // Recording takes no completion, so its failure shows on the console. The two full
             // stops in the expected lines are the one ending the error's description and the one
             // ending the line.
             gone->recordImpressionWithURLs(urls({"https://ads.sonvale.test/imp"}));
             gone->recordClickWithURLs(urls({"https://ads.sonvale.test/aclk?ai=1"}));
         },
         {"error <Zivire> An error occurred while recording an impression: View was deallocated. Could not update "
          "impression URLs..",
          "error <Zivire> An error occurred while recording a click: View was deallocated. Could not update click URL.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before act(), so it catches the lines of this case and none
        // from the one before.
        adstest::SDKConsole capture;
        c.act();
        std::vector<std::string> lines;
        EXPECT_TRUE(waitFor([&] {
            lines = capture.lines();
            return lines.size() >= c.lines.size();
        }));
        // The wait accepts more lines than expected, so the exact count is checked here. It also
        // keeps the loop below within c.lines.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]);
    }
}

TEST_F(ReportingInfo, AnAdViewReleasedWhileThePageWorksFailsTheImpressionUpdate) {
    auto info = GADReportingInfo::make(view_, {{"3001", headline_}});
    auto outcome = std::make_shared<Outcome>();
    // Called directly because updateImpressions() would wait for the answer and leave no moment at
    // which to release the view.
    info->updateImpressionURLs(urls({"https://ads.sonvale.test/imp"}), recordInto(outcome));
    view_.reset();  // the page's answer is still to come
    ASSERT_TRUE(waitFor([&] { return outcome->done; }, kPageBound));
    // The general text, not "View was deallocated", which is the answer when the view is already
    // gone at the time of the call.
    EXPECT_EQ(outcome->error, "com.zivire.vorov.internal 22 Could not update impression URLs.");
    EXPECT_TRUE(outcome->urls.empty());
}

// Runs alone in a fresh process, where nothing else has asked for the shared native ad page.
TEST_F(ReportingInfo, AssetViewsLoadTheSharedPageBeforeAnyUpdate) {
    if (handedToFreshProcess("ReportingInfo.AssetViewsLoadTheSharedPageBeforeAnyUpdate")) return;
    const std::string page = "/mads/static/mad/sdk/native/production/native_ads.html";
    // The query marks this test's request, so a load of the same page from another address would
    // not be taken for it. It must be set before the info is made, since making it starts the
    // load.
    pageroad::setSettings({{"native_ad_html_url", Value(server().baseURL() + page + "?ahead=1")}});
    auto info = GADReportingInfo::make(view_, {{"3001", headline_}});
    // No update is asked for, so the request can only come from making an info that has asset
    // views.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& request : server().requests(page)) {
            if (request.query == "ahead=1") return true;
        }
        return false;
    }, kPageBound));
}

// Runs alone in a fresh process, whose shared native ad page can never load.
TEST_F(ReportingInfo, WithoutTheSharedPageEveryUpdateStillAnswers) {
    if (handedToFreshProcess("ReportingInfo.WithoutTheSharedPageEveryUpdateStillAnswers")) return;
    // The space in the host keeps this from being a usable URL. A fresh process is needed because
    // a page already loaded for another test would be shared and would answer.
    pageroad::setSettings({{"native_ad_html_url", Value("http://a b/")}});
    auto info = GADReportingInfo::make(view_, {{"3001", headline_}});
    auto impressions = updateImpressions(info, {"https://ads.sonvale.test/imp"});
    EXPECT_EQ(impressions->error, "com.zivire.vorov.internal 22 Could not update impression URLs.");
    EXPECT_EQ(impressions->calls, 1);
    // A second update after the failed one must be answered too, not left waiting for a page that
    // won't come.
    auto clicks = updateClicks(info, {"https://ads.sonvale.test/aclk?ai=1"});
    EXPECT_EQ(clicks->error, "com.zivire.vorov.internal 22 Could not update click URL.");
}
