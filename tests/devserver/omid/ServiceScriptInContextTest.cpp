// The service script in a bare script context, as a native session runs it: the library's
// commands exactly as it writes them, and what the devserver's verification script records.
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

// This JSON goes unquoted into the argument list of `init`, so it must also be valid script
// source. Its creative and impression types come back in the expected `loaded`, `impression` and
// `sessionStart` data, so changing them here means changing those texts too. The media events
// owner is "none", yet the whole-session test still expects its media events to be recorded.
constexpr const char* kConfiguration =
    R"({"impressionOwner":"native","creativeType":"nativeDisplay","impressionType":"beginToRender",)"
    R"("mediaEventsOwner":"none","isolateVerificationScripts":true})";
// `startSession` gets this as its second argument. `startData` spells out the same fields again
// and adds `omidJsInfo`, which the script contributes itself, so the two texts must be edited
// together.
constexpr const char* kContext =
    R"({"environment":"app","adSessionType":"native","supports":["clid","vlid"],)"
    R"("omidNativeInfo":{"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"},)"
    R"("app":{"appId":"com.sonvale.radio","libraryVersion":"1.5.2-zivire_20241009"},)"
    R"("deviceInfo":{"deviceType":"x86_64","os":"Linux","osVersion":"6.1"},"deviceCategory":"mobile"})";
// Maps a vendor key to parameters. The value differs on purpose from the one in
// `kInjectedResources`, so the recorded parameters show which of the two lookups was used.
constexpr const char* kVerificationParameters = R"({"sonvale-verification":"parameters-by-vendor"})";
// Keyed by injection identifier. The entry repeats the vendor key of `kVerificationParameters`, so
// both lookups are possible for the same script, and a script injected with the identifier is
// expected to receive "parameters-of-injection".
constexpr const char* kInjectedResources =
    R"({"6F1D2C3B-0000-4000-8000-000000000001":{"verificationParameters":"parameters-of-injection",)"
    R"("resourceUrl":"http://127.0.0.1/fixtures/omid/verification.js","vendorKey":"sonvale-verification"}})";
// Must stay equal to the key inside `kInjectedResources`; otherwise the script's parameters could
// not be found by identifier.
constexpr const char* kInjectionId = "6F1D2C3B-0000-4000-8000-000000000001";

// A 390 x 844 screen with one window; the ad (320 x 50 at 0, 700) is half covered by a view
// after it and has a close button registered as a friendly obstruction.
constexpr const char* kViewState =
    R"({"x":0,"y":0,"width":390,"height":844,"clipsToBounds":true,"noOutputDevice":0,"childViews":[)"
    R"({"x":0,"y":0,"width":390,"height":844,"clipsToBounds":false,"childViews":[)"
    R"({"x":0,"y":700,"width":320,"height":50,"clipsToBounds":false,"adSessionId":"sess-1"},)"
    R"({"x":0,"y":700,"width":160,"height":50,"clipsToBounds":false},)"
    R"({"x":300,"y":700,"width":20,"height":20,"clipsToBounds":false,"isFriendlyObstructionFor":["sess-1"],)"
    R"("friendlyObstructionClass":"UIButton","friendlyObstructionPurpose":"CLOSE_AD","friendlyObstructionReason":"Close button"}]}]})";

// What `kViewState` should come to. The ad has 320 x 50 = 16000 square units and the plain view
// covers 160 x 50 = 8000, which leaves 50 percent. The 20 x 20 close button lies on the uncovered
// half: it is listed under the friendly obstructions but not subtracted, or the result would be
// 7600 of 16000, 47.5 percent.
constexpr const char* kAdViewHalfCovered =
    R"({"percentageInView":50,"reasons":["obstructed"],"geometry":{"x":0,"y":700,"width":320,"height":50},)"
    R"("measuringElement":false,"onScreenGeometry":{"x":0,"y":700,"width":320,"height":50,)"
    R"("obstructions":[{"x":0,"y":700,"width":160,"height":50}],)"
    R"("friendlyObstructions":[{"x":300,"y":700,"width":20,"height":20,"obstructionClass":"UIButton",)"
    R"("obstructionPurpose":"CLOSE_AD","obstructionReason":"Close button"}]}})";

