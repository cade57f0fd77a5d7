// The ad server's measured creatives: each carries the service script, put in ahead of the
// creative's own scripts, and in a real web view the library's commands reach the verification
// script that the creative hands over, which records them at the ping sink. The creative and the
// verification script speak the standard clients' protocol: directly to the service's
// communication objects, or in window messages from a frame of another origin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HTTP.h"
#include "OmidTestSupport.h"
#include "WebTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/util/Geometry.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace omidtest {
namespace {

using platform::Value;
using sdkcoretest::parse;

// The first ad of the ad server's `answer`, asked for as the SDK Core page asks.
Value adOfAnswer(const std::string& answer) {
    // Each answer has its own ad unit, such as unit-omid_banner, so setting one does not change
    // what another unit gets.
    const std::string unit = "unit-" + answer;
    sdkcoretest::postControl(serverURL("/adserver/control/answer"),
                             Value::dictionary({{"ad_unit", Value(unit)}, {"answer", Value(answer)}}));
    // The percent-encoded form of {"slotname":"unit-omid_banner","ad_types":["banner"]}. The unit
    // name goes in as it is, having just letters, a hyphen and underscores.
    const std::string signals = "%7B%22slotname%22%3A%22" + unit + "%22%2C%22ad_types%22%3A%5B%22banner%22%5D%7D";
    const auto reply = sdkcoretest::send(serverURL("/mads/gma"), "POST", "request_id=7&sig=" + signals,
                                         {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}});
    EXPECT_EQ(reply.status, 200) << answer;
    const Value document = parse(reply.body);
    const Value* ads = document.find("ads");
    // Checked before front(), which must not be called on an empty array. The failure is recorded
    // and an empty dictionary returned, as ASSERT cannot be used in a function that returns a
    // value.
    if (!ads || !ads->isArray() || ads->asArray()->empty()) {
        ADD_FAILURE() << answer << " has no ad";
        return Value(Value::Dictionary{});
    }
    return ads->asArray()->front();
}

// Gives an empty string when the key is absent or its value is not a string, so a comparison in
// the caller fails instead of reading through null.
std::string text(const Value& holder, const char* key) {
    const Value* value = holder.find(key);
    return value && value->isString() ? *value->asString() : "";
}

// Fixture for the creatives. A test gets markup from adOfAnswer() or builds it, opens it with
// load(), sends the service its commands with run(), and reads what the verification script sent
// from the sink.
class MeasuredCreativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        // The sink and the ad server outlive a single test, so both are reset here. Otherwise
        // recordedEvents() could return events from an earlier session.
        clearSink();
        sdkcoretest::postControl(serverURL("/adserver/control/reset"), Value(Value::Dictionary{}));
    }

    // Loads `html` in a web view and waits until the service script has put its presence frame in.
    std::shared_ptr<platform::WKWebView> load(const std::string& html, const std::string& baseURL) {
        platform::WKWebViewConfiguration configuration;
        auto webView = platform::WKWebView::make(platform::CGRectMake(0, 0, 320, 50), configuration);
        webView->setNavigationDelegate(delegate_);
        EXPECT_TRUE(webtest::loadAndWait(*webView, *delegate_, html, baseURL));
        // The end of the navigation is not enough. Commands need the bridge object, so this polls
        // until both it and the presence frame exist.
        EXPECT_TRUE(webtest::waitFor([&] {
            auto ready = webtest::evaluate(*webView, "typeof omidBridge === 'object' && frames.omid_v1_present !== undefined");
            return ready.ok() && ready->boolValue();
        }));
        return webView;
    }

    // Sends the commands, each once the previous one's condition (a page expression) holds.
    static void run(platform::WKWebView& webView, const std::vector<std::pair<std::string, std::string>>& steps) {
        // A step is a statement and a condition. An empty condition moves straight on; otherwise
        // the next statement waits until the condition is true in the page, as scripts loaded into
        // frames arrive in their own time.
        for (const auto& step : steps) {
            const std::string& statement = step.first;
            const std::string& until = step.second;
            ASSERT_TRUE(webtest::evaluate(webView, statement + "; true").ok()) << statement;
            if (until.empty()) continue;
            ASSERT_TRUE(webtest::waitFor([&] {
                auto done = webtest::evaluate(webView, until);
                return done.ok() && done->boolValue();
            })) << until;
        }
    }

    std::shared_ptr<webtest::RecordingNavigationDelegate> delegate_ = std::make_shared<webtest::RecordingNavigationDelegate>();
};

