// The devserver's MRAID script in a real web view, driven by a page standing in for the SDK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTTP.h"
#include "MraidPage.h"
#include "ProcessServer.h"
#include "platform/foundation/Bundle.h"

namespace mraidtest {
namespace {

using platform::Value;
using sdkcoretest::parse;

class MraidScriptTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR); }

    // A banner page whose MRAID events are recorded from the start.
    static std::unique_ptr<MraidPage> bannerPage(const PageOptions& options = {}) {
        // A failed load is reported with EXPECT because ASSERT returns without a value, which does
        // not compile in a function that returns a page.
        auto page = std::make_unique<MraidPage>(options);
        EXPECT_TRUE(page->loaded());
        page->listenToAllEvents();
        return page;
    }
};

TEST_F(MraidScriptTest, AnnouncesItselfAndWaitsForTheHostBeforeReady) {
    auto page = bannerPage();
    // Waits for the first action before comparing the whole list, so the next check does not race
    // the script's announcement.
    ASSERT_TRUE(page->waitForActions(1));
    EXPECT_EQ(page->actions(), (std::vector<std::string>{"raru://mraid/mraidLoaded"}));
    EXPECT_EQ(page->json("[mraid.getVersion(), mraid.getState(), mraid.getPlacementType()]"),
              parse(R"(["3.0", "loading", "inline"])"));

    // Plays the host's opening messages. Until then the state stays "loading" and no ready event
    // is due.
    page->startAsBanner();

    // The state leaves "loading" before "ready"; the banner is not on screen yet.
    EXPECT_EQ(page->seen(), parse(R"([["stateChange", "default"], ["ready"], ["exposureChange", 0, null, null]])"));
    // Reads the getters in one evaluation. Before the page sets anything, the resize size is 0 x 0
    // and the expand size is the screen's 320 x 480, while the max size is 20 less in height, 460.
    // The supports list answers in the order asked: of the eight names just tel and inlineVideo
    // are true, and an unknown name such as "teleport" gives false instead of an error.
    EXPECT_EQ(page->json(R"({
        state: mraid.getState(), viewable: mraid.isViewable(), maxSize: mraid.getMaxSize(),
        screenSize: mraid.getScreenSize(), currentPosition: mraid.getCurrentPosition(),
        defaultPosition: mraid.getDefaultPosition(), appOrientation: mraid.getCurrentAppOrientation(),
        location: mraid.getLocation(), expand: mraid.getExpandProperties(), resize: mraid.getResizeProperties(),
        orientation: mraid.getOrientationProperties(),
        supports: ['sms', 'tel', 'calendar', 'storePicture', 'inlineVideo', 'vpaid', 'location', 'teleport']
            .map(function (f) { return mraid.supports(f); })
    })"),
              parse(R"({
        "state": "default", "viewable": false, "maxSize": {"width": 320, "height": 460},
        "screenSize": {"width": 320, "height": 480}, "currentPosition": {"x": 0, "y": 100, "width": 320, "height": 50},
        "defaultPosition": {"x": 0, "y": 100, "width": 320, "height": 50},
        "appOrientation": {"orientation": "portrait", "locked": false}, "location": -1,
        "expand": {"width": 320, "height": 480, "useCustomClose": false, "isModal": true},
        "resize": {"width": 0, "height": 0, "offsetX": 0, "offsetY": 0, "customClosePosition": "top-right",
                   "allowOffscreen": true},
        "orientation": {"allowOrientationChange": true, "forceOrientation": "none"},
        "supports": [false, true, false, false, true, false, false, false]
    })"));
    // Still the one announcement from loading: becoming ready and reading the getters send nothing
    // to the host.
    EXPECT_EQ(page->actions().size(), 1u);
}