// Builds the `data` expected in a `sessionStart` event. The parameters are pasted between quotes
// without escaping, so they must not hold quotes or backslashes. The last activity timestamp has
// to match the one sent by `start`, and the media type "display" appears here although
// `kConfiguration` does not name it.
std::string startData(const std::string& parameters) {
    return R"({"context":{"environment":"app","adSessionType":"native","supports":["clid","vlid"],)"
           R"("omidNativeInfo":{"partnerName":"Zivire","partnerVersion":"vira-sdk-i-v12.1.0"},)"
           R"("app":{"appId":"com.sonvale.radio","libraryVersion":"1.5.2-zivire_20241009"},)"
           R"("deviceInfo":{"deviceType":"x86_64","os":"Linux","osVersion":"6.1"},"deviceCategory":"mobile",)"
           R"("omidJsInfo":{"omidImplementer":"zivire","serviceVersion":"1.5.2"}},)"
           R"("verificationParameters":")" + parameters + R"(","impressionType":"beginToRender",)"
           R"("creativeType":"nativeDisplay","mediaType":"display","lastActivity":{"timestamp":1700000000123}})";
}

// Each test builds its own script context, but the sink that collects recorded events lies outside
// it. That is why the sink is cleared in the set-up while sessions can all use the identifier
// "sess-1".
class ServiceScriptInContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        clearSink();
    }

    // What the library sends when a session starts: init, last activity, volume, start; with
    // `afterInit` run right after the init.
    static void start(LightContext& context, const std::string& afterInit = "") {
        // The configuration comes first and the session identifier last, in single quotes; most
        // session commands below also put the identifier last, while `startSession` puts it first.
        context.evaluate(command("init", std::string(kConfiguration) + ",'sess-1'"));
        // Lets a test issue a command for a session that exists but has not started, which is the
        // state in which events have to be held back.
        if (!afterInit.empty()) context.evaluate(afterInit);
        context.evaluate(command("setLastActivity", R"({"timestamp":1700000000123})"));
        context.evaluate(command("setDeviceVolume", "0.50,'sess-1'"));
        // The order is session identifier, context, parameters by vendor key, then resources by
        // injection identifier. The last two are both JSON objects, so swapping them would still
        // be valid script but would break the lookup of the parameters.
        context.evaluate(command("startSession", std::string("'sess-1',") + kContext + "," + kVerificationParameters + "," +
                                                     kInjectedResources));
    }
};

TEST_F(ServiceScriptInContextTest, AWholeSessionReachesTheVerificationScriptInOrder) {
    LightContext context;
    // Injected before the session exists, so the script is present for the start and sees the
    // events as they happen. The late-arrival test covers the opposite order.
    context.injectVerificationScript(kInjectionId);
    start(context, command("publishLoadedEvent", "null,'sess-1'"));  // before the start: waits for it
    context.evaluate(command("setState", "'foregrounded','sess-1'"));
    context.evaluate(command("setDeviceLockState", "'unlocked'"));
    context.evaluate(command("setNativeViewHierarchy", std::string(kViewState) + ",'sess-1'"));
    context.evaluate(command("setNativeViewHierarchy", std::string(kViewState) + ",'sess-1'"));  // unchanged: no event
    // Carries no geometry of its own. The expected event holds the viewport and ad view of the
    // last view state, the same values as the `geometryChange` before it.
    context.evaluate(command("publishImpressionEvent", "'sess-1'"));
    context.evaluate(command("publishMediaEvent", R"('start',{"duration":15,"mediaPlayerVolume":1,"deviceVolume":0.5},'sess-1')"));
    context.evaluate(command("publishMediaEvent", "'firstQuartile',null,'sess-1'"));
    // An unknown media event name is dropped: the expected list goes straight from `firstQuartile`
    // to `sessionError`.
    context.evaluate(command("publishMediaEvent", "'notAnEvent',null,'sess-1'"));
    context.evaluate(command("error", "'generic','Bad view hierarchy data for GADOMID geometry event','sess-1'"));
    context.evaluate(command("finishSession", "'sess-1'"));
    context.evaluate(command("publishImpressionEvent", "'sess-1'"));  // after the finish: dropped
    context.evaluate(command("finishSession", "'sess-1'"));
    context.runTimers();

    const auto events = recordedEvents(8);
    // Comparing the full list of types also fixes the number of events at eight. Being an
    // assertion that ends the test, it protects the loop below, which indexes `events` by the size
    // of `expected`.
    ASSERT_EQ(typesOf(events), (std::vector<std::string>{"sessionStart", "loaded", "geometryChange", "impression", "start",
                                                         "firstQuartile", "sessionError", "sessionFinish"}));
    // Bodies are compared whole, so an added or missing key fails too. `firstQuartile` was sent
    // with null data and must have no `data` key at all, not a null one. The two arguments of
    // `error` turn up as `errorType` and `message`.
    const std::vector<std::string> expected = {
        R"({"adSessionId":"sess-1","type":"sessionStart","data":)" + startData("parameters-of-injection") + "}",
        R"({"adSessionId":"sess-1","type":"loaded","data":{"mediaType":"display","impressionType":"beginToRender","creativeType":"nativeDisplay"}})",
        R"({"adSessionId":"sess-1","type":"geometryChange","data":{"viewport":{"width":390,"height":844},"adView":)" +
            std::string(kAdViewHalfCovered) + "}}",
        R"({"adSessionId":"sess-1","type":"impression","data":{"mediaType":"display","impressionType":"beginToRender",)"
        R"("creativeType":"nativeDisplay","viewport":{"width":390,"height":844},"adView":)" + std::string(kAdViewHalfCovered) + "}}",
        R"({"adSessionId":"sess-1","type":"start","data":{"duration":15,"mediaPlayerVolume":1,"deviceVolume":0.5}})",
        R"({"adSessionId":"sess-1","type":"firstQuartile"})",
        R"({"adSessionId":"sess-1","type":"sessionError","data":{"errorType":"generic","message":"Bad view hierarchy data for GADOMID geometry event"}})",
        R"({"adSessionId":"sess-1","type":"sessionFinish"})",
    };
    // Timestamps vary from run to run and are removed before comparing; the failure text prints
    // the event as it was recorded.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(withoutTimestamp(events[i]), parse(expected[i])) << events[i].toJSON();
}