// A verification script's log (`name` on its global) in the page's own frames (true once it is in).
std::string framedLog(const std::string& name) {
    // Looks through the page's direct frames for one whose global holds the array. Reading a frame
    // of another origin throws, so each look is caught by itself and the search goes on. The
    // expression is null until a log is found.
    return "(function () { for (var i = 0; i < frames.length; i++) { try { if (Array.isArray(frames[i]." + name +
           ")) return frames[i]." + name + "; } catch (e) {} } return null; })()";
}
const std::string kFramedLog = framedLog("omidVerificationLog");
const std::string kFramedOlderLog = framedLog("omid3pVerificationLog");

std::string framedLogHas(const std::string& type) {
    // Falls back to an empty list while there is no log yet, so the condition is false instead of
    // an exception and can be polled.
    return std::string("(") + kFramedLog + " || []).some(function (e) { return e.type === '" + type + "'; })";
}

TEST_F(MeasuredCreativesTest, EveryMeasuredCreativeCarriesTheServiceScriptAheadOfItsOwn) {
    // Compared together with the start of the document below, so nothing may stand between the
    // head tag and the service script.
    const std::string opening = "<script type=\"text/javascript\">// The Open Measurement service script.";
    struct Case {
        const char* answer;
        const char* holder;
        const char* key;
    };
    // The markup sits in different places: display ads carry it in ad.ad_html, native ads in
    // omid_settings.omid_html.
    const std::vector<Case> cases = {
        {"omid_banner", "ad", "ad_html"},
        {"omid_interstitial", "ad", "ad_html"},
        {"omid_mraid_expand", "ad", "ad_html"},
        {"omid_native", "omid_settings", "omid_html"},
        {"omid_native_session_service", "omid_settings", "omid_html"},
    };
    for (const auto& c : cases) {
        const Value ad = adOfAnswer(c.answer);
        EXPECT_EQ(*ad.find("enable_omid"), Value(true)) << c.answer;
        const Value* holder = ad.find(c.holder);
        // Asserted because the next line reads through the pointer.
        ASSERT_NE(holder, nullptr) << c.answer;
        const std::string html = text(*holder, c.key);
        EXPECT_EQ(html.rfind("<!DOCTYPE html><html><head>" + opening, 0), 0u) << c.answer << ": " << html.substr(0, 120);
        EXPECT_NE(html.find("global.omidBridge = bridge;"), std::string::npos) << c.answer;
        // The service script opens the page, so the first closing tag is its own. The creative's
        // script must be named after that point.
        EXPECT_LT(html.find("</script>"), html.find("fixtures/omid/creative.js")) << c.answer;
        // One script speaks through the communication object, the other through omid3p.
        EXPECT_NE(html.find("data-verification-urls=\"" + serverURL("/fixtures/omid/verification.js") + " " +
                            serverURL("/fixtures/omid/verification.js?face=omid3p") + "\""),
                  std::string::npos)
            << c.answer;
    }
    struct Native {
        const char* answer;
        bool sessionService;
    };
    // The two native answers differ in the session service. The markup has
    // data-start-session="true" exactly when the setting is enabled, and the last check compares
    // the two as booleans.
    for (const Native n : {Native{"omid_native", false}, Native{"omid_native_session_service", true}}) {
        const Value native = adOfAnswer(n.answer);
        EXPECT_EQ(text(native, "type"), "native") << n.answer;
        EXPECT_EQ(text(native, "template_id"), "6") << n.answer;
        EXPECT_EQ(text(*native.find("omid_settings"), "omid_partner_name"), "Sonvale Native") << n.answer;
        EXPECT_EQ(*native.find("omid_settings")->find("javascript_session_service_enabled"), Value(n.sessionService)) << n.answer;
        EXPECT_EQ(text(*native.find("omid_settings"), "omid_html").find("data-start-session=\"true\"") != std::string::npos,
                  n.sessionService)
            << n.answer;
    }
}