TEST_F(MraidScriptTest, RefusesInvalidResizePropertiesWithAnErrorAndSendsValidOnes) {
    auto page = bannerPage();
    page->startAsBanner();
    // Drops the events of the start so that the cases below compare only their own. Ending on true
    // gives the evaluation a plain result, whatever the statements before it return.
    page->evaluate("window.seen = []; true");

    struct Case {
        const char* call;
        const char* seen;  // the error event it gives
    };
    // The order matters. resize() comes first, when no properties are set, and again last, after
    // seven refused calls: the same error there shows that none of the refused values was stored.
    // The limits are tried at their edge: 49 is one below the minimum of 50, and 320 x 460 equals
    // the max size the host gave, so it is refused although the screen is 480 high. The string
    // '300' is not taken as a number.
    const std::vector<Case> cases = {
        {"mraid.resize()", R"([["error", "Set the resize properties before mraid.resize().", "resize"]])"},
        {"mraid.setResizeProperties('big')", R"([["error", "Resize properties must be an object.", "setResizeProperties"]])"},
        {"mraid.setResizeProperties({width: 300, height: 250})",
         R"([["error", "Resize properties need the numbers offsetX, offsetY.", "setResizeProperties"]])"},
        {"mraid.setResizeProperties({width: '300', height: 250, offsetX: 0, offsetY: 0})",
         R"([["error", "Resize properties need the numbers width.", "setResizeProperties"]])"},
        {"mraid.setResizeProperties({width: 49, height: 250, offsetX: 0, offsetY: 0})",
         R"([["error", "A resized ad must be at least 50 x 50.", "setResizeProperties"]])"},
        {"mraid.setResizeProperties({width: 300, height: 250, offsetX: 0, offsetY: 0, customClosePosition: 'middle'})",
         R"([["error", "Unknown customClosePosition \"middle\".", "setResizeProperties"]])"},
        {"mraid.setResizeProperties({width: 300, height: 250, offsetX: 0, offsetY: 0, allowOffscreen: 'yes'})",
         R"([["error", "allowOffscreen must be a boolean.", "setResizeProperties"]])"},
        {"mraid.setResizeProperties({width: 320, height: 460, offsetX: 0, offsetY: 0})",
         R"([["error", "A resize as large as the screen must be an expand.", "setResizeProperties"]])"},
        {"mraid.resize()", R"([["error", "Set the resize properties before mraid.resize().", "resize"]])"},
    };
    // The recorded events are emptied in the same evaluation as the call, and the whole list is
    // compared, so a case fails if it gives a second event as well as if it gives a wrong one.
    for (const auto& c : cases) {
        page->evaluate("window.seen = []; " + std::string(c.call) + "; true");
        EXPECT_EQ(page->seenAtLeast(1), parse(c.seen)) << c.call;
    }
    // The refusals went to the host to be reported; nothing was asked of it.
    const auto refusals = page->actions();
    // Index 0 is the loading announcement, so nine cases make ten actions and the first refusal is
    // at index 1.
    EXPECT_EQ(refusals.size(), 1 + cases.size());
    // The error's message and action travel as query values. The message is percent-encoded:
    // spaces become %20, while the parentheses and the full stop stay as they are.
    EXPECT_EQ(refusals[1], "raru://mraid/mraid?a=error&message=Set%20the%20resize%20properties%20before%20mraid.resize()."
                           "&action=resize");
    // rfind() with position 0 can only match at the start, so a result of 0 means the URL begins
    // with this prefix. The loop starts at 1 to pass over the announcement.
    for (size_t i = 1; i < refusals.size(); ++i) EXPECT_EQ(refusals[i].rfind("raru://mraid/mraid?a=error&", 0), 0u);

    // Now a complete, valid set. A negative offset is allowed, and both optional properties are
    // given values other than their defaults, so the URL and the getter below must carry what was
    // set.
    page->evaluate("window.seen = []; mraid.setResizeProperties({width: 300, height: 250, offsetX: 10, offsetY: -200, "
                   "customClosePosition: 'bottom-center', allowOffscreen: false}); mraid.resize(); true");
    // Waits for one action more than before, the eleventh, so that back() is not still the last
    // refusal.
    ASSERT_TRUE(page->waitForActions(refusals.size() + 1));
    EXPECT_EQ(page->actions().back(),
              "raru://mraid/mraid?a=resize&width=300&height=250&offsetX=10&offsetY=-200"
              "&customClosePosition=bottom-center&allowOffscreen=false");
    // The getter gives back all six properties as they were set, not just the four required
    // numbers.
    EXPECT_EQ(page->json("mraid.getResizeProperties()"),
              parse(R"({"width": 300, "height": 250, "offsetX": 10, "offsetY": -200,
                        "customClosePosition": "bottom-center", "allowOffscreen": false})"));

    // The host presents it, then refuses a later change and finally drops it after a rotation.
    page->hostEvent("onStateChanged", R"({"state": "resized"})");
    // No x or y is given here, so the position keeps the place it had; the check at the end of
    // this test relies on that.
    page->hostEvent("onSizeChanged", R"({"width": 300, "height": 250})");
    // A host error reaches the page as an error event with the message first and the action
    // second. It changes no state by itself: the state goes back to default only with the message
    // after the next one.
    page->hostEvent("onError", R"({"message": "Received invalid resize properties {300, 250}.", "action": "setResizeProperties"})");
    page->hostEvent("onError", R"({"message": "Resize properties became invalid after device rotation.", "action": "resize"})");
    page->hostEvent("onStateChanged", R"({"state": "default"})");
    // The list was emptied just before the valid resize() call, and it starts with the host's
    // stateChange: asking for a resize fires no event by itself.
    EXPECT_EQ(page->seen(), parse(R"([
        ["stateChange", "resized"], ["sizeChange", 300, 250],
        ["error", "Received invalid resize properties {300, 250}.", "setResizeProperties"],
        ["error", "Resize properties became invalid after device rotation.", "resize"],
        ["stateChange", "default"]])"));
    // Returning to the default state does not restore the old size. The script keeps the last size
    // reported, 300 x 250, at the old place 0, 100, until the host sends another.
    EXPECT_EQ(page->json("mraid.getCurrentPosition()"), parse(R"({"x": 0, "y": 100, "width": 300, "height": 250})"));
}

