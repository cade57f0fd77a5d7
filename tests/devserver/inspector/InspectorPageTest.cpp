// The devserver's ad inspector page: the route that serves it, and the page in a real web view
// that stands in for the SDK's inspector: it calls window.inspectorInfo with a record and refuses
// (and records) every raru navigation the page makes. One web view for the whole program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "HTTP.h"
#include "ProcessServer.h"
#include "WebTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/net/URLComponents.h"
#include "platform/net/URLRequest.h"
#include "platform/util/Geometry.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace {

using platform::Value;

// Drives the inspector page from both sides: scripts evaluated in a shared web view hand it
// records, work its controls and read its elements back, while the navigation delegate collects
// the raru URLs it sends. The fixture loads the page anew before each test and remembers how many
// navigation decisions came earlier, so a test sees its own messages and not those of the tests
// before it. Messages arrive some time after the click that causes them, so they are waited for by
// count and then compared as whole lists, which also shows their order and any extra one.
std::string serverURL(const std::string& path) { return devservertest::processServer().baseURL() + path; }

// A record as the SDK builds it: two ad units, one with a loaded and a failed load, one with an
// out-of-context load that was shown and whose logs exceeded the limit.
constexpr const char* kRecord = R"({
  "platform": "IOS", "sdkVersion": "vira-sdk-i-v12.1.0", "plugin": "unity-3.2", "osVersion": "17.4",
  "appInfo": {"name": "Sonvale", "icon": "iVBORw0KGgo=", "packageName": "com.sonvale.radio",
              "voRovAppId": "zv-app-pub-0000000000000000~0000000001"},
  "adapters": [
    {"adapterClassName": "GADMobileAds", "version": "", "sdkVersion": "", "status": 1, "description": "",
     "initializationLatencyMillis": 12.4, "supportsInitialization": false,
     "conformance": {"GADMediationAdapter": false, "GADCustomEventBanner": false}},
    {"adapterClassName": "ExampleAdapter", "version": "4.1.0", "sdkVersion": "9.0", "status": 0,
     "description": "Timeout.", "initializationLatencyMillis": 10000, "supportsInitialization": true,
     "conformance": {"GADMediationAdapter": true, "GADCustomEventBanner": true, "GADCustomEventNativeAd": false}}
  ],
  "serverData": "{}", "networkExtras": "{}", "cld": "{}", "gesture": "SHAKE", "openAction": "DEBUG_MENU",
  "isVuzRegisteredTestDevice": true, "isSimulator": false, "ruzDisk": {}, "userDisk": {}, "uiStorage": {},
  "privacy": {"tfcd": -1, "tfua": true, "iosAuthorizationStatus": 3},
  "adSlots": {
    "zv-app-pub-0000000000000000/sonvale-interstitial": [
      {"state": "AD_LOADED", "format": "interstitial", "isOutOfContext": true, "shown": true, "transactionExtras": {},
       "responseInfo": {"responseId": "resp-ooc", "winningAdapterClassName": "GADMAdapterVoRov",
                        "responseSecsSinceEpoch": 1700000060, "adNetworks": [], "errors": [],
                        "adRequestUrl": "", "postBody": "", "adResponseHeaders": {}, "adResponseBody": "",
                        "hasExceededMemoryLimit": true}}
    ],
    "zv-app-pub-0000000000000000/sonvale-banner": [
      {"state": "AD_LOADED", "format": "banner", "isOutOfContext": false, "shown": false, "transactionExtras": {},
       "responseInfo": {"responseId": "resp-1", "winningAdapterClassName": "GADMAdapterVoRov",
                        "responseSecsSinceEpoch": 1700000000,
                        "adNetworks": [{"adapterClassName": "GADMAdapterVoRov", "latencyMillis": 250,
                                        "error": {}, "credentials": {"pubid": "p-1"}}],
                        "errors": [], "adRequestUrl": "https://127.0.0.1:1/mads/gma?q=1&r=a b",
                        "postBody": "sz=320x50", "adResponseHeaders": {"X-Vira-Trace": "t-9"},
                        "adResponseBody": "{\"ad\":1}", "hasExceededMemoryLimit": false}},
      {"state": "AD_LOAD_FAILED", "format": "banner", "isOutOfContext": false, "shown": false,
       "transactionExtras": {},
       "responseInfo": {"responseId": "", "winningAdapterClassName": "", "responseSecsSinceEpoch": 1700000030,
                        "adNetworks": [{"adapterClassName": "ExampleAdapter", "latencyMillis": 1500.6,
                                        "error": {"errorDomain": "com.example.ads", "errorCode": 7,
                                                  "errorDescription": "No fill.", "underlyingError": {}},
                                        "credentials": {}}],
                        "errors": [{"errorDomain": "com.zivire.vorov", "errorCode": 1,
                                    "errorDescription": "Request Error: No ad to show.",
                                    "underlyingError": {"errorDomain": "com.zivire.vorov.internal", "errorCode": 22,
                                                        "errorDescription": "Timed out.", "underlyingError": {}}}]}}
    ]
  }
})";