TEST_F(MeasuredCreativesTest, TheBannerInAWebViewRecordsTheSessionAtTheSink) {
    const Value ad = adOfAnswer("omid_banner");
    auto webView = load(text(*ad.find("ad"), "ad_html"), text(*ad.find("ad"), "ad_base_url"));
    // The creative's verification resource waits for the configuration, which isolates it.
    EXPECT_EQ(*webtest::evaluate(*webView, std::string(kFramedLog) + " === null"), Value(true));
    // Follows a session from init to finish. init turns isolation on, and the first step waits for
    // the logs of both clients, so neither can miss sessionStart. Starting gives sessionStart and
    // loaded, the view hierarchy gives geometryChange and impression, and going to the background
    // gives a second geometryChange. The device volume adds no event, which leaves six with
    // sessionFinish.
    run(*webView, {
        {command("init", R"({"impressionOwner":"javascript","creativeType":"htmlDisplay","impressionType":"beginToRender","mediaEventsOwner":"none","isolateVerificationScripts":true},'web-1')"),
         // Both clients are in before the session starts, so each hears every event as it happens.
         std::string(kFramedLog) + " !== null && " + kFramedOlderLog + " !== null"},
        {command("setDeviceVolume", "0.25,'web-1'"), ""},
        {command("startSession", R"('web-1',{"environment":"app","adSessionType":"html","supports":["clid","vlid"],"omidNativeInfo":{"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"}},{},{})"),
         ""},
        {command("setNativeViewHierarchy", R"({"x":0,"y":0,"width":320,"height":480,"clipsToBounds":true,"noOutputDevice":0,"childViews":[{"x":0,"y":430,"width":320,"height":50,"clipsToBounds":false,"adSessionId":"web-1"}]},'web-1')"),
         ""},
        {command("setState", "'backgrounded','web-1'"), ""},
        {command("finishSession", "'web-1'"), ""},
    });

    // The older client, in its own frame, hears the same through omid3p.
    EXPECT_EQ(typesOf(recordedEvents(6, "omid3p")), (std::vector<std::string>{"sessionStart", "loaded", "geometryChange",
                                                                             "impression", "geometryChange", "sessionFinish"}));
    EXPECT_EQ(*recordedEvents(1, "omid3p")[0].find("data")->find("verificationParameters"), Value("banner-parameters"));
    const auto events = recordedEvents(6);
    // Asserted because the checks below go by index, from events[0] to events[4].
    ASSERT_EQ(typesOf(events), (std::vector<std::string>{"sessionStart", "loaded", "geometryChange", "impression",
                                                         "geometryChange", "sessionFinish"}));
    // The timestamp changes from run to run, so it is taken out before the comparison. The context
    // is the one given to startSession plus the service's own omidJsInfo, and the creative and
    // impression types are those given to init.
    EXPECT_EQ(withoutTimestamp(events[0]),
              parse(R"({"adSessionId":"web-1","type":"sessionStart","data":{"context":{"environment":"app","adSessionType":"html",)"
                    R"("supports":["clid","vlid"],"omidNativeInfo":{"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"},)"
                    R"("omidJsInfo":{"omidImplementer":"zivire","serviceVersion":"1.5.2"}},"verificationParameters":"banner-parameters",)"
                    R"("impressionType":"beginToRender","creativeType":"htmlDisplay","mediaType":"display"}})"));
    EXPECT_EQ(*events[1].find("data"), parse(R"({"impressionType":"beginToRender","creativeType":"htmlDisplay","mediaType":"display"})"));
    // The banner starts at y 430 and is 50 high, so it ends at 480, exactly the bottom of the
    // 480-high window. It is fully in view, which gives 100 percent and no reasons. The
    // geometryChange and the impression must report the same view.
    const std::string shown =
        R"({"percentageInView":100,"reasons":[],"geometry":{"x":0,"y":430,"width":320,"height":50},"measuringElement":false,)"
        R"("onScreenGeometry":{"x":0,"y":430,"width":320,"height":50,"obstructions":[],"friendlyObstructions":[]}})";
    EXPECT_EQ(*events[2].find("data"), parse(R"({"viewport":{"width":320,"height":480},"adView":)" + shown + "}"));
    EXPECT_EQ(*events[3].find("data"),
              parse(R"({"impressionType":"beginToRender","creativeType":"htmlDisplay","mediaType":"display",)"
                    R"("viewport":{"width":320,"height":480},"adView":)" + shown + "}"));
    // In the background nothing counts as in view: the percentage falls to 0 with "backgrounded"
    // as the reason, though the banner has not moved.
    EXPECT_EQ(*events[4].find("data")->find("adView")->find("reasons"), parse(R"(["backgrounded"])"));
    EXPECT_EQ(*events[4].find("data")->find("adView")->find("percentageInView"), Value(0));
    // The script's own record, in its frame, is the same sequence; the creative's observer saw the
    // session start and finish.
    auto logged = webtest::evaluate(*webView, std::string("JSON.stringify(") + kFramedLog + ".map(function (e) { return e.type; }))");
    ASSERT_TRUE(logged.ok());
    EXPECT_EQ(parse(*logged->asString()),
              parse(R"(["sessionStart","loaded","geometryChange","impression","geometryChange","sessionFinish"])"));
    auto creative = webtest::evaluate(*webView, "JSON.stringify(omidCreativeLog.map(function (e) { return e.type; }))");
    ASSERT_TRUE(creative.ok());
    EXPECT_EQ(parse(*creative->asString()), parse(R"(["sessionStart","sessionFinish"])"));
}

