// The service script's faces for the standard clients, in a bare script context: messages handed
// to its communication objects are answered on the sender with the request's guid, verification
// scripts' requests as the verification client makes them (its own timer identifiers, its vendor
// key and injection identifier), and the creative's session client, which ends every request with
// its session's identifier, declaring, reporting and asking the library's session service for a
// session of its own, or speaking for the library's session of the ad.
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
    // The script must be evaluated before any send, as it defines service, client, replies and
    // send. Each answer is copied through JSON, so later changes to the message cannot reach the
    // recorded one. A timestamp becomes the name of its type, "number" when right, which lets
    // whole replies be compared with fixed text. fromService is true only if the second argument
    // is the very communication object the request went to.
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

// Here args is JSON text, brackets included, such as "[true]", and goes in unquoted. The version
// expected is the service's 1.5.2, not the 1.4.0 the client sends, and fromService must be true,
// so an answer from another object fails the comparison.
std::string reply(const std::string& guid, const std::string& args) {
    return R"({"omid_message_guid":")" + guid + R"(","omid_message_method":"response","omid_message_version":"1.5.2",)"
           R"("omid_message_args":)" + args + R"(,"fromService":true})";
}

// A 200 by 200 root with one 100 by 100 child at its corner. The child carries the session
// identifier, which marks it as the ad's view; "%s" is filled by text replacement in screenWith,
// not by a printf call.
constexpr const char* kScreen =
    R"({"x":0,"y":0,"width":200,"height":200,"clipsToBounds":true,"noOutputDevice":0,"childViews":[)"
    R"({"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false,"adSessionId":"%s"}]})";
// What the service should report for kScreen: the viewport is the root's size, and the child lies
// wholly inside it with nothing over it, hence 100 percent and no reasons. Change the two
// constants together.
constexpr const char* kShownGeometry =
    R"({"viewport":{"width":200,"height":200},"adView":{"percentageInView":100,"reasons":[],)"
    R"("geometry":{"x":0,"y":0,"width":100,"height":100},"measuringElement":false,"onScreenGeometry":)"
    R"({"x":0,"y":0,"width":100,"height":100,"obstructions":[],"friendlyObstructions":[]}}})";

std::string screenWith(const std::string& id) {
    // The identifier takes the place of the two characters "%s" and is not escaped, so it must be
    // fit to stand inside a JSON string.
    std::string text = kScreen;
    text.replace(text.find("%s"), 2, id);
    return text;
}

// `data` without its closing brace, followed by the shown geometry's two keys.
std::string withShownGeometry(const std::string& data) {
    // Dropping the geometry's first character, its opening brace, joins the two objects: {"a":1
    // becomes {"a":1,"viewport":...,"adView":...}. The closing brace is the geometry's own, so
    // callers add none for the data.
    return data + "," + std::string(kShownGeometry).substr(1);
}

class ServiceMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        // Pings left by an earlier test are dropped before each test begins.
        clearSink();
    }
};