// The web view and delegate live as long as the suite, the page only as long as one test. The
// delegate's events and decisions are not cleared between tests, so code that reads them has to
// start from an index taken earlier.
class InspectorPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        delegate_ = std::make_shared<webtest::RecordingNavigationDelegate>();
        // The URL may be absent, so it is tested before its scheme is read. Cancelling a raru
        // navigation leaves the page in place, and the test can go on reading it after a message;
        // other navigations, such as the page load in SetUp, have to be allowed.
        delegate_->policy = [](const platform::WKNavigationAction& action) {
            const bool message = action.request().url() && action.request().url()->scheme() == "raru";
            return message ? platform::WKNavigationActionPolicy::Cancel : platform::WKNavigationActionPolicy::Allow;
        };
        webView_ = platform::WKWebView::make(platform::CGRectMake(0, 0, 390, 844), platform::WKWebViewConfiguration());
        webView_->setNavigationDelegate(delegate_);
    }
    static void TearDownTestSuite() {
        // The web view is released first, while the delegate it was given is still held here.
        // Doing it now also keeps both from lasting until static destruction at exit.
        webView_.reset();
        delegate_.reset();
    }

    // A fresh page for each test, in the one web view.
    void SetUp() override {
        // Events of earlier loads are still in the list. Without this starting point an old
        // "finish" would end the wait before the new page had loaded.
        const size_t before = delegate_->events.size();
        webView_->loadRequest(platform::URLRequest(*platform::URL::fromString(serverURL("/"))));
        ASSERT_TRUE(webtest::waitFor([&] {
            // Failure events are matched by their prefix, so a failed load ends the wait at once
            // instead of running into the timeout. The assertion after the wait then tells the two
            // outcomes apart.
            for (size_t i = before; i < delegate_->events.size(); ++i) {
                if (delegate_->events[i] == "finish" || delegate_->events[i].rfind("fail", 0) == 0) return true;
            }
            return false;
        }));
        ASSERT_EQ(delegate_->events.back(), "finish");
        // A finished load does not prove that the page's script ran, so the function the tests
        // call is looked for before any of them uses it.
        ASSERT_TRUE(run("typeof window.inspectorInfo === 'function'").boolValue());
        // Set last, so that decisions recorded up to the end of the load are left out of what
        // messages() returns.
        firstDecision_ = delegate_->decisions.size();
    }

    // A script that throws is recorded as a failure together with its text, and an empty Value
    // lets the test go on. EXPECT is used because the ASSERT macros return without a value and
    // cannot stand in a function that returns one.
    Value run(const std::string& script) {
        auto result = webtest::evaluate(*webView_, script);
        EXPECT_TRUE(result.ok()) << script;
        return result.ok() ? *result : Value();
    }

    // The SDK's call, with `changes` assigned over the record.
    void giveRecord(const std::string& changes = "{}") {
        // Object.assign is shallow: a key in `changes` replaces the record's whole value under
        // that key. Giving {"privacy": {"tfcd": "yes"}} therefore also drops tfua. The closing
        // "true" makes the evaluation yield a plain value whatever the call returns.
        run(std::string("window.inspectorInfo(Object.assign(") + kRecord + ", " + changes + ")); true");
    }

    // The text a script gives.
    std::string textOf(const std::string& script) {
        const Value found = run(script);
        // A script that gives null or a number yields this marker, so a comparison fails with a
        // readable text instead of reading a string that is not there.
        return found.isString() ? *found.asString() : "<not text>";
    }

    // The text of the first element matching `selector`, or "<none>".
    std::string text(const std::string& selector) {
        // toJSON turns the selector into a quoted JS string, so quotes and backslashes in it
        // cannot end the literal early.
        return textOf("(function () { const node = document.querySelector(" + Value(selector).toJSON() +
                      "); return node ? node.textContent : '<none>'; })()");
    }

    // Reads the property, which holds the field's current content, not the attribute the page was
    // written with. The id is pasted in unescaped and must hold no single quote. An id that
    // matches nothing makes the script throw, which run() reports.
    std::string value(const std::string& id) { return textOf("document.getElementById('" + id + "').value"); }

    // Assigning `value` from a script fires no input or change event, so this does not run
    // handlers the page may have for typing. What the page makes of the new value shows at the
    // next click.
    void setValue(const std::string& id, const std::string& value) {
        run("document.getElementById('" + id + "').value = " + Value(value).toJSON() + "; true");
    }

    // Clicks the first match only. The click handlers have run when this returns, but the
    // navigation they ask for reaches the delegate later, which is why messages() waits.
    void click(const std::string& selector) {
        run("document.querySelector(" + Value(selector).toJSON() + ").click(); true");
    }

    // Tells only whether the element itself carries the hidden flag; an element inside a hidden
    // parent still reads as not hidden.
    bool hidden(const std::string& selector) {
        return run("document.querySelector(" + Value(selector).toJSON() + ").hidden").boolValue();
    }

    // The raru URLs the page navigated to in this test, once there are `count` of them.
    std::vector<std::string> messages(size_t count) {
        // Builds the list anew on each poll, since decisions keep arriving while the wait runs.
        auto sent = [&] {
            std::vector<std::string> urls;
            for (size_t i = firstDecision_; i < delegate_->decisions.size(); ++i) {
                if (delegate_->decisions[i].url.rfind("raru:", 0) == 0) urls.push_back(delegate_->decisions[i].url);
            }
            return urls;
        };
        // `count` is a minimum and counts from the start of the test, not from the last call.
        // Messages beyond it are returned too, so comparing the whole list catches an extra one
        // that has arrived. When the wait times out, the failure is recorded and the shorter list
        // is returned.
        EXPECT_TRUE(webtest::waitFor([&] { return sent().size() >= count; })) << "expected " << count << " messages";
        return sent();
    }

    // Static because gtest builds a new fixture object for each test, while SetUpTestSuite runs
    // once and without an object.
    static std::shared_ptr<webtest::RecordingNavigationDelegate> delegate_;
    static std::shared_ptr<platform::WKWebView> webView_;
    // Index into the delegate's decisions at which the current test begins.
    size_t firstDecision_ = 0;
};