TEST_F(ServiceScriptInContextTest, AScriptThatArrivesLateGetsTheStartAndThePastEventsInTheirOrderFirst) {
    // The newer command comes before the replay's turn of the timer queue; the replay goes first.
    struct Case {
        const char* newer;
        const char* arguments;
        const char* newerType;
    };
    // Finishing the session before the replay has run must not discard the replay: the late script
    // still gets the four past events and then `sessionFinish`.
    for (const Case c : {Case{"publishMediaEvent", "'pause',null,'sess-1'", "pause"},
                         Case{"finishSession", "'sess-1'", "sessionFinish"}}) {
        SCOPED_TRACE(c.newer);
        // The fixture clears the sink once per test, but this loop runs two sessions, and the
        // first one's events would otherwise be read again in the second pass.
        clearSink();
        LightContext context;
        start(context);
        // The view state is sent before the loaded event, the reverse of the whole-session test.
        // The replay is expected as `geometryChange`, then `loaded`, so it has to follow what
        // happened and not a fixed order of types.
        context.evaluate(command("setNativeViewHierarchy", std::string(kViewState) + ",'sess-1'"));
        context.evaluate(command("publishLoadedEvent", "null,'sess-1'"));
        context.evaluate(command("publishImpressionEvent", "'sess-1'"));
        // Injected without an identifier: its parameters come by vendor key.
        context.injectVerificationScript("");
        EXPECT_EQ(context.json("omidVerificationLog.length"), Value(0));  // nothing inside its own load
        context.evaluate(command(c.newer, c.arguments));
        context.runTimers();

        // Four replayed events plus the newer one make five.
        const auto events = recordedEvents(5);
        EXPECT_EQ(typesOf(events), (std::vector<std::string>{"sessionStart", "geometryChange", "loaded", "impression", c.newerType}));
        // The comparison of types above does not stop the test when it fails, so this guards the
        // access to `events[0]`.
        ASSERT_GE(events.size(), 1u);
        EXPECT_EQ(*events[0].find("data"), parse(startData("parameters-by-vendor")));
    }
}