TEST_F(ServiceMessagesTest, AVerificationClientsRequestsAreAnsweredWithTheirGuid) {
    LightContext context;
    // The listeners are registered before the session exists, so that they are in place when it
    // starts and none of its events is missed.
    context.evaluate(clientScript("v1_VerificationServiceCommunication"));
    context.evaluate("send('observer', 'VerificationService.addSessionListener', ['vendor-a'])");
    context.evaluate("send('impressions', 'VerificationService.addEventListener', ['impression'])");
    context.evaluate("send('geometry', 'VerificationService.addEventListener', ['geometryChange', 'injection-1'])");
    context.evaluate(command("init", R"({"impressionOwner":"native","creativeType":"nativeDisplay","impressionType":"beginToRender",)"
                                     R"("mediaEventsOwner":"none","isolateVerificationScripts":true},'sess-1')"));
    // Parameters are given for two vendors; the observer registered as vendor-a, so its
    // sessionStart must carry parameters-a and nothing of vendor-b.
    context.evaluate(command("startSession", R"('sess-1',{"environment":"app","adSessionType":"native"},)"
                                             R"({"vendor-a":"parameters-a","vendor-b":"parameters-b"},{})"));
    // The impression is published before any view hierarchy is known. The expected list has it
    // after geometryChange and with the geometry in its data, so the service has to hold it until
    // the next command supplies the screen.
    context.evaluate(command("publishImpressionEvent", "'sess-1'"));
    context.evaluate(command("setNativeViewHierarchy", screenWith("sess-1") + ",'sess-1'"));
    context.evaluate("send('ping', 'VerificationService.sendUrl', ['" + serverURL("/sink/ping/omid-message") + "'])");
    // An empty address is still a request with a guid, so it is answered, with false, rather than
    // dropped.
    context.evaluate("send('no-url', 'VerificationService.sendUrl', [''])");
    context.evaluate("send('script', 'VerificationService.injectJavaScriptResource', ['" +
                     serverURL("/fixtures/omid/creative.js") + "'])");
    // A failed download is answered with false alone, while a successful one brings true and the
    // text.
    context.evaluate("send('missing', 'VerificationService.injectJavaScriptResource', ['" +
                     serverURL("/fixtures/omid/no-such-script.js") + "'])");
    // Timers by the client's own identifiers.
    context.evaluate("send('once', 'VerificationService.setTimeout', [1, 50]);"
                     "send('cancelled', 'VerificationService.setTimeout', [2, 50]);"
                     "send('x', 'VerificationService.clearTimeout', [2]);"
                     "send('every', 'VerificationService.setInterval', [3, 20]);"
                     "send('no-id', 'VerificationService.setTimeout', [null, 10]);");
    // This run should answer 'once' and then 'every': the order in which they were set, not that
    // of their delays, 50 and 20. The cleared timer 2 and the timer with a null identifier must
    // stay silent.
    context.runTimers();
    // The interval is cleared before the second run, which should therefore answer 'after' alone.
    context.evaluate("send('y', 'VerificationService.clearInterval', [3]);"
                     "send('after', 'VerificationService.setTimeout', [4, 10]);");
    context.runTimers();
    // Nothing to answer, and nothing thrown at the sender: unknown methods and faces, messages that
    // cannot be read, arguments that cannot be copied.
    context.evaluate("send('u1', 'VerificationService.noSuchMethod', []); send('u2', 'Elsewhere.addEventListener', ['impression']);"
                     "send('u3', 'VerificationService', ['impression']); send('u4', 'VerificationService.toString', []);"
                     "send('u8', 'VerificationService.registerSessionObserver', ['vendor-a']);"
                     "service.handleExportedMessage({ omid_message_method: 'VerificationService.sendUrl', omid_message_args: [''] }, client);"
                     "service.handleExportedMessage({ omid_message_guid: 'u5', omid_message_method: 'VerificationService.sendUrl',"
                     "  omid_message_args: 'not a list' }, client);"
                     "service.handleExportedMessage('not a message', client); service.handleExportedMessage(null, client);"
                     "service.handleExportedMessage({ omid_message_guid: 'u6', omid_message_method: 'VerificationService.sendUrl',"
                     "  omid_message_args: [''] }, {});"
                     "var cyclic = {}; cyclic.self = cyclic;"
                     "send('u7', 'SessionService.injectVerificationScriptResources', [[{ resourceUrl: 'https://example.com/v.js',"
                     "  verificationParameters: cyclic }], 'creative-1']);");
    // Finishing after the unreadable messages also shows that the session and its observer
    // outlived them: the last expected reply is this sessionFinish.
    context.evaluate(command("finishSession", "'sess-1'"));

    // The omidJsInfo entry and the mediaType were in no command, so the service adds them itself;
    // the rest comes from init and startSession.
    const std::string start =
        R"([{"adSessionId":"sess-1","timestamp":"number","type":"sessionStart","data":{"context":{"environment":"app",)"
        R"("adSessionType":"native","omidJsInfo":{"omidImplementer":"zivire","serviceVersion":"1.5.2"}},)"
        R"("verificationParameters":"parameters-a","impressionType":"beginToRender","creativeType":"nativeDisplay",)"
        R"("mediaType":"display"}}])";
    const std::string geometry =
        R"([{"adSessionId":"sess-1","timestamp":"number","type":"geometryChange","data":)" + std::string(kShownGeometry) + "}]";
    // The impression's data holds the creative's kinds and the geometry side by side in one
    // object, unlike geometryChange, whose data is the geometry alone.
    const std::string impression =
        R"([{"adSessionId":"sess-1","timestamp":"number","type":"impression","data":)" +
        withShownGeometry(R"({"mediaType":"display","impressionType":"beginToRender","creativeType":"nativeDisplay")") + "}]";
    // Replies in the order they must arrive. One registration can be answered many times:
    // 'observer' comes first with the start and last with the finish, under the same guid.
    // Position matters, since the script's reply is looked up by its index, 5.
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
    // The size is what proves the silent requests silent: a reply to u1 through u8, 'cancelled' or
    // 'no-id' would make the list longer than 11. It is an ASSERT because the loop below indexes
    // the replies by the expected list.
    ASSERT_EQ(replies.asArray()->size(), expected.size()) << replies.toJSON();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == "script") continue;
        EXPECT_EQ((*replies.asArray())[i], parse(expected[i])) << i;
    }
    // The expected text is fetched from the devserver itself, so the fixture can change without
    // touching this test. An empty body would make the comparison below prove little, hence the
    // check.
    const std::string script = sdkcoretest::send(serverURL("/fixtures/omid/creative.js")).body;
    ASSERT_FALSE(script.empty());
    // The array is built as a Value so that toJSON escapes the script's quotes and line breaks
    // before the text is placed inside the reply. Index 5 is the place of "script" in the expected
    // list.
    EXPECT_EQ((*replies.asArray())[5], parse(reply("script", Value(Value::Array{Value(true), Value(script)}).toJSON())));
}