std::shared_ptr<webtest::RecordingNavigationDelegate> InspectorPageTest::delegate_;
std::shared_ptr<platform::WKWebView> InspectorPageTest::webView_;

}  // namespace

namespace {

// JS giving the texts of the nodes matching `selector` under `root`, joined with "|".
std::string joined(const std::string& root, const std::string& selector) {
    // `root` is pasted in as a JS expression, while the selector is quoted. With no match the
    // result is an empty string, the same as for one node without text; two nodes always leave one
    // "|" between them.
    return "Array.from(" + root + ".querySelectorAll(" + Value(selector).toJSON() +
           ")).map(function (node) { return node.textContent; }).join('|')";
}

// The index runs over the whole document, not within one ad unit. With the sample record, 0 and 1
// are the banner's transactions and 2 is the interstitial's.
std::string transaction(int index) { return "document.querySelectorAll('.transaction')[" + std::to_string(index) + "]"; }

TEST(InspectorRouteTest, AnswersThePageAndItsFilesOnTheInspectorHostsRoot) {
    const auto page = sdkcoretest::send(serverURL("/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(*platform::headerValue(page.headers, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<script src=\"inspector.js\"></script>"), std::string::npos);
    EXPECT_NE(page.body.find("<link rel=\"stylesheet\" href=\"inspector.css\">"), std::string::npos);
    // The page has two paths, which must give the same bytes.
    EXPECT_EQ(sdkcoretest::send(serverURL("/index.html")).body, page.body);

    const auto script = sdkcoretest::send(serverURL("/inspector.js"));
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(*platform::headerValue(script.headers, "Content-Type"), "application/javascript; charset=utf-8");
    EXPECT_NE(script.body.find("window.inspectorInfo = function (record)"), std::string::npos);
    const auto style = sdkcoretest::send(serverURL("/inspector.css"));
    EXPECT_EQ(style.status, 200);
    EXPECT_EQ(*platform::headerValue(style.headers, "Content-Type"), "text/css; charset=utf-8");

    // A path that is nearly right gets no fallback to the page.
    EXPECT_EQ(sdkcoretest::send(serverURL("/index.htm")).status, 404);
}

TEST_F(InspectorPageTest, WaitsForTheRecordThenShowsItsValues) {
    EXPECT_FALSE(hidden("#waiting"));
    EXPECT_TRUE(hidden("#content"));
    giveRecord();
    EXPECT_TRUE(hidden("#waiting"));
    EXPECT_FALSE(hidden("#content"));
    EXPECT_TRUE(hidden("#error")) << text("#error");

    // text() takes the first match in the document, so the app's fields are looked up inside #app.
    // The expected texts show the page's wording of raw values: tfcd -1 reads "Not set", tfua true
    // reads "Yes" and authorization status 3 reads "Authorized".
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"#app [data-field=name]", "Sonvale"},
        {"#app [data-field=packageName]", "com.sonvale.radio"},
        {"#app [data-field=voRovAppId]", "zv-app-pub-0000000000000000~0000000001"},
        {"[data-field=platform]", "IOS"},
        {"[data-field=sdkVersion]", "vira-sdk-i-v12.1.0"},
        {"[data-field=plugin]", "unity-3.2"},
        {"[data-field=osVersion]", "17.4"},
        {"[data-field=openAction]", "DEBUG_MENU"},
        {"[data-field=gesture]", "SHAKE"},
        {"[data-field=isVuzRegisteredTestDevice]", "Yes"},
        {"[data-field=isSimulator]", "No"},
        {"[data-field=tfcd]", "Not set"},
        {"[data-field=tfua]", "Yes"},
        {"[data-field=iosAuthorizationStatus]", "Authorized"},
        {"[data-field=serverData]", "{}"},
        {"[data-field=cld]", "{}"},
    };
    for (const auto& [selector, expected] : fields) EXPECT_EQ(text(selector), expected) << selector;
    // The record carries bare Base64; the page puts the data URL prefix before it.
    EXPECT_EQ(textOf("document.getElementById('app-icon').getAttribute('src')"),
              "data:image/png;base64,iVBORw0KGgo=");
    EXPECT_TRUE(hidden("#plist"));

    // One line per adapter, cells joined with "|", so empty cells show as neighbouring bars.
    // Latency is rounded, 12.4 giving "12 ms", and status 1 reads "Ready". The last cell names
    // only the conformances that are true: none for the first adapter, two of three for the
    // second.
    EXPECT_EQ(textOf("Array.from(document.querySelectorAll('#adapters tbody tr')).map(function (row) {"
                   "  return Array.from(row.cells).map(function (cell) { return cell.textContent; }).join('|');"
                   "}).join('\\n')"),
              "GADMobileAds|||Ready||12 ms|Not supported|\n"
              "ExampleAdapter|4.1.0|9.0|Not ready|Timeout.|10000 ms|Supported|GADMediationAdapter, GADCustomEventBanner");
}