TEST_F(MraidScriptTest, SendsEachActionAsTheBridgeNamesIt) {
    auto page = bannerPage();
    page->startAsBanner();
    // The port is known only at run time, so the expected two-part URL is built here. It also
    // shows that the relative 'part2.html' is sent as an absolute URL, resolved to
    // /mads/creatives/ on the local server and percent-encoded.
    const std::string port = std::to_string(devservertest::processServer().port());
    const std::string twoPartURL = "http%3A%2F%2F127.0.0.1%3A" + port + "%2Fmads%2Fcreatives%2Fpart2.html";
    // Holds strings, not char pointers, because one expected action is put together at run time.
    struct Step {
        std::string call;
        std::string action;
    };
    // The steps share one page and build on each other, so their order cannot change freely.
    // useCustomClose(true) turns custom_close to true in later expands. The o value follows the
    // orientation properties: any at first, landscape once that is forced, and current when the
    // force is none but changes are still not allowed. The second setOrientationProperties()
    // leaves out allowOrientationChange, and the earlier false is kept. The host never confirms an
    // expand here, so the state stays default and expand() can be repeated.
    const std::vector<Step> steps = {
        {"mraid.expand()", "raru://mraid/open?a=expand&custom_close=false&o=any"},
        {"mraid.expand('part2.html')", "raru://mraid/open?a=webapp&u=" + twoPartURL + "&custom_close=false&o=any"},
        {"mraid.open('https://example.test/landing?x=1')",
         "raru://mraid/open?a=browser&u=https%3A%2F%2Fexample.test%2Flanding%3Fx%3D1"},
        {"mraid.playVideo('https://example.test/v.mp4')", "raru://mraid/open?a=video&u=https%3A%2F%2Fexample.test%2Fv.mp4"},
        {"mraid.useCustomClose(true)", "raru://mraid/customClose?custom_close=true"},
        {"mraid.expand()", "raru://mraid/open?a=expand&custom_close=true&o=any"},
        {"mraid.setOrientationProperties({allowOrientationChange: false, forceOrientation: 'landscape'})",
         "raru://mraid/mraid?a=setOrientationProperties&allowOrientationChange=false&forceOrientation=landscape"},
        {"mraid.expand()", "raru://mraid/open?a=expand&custom_close=true&o=landscape"},
        {"mraid.setOrientationProperties({forceOrientation: 'none'})",
         "raru://mraid/mraid?a=setOrientationProperties&allowOrientationChange=false&forceOrientation=none"},
        {"mraid.expand()", "raru://mraid/open?a=expand&custom_close=true&o=current"},
        {"mraid.close()", "raru://mraid/close"},
        {"mraid.unload()", "raru://mraid/mraid?a=unload"},
    };
    // Counts what loading and starting already sent. Each step then waits for one more action than
    // the step before.
    size_t count = page->actions().size();
    for (const auto& step : steps) {
        page->evaluate(step.call + "; true");
        // A step that sends nothing stops the test, since the counts of the later steps would no
        // longer fit.
        ASSERT_TRUE(page->waitForActions(++count)) << step.call;
        EXPECT_EQ(page->actions().back(), step.action) << step.call;
    }

    // Calls the standard refuses send nothing and say why.
    page->evaluate("window.seen = []; mraid.open(); mraid.playVideo(''); "
                   "mraid.setOrientationProperties({forceOrientation: 'sideways'}); "
                   "mraid.setExpandProperties({width: -1}); mraid.addEventListener('tick', function () {}); true");
    // The errors come in the order of the calls, and the third value names the method that
    // refused. An empty URL is refused like one that is left out.
    EXPECT_EQ(page->seenAtLeast(5), parse(R"([
        ["error", "mraid.open() needs a URL.", "open"],
        ["error", "mraid.playVideo() needs a URL.", "playVideo"],
        ["error", "forceOrientation must be \"portrait\", \"landscape\" or \"none\".", "setOrientationProperties"],
        ["error", "Expand width must be a number of at least 0.", "setExpandProperties"],
        ["error", "Unknown event \"tick\".", "addEventListener"]])"));
    // Asserted, not just expected, because the loop below reads the five entries from index count
    // onwards.
    ASSERT_EQ(page->actions().size(), count + 5) << "only the refusals, to be reported by the host";
    for (size_t i = count; i < count + 5; ++i) EXPECT_EQ(page->actions()[i].rfind("raru://mraid/mraid?a=error&", 0), 0u);
    // The refused calls changed nothing: these are still the values that the steps above left
    // behind.
    EXPECT_EQ(page->json("[mraid.getOrientationProperties(), mraid.getExpandProperties().useCustomClose]"),
              parse(R"([{"allowOrientationChange": false, "forceOrientation": "none"}, true])"));
}