TEST_F(ServiceMessagesTest, ACreativesSessionClientDeclaresReportsAndGetsASessionOfItsOwn) {
    LightContext context;
    // This handler plays the library's session service and must exist before the client asks for a
    // session; the last test without one shows the other path. Messages arrive as JSON text and
    // are kept parsed, in order.
    context.evaluate("var posted = []; this.webkit = { messageHandlers: { omidJsSessionService: {"
                     "  postMessage: function (text) { posted.push(JSON.parse(text)); } } } };");
    // These listeners go through omid3p, beside the client's own, and hear every session in the
    // context. Their events land in events, the client's answers in replies; the timestamp is
    // deleted so that the rest compares literally.
    context.evaluate("var events = []; function record(e) { var c = JSON.parse(JSON.stringify(e)); delete c.timestamp; events.push(c); }"
                     "omid3p.registerSessionObserver(record, 'vendor-b');"
                     "['impression', 'loaded', 'geometryChange', 'start', 'volumeChange', 'playerStateChange',"
                     " 'adUserInteraction', 'midpoint'].forEach(function (type) { omid3p.addEventListener(type, record); });");
    context.evaluate(clientScript("v1_SessionServiceCommunication"));
    // The client's session is 'creative-7': the last argument of every request.
    context.evaluate("send('observer', 'SessionService.registerSessionObserver', ['creative-7']);"
                     "send('info', 'SessionService.setClientInfo', ['1.5.2', 'sonvale-creative', '1.0', 'creative-7']);"
                     "send('a', 'SessionService.registerAdEvents', ['creative-7']);"
                     "send('b', 'SessionService.registerMediaEvents', ['creative-7']);"
                     "send('c', 'SessionService.setCreativeType', ['htmlDisplay', 'creative-7']);"
                     "send('d', 'SessionService.setImpressionType', ['viewable', 'creative-7']);"
                     "send('e', 'SessionService.setImpressionType', ['whenever', 'creative-7']);"
                     "send('f', 'SessionService.setContentUrl', ['https://example.com/article', 'creative-7']);"
                     "send('g', 'SessionService.impressionOccurred', ['creative-7']);"
                     "send('h', 'SessionService.loaded', [{ skippable: false, autoPlay: true, position: 'standalone' }, 'creative-7']);"
                     "send('i', 'SessionService.startSession', [{}, 'creative-7']);"
                     "send('j', 'SessionService.startSession', [{}, 'creative-7']);");
    // Requests 'i' and 'j' both ask for a start, yet a single message may be posted. Nothing
    // before them, such as the early impression and loaded, may post anything either.
    EXPECT_EQ(context.json("posted"), parse(R"([{"method":"startSession","data":{"adSessionId":"creative-7"}}])"))
        << "one session at a time, under the client's identifier";

    // The library's session service makes the session under that identifier.
    context.evaluate(command("init", R"({"impressionOwner":"javascript","creativeType":"definedByJavaScript",)"
                                     R"("impressionType":"definedByJavaScript","mediaEventsOwner":"javascript",)"
                                     R"("isolateVerificationScripts":false},'creative-7')"));
    // The device volume is set before the session starts and comes back as deviceVolume 0.25 in
    // the start and volumeChange events, next to the player's own volume.
    context.evaluate(command("setDeviceVolume", "0.25,'creative-7'"));
    context.evaluate(command("startSession", R"('creative-7',{"environment":"app","adSessionType":"html"},{},{})"));
    // A session of the library's own, whose impression it owns, is not the client's.
    context.evaluate(command("init", R"({"impressionOwner":"native","creativeType":"htmlDisplay","impressionType":"beginToRender",)"
                                     R"("mediaEventsOwner":"none","isolateVerificationScripts":false},'sdk-1')"));
    // With two sessions now running, requests that end in creative-7 must reach that session
    // alone; sdk-1 should show nothing beyond its start.
    context.evaluate(command("startSession", R"('sdk-1',{"environment":"app","adSessionType":"html"},{},{})"));
    // The impression reported before the session began still waits for geometry, so this command
    // should bring geometryChange and then impression. The loaded event needs no geometry and is
    // expected ahead of both.
    context.evaluate(command("setNativeViewHierarchy", screenWith("creative-7") + ",'creative-7'"));
    // Valid and invalid values alternate. A duration of 0, a volume of 2 and the state 'huge' must
    // yield no event, while 15, 1 and 'fullscreen' do. The second impressionOccurred and loaded
    // must not repeat theirs, as each is expected once per session.
    context.evaluate("send('m1', 'SessionService.start', [15, 0.5, 'creative-7']);"
                     "send('m2', 'SessionService.start', [0, 0.5, 'creative-7']);"
                     "send('m3', 'SessionService.volumeChange', [2, 'creative-7']);"
                     "send('m4', 'SessionService.volumeChange', [1, 'creative-7']);"
                     "send('m5', 'SessionService.playerStateChange', ['fullscreen', 'creative-7']);"
                     "send('m6', 'SessionService.playerStateChange', ['huge', 'creative-7']);"
                     "send('m7', 'SessionService.adUserInteraction', ['click', 'creative-7']);"
                     "send('m8', 'SessionService.midpoint', ['creative-7']);"
                     "send('g2', 'SessionService.impressionOccurred', ['creative-7']);"
                     "send('h2', 'SessionService.loaded', [null, 'creative-7']);"
                     "send('s1', 'SessionService.sessionError', ['video', 'The player stalled', 'creative-7']);");
    // The client's finish is passed to the library's service as its start was. The command after
    // it plays the library's answer, and the two together may produce only one sessionFinish.
    context.evaluate("send('k', 'SessionService.finishSession', ['creative-7'])");
    context.evaluate(command("finishSession", "'creative-7'"));

    EXPECT_EQ(context.json("posted"), parse(R"([{"method":"startSession","data":{"adSessionId":"creative-7"}},)"
                                            R"({"method":"finishSession","data":{"adSessionId":"creative-7"}}])"));
    // Keys without braces, shared by the start, loaded and impression data. They come from
    // requests 'c' and 'd', sent before init, and replace the definedByJavaScript values given
    // there; 'whenever' from request 'e' must not have displaced 'viewable'.
    const std::string kind = R"("impressionType":"viewable","creativeType":"htmlDisplay","mediaType":"display")";
    // The content address from request 'f' has to appear inside the context that the library's
    // startSession supplied. The final brace closes the data object, as kind brings none.
    const std::string startData = R"({"context":{"environment":"app","adSessionType":"html","contentUrl":"https://example.com/article",)"
                                  R"("omidJsInfo":{"omidImplementer":"zivire","serviceVersion":"1.5.2"}},)" + kind + "}";
    // Left open on purpose: each entry below adds its type, its data if it has some, and the
    // closing brace.
    const std::string session = R"({"adSessionId":"creative-7","type":)";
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
        session + R"("sessionError","data":{"errorType":"video","message":"The player stalled"}})",
        session + R"("sessionFinish"})",
    };
    // The omid3p listeners heard sdk-1 too, so its events are filtered out here and checked on
    // their own further down.
    const Value events = context.json("events.filter(function (e) { return e.adSessionId !== 'sdk-1'; })");
    ASSERT_TRUE(events.isArray());
    // Rejected and repeated requests are caught by this count, since an extra event would make the
    // list longer than 11.
    ASSERT_EQ(events.asArray()->size(), expected.size()) << events.toJSON();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*events.asArray())[i], parse(expected[i])) << i;
    // Only the start: neither the client's impression nor its media events may spill over into the
    // library's own session.
    EXPECT_EQ(context.json("events.filter(function (e) { return e.adSessionId === 'sdk-1'; }).map(function (e) { return e.type; })"),
              parse(R"(["sessionStart"])"));
    // The client's own observer hears its own session only.
    EXPECT_EQ(context.json("replies.map(function (r) { var e = r.omid_message_args[0];"
                           "  return [r.omid_message_guid, e.type, e.adSessionId, Boolean(e.data && e.data.verificationParameters)]; })"),
              parse(R"([["observer","sessionStart","creative-7",false],["observer","sessionError","creative-7",false],)"
                    R"(["observer","sessionFinish","creative-7",false]])"));
}