TEST_F(InspectorPageTest, ShowsEachAdUnitsTransactionsInArrivalOrder) {
    giveRecord();
    // The banner unit is expected first although the record's text has the interstitial before it,
    // so the page does not simply follow the order of the keys. The transaction indexes below
    // depend on this.
    EXPECT_EQ(textOf(joined("document", ".ad-unit > h3")),
              "zv-app-pub-0000000000000000/sonvale-banner|zv-app-pub-0000000000000000/sonvale-interstitial");
    // The bar shows that there are two transactions; the failed one has an empty response ID.
    EXPECT_EQ(textOf(joined("document.querySelector('.ad-unit')", ".transaction [data-field=responseId]")),
              "resp-1|");

    // Times are given in seconds and shown in UTC: 1700000000 is 22:13:20 and the failed load, 30
    // seconds later, 22:13:50. Latency 1500.6 rounds up to "1501 ms". An error reads as domain,
    // code and description, with its underlying error after "caused by"; an empty underlying error
    // ends the chain. The failed load has no adRequestUrl key at all and is expected to show an
    // empty text there.
    const std::vector<std::tuple<int, std::string, std::string>> fields = {
        {0, ".badge", "AD_LOADED"},
        {0, "[data-field=format]", "banner"},
        {0, "[data-field=received]", "2023-11-14T22:13:20.000Z"},
        {0, "[data-field=responseId]", "resp-1"},
        {0, "[data-field=winningAdapterClassName]", "GADMAdapterVoRov"},
        {0, ".networks td", "GADMAdapterVoRov|250 ms||{\"pubid\":\"p-1\"}"},
        {0, "[data-field=adRequestUrl]", "https://127.0.0.1:1/mads/gma?q=1&r=a b"},
        {0, "[data-field=postBody]", "sz=320x50"},
        {0, "[data-field=adResponseHeaders]", "{\n  \"X-Vira-Trace\": \"t-9\"\n}"},
        {0, "[data-field=adResponseBody]", "{\"ad\":1}"},
        {0, ".limit", ""},
        {1, ".badge", "AD_LOAD_FAILED"},
        {1, "[data-field=received]", "2023-11-14T22:13:50.000Z"},
        {1, "[data-field=errors]",
         "com.zivire.vorov 1: Request Error: No ad to show.; caused by com.zivire.vorov.internal 22: Timed out."},
        {1, ".networks td", "ExampleAdapter|1501 ms|com.example.ads 7: No fill.|"},
        {1, "[data-field=adRequestUrl]", ""},
        {1, "[data-field=adResponseBody]", ""},
        {2, ".badge", "AD_LOADED|Out of context|Shown"},
        {2, "[data-field=format]", "interstitial"},
        {2, "[data-field=responseId]", "resp-ooc"},
        {2, ".limit", "Response logs left out: they exceed the memory limit."},
        {2, "[data-field=adResponseHeaders]", ""},
    };
    for (const auto& [index, selector, expected] : fields) {
        EXPECT_EQ(textOf(joined(transaction(index), selector)), expected) << index << " " << selector;
    }
}

