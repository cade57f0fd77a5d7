// The ad server's measured creatives: each carries the service script, put in ahead of the
// creative's own scripts, and in a real web view the library's commands reach the verification
// script that the creative loads, which records them at the ping sink.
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
    const std::string unit = "unit-" + answer;
    sdkcoretest::postControl(serverURL("/adserver/control/answer"),
                             Value::dictionary({{"ad_unit", Value(unit)}, {"answer", Value(answer)}}));
    const std::string signals = "%7B%22slotname%22%3A%22" + unit + "%22%2C%22ad_types%22%3A%5B%22banner%22%5D%7D";
    const auto reply = sdkcoretest::send(serverURL("/mads/gma"), "POST", "request_id=7&sig=" + signals,
                                         {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}});
    EXPECT_EQ(reply.status, 200) << answer;
    const Value document = parse(reply.body);
    const Value* ads = document.find("ads");
    if (!ads || !ads->isArray() || ads->asArray()->empty()) {
        ADD_FAILURE() << answer << " has no ad";
        return Value(Value::Dictionary{});
    }
    return ads->asArray()->front();
}

std::string text(const Value& holder, const char* key) {
    const Value* value = holder.find(key);
    return value && value->isString() ? *value->asString() : "";
}

class MeasuredCreativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        clearSink();
        sdkcoretest::postControl(serverURL("/adserver/control/reset"), Value(Value::Dictionary{}));
    }

    // Loads `html` in a web view and waits until the service and verification scripts are in.
    std::shared_ptr<platform::WKWebView> load(const std::string& html, const std::string& baseURL) {
        platform::WKWebViewConfiguration configuration;
        auto webView = platform::WKWebView::make(platform::CGRectMake(0, 0, 320, 50), configuration);
        webView->setNavigationDelegate(delegate_);
        EXPECT_TRUE(webtest::loadAndWait(*webView, *delegate_, html, baseURL));
        EXPECT_TRUE(webtest::waitFor([&] {
            auto ready = webtest::evaluate(*webView, "typeof omidBridge === 'object' && Array.isArray(window.omidVerificationLog)");
            return ready.ok() && ready->boolValue();
        }));
        return webView;
    }

    std::shared_ptr<webtest::RecordingNavigationDelegate> delegate_ = std::make_shared<webtest::RecordingNavigationDelegate>();
};

TEST_F(MeasuredCreativesTest, EveryMeasuredCreativeCarriesTheServiceScriptAheadOfItsOwn) {
    const std::string opening = "<script type=\"text/javascript\">// The Open Measurement service script.";
    struct Case {
        const char* answer;
        const char* holder;
        const char* key;
        const char* before;  // the text the service script follows
    };
    const std::vector<Case> cases = {
        {"omid_banner", "ad", "ad_html", "<!DOCTYPE html><html><head>"},
        {"omid_interstitial", "ad", "ad_html", "<!DOCTYPE html><html><head>"},
        {"omid_native", "omid_settings", "omid_html", "<!DOCTYPE html><html><head>"},
    };
    for (const auto& c : cases) {
        const Value ad = adOfAnswer(c.answer);
        EXPECT_EQ(*ad.find("enable_omid"), Value(true)) << c.answer;
        const Value* holder = ad.find(c.holder);
        ASSERT_NE(holder, nullptr) << c.answer;
        const std::string html = text(*holder, c.key);
        EXPECT_EQ(html.rfind(std::string(c.before) + opening, 0), 0u) << c.answer << ": " << html.substr(0, 120);
        EXPECT_NE(html.find("global.omidBridge = bridge;"), std::string::npos) << c.answer;
        EXPECT_LT(html.find("</script>"), html.find("fixtures/omid/verification.js")) << c.answer;
    }
    const Value native = adOfAnswer("omid_native");
    EXPECT_EQ(text(*native.find("omid_settings"), "omid_partner_name"), "Sonvale Native");
    EXPECT_EQ(*native.find("omid_settings")->find("javascript_session_service_enabled"), Value(true));
}

TEST_F(MeasuredCreativesTest, TheBannerInAWebViewRecordsTheSessionAtTheSink) {
    const Value ad = adOfAnswer("omid_banner");
    auto webView = load(text(*ad.find("ad"), "ad_html"), text(*ad.find("ad"), "ad_base_url"));
    const std::vector<std::string> commands = {
        command("init", R"({"impressionOwner":"javascript","creativeType":"htmlDisplay","impressionType":"beginToRender","mediaEventsOwner":"none","isolateVerificationScripts":true},'web-1')"),
        command("setDeviceVolume", "0.25,'web-1'"),
        command("startSession", R"('web-1',{"environment":"app","adSessionType":"html","supports":["clid","vlid"],"omidNativeInfo":{"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"}},{},{})"),
        command("setNativeViewHierarchy", R"({"x":0,"y":0,"width":320,"height":480,"clipsToBounds":true,"noOutputDevice":0,"childViews":[{"x":0,"y":430,"width":320,"height":50,"clipsToBounds":false,"adSessionId":"web-1"}]},'web-1')"),
        command("publishImpressionEvent", "'web-1'"),
        command("setState", "'backgrounded','web-1'"),
        command("finishSession", "'web-1'"),
    };
    for (const auto& statement : commands) ASSERT_TRUE(webtest::evaluate(*webView, statement + "; true").ok()) << statement;

    const auto events = recordedEvents(5);
    ASSERT_EQ(typesOf(events), (std::vector<std::string>{"sessionStart", "geometryChange", "impression", "geometryChange",
                                                         "sessionFinish"}));
    EXPECT_EQ(withoutTimestamp(events[0]),
              parse(R"({"adSessionId":"web-1","type":"sessionStart","data":{"context":{"environment":"app","adSessionType":"html",)"
                    R"("supports":["clid","vlid"],"omidNativeInfo":{"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"},)"
                    R"("omidJsInfo":{"omidImplementer":"zivire","serviceVersion":"1.5.2"}},"impressionType":"beginToRender",)"
                    R"("creativeType":"htmlDisplay","mediaType":"display"}})"));
    const std::string shown =
        R"({"percentageInView":100,"reasons":[],"geometry":{"x":0,"y":430,"width":320,"height":50},"measuringElement":false,)"
        R"("onScreenGeometry":{"x":0,"y":430,"width":320,"height":50,"obstructions":[],"friendlyObstructions":[]}})";
    EXPECT_EQ(*events[1].find("data"), parse(R"({"viewport":{"width":320,"height":480},"adView":)" + shown + "}"));
    EXPECT_EQ(*events[2].find("data"),
              parse(R"({"impressionType":"beginToRender","creativeType":"htmlDisplay","mediaType":"display",)"
                    R"("viewport":{"width":320,"height":480},"adView":)" + shown + "}"));
    EXPECT_EQ(*events[3].find("data")->find("adView")->find("reasons"), parse(R"(["backgrounded"])"));
    EXPECT_EQ(*events[3].find("data")->find("adView")->find("percentageInView"), Value(0));
    // The page's own record is the same sequence.
    auto logged = webtest::evaluate(*webView, "JSON.stringify(omidVerificationLog.map(function (e) { return e.type; }))");
    ASSERT_TRUE(logged.ok());
    EXPECT_EQ(parse(*logged->asString()), parse(R"(["sessionStart","geometryChange","impression","geometryChange","sessionFinish"])"));
}

}  // namespace
}  // namespace omidtest