TEST_F(MraidScriptTest, KeepsTheCreativesOwnMessageHandler) {
    // However the creative defines VIRA_ReceiveMessage, before or after the script, it keeps
    // receiving every host message while the script handles them too.
    struct Variant {
        // The label printed on a failure.
        const char* name;
        PageOptions options;
        const char* afterLoad;
    };
    // Creates the list in the same script element as the handler, so it exists before a message
    // can arrive.
    const char* record = "window.got = []; ";
    // The first string of the options is put ahead of the MRAID script and the second after it. A
    // message without parameters is recorded as null, which the expected JSON can hold. The last
    // variant replaces the handler once the page has loaded, so it goes through afterLoad instead
    // of the options.
    const std::vector<Variant> variants = {
        {"declared before", {std::string("<script>") + record + "function VIRA_ReceiveMessage(n, p) { got.push([n, p || null]); }</script>", ""}, ""},
        {"declared after", {"", std::string("<script>") + record + "function VIRA_ReceiveMessage(n, p) { got.push([n, p || null]); }</script>"}, ""},
        {"assigned after", {"", std::string("<script>") + record + "window.VIRA_ReceiveMessage = function (n, p) { got.push([n, p || null]); };</script>"}, ""},
        {"assigned after load", {}, "window.got = []; VIRA_ReceiveMessage = function (n, p) { got.push([n, p || null]); }; true"},
    };
    for (const auto& variant : variants) {
        // A new page for each variant, so that no earlier handler or event is left over.
        auto page = bannerPage(variant.options);
        // An empty string begins with its terminating zero, so the first three variants run
        // nothing here.
        if (*variant.afterLoad) page->evaluate(variant.afterLoad);
        // The messages are sent one by one instead of through startAsBanner(), so the exact list
        // that the creative must receive is known.
        page->hostEvent("onStateChanged", R"({"state": "default"})");
        page->hostEvent("onReadyEventReceived", R"({"js": "vira-sdk-i-v12.1.0"})");
        page->hostEvent("expanding");
        page->hostEvent("onshow");
        EXPECT_EQ(page->json("window.got"),
                  parse(R"([["onStateChanged", {"state": "default"}], ["onReadyEventReceived", {"js": "vira-sdk-i-v12.1.0"}],
                            ["expanding", null], ["onshow", null]])"))
            << variant.name;
        // The script's own handling must not depend on the variant. Of the four messages,
        // expanding and onshow give no event here.
        EXPECT_EQ(page->seen(), parse(R"([["stateChange", "default"], ["ready"], ["exposureChange", 0, null, null]])"))
            << variant.name;
    }
}

