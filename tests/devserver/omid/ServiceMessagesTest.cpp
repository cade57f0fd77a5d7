// The service script's faces for the standard clients, in a bare script context: messages handed
// to its communication objects are answered on the sender with the request's guid, verification
// scripts' requests as the verification client makes them, and the creative's session client
// declaring, reporting and asking the library's session service for a session of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTTP.h"
#include "LightContext.h"
#include "OmidTestSupport.h"
#include "platform/foundation/Bundle.h"

namespace omidtest {
namespace {

using platform::Value;
using sdkcoretest::parse;

// A client of one communication object: `send(guid, method, args)`; every answer lands in
// `replies`, its events' timestamps replaced by their type, with whether it came from the service.
std::string clientScript(const char* communication) {
    return std::string("var replies = []; var service = omid.") + communication + ";"
           "var client = { handleExportedMessage: function (message, from) {"
           "  var copy = JSON.parse(JSON.stringify(message));"
           "  (copy.omid_message_args || []).forEach(function (a) {"
           "    if (a && typeof a === 'object' && 'timestamp' in a) a.timestamp = typeof a.timestamp; });"
           "  copy.fromService = from === service;"
           "  replies.push(copy); } };"
           "function send(guid, method, args) { service.handleExportedMessage({ omid_message_guid: guid,"
           "  omid_message_method: method, omid_message_version: '1.4.0', omid_message_args: args }, client); }";
}

std::string reply(const std::string& guid, const std::string& args) {
    return R"({"omid_message_guid":")" + guid + R"(","omid_message_method":"response","omid_message_version":"1.5.2",)"
           R"("omid_message_args":)" + args + R"(,"fromService":true})";
}

constexpr const char* kScreen =
    R"({"x":0,"y":0,"width":200,"height":200,"clipsToBounds":true,"noOutputDevice":0,"childViews":[)"
    R"({"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false,"adSessionId":"%s"}]})";
constexpr const char* kShownGeometry =
    R"({"viewport":{"width":200,"height":200},"adView":{"percentageInView":100,"reasons":[],)"
    R"("geometry":{"x":0,"y":0,"width":100,"height":100},"measuringElement":false,"onScreenGeometry":)"
    R"({"x":0,"y":0,"width":100,"height":100,"obstructions":[],"friendlyObstructions":[]}}})";

std::string screenWith(const std::string& id) {
    std::string text = kScreen;
    text.replace(text.find("%s"), 2, id);
    return text;
}

// `data` without its closing brace, followed by the shown geometry's two keys.
std::string withShownGeometry(const std::string& data) {
    return data + "," + std::string(kShownGeometry).substr(1);
}

class ServiceMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        clearSink();
    }
};