// Without the library's session service, the page's client speaks for the library's own session
// of the ad; requests that do not end with the client's session identifier speak for nobody.
TEST_F(ServiceMessagesTest, AClientWithoutASessionOfItsOwnSpeaksForTheLibrarysSessionOfTheAd) {
    LightContext context;
    // The creative type is noted as each event arrives, so the list shows which type was in force
    // at that moment, before and after the client changes it.
    context.evaluate("var events = []; function record(e) { events.push([e.type, e.adSessionId, e.data && e.data.creativeType]); }"
                     "omid3p.registerSessionObserver(record, 'vendor-b');"
                     "['impression', 'loaded'].forEach(function (type) { omid3p.addEventListener(type, record); });");
    context.evaluate(clientScript("v1_SessionServiceCommunication"));
    // The same kinds of request as further down, but none ends with an identifier string: the
    // lists are empty, or their last item is 'video', null or an object.
    context.evaluate("send('o1', 'SessionService.registerSessionObserver', []);"
                     "send('t1', 'SessionService.setCreativeType', ['video']);"
                     "send('i1', 'SessionService.impressionOccurred', []);"
                     "send('l1', 'SessionService.loaded', [null]);"
                     "send('s1', 'SessionService.startSession', [{}]);");
    context.evaluate(command("init", R"({"impressionOwner":"javascript","creativeType":"definedByJavaScript",)"
                                     R"("impressionType":"definedByJavaScript","mediaEventsOwner":"javascript",)"
                                     R"("isolateVerificationScripts":false},'web-1')"));
    context.evaluate(command("startSession", R"('web-1',{"environment":"app","adSessionType":"html"},{},{})"));
    // The ad's geometry is supplied now, so a missing impression below cannot be put down to one
    // still waiting for it.
    context.evaluate(command("setNativeViewHierarchy", screenWith("web-1") + ",'web-1'"));
    // The type stays definedByJavaScript, which shows 'video' was not taken as a creative type,
    // and the empty replies show that 'o1' was never registered.
    EXPECT_EQ(context.json("[events, replies]"), parse(R"([[["sessionStart","web-1","definedByJavaScript"]],[]])"))
        << "nothing heard from requests without an identifier";

    // No session is named creative-9, yet these requests have to act on web-1. The observer
    // registers after the start and must still be told of it. The type is set ahead of loaded and
    // impression, which should then both carry htmlDisplay.
    context.evaluate("send('o2', 'SessionService.registerSessionObserver', ['creative-9']);"
                     "send('t2', 'SessionService.setCreativeType', ['htmlDisplay', 'creative-9']);"
                     "send('l2', 'SessionService.loaded', [null, 'creative-9']);"
                     "send('i2', 'SessionService.impressionOccurred', ['creative-9']);");
    // Timers run before the finish, so that anything put off to one is in the lists compared
    // below.
    context.runTimers();
    context.evaluate(command("finishSession", "'web-1'"));
    // The start keeps the type it was recorded with. The finish has no data, so its third item is
    // undefined in script and null once turned into JSON.
    EXPECT_EQ(context.json("events"), parse(R"([["sessionStart","web-1","definedByJavaScript"],["loaded","web-1","htmlDisplay"],)"
                                            R"(["impression","web-1","htmlDisplay"],["sessionFinish","web-1",null]])"));
    // Answers name the library's session, web-1, and not the identifier the client sent.
    EXPECT_EQ(context.json("replies.map(function (r) { return [r.omid_message_guid, r.omid_message_args[0].type,"
                           "  r.omid_message_args[0].adSessionId]; })"),
              parse(R"([["o2","sessionStart","web-1"],["o2","sessionFinish","web-1"]])"));
}