TEST_F(InspectorPageTest, AMalformedRecordShowsAnErrorAndNeverThrows) {
    // The first text of each pair is pasted into the call as a JS expression. The first case is
    // thus a string that holds JSON, which is refused and not parsed. In JS typeof gives "object"
    // for null and for arrays as well, so the messages expected here need more than typeof.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'{\"platform\":\"IOS\"}'", "The inspector information is not valid: expected an object, got string"},
        {"null", "The inspector information is not valid: expected an object, got null"},
        {"[1, 2]", "The inspector information is not valid: expected an object, got array"},
        {"undefined", "The inspector information is not valid: expected an object, got undefined"},
    };
    for (const auto& [record, expected] : cases) {
        // An exception out of the call would fail the evaluation.
        EXPECT_TRUE(run("window.inspectorInfo(" + record + "); true").boolValue()) << record;
        EXPECT_EQ(text("#error"), expected) << record;
        EXPECT_FALSE(hidden("#error"));
        EXPECT_TRUE(hidden("#content")) << record;
    }

    // The SDK's answer when it cannot write its record.
    EXPECT_TRUE(run("window.inspectorInfo({}); true").boolValue());
    // An empty object passes the check on the record's own kind, so the missing parts are listed
    // instead. Parts such as plugin, isSimulator and uiStorage are not in the list: a record may
    // leave them out without an error.
    EXPECT_EQ(text("#error"),
              "The inspector information is not valid: appInfo: missing; platform: missing; sdkVersion: missing; "
              "osVersion: missing; openAction: missing; gesture: missing; privacy: missing; adapters: missing; "
              "adSlots: missing");

    // Parts of the wrong kind are named and left out; the rest is still shown.
    giveRecord(R"({"adapters": {"a": 1}, "privacy": {"tfcd": "yes"}, "appInfo": {"name": 7, "icon": "<img>"},
                   "adSlots": {"unit-1": [{"state": 5, "responseInfo": "x"}, 3],
                               "unit-2": {"state": "AD_LOADED"},
                               "unit-3": [{"state": "AD_LOADED", "responseInfo": {"responseSecsSinceEpoch": 1e20}}]}})");
    // Problems are joined into one text, each with the path to its value. The time 1e20 is a valid
    // number but, in milliseconds, lies far beyond the 8.64e15 that a JS Date can hold, hence "out
    // of range" and not a complaint about its type.
    EXPECT_EQ(text("#error"),
              "The inspector information is not valid: appInfo.name: expected string, got number; "
              "appInfo.icon: not Base64; privacy.tfcd: expected number or boolean, got string; "
              "adapters: expected array, got object; adSlots[\"unit-1\"][0].state: expected string, got number; "
              "adSlots[\"unit-1\"][0].responseInfo: expected object, got string; "
              "adSlots[\"unit-1\"][1]: expected object, got number; adSlots[\"unit-2\"]: expected array, got object; "
              "adSlots[\"unit-3\"][0].responseInfo.responseSecsSinceEpoch: out of range");
    EXPECT_FALSE(hidden("#content"));
    // This value comes from the part of the sample record that the changes left alone.
    EXPECT_EQ(text("[data-field=sdkVersion]"), "vira-sdk-i-v12.1.0");
    EXPECT_TRUE(hidden("#app-icon"));
    // A unit keeps its heading even when its list, or entries in it, cannot be used.
    EXPECT_EQ(textOf(joined("document", ".ad-unit > h3")), "unit-1|unit-2|unit-3");

    // A good record afterwards clears the error.
    giveRecord();
    EXPECT_TRUE(hidden("#error"));
    EXPECT_EQ(text("[data-field=responseId]"), "resp-1");
}