TEST_F(ServiceMessagesTest, AVerificationClientsRequestsAreAnsweredWithTheirGuid) {
    LightContext context;
    context.evaluate(clientScript("v1_VerificationServiceCommunication"));
    context.evaluate("send('observer', 'VerificationService.registerSessionObserver', ['vendor-a'])");
    context.evaluate("send('impressions', 'VerificationService.addEventListener', ['impression'])");
    context.evaluate("send('geometry', 'VerificationService.addEventListener', ['geometryChange'])");
    context.evaluate(command("init", R"({"impressionOwner":"native","creativeType":"nativeDisplay","impressionType":"beginToRender",)"
                                     R"("mediaEventsOwner":"none","isolateVerificationScripts":true},'sess-1')"));
    context.evaluate(command("startSession", R"('sess-1',{"environment":"app","adSessionType":"native"},)"
                                             R"({"vendor-a":"parameters-a","vendor-b":"parameters-b"},{})"));
    context.evaluate(command("publishImpressionEvent", "'sess-1'"));
    context.evaluate(command("setNativeViewHierarchy", screenWith("sess-1") + ",'sess-1'"));
    context.evaluate("send('ping', 'VerificationService.sendUrl', ['" + serverURL("/sink/ping/omid-message") + "'])");
    context.evaluate("send('no-url', 'VerificationService.sendUrl', [''])");
    context.evaluate("send('script', 'VerificationService.injectJavaScriptResource', ['" +
                     serverURL("/fixtures/omid/creative.js") + "'])");
    context.evaluate("send('missing', 'VerificationService.injectJavaScriptResource', ['" +
                     serverURL("/fixtures/omid/no-such-script.js") + "'])");
    context.evaluate("send('once', 'VerificationService.setTimeout', [50]);"
                     "send('cancelled', 'VerificationService.setTimeout', [50]);"
                     "send('x', 'VerificationService.clearTimeout', ['cancelled']);"
                     "send('every', 'VerificationService.setInterval', [20]);");
    context.runTimers();
    context.evaluate("send('y', 'VerificationService.clearInterval', ['every']);"
                     "send('after', 'VerificationService.setTimeout', [10]);");
    context.runTimers();
    // Nothing to answer, and nothing thrown at the sender: unknown methods and faces, messages that
    // cannot be read, arguments that cannot be copied.
    context.evaluate("send('u1', 'VerificationService.noSuchMethod', []); send('u2', 'Elsewhere.addEventListener', ['impression']);"
                     "send('u3', 'VerificationService', ['impression']); send('u4', 'VerificationService.toString', []);"
                     "service.handleExportedMessage({ omid_message_method: 'VerificationService.sendUrl', omid_message_args: [''] }, client);"
                     "service.handleExportedMessage({ omid_message_guid: 'u5', omid_message_method: 'VerificationService.sendUrl',"
                     "  omid_message_args: 'not a list' }, client);"
                     "service.handleExportedMessage('not a message', client); service.handleExportedMessage(null, client);"
                     "service.handleExportedMessage({ omid_message_guid: 'u6', omid_message_method: 'VerificationService.sendUrl',"
                     "  omid_message_args: [''] }, {});"
                     "var cyclic = {}; cyclic.self = cyclic;"
                     "send('u7', 'SessionService.injectVerificationScriptResources', [[{ resourceUrl: 'https://example.com/v.js',"
                     "  verificationParameters: cyclic }]]);");
    context.evaluate(command("finishSession", "'sess-1'"));

    const std::string start =
        R"([{"adSessionId":"sess-1","timestamp":"number","type":"sessionStart","data":{"context":{"environment":"app",)"
        R"("adSessionType":"native","omidJsInfo":{"omidImplementer":"zivire","serviceVersion":"1.5.2"}},)"
        R"("verificationParameters":"parameters-a","impressionType":"beginToRender","creativeType":"nativeDisplay",)"
        R"("mediaType":"display"}}])";
    const std::string geometry =
        R"([{"adSessionId":"sess-1","timestamp":"number","type":"geometryChange","data":)" + std::string(kShownGeometry) + "}]";
    const std::string impression =
        R"([{"adSessionId":"sess-1","timestamp":"number","type":"impression","data":)" +
        withShownGeometry(R"({"mediaType":"display","impressionType":"beginToRender","creativeType":"nativeDisplay")") + "}]";
    const std::vector<std::string> expected = {
        reply("observer", start),
        reply("geometry", geometry),
        reply("impressions", impression),
        reply("ping", "[true]"),
        reply("no-url", "[false]"),
        "script",  // the downloaded text, below
        reply("missing", "[false]"),
        reply("once", "[]"),
        reply("every", "[]"),
        reply("after", "[]"),
        reply("observer", R"([{"adSessionId":"sess-1","timestamp":"number","type":"sessionFinish"}])"),
    };
    const Value replies = context.json("replies");
    ASSERT_TRUE(replies.isArray());
    ASSERT_EQ(replies.asArray()->size(), expected.size()) << replies.toJSON();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == "script") continue;
        EXPECT_EQ((*replies.asArray())[i], parse(expected[i])) << i;
    }
    const std::string script = sdkcoretest::send(serverURL("/fixtures/omid/creative.js")).body;
    ASSERT_FALSE(script.empty());
    EXPECT_EQ((*replies.asArray())[5], parse(reply("script", Value(Value::Array{Value(true), Value(script)}).toJSON())));
}