TEST_F(MraidScriptTest, FollowsVisibilityAndVolume) {
    auto page = bannerPage();
    page->startAsBanner();
    page->evaluate("window.seen = []; true");

    // The host sends visibility as the string "1" or "0", not as a boolean.
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "1", "version": "vira-sdk-i-v12.1.0"})");
    // The first message gives 50, from an app volume of 1 and a device volume of 0.5. The second
    // differs only in is_other_audio_playing, so the volume is still 50 and no event fires. The
    // third mutes the app and gives 0. Three messages make two events.
    page->hostEvent("volume", R"({"app_volume": 1, "app_muted": 0, "device_volume": 0.5, "port_names": [], "is_other_audio_playing": 0})");
    page->hostEvent("volume", R"({"app_volume": 1, "app_muted": 0, "device_volume": 0.5, "port_names": [], "is_other_audio_playing": 1})");
    page->hostEvent("volume", R"({"app_volume": 1, "app_muted": 1, "device_volume": 0.5, "port_names": [], "is_other_audio_playing": 0})");
    EXPECT_TRUE(page->json("mraid.isViewable()").boolValue());
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "0"})");
    // Without a listener argument, all listeners of that event are removed, the recording one
    // included. The last visibility change is therefore seen only as an exposureChange.
    page->evaluate("mraid.removeEventListener('viewableChange'); true");
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "1"})");

    // The visible rectangle is relative to the ad: it starts at 0, 0 although the banner sits at y
    // 100. An ad that is not visible has exposure 0 and no rectangle.
    EXPECT_EQ(page->seen(), parse(R"([
        ["viewableChange", true], ["exposureChange", 100, {"x": 0, "y": 0, "width": 320, "height": 50}, null],
        ["audioVolumeChange", 50], ["audioVolumeChange", 0],
        ["viewableChange", false], ["exposureChange", 0, null, null],
        ["exposureChange", 100, {"x": 0, "y": 0, "width": 320, "height": 50}, null]])"));
}