TEST_F(InspectorPageTest, RecordTextsAreShownAsTextNeverAsMarkup) {
    giveRecord(R"({"appInfo": {"name": "<img src=x onerror=\"window.injected=1\">"},
                   "adSlots": {"<b>unit</b>": []}})");
    // textContent gives back the tags only if they were inserted as text. Had they been parsed,
    // the name would be an img element with no text of its own.
    EXPECT_EQ(text("#app [data-field=name]"), "<img src=x onerror=\"window.injected=1\">");
    EXPECT_EQ(text(".ad-unit > h3"), "<b>unit</b>");
    // The icon's element is counted although this record gives no icon; an img or b element made
    // from the record's texts would raise the number above 1.
    EXPECT_EQ(run("document.querySelectorAll('#content img, #content b').length").integerValue(), 1);  // the icon
}

TEST_F(InspectorPageTest, EachControlSendsItsMessage) {
    giveRecord();
    click("#close");
    EXPECT_EQ(messages(1), (std::vector<std::string>{"raru://inspector/close"}));

    click(".transaction .open-browser");
    // The count includes the close message. The request URL is encoded as one parameter: its "&"
    // becomes %26 and its space %20, so its own query cannot mix with the message's.
    EXPECT_EQ(messages(2).back(), "raru://inspector/open?a=browser&u=https%3A%2F%2F127.0.0.1%3A1%2Fmads%2Fgma%3Fq%3D1%26r%3Da%20b");

    // The spaces around the ID are deliberate: both messages below carry it trimmed.
    setValue("ooc-ad-unit", " zv-app-pub-0000000000000000/sonvale-banner ");
    setValue("ooc-width", "320");
    setValue("ooc-height", "50");
    click("#ooc-load");
    // One click on load sends two messages, first the form's state to store and then the test
    // itself, making four with the two before. The state is JSON in which sizes are texts, and it
    // includes extrasHours "24", which this test never set.
    const auto loaded = messages(4);
    EXPECT_EQ(loaded[2],
              "raru://inspector/inspectorStorage?persistentData=%7B%22adUnitId%22%3A%22zv-app-pub-0000000000000000%2F"
              "sonvale-banner%22%2C%22format%22%3A%22BANNER%22%2C%22width%22%3A%22320%22%2C%22height%22%3A%2250%22%2C"
              "%22extrasHours%22%3A%2224%22%7D");
    EXPECT_EQ(loaded[3],
              "raru://inspector/inspectorOutOfContextTest?action=load&adUnitId=zv-app-pub-0000000000000000%2F"
              "sonvale-banner&format=BANNER&width=320&height=50");

    // Sizes belong to banners only; an unchanged state is not stored again.
    setValue("ooc-format", "REWARDED_INTERSTITIAL");
    click("#ooc-load");
    click("#ooc-show");
    // Seven is the four so far plus storage and load from the first click and one show from the
    // second. The stored state still holds 320 and 50, but the load for the new format leaves them
    // out. Show sends only the ad unit ID, and no storage message, as nothing changed since the
    // load.
    const auto others = messages(7);
    EXPECT_EQ(std::vector<std::string>(others.begin() + 4, others.end()),
              (std::vector<std::string>{"raru://inspector/inspectorStorage?persistentData=%7B%22adUnitId%22%3A%22zv-app-"
                                        "pub-0000000000000000%2Fsonvale-banner%22%2C%22format%22%3A%22REWARDED_"
                                        "INTERSTITIAL%22%2C%22width%22%3A%22320%22%2C%22height%22%3A%2250%22%2C%22"
                                        "extrasHours%22%3A%2224%22%7D",
                                        "raru://inspector/inspectorOutOfContextTest?action=load&adUnitId="
                                        "zv-app-pub-0000000000000000%2Fsonvale-banner&format=REWARDED_INTERSTITIAL",
                                        "raru://inspector/inspectorOutOfContextTest?action=show&adUnitId="
                                        "zv-app-pub-0000000000000000%2Fsonvale-banner"}));
}