TEST_F(ServiceMessagesTest, ACreativesSessionClientDeclaresReportsAndGetsASessionOfItsOwn) {
    LightContext context;
    context.evaluate("var posted = []; this.webkit = { messageHandlers: { omidJsSessionService: {"
                     "  postMessage: function (text) { posted.push(JSON.parse(text)); } } } };");
    context.evaluate("var events = []; function record(e) { var c = JSON.parse(JSON.stringify(e)); delete c.timestamp; events.push(c); }"
                     "omid3p.registerSessionObserver(record, 'vendor-b');"
                     "['impression', 'loaded', 'geometryChange', 'start', 'volumeChange', 'playerStateChange',"
                     " 'adUserInteraction', 'midpoint'].forEach(function (type) { omid3p.addEventListener(type, record); });");
    context.evaluate(clientScript("v1_SessionServiceCommunication"));
    context.evaluate("send('observer', 'SessionService.registerSessionObserver', []);"
                     "send('a', 'SessionService.registerAdEvents', []); send('b', 'SessionService.registerMediaEvents', []);"
                     "send('c', 'SessionService.setCreativeType', ['htmlDisplay']);"
                     "send('d', 'SessionService.setImpressionType', ['viewable']);"
                     "send('e', 'SessionService.setImpressionType', ['whenever']);"
                     "send('f', 'SessionService.setContentUrl', ['https://example.com/article']);"
                     "send('g', 'SessionService.impressionOccurred', []);"
                     "send('h', 'SessionService.loaded', [{ skippable: false, autoPlay: true, position: 'standalone' }]);"
                     "send('i', 'SessionService.startSession', []); send('j', 'SessionService.startSession', []);");
    const Value posted = context.json("posted");
    ASSERT_TRUE(posted.isArray());
    ASSERT_EQ(posted.asArray()->size(), 1u) << "one session at a time: " << posted.toJSON();
    const std::string id = context.json("posted[0].data.adSessionId").stringValue();
    EXPECT_EQ(id.rfind("omid-js-", 0), 0u) << id;
    EXPECT_EQ(context.json("posted[0].method"), Value("startSession"));

    // The library's session service makes the session under that identifier, as the creative's.
    const std::string quoted = "'" + id + "'";
    context.evaluate(command("init", R"({"impressionOwner":"javascript","creativeType":"definedByJavaScript",)"
                                     R"("impressionType":"definedByJavaScript","mediaEventsOwner":"javascript",)"
                                     R"("isolateVerificationScripts":false},)" + quoted));
    context.evaluate(command("setDeviceVolume", "0.25," + quoted));
    context.evaluate(command("startSession", quoted + R"(,{"environment":"app","adSessionType":"html"},{},{})"));
    // A session whose impression the library owns takes nothing the creative reports.
    context.evaluate(command("init", R"({"impressionOwner":"native","creativeType":"htmlDisplay","impressionType":"beginToRender",)"
                                     R"("mediaEventsOwner":"none","isolateVerificationScripts":false},'sdk-1')"));
    context.evaluate(command("startSession", R"('sdk-1',{"environment":"app","adSessionType":"html"},{},{})"));
    context.evaluate(command("setNativeViewHierarchy", screenWith(id) + "," + quoted));
    context.evaluate("send('m1', 'SessionService.start', [15, 0.5]); send('m2', 'SessionService.start', [0, 0.5]);"
                     "send('m3', 'SessionService.volumeChange', [2]); send('m4', 'SessionService.volumeChange', [1]);"
                     "send('m5', 'SessionService.playerStateChange', ['fullscreen']);"
                     "send('m6', 'SessionService.playerStateChange', ['huge']);"
                     "send('m7', 'SessionService.adUserInteraction', ['click']); send('m8', 'SessionService.midpoint', []);"
                     "send('g2', 'SessionService.impressionOccurred', []); send('h2', 'SessionService.loaded', []);");
    context.evaluate("send('k', 'SessionService.finishSession', [])");
    context.evaluate(command("finishSession", quoted));

    EXPECT_EQ(context.json("posted"), parse(R"([{"method":"startSession","data":{"adSessionId":")" + id +
                                            R"("}},{"method":"finishSession","data":{"adSessionId":")" + id + R"("}}])"));
    const std::string kind = R"("impressionType":"viewable","creativeType":"htmlDisplay","mediaType":"display")";
    const std::string startData = R"({"context":{"environment":"app","adSessionType":"html","contentUrl":"https://example.com/article",)"
                                  R"("omidJsInfo":{"omidImplementer":"zivire","serviceVersion":"1.5.2"}},)" + kind + "}";
    const std::string session = R"({"adSessionId":")" + id + R"(","type":)";
    const std::vector<std::string> expected = {
        session + R"("sessionStart","data":)" + startData + "}",
        session + R"("loaded","data":{"skippable":false,"autoPlay":true,"position":"standalone",)" + kind + "}}",
        session + R"("geometryChange","data":)" + kShownGeometry + "}",
        session + R"("impression","data":)" + withShownGeometry("{" + kind) + "}",
        session + R"("start","data":{"duration":15,"mediaPlayerVolume":0.5,"deviceVolume":0.25}})",
        session + R"("volumeChange","data":{"mediaPlayerVolume":1,"deviceVolume":0.25}})",
        session + R"("playerStateChange","data":{"state":"fullscreen"}})",
        session + R"("adUserInteraction","data":{"interactionType":"click"}})",
        session + R"("midpoint"})",
        session + R"("sessionFinish"})",
    };
    const Value events = context.json("events.filter(function (e) { return e.adSessionId !== 'sdk-1'; })");
    ASSERT_TRUE(events.isArray());
    ASSERT_EQ(events.asArray()->size(), expected.size()) << events.toJSON();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*events.asArray())[i], parse(expected[i])) << i;
    EXPECT_EQ(context.json("events.filter(function (e) { return e.adSessionId === 'sdk-1'; }).map(function (e) { return e.type; })"),
              parse(R"(["sessionStart"])"));
    // The creative's own observer: both sessions' starts, then its own finish.
    EXPECT_EQ(context.json("replies.map(function (r) { var e = r.omid_message_args[0];"
                           "  return [r.omid_message_guid, e.type, e.adSessionId, Boolean(e.data && e.data.verificationParameters)]; })"),
              parse(R"([["observer","sessionStart",")" + id + R"(",false],["observer","sessionStart","sdk-1",false],)"
                    R"(["observer","sessionFinish",")" + id + R"(",false]])"));
}

}  // namespace
}  // namespace omidtest