// A verification script's parameters: by its injection identifier first, else by its vendor key;
// the standard client passes both as arguments, an older one to omid3p.
TEST_F(ServiceMessagesTest, AVerificationScriptsParametersComeByInjectionElseByVendor) {
    // One way of registering and the parameters it should get; expected is JSON text, so a string
    // carries its own quotes and a missing value is written null.
    struct Case {
        const char* name;
        const char* registration;
        const char* expected;
    };
    // The 'both' case settles the precedence, because its two keys lead to different parameters.
    // The omid3p cases hand their event to client themselves, which puts it into replies, where
    // the same check can read it.
    const std::vector<Case> cases = {
        {"vendor key", "send('r', 'VerificationService.addSessionListener', ['vendor-a'])", R"("parameters-a")"},
        {"injection identifier", "send('r', 'VerificationService.addSessionListener', [null, 'injection-1'])",
         R"("parameters-of-injection")"},
        {"both", "send('r', 'VerificationService.addSessionListener', ['vendor-a', 'injection-1'])", R"("parameters-of-injection")"},
        {"neither", "send('r', 'VerificationService.addSessionListener', [])", "null"},
        {"omid3p, vendor key", "omid3p.registerSessionObserver(function (e) { client.handleExportedMessage("
                               "{ omid_message_args: [e] }, service); }, 'vendor-a')",
         R"("parameters-a")"},
        {"omid3p, injection identifier", "omid3p.registerSessionObserver(function (e) { client.handleExportedMessage("
                                         "{ omid_message_args: [e] }, service); }, undefined, 'injection-1')",
         R"("parameters-of-injection")"},
    };
    // A new context for each case, so that an earlier registration cannot add a reply.
    for (const auto& c : cases) {
        LightContext context;
        context.evaluate(clientScript("v1_VerificationServiceCommunication"));
        // Registered after the client script, whose client and service the omid3p cases use, and
        // before the session starts.
        context.evaluate(c.registration);
        context.evaluate(command("init", R"({"impressionOwner":"native","creativeType":"nativeDisplay","impressionType":"beginToRender",)"
                                         R"("mediaEventsOwner":"none","isolateVerificationScripts":true},'sess-1')"));
        // The injection's own vendor key is vendor-b, so the name vendor-a leads only to
        // parameters-a and injection-1 only to parameters-of-injection.
        context.evaluate(command("startSession", R"('sess-1',{"environment":"app","adSessionType":"native"},)"
                                                 R"({"vendor-a":"parameters-a"},)"
                                                 R"({"injection-1":{"verificationParameters":"parameters-of-injection",)"
                                                 R"("resourceUrl":"https://example.com/v.js","vendorKey":"vendor-b"}})"));
        // An absent value is mapped to null to keep its place in the list. Comparing the whole
        // list also demands exactly one reply per case.
        EXPECT_EQ(context.json("replies.map(function (r) { var d = r.omid_message_args[0].data;"
                               "  return d.verificationParameters === undefined ? null : d.verificationParameters; })"),
                  parse(std::string("[") + c.expected + "]"))
            << c.name;
    }
}

// Each verification client numbers its own timers: the same identifier from two clients names two
// timers.
TEST_F(ServiceMessagesTest, TimerIdentifiersAreEachClientsOwn) {
    LightContext context;
    context.evaluate(clientScript("v1_VerificationServiceCommunication"));
    // The second client keeps only the guids it is answered with. Both clients set a timer 1
    // through the same service object, and then other alone clears its own.
    context.evaluate("var other = { replies: [], handleExportedMessage: function (m) { this.replies.push(m.omid_message_guid); } };"
                     "send('mine', 'VerificationService.setTimeout', [1, 10]);"
                     "service.handleExportedMessage({ omid_message_guid: 'theirs', omid_message_method: 'VerificationService.setTimeout',"
                     "  omid_message_version: '1.4.0', omid_message_args: [1, 10] }, other);"
                     "service.handleExportedMessage({ omid_message_guid: 'clear', omid_message_method: 'VerificationService.clearTimeout',"
                     "  omid_message_version: '1.4.0', omid_message_args: [1] }, other);");
    context.runTimers();
    // If the identifiers were shared, clearing 1 for other would silence 'mine' as well.
    EXPECT_EQ(context.json("[replies.map(function (r) { return r.omid_message_guid; }), other.replies]"),
              parse(R"([["mine"],[]])"));
}

// Session identifiers, timer identifiers and event types come from outside: "__proto__" is one
// like any other.
TEST_F(ServiceMessagesTest, NamesFromOutsideAreOnlyNames) {
    LightContext context;
    context.evaluate(clientScript("v1_VerificationServiceCommunication"));
    // On a plain script object, "__proto__" reaches the prototype instead of making an ordinary
    // entry, so tables keyed by outside names have to allow for it. The name is used here as an
    // event type, a client's session identifier and a timer identifier.
    context.evaluate("send('listener', 'VerificationService.addSessionListener', ['vendor-a']);"
                     "send('events', 'VerificationService.addEventListener', ['__proto__']);"
                     "send('client', 'SessionService.registerSessionObserver', ['__proto__']);"
                     "send('timer', 'VerificationService.setTimeout', ['__proto__', 10]);");
    // Here the same name is the library's session identifier, which every later command must find
    // again.
    context.evaluate(command("init", R"({"impressionOwner":"native","creativeType":"nativeDisplay","impressionType":"beginToRender",)"
                                     R"("mediaEventsOwner":"none","isolateVerificationScripts":true},'__proto__')"));
    context.evaluate(command("startSession", R"('__proto__',{"environment":"app","adSessionType":"native"},{},{})"));
    context.runTimers();
    // The timer's answer has an empty argument list, so e is undefined and null is shown. 'events'
    // has no entry, as no event of that type occurs.
    EXPECT_EQ(context.json("replies.map(function (r) { var e = r.omid_message_args[0];"
                           "  return [r.omid_message_guid, e ? e.type + ' ' + e.adSessionId : null]; })"),
              parse(R"([["listener","sessionStart __proto__"],["client","sessionStart __proto__"],["timer",null]])"));
}

}  // namespace
}  // namespace omidtest