TEST_F(MraidScriptTest, ExposureIsWhatTheHostMeasured) {
    // Where the ad sits decides nothing here: only the host knows what clips it.
    auto page = bannerPage();
    page->startAsBanner();
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "1"})");
    page->evaluate("window.seen = []; true");

    // Puts the top half of the banner above the screen. The size is still 320 x 50, so there is no
    // sizeChange, and the script does not work out a new exposure from the place.
    page->hostEvent("onSizeChanged", R"({"width": 320, "height": 50, "x": 0, "y": -25})");
    page->hostEvent("onExposureChanged",
                    R"({"exposedPercentage": 50, "visibleRectangle": {"x": 0, "y": 25, "width": 320, "height": 25}})");
    // The same measurement again gives no second event.
    page->hostEvent("onExposureChanged",
                    R"({"exposedPercentage": 50, "visibleRectangle": {"x": 0, "y": 25, "width": 320, "height": 25}})");
    // A percentage that is not a number is ignored, so the exposure stays at 50.
    page->hostEvent("onExposureChanged", R"({"exposedPercentage": "much"})");
    // A number above the range is cut to 100, and a rectangle that is not an object is reported as
    // null; the event still fires.
    page->hostEvent("onExposureChanged", R"({"exposedPercentage": 250, "visibleRectangle": "all"})");
    page->hostEvent("onExposureChanged", R"({"exposedPercentage": 0})");
    // The exposure is already 0, so hiding the ad gives viewableChange but no further
    // exposureChange.
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "0"})");
    // Measured while the ad is hidden, so it is kept without an event. It comes out, after
    // viewableChange, when the ad is visible again.
    page->hostEvent("onExposureChanged",
                    R"({"exposedPercentage": 10, "visibleRectangle": {"x": 0, "y": 0, "width": 160, "height": 10}})");
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "1"})");
    EXPECT_EQ(page->seen(), parse(R"([
        ["exposureChange", 50, {"x": 0, "y": 25, "width": 320, "height": 25}, null],
        ["exposureChange", 100, null, null],
        ["exposureChange", 0, null, null],
        ["viewableChange", false],
        ["viewableChange", true],
        ["exposureChange", 10, {"x": 0, "y": 0, "width": 160, "height": 10}, null]])"));
}

TEST_F(MraidScriptTest, TheAdBecomesViewableOnceItsPlacesAreKnown) {
    // An interstitial made ready before it is shown has no place yet; the host's first position
    // report may come after it says the ad is visible.
    auto page = bannerPage();
    // The screen is known from here on, but neither the current nor the default position is.
    page->hostEvent("onScreenInfoChanged",
                    R"({"width":390,"height":844,"maxSizeWidth":390,"maxSizeHeight":844,"isOrientationLandscape":false})");
    page->hostEvent("onStateChanged", R"({"state": "default"})");
    page->hostEvent("onReadyEventReceived", R"({"js": "vira-sdk-i-v12.1.0"})");
    page->evaluate("window.seen = []; true");

    page->hostEvent("onAdVisibilityChanged", R"({"visible": "1"})");
    // This exposure is held back, as the ad does not count as viewable yet, and appears last in
    // the events below.
    page->hostEvent("onExposureChanged",
                    R"({"exposedPercentage": 100, "visibleRectangle": {"x": 0, "y": 0, "width": 390, "height": 844}})");
    EXPECT_EQ(page->json("mraid.isViewable()"), Value(false));
    // Gives the current position only. That is enough for a sizeChange but not for viewable, which
    // also waits for the default position.
    page->hostEvent("onSizeChanged", R"({"width": 390, "height": 844, "x": 0, "y": 0})");
    EXPECT_EQ(page->json("mraid.isViewable()"), Value(false));
    page->hostEvent("onDefaultPositionReceived", R"({"width": 390, "height": 844, "x": 0, "y": 0})");
    EXPECT_EQ(page->json("[mraid.isViewable(), mraid.getCurrentPosition(), mraid.getDefaultPosition()]"),
              parse(R"([true, {"x": 0, "y": 0, "width": 390, "height": 844},
                              {"x": 0, "y": 0, "width": 390, "height": 844}])"));
    // Nothing needs to be sent twice: the visibility and exposure that came early take effect once
    // the default position is in.
    EXPECT_EQ(page->seen(), parse(R"([
        ["sizeChange", 390, 844], ["viewableChange", true],
        ["exposureChange", 100, {"x": 0, "y": 0, "width": 390, "height": 844}, null]])"));
}