TEST_F(MeasuredCreativesTest, ACreativeInAFrameOfAnotherOriginTalksInWindowMessages) {
    const std::string service = sdkcoretest::send(serverURL("/fixtures/omid/omid-service.js")).body;
    // A sandbox with allow-scripts alone gives the frame an origin of its own, so the creative
    // cannot reach the service's objects in the parent page and has to use window messages. The
    // srcdoc attribute is in double quotes, so the markup inside it uses single quotes.
    const std::string html =
        "<!DOCTYPE html><html><head><script>" + service + "</script></head><body>"
        "<iframe sandbox=\"allow-scripts\" srcdoc=\"<script src='" + serverURL("/fixtures/omid/creative.js") +
        "' data-verification-urls='" + serverURL("/fixtures/omid/verification.js") +
        "' data-vendor-key='sonvale-verification' data-verification-parameters='framed-parameters'"
        " data-creative-type='htmlDisplay' data-impression-type='viewable'></script>\"></iframe></body></html>";
    auto webView = load(html, serverURL("/"));
    // init leaves the creative and impression types to JavaScript, so they must come from the
    // frame's data attributes. Window messages arrive later than the call that sends them, so the
    // steps wait for loaded before the geometry is sent and for impression before the session is
    // finished.
    run(*webView, {
        {command("init", R"({"impressionOwner":"javascript","creativeType":"definedByJavaScript","impressionType":"definedByJavaScript","mediaEventsOwner":"javascript","isolateVerificationScripts":true},'web-2')"),
         std::string(kFramedLog) + " !== null"},
        {command("startSession", R"('web-2',{"environment":"app","adSessionType":"html"},{},{})"), framedLogHas("loaded")},
        {command("setNativeViewHierarchy", R"({"x":0,"y":0,"width":320,"height":480,"clipsToBounds":true,"noOutputDevice":0,"childViews":[{"x":0,"y":0,"width":320,"height":50,"clipsToBounds":false,"adSessionId":"web-2"}]},'web-2')"),
         framedLogHas("impression")},
        {command("finishSession", "'web-2'"), ""},
    });

    // Five events, one fewer than for the banner, because no state change follows the impression.
    const auto events = recordedEvents(5);
    ASSERT_EQ(typesOf(events), (std::vector<std::string>{"sessionStart", "loaded", "geometryChange", "impression", "sessionFinish"}));
    // Both types and the parameters were written in the frame's markup, so finding them here shows
    // that they crossed from the frame to the service and on to the verification script.
    const Value start = *events[0].find("data");
    EXPECT_EQ(*start.find("verificationParameters"), Value("framed-parameters"));
    EXPECT_EQ(*start.find("creativeType"), Value("htmlDisplay")) << "declared by the creative";
    EXPECT_EQ(*start.find("impressionType"), Value("viewable"));
    // The geometry is that of the child view marked with this session's identifier, not of the 320
    // x 480 window around it.
    EXPECT_EQ(*events[3].find("data")->find("adView")->find("geometry"), parse(R"({"x":0,"y":0,"width":320,"height":50})"));
}

}  // namespace
}  // namespace omidtest