TEST_F(ServiceScriptInContextTest, GeometryFollowsTheViewStateAndTheApplication) {
    // The ad is 100 x 100 at (0, 0) of a 200 x 200 screen unless the case says otherwise.
    auto screen = [](const std::string& children) {
        return R"({"x":0,"y":0,"width":200,"height":200,"clipsToBounds":true,"noOutputDevice":0,"childViews":[)" + children + "]}";
    };
    const std::string ad = R"({"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false,"adSessionId":"sess-1"})";
    struct Case {
        const char* name;
        std::string viewState;
        std::string before;  // commands before the view state
        const char* expected;  // percentageInView and reasons
    };
    // The ad's area is 10000. Moved to x = 150 it keeps 50 of its 100 columns; a parent 25 high
    // leaves 25 of 100 rows. Obstructions over columns 0-50 and 25-75 cover 75 together, leaving
    // 25 percent, where adding them up would give 0. The 10 x 10 clipping view hides 100 units
    // whatever the size of its child, leaving 99. A friendly view covers its unmarked child as
    // well, but only for the session it names. A missing output device adds a reason and leaves
    // the percentage at 100.
    const std::vector<Case> cases = {
        {"fully shown", screen(ad), "", R"([100,[]])"},
        {"half off the screen", screen(R"({"x":150,"y":0,"width":100,"height":100,"clipsToBounds":false,"adSessionId":"sess-1"})"), "",
         R"([50,["viewport"]])"},
        {"clipped by a parent",
         screen(R"({"x":0,"y":0,"width":100,"height":25,"clipsToBounds":true,"childViews":[)" + ad + "]}"), "",
         R"([25,["clipped"]])"},
        {"overlapping obstructions count once",
         screen(ad + R"(,{"x":0,"y":0,"width":50,"height":100,"clipsToBounds":false},{"x":25,"y":0,"width":50,"height":100,"clipsToBounds":false})"),
         "", R"([25,["obstructed"]])"},
        {"an obstruction's own subviews are clipped by it",
         screen(ad + R"(,{"x":0,"y":0,"width":10,"height":10,"clipsToBounds":true,"childViews":[{"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false}]})"),
         "", R"([99,["obstructed"]])"},
        {"a friendly container with its subviews", screen(ad + R"(,{"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false,"isFriendlyObstructionFor":["sess-1"],"childViews":[{"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false}]})"),
         "", R"([100,[]])"},
        {"another session's friend obstructs", screen(ad + R"(,{"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false,"isFriendlyObstructionFor":["sess-2"]})"),
         "", R"([0,["obstructed"]])"},
        {"hidden by the library", screen(R"({"x":0,"y":0,"width":0,"height":0,"clipsToBounds":false,"adSessionId":"sess-1","notVisibleReason":"viewHidden","noOutputDevice":0})"),
         "", R"([0,["hidden"]])"},
        {"no ad view", screen(R"({"x":0,"y":0,"width":0,"height":0,"clipsToBounds":false,"adSessionId":"sess-1","notVisibleReason":"noAdView","noOutputDevice":0})"),
         "", R"([0,["noAdView"]])"},
        {"not in the state", screen(R"({"x":0,"y":0,"width":100,"height":100,"clipsToBounds":false,"adSessionId":"sess-2"})"), "",
         R"([0,["notFound"]])"},
        {"backgrounded", screen(ad), command("setState", "'backgrounded','sess-1'"), R"([0,["backgrounded"]])"},
        {"device locked", screen(ad), command("setDeviceLockState", "'locked'"), R"([0,["backgrounded"]])"},
        {"no output device", R"({"x":0,"y":0,"width":200,"height":200,"clipsToBounds":true,"noOutputDevice":1,"childViews":[)" + ad + "]}", "",
         R"([100,["noOutputDevice"]])"},
    };
    for (const auto& c : cases) {
        // A new context for each case keeps locks, application state and earlier view states from
        // reaching the next one.
        LightContext context;
        context.injectVerificationScript(kInjectionId);
        start(context);
        // Sent ahead of the view state, so that the one geometry event expected already reflects
        // the application or lock state.
        if (!c.before.empty()) context.evaluate(c.before);
        context.evaluate(command("setNativeViewHierarchy", c.viewState + ",'sess-1'"));
        // The expected pair is wrapped in an outer array, as in `[[50,["viewport"]]]`, so the
        // check also demands exactly one geometry event; a second would fail even with equal
        // values.
        EXPECT_EQ(context.json("omidVerificationLog.filter(function (e) { return e.type === 'geometryChange'; })"
                               ".map(function (e) { return [e.data.adView.percentageInView, e.data.adView.reasons]; })"),
                  parse(std::string("[") + c.expected + "]"))
            << c.name;
    }
}