TEST_F(InspectorPageTest, NetworkExtrasAreSentWithTheirExpiryInSecondsSince1970) {
    giveRecord(R"({"networkExtras": "{\"global_extras\":{\"npa\":\"1\"}}", "uiStorage": {"extrasHours": "24"}})");
    // The record holds the extras as a JSON text; the page parses it and shows it indented by two
    // spaces.
    EXPECT_EQ(value("extras-text"), "{\n  \"global_extras\": {\n    \"npa\": \"1\"\n  }\n}");
    // Fixes the page's clock so that the expiry can be compared exactly. One hour is 3600000 ms,
    // which gives 1700003600500 ms; the expected 1700003600 shows that the half second is dropped
    // and not rounded up. The replacement goes away with the page at the next load.
    run("Date.now = function () { return 1700000000500; }; true");
    setValue("extras-text", R"({"global_extras": {"npa": "1"}, "unit-1": {"color": "blue"}})");
    setValue("extras-hours", "1");
    click("#extras-save");
    // Saving also stores the form's state first, since the hours differ from the stored "24". The
    // extras are sent in compact form, without the spaces that were typed.
    EXPECT_EQ(messages(2),
              (std::vector<std::string>{
                  "raru://inspector/inspectorStorage?persistentData=%7B%22adUnitId%22%3A%22%22%2C%22format%22%3A%22"
                  "BANNER%22%2C%22width%22%3A%22%22%2C%22height%22%3A%22%22%2C%22extrasHours%22%3A%221%22%7D",
                  "raru://inspector/inspectorNetworkExtras?expires=1700003600&extras=%7B%22global_extras%22%3A%7B%22npa"
                  "%22%3A%221%22%7D%2C%22unit-1%22%3A%7B%22color%22%3A%22blue%22%7D%7D"}));
}