TEST_F(MraidScriptTest, TheMessagesOfOneChangeAreAllTakenInBeforeAnyEventFires) {
    // The host sends an expand, and later its end, as one evaluation of several messages; every
    // listener reads every getter.
    auto page = bannerPage();
    page->startAsBanner();
    // Makes the ad viewable first, so that exposure messages are passed on and the listeners read
    // true.
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "1"})");
    // Adds a listener to three events; each one records its event's name and then what five
    // getters return at that moment.
    page->evaluate(
        "window.read = [];"
        "['sizeChange', 'stateChange', 'exposureChange'].forEach(function (name) {"
        "  mraid.addEventListener(name, function () {"
        "    read.push([name, mraid.getState(), mraid.getCurrentPosition(), mraid.getMaxSize(), mraid.getScreenSize(),"
        "               mraid.isViewable()]); }); });"
        "true");
    struct Change {
        const char* what;
        const char* messages;
        // What every listener reads: state, current position, max size, screen size, viewable.
        const char* read;
    };
    // In both changes the state message comes last, yet sizeChange, the first event to fire, must
    // already read the new state. The close relies on the expand before it: max height goes from
    // 460 to 480 and back, and the size from 320 x 50 to 320 x 480 and back.
    const Change changes[] = {
        {"expand",
         "VIRA_ReceiveMessage('onScreenInfoChanged', {width: 320, height: 480, maxSizeWidth: 320, maxSizeHeight: 480});"
         "VIRA_ReceiveMessage('onSizeChanged', {x: 0, y: 0, width: 320, height: 480});"
         "VIRA_ReceiveMessage('onExposureChanged', {exposedPercentage: 100,"
         "                                          visibleRectangle: {x: 0, y: 0, width: 320, height: 480}});"
         "VIRA_ReceiveMessage('onStateChanged', {state: 'expanded'}); true",
         R"("expanded", {"x": 0, "y": 0, "width": 320, "height": 480}, {"width": 320, "height": 480},
            {"width": 320, "height": 480}, true)"},
        {"close",
         "VIRA_ReceiveMessage('onScreenInfoChanged', {width: 320, height: 480, maxSizeWidth: 320, maxSizeHeight: 460});"
         "VIRA_ReceiveMessage('onSizeChanged', {x: 0, y: 100, width: 320, height: 50});"
         "VIRA_ReceiveMessage('onExposureChanged', {exposedPercentage: 100,"
         "                                          visibleRectangle: {x: 0, y: 0, width: 320, height: 50}});"
         "VIRA_ReceiveMessage('onStateChanged', {state: 'default'}); true",
         R"("default", {"x": 0, "y": 100, "width": 320, "height": 50}, {"width": 320, "height": 460},
            {"width": 320, "height": 480}, true)"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        page->evaluate("window.read = []; true");
        // One evaluate() call for all four messages. Sent separately, they would not show that
        // events wait for the rest of the batch.
        ASSERT_TRUE(page->evaluate(change.messages).ok());
        const std::string read = change.read;
        // The same text is put in three times because the three listeners must read identical
        // values; only the event name differs.
        EXPECT_EQ(page->json("window.read"), parse("[[\"sizeChange\", " + read + "], [\"stateChange\", " + read +
                                                   "], [\"exposureChange\", " + read + "]]"));
    }
}