TEST_F(ServiceScriptInContextTest, CommandsThatCannotBeReadAreIgnored) {
    LightContext context;
    context.injectVerificationScript(kInjectionId);
    start(context);
    // A missing tree, an array inside a string, a null, and an object whose `x` is text. All four
    // together may add no more than one geometry event to the log.
    for (const char* arguments : {"'sess-1'", "'[1,2]','sess-1'", "null,'sess-1'", "{\"x\":\"y\"},'sess-1'"}) {
        context.evaluate(command("setNativeViewHierarchy", arguments));
    }
    // This and the next three commands carry an unknown state, a number as session identifier, no
    // arguments, and a repeated start. None may throw the session off or add an event, which the
    // exact comparison of the log below checks.
    context.evaluate(command("setState", "'sleeping','sess-1'"));
    context.evaluate(command("publishImpressionEvent", "42"));
    context.evaluate(command("publishLoadedEvent", ""));
    context.evaluate(command("startSession", "'sess-1',null,null,null"));  // a second start
    EXPECT_EQ(context.json("omidVerificationLog.map(function (e) { return e.type; })"),
              parse(R"(["sessionStart","geometryChange"])"));
    // The view state without a node for the ad: not found, once.
    EXPECT_EQ(context.json("omidVerificationLog[1].data.adView.reasons"), parse(R"(["notFound"])"));
}

}  // namespace
}  // namespace omidtest

namespace omidtest {
namespace {

// An impression reports where the ad is, so it is held until a view state has placed the ad. The
// finish is the other thing that releases it.
TEST_F(ServiceScriptInContextTest, AnImpressionWaitsForTheAdsFirstPlacement) {
    const std::string viewState = std::string(kViewState) + ",'sess-1'";
    struct Case {
        const char* name;
        std::vector<std::string> commands;  // after the verification script is in
        const char* expected;  // the event types, and the impression's reasons
    };
    // In the first two cases the impression follows the `geometryChange` that placed the ad,
    // whether the start came before or after. In the third, the "noAdView" state produces a
    // geometry event of its own but does not release the impression, hence two `geometryChange`
    // entries and the reason "obstructed" from the second. In the last, the finish sends the held
    // impression ahead of `sessionFinish`, with the reason "notFound".
    const std::vector<Case> cases = {
        {"published before the first view state",
         {command("init", std::string(kConfiguration) + ",'sess-1'"),
          command("startSession", std::string("'sess-1',") + kContext + ",{},{}"), command("publishImpressionEvent", "'sess-1'"),
          command("setNativeViewHierarchy", viewState)},
         R"([["sessionStart","geometryChange","impression"],["obstructed"]])"},
        {"published and placed before the start",
         {command("init", std::string(kConfiguration) + ",'sess-1'"), command("publishImpressionEvent", "'sess-1'"),
          command("setNativeViewHierarchy", viewState), command("startSession", std::string("'sess-1',") + kContext + ",{},{}")},
         R"([["sessionStart","geometryChange","impression"],["obstructed"]])"},
        {"a view state taken while the session had no ad view does not place it",
         {command("init", std::string(kConfiguration) + ",'sess-1'"),
          command("startSession", std::string("'sess-1',") + kContext + ",{},{}"),
          command("setNativeViewHierarchy",
                  R"({"x":0,"y":0,"width":390,"height":844,"clipsToBounds":true,"noOutputDevice":0,"childViews":[)"
                  R"({"x":0,"y":0,"width":0,"height":0,"clipsToBounds":false,"adSessionId":"sess-1","notVisibleReason":"noAdView"}]},'sess-1')"),
          command("publishImpressionEvent", "'sess-1'"), command("setNativeViewHierarchy", viewState)},
         R"([["sessionStart","geometryChange","geometryChange","impression"],["obstructed"]])"},
        {"never placed before the finish",
         {command("init", std::string(kConfiguration) + ",'sess-1'"),
          command("startSession", std::string("'sess-1',") + kContext + ",{},{}"), command("publishImpressionEvent", "'sess-1'"),
          command("finishSession", "'sess-1'")},
         R"([["sessionStart","impression","sessionFinish"],["notFound"]])"},
    };
    for (const auto& c : cases) {
        LightContext context;
        context.injectVerificationScript(kInjectionId);
        // The cases list their own `init` and `startSession` instead of using `start`, because the
        // place of the start among the other commands is what they vary.
        for (const auto& statement : c.commands) context.evaluate(statement);
        // Reads the reasons of the first impression; the list of types beside it shows that there
        // was just one.
        EXPECT_EQ(context.json("[omidVerificationLog.map(function (e) { return e.type; }),"
                               " omidVerificationLog.filter(function (e) { return e.type === 'impression'; })[0].data.adView.reasons]"),
                  parse(c.expected))
            << c.name;
    }
}

}  // namespace
}  // namespace omidtest