TEST_F(InspectorPageTest, InvalidInputIsRefusedWithoutAMessage) {
    giveRecord();
    // The rows run in order on one page, so field values carry over from row to row. The third row
    // leaves the height empty, and the fourth fills both sizes with one negative. The extras rows
    // try JSON that breaks off, a member that is not an object, and an array in place of the
    // object.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        // setup script, control, problem element, problem
        {"", "#ooc-load", "#ooc-error", "Enter an ad unit ID."},
        {"", "#ooc-show", "#ooc-error", "Enter an ad unit ID."},
        {"document.getElementById('ooc-ad-unit').value = 'u'; document.getElementById('ooc-width').value = '320';",
         "#ooc-load", "#ooc-error", "Width and height must both be positive numbers."},
        {"document.getElementById('ooc-ad-unit').value = 'u'; document.getElementById('ooc-width').value = '-1';"
         "document.getElementById('ooc-height').value = '50';",
         "#ooc-load", "#ooc-error", "Width and height must both be positive numbers."},
        {"document.getElementById('extras-text').value = '{\"global_extras\": ';", "#extras-save", "#extras-error",
         "Extras must be a JSON object whose values are objects."},
        {"document.getElementById('extras-text').value = '{\"global_extras\": \"npa=1\"}';", "#extras-save",
         "#extras-error", "Extras must be a JSON object whose values are objects."},
        {"document.getElementById('extras-text').value = '[]';", "#extras-save", "#extras-error",
         "Extras must be a JSON object whose values are objects."},
    };
    for (const auto& [setup, control, problem, expected] : cases) {
        // The added "true" gives the rows with an empty setup a script to evaluate as well.
        run(setup + " true");
        click(control);
        EXPECT_EQ(text(problem), expected) << setup;
        EXPECT_FALSE(hidden(problem));
    }
    // Nothing went out before this.
    click("#close");
    // Closing serves as an end mark. A message from a refused control would stand before it in the
    // list, so finding it alone shows that none was sent, with no need to wait for something not
    // to happen.
    EXPECT_EQ(messages(1), (std::vector<std::string>{"raru://inspector/close"}));
}

TEST_F(InspectorPageTest, TheUIStateSentToStorageComesBackThroughTheRecord) {
    giveRecord();
    setValue("ooc-ad-unit", "zv-app-pub-0000000000000000/sonvale-banner");
    setValue("ooc-format", "BANNER");
    setValue("ooc-width", "300");
    setValue("ooc-height", "250");
    click("#ooc-load");
    // The storage message is sent before the load message, so it is the first of the two.
    const std::string storage = messages(2).front();
    const auto items = platform::URLComponents::fromURL(*platform::URL::fromString(storage)).queryItems();
    // Checked with ASSERT because the next line dereferences the item's value; the URL is printed
    // if its query has another shape.
    ASSERT_TRUE(items && items->size() == 1 && items->front().name == "persistentData") << storage;
    const std::string persistentData = *items->front().value;

    // As the SDK does: the text is stored and comes back parsed, with its keys in any order, in
    // the record of a later opening.
    SetUp();
    // The new page starts empty, so the values found below can only have come from the record.
    // Calling SetUp again also moves the start of messages(), whose counts begin again from here.
    EXPECT_EQ(value("ooc-ad-unit"), "");
    const Value stored = sdkcoretest::parse(persistentData);
    // The state goes in as a JSON object, not as the text that was sent.
    giveRecord("{\"uiStorage\": " + stored.toJSON() + "}");
    const std::vector<std::pair<std::string, std::string>> restored = {
        {"ooc-ad-unit", "zv-app-pub-0000000000000000/sonvale-banner"},
        {"ooc-format", "BANNER"},
        {"ooc-width", "300"},
        {"ooc-height", "250"},
        {"extras-hours", "24"},
    };
    for (const auto& [id, expected] : restored) EXPECT_EQ(value(id), expected) << id;
    // The size fields are visible again because the restored format is BANNER.
    EXPECT_FALSE(hidden("#ooc-size"));

    // A later record with the same state leaves what the developer is typing alone; loading
    // again with nothing changed stores nothing.
    setValue("ooc-ad-unit", "typing");
    giveRecord("{\"uiStorage\": " + stored.toJSON() + "}");
    // The same state arriving a second time is not applied again; otherwise the typed text would
    // have been overwritten with the stored ID.
    EXPECT_EQ(value("ooc-ad-unit"), "typing");
    setValue("ooc-ad-unit", "zv-app-pub-0000000000000000/sonvale-banner");
    click("#ooc-load");
    // The ad unit ID was put back before the click, so the form equals the stored state and the
    // load message comes alone. Elsewhere in these tests a storage message precedes it.
    EXPECT_EQ(messages(1), (std::vector<std::string>{"raru://inspector/inspectorOutOfContextTest?action=load&adUnitId="
                                                     "zv-app-pub-0000000000000000%2Fsonvale-banner&format=BANNER&"
                                                     "width=300&height=250"}));
}

}  // namespace