TEST_F(MraidScriptTest, TakesItsPlacementFromTheNameItWasLoadedUnderAndItsStateFromTheHost) {
    // A null error means that the call is accepted and gives no error event.
    struct Case {
        const char* scriptName;
        const char* placement;
        const char* hostState;
        const char* stateAtReady;
        const char* resizeError;
        const char* expandError;
    };
    const std::vector<Case> cases = {
        {"mraid_app_banner.js", "inline", "default", "default", nullptr, nullptr},
        {"mraid_app_expanded_banner.js", "inline", "expanded", "expanded", "An expanded ad cannot resize.",
         "The ad is already expanded."},
        // The host's whole-screen state is an interstitial's default.
        {"mraid_app_interstitial.js", "interstitial", "expanded", "default", "An interstitial ad cannot resize.",
         "An interstitial ad cannot expand."},
    };
    for (const auto& c : cases) {
        PageOptions options;
        options.scriptName = c.scriptName;
        auto page = bannerPage(options);
        page->startAsBanner(c.hostState);
        EXPECT_EQ(page->json("[mraid.getPlacementType(), mraid.getState()]"),
                  parse(std::string("[\"") + c.placement + "\", \"" + c.stateAtReady + "\"]"))
            << c.scriptName;
        // The properties are valid, so a refused resize() is due to the kind of ad or its state
        // and not to its properties.
        page->evaluate("window.seen = []; mraid.setResizeProperties({width: 300, height: 250, offsetX: 0, offsetY: 0}); "
                       "mraid.resize(); mraid.expand(); true");
        Value::Array errors;
        for (const char* message : {c.resizeError, c.expandError}) {
            // Compares pointers, not text, to tell which of the two messages this is. That works
            // because the two differ wherever both are set.
            if (message) errors.push_back(Value::array({Value("error"), Value(message), Value(message == c.resizeError ? "resize" : "expand")}));
        }
        // For the plain banner the expected list is empty, which shows that both calls went
        // through without an error.
        EXPECT_EQ(page->seenAtLeast(errors.size()), Value(errors)) << c.scriptName;
    }

    // A full-screen ad that the host hides is "hidden", and can no longer close.
    PageOptions options;
    options.scriptName = "mraid_app_interstitial.js";
    auto page = bannerPage(options);
    page->startAsBanner("expanded");
    page->evaluate("window.seen = []; true");
    page->hostEvent("onhide");
    page->evaluate("mraid.close(); true");
    EXPECT_EQ(page->seenAtLeast(2), parse(R"([["stateChange", "hidden"],
        ["error", "mraid.close() is not available while the ad is hidden.", "close"]])"));
}

TEST_F(MraidScriptTest, IgnoresMalformedHostMessages) {
    auto page = bannerPage();
    page->startAsBanner();
    page->evaluate("window.seen = []; true");
    // Each pair is a message name and the JavaScript source of its argument; an empty source means
    // that the name is passed alone. The last two names exist on every ordinary JavaScript object,
    // so a plain lookup by name could find something that is not a handler.
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"onSizeChanged", R"("garbage")"},
        {"onSizeChanged", R"({"width": "wide", "height": null})"},
        {"onDefaultPositionReceived", R"([1, 2])"},
        {"onScreenInfoChanged", ""},
        {"onStateChanged", R"({"state": "bogus"})"},
        {"onStateChanged", ""},
        {"onReadyEventReceived", ""},
        {"onAdVisibilityChanged", R"({"visible": "maybe"})"},
        {"volume", R"({"device_volume": "loud"})"},
        {"onDeviceFeaturesReceived", "null"},
        {"__proto__", "{}"},
        {"hasOwnProperty", "{}"},
    };
    for (const auto& [name, parameters] : messages) {
        // The closing 'handled' is reached only if the call returns, so an exception from the
        // script would fail the checks below.
        auto answer = page->evaluate("VIRA_ReceiveMessage('" + name + "'" + (parameters.empty() ? "" : ", " + parameters) +
                                     "); 'handled'");
        ASSERT_TRUE(answer.ok()) << name << " " << parameters;
        EXPECT_EQ(*answer, Value("handled")) << name << " " << parameters;
    }
    EXPECT_EQ(page->seen(), parse("[]"));
    // The values from startAsBanner() are all still there. For instance, null device features did
    // not clear tel, and the size with width "wide" did not touch the 320 x 50 position.
    EXPECT_EQ(page->json(R"([mraid.getState(), mraid.getCurrentPosition(), mraid.getDefaultPosition(),
                             mraid.getMaxSize(), mraid.supports('tel'), mraid.isViewable()])"),
              parse(R"(["default", {"x": 0, "y": 100, "width": 320, "height": 50},
                        {"x": 0, "y": 100, "width": 320, "height": 50}, {"width": 320, "height": 460}, true, false])"));
}

}  // namespace
}  // namespace mraidtest
