// The devserver's MRAID creatives, as the ad server hands them out, loaded the way the SDK loads
// them (MRAID_ENV and the SDK's own redirect to the answer's MRAID address) in a page standing
// in for the SDK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTTP.h"
#include "MraidPage.h"
#include "ProcessServer.h"
#include "WebTestSupport.h"
#include "devserver/adserver/AdRequestDecoder.h"
#include "platform/foundation/Bundle.h"

namespace mraidtest {
namespace {

using platform::Value;
using sdkcoretest::parse;

// What load() needs to show one creative: the document, the address its relative links resolve
// against, and the script address that the redirect puts in place of "mraid.js". The three strings
// stay empty when the ad lacks its content or its script address.
struct Creative {
    std::string html;
    std::string baseURL;
    std::string mraidURL;
};

// The ad of the ad server's `answer`, asked for as the SDK Core page asks: the answer is set for
// an ad unit of its own, and a banner request for that unit is sent.
Value adOfAnswer(const std::string& answer) {
    // Each answer gets a unit named after it, such as "unit-mraid_resize", so answers set for
    // several creatives in one test do not replace each other. The request below must name the
    // same unit.
    const std::string unit = "unit-" + answer;
    sdkcoretest::postControl(serverURL("/adserver/control/answer"),
                             Value::dictionary({{"ad_unit", Value(unit)}, {"answer", Value(answer)}}));
    // Percent-encoded by hand, this reads {"slotname":"unit-mraid_resize","ad_types":["banner"]}.
    // The unit goes in as it stands, so an answer's name may hold only characters that need no
    // escaping in a form value or in JSON.
    const std::string signals = "%7B%22slotname%22%3A%22" + unit + "%22%2C%22ad_types%22%3A%5B%22banner%22%5D%7D";
    const auto reply = sdkcoretest::send(serverURL("/mads/gma"), "POST", "request_id=7&sig=" + signals,
                                         {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}});
    // EXPECT is used because googletest's ASSERT macros return without a value, which a function
    // returning a Value cannot do.
    EXPECT_EQ(reply.status, 200) << answer;
    const Value document = sdkcoretest::parse(reply.body);
    const Value* ads = document.find("ads");
    // Anything but exactly one ad is recorded as a failure and gives an empty dictionary, in which
    // creativeOfAnswer() finds neither key.
    if (!ads || !ads->isArray() || ads->asArray()->size() != 1) {
        ADD_FAILURE() << answer << " has no ad";
        return Value(Value::Dictionary{});
    }
    return ads->asArray()->front();
}

// The document and its base URL lie inside the ad's "ad" object, while the script address lies
// beside that object, hence the lookups at two levels.
Creative creativeOfAnswer(const std::string& answer) {
    const Value ad = adOfAnswer(answer);
    const Value* content = ad.find("ad");
    const Value* mraidURL = ad.find("mraid_url_string");
    if (!content || !mraidURL) return {};
    return {*content->find("ad_html")->asString(), *content->find("ad_base_url")->asString(), *mraidURL->asString()};
}

// The port is known only at run time, so expected actions that carry a server address are put
// together with it.
std::string port() { return std::to_string(devservertest::processServer().port()); }

class MraidCreativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        // Pings are matched by path alone in sinkRecords(), so one left by an earlier test would
        // count towards the next test's records.
        sdkcoretest::send(serverURL("/sink/pings/clear"), "POST");
        sdkcoretest::postControl(serverURL("/adserver/control/reset"), Value(Value::Dictionary{}));
    }

    // A failed load is recorded but the page is still returned, so the test goes on and its later
    // checks may fail as well.
    static std::unique_ptr<MraidPage> load(const Creative& creative) {
        auto page = std::make_unique<MraidPage>(creative.html, creative.baseURL, creative.mraidURL);
        EXPECT_TRUE(page->loaded()) << creative.html;
        return page;
    }

    // The sink's records whose path is `path`, in arrival order, waited for until `count` came.
    static std::vector<Value> sinkRecords(const std::string& path, size_t count) {
        std::vector<Value> found;
        // Each poll reads the sink's whole list again, so the matches start from empty; otherwise
        // one record would be counted once per poll. The wait's result is dropped: after the bound
        // the caller gets the records found so far and has to check their number.
        webtest::waitFor([&] {
            found.clear();
            const Value records = sdkcoretest::getJSON(serverURL("/sink/pings"));
            for (const Value& record : *records.asArray()) {
                if (*record.find("path")->asString() == path) found.push_back(record);
            }
            return found.size() >= count;
        });
        return found;
    }
};

// Each request asks for a banner, yet the last two cases expect the interstitial renderer and
// script: the answer set for the unit decides here, not the ad type asked for.
TEST_F(MraidCreativesTest, AdServerHandsEachCreativeOutWithItsRendererAndScript) {
    struct Case {
        const char* answer;
        const char* renderer;
        const char* script;
    };
    const std::vector<Case> cases = {
        {"mraid_resize", "FirstPartyRendererBanner", "mraid_app_banner.js"},
        {"mraid_expand", "FirstPartyRendererBanner", "mraid_app_banner.js"},
        {"mraid_unload", "FirstPartyRendererBanner", "mraid_app_banner.js"},
        {"mraid_compliance", "FirstPartyRendererBanner", "mraid_app_banner.js"},
        {"mraid_medium_rectangle", "FirstPartyRendererBanner", "mraid_app_banner.js"},
        {"mraid_click_protection", "FirstPartyRendererBanner", "mraid_app_banner.js"},
        {"mraid_orientation", "FirstPartyRendererInterstitial", "mraid_app_interstitial.js"},
        {"mraid_compliance_interstitial", "FirstPartyRendererInterstitial", "mraid_app_interstitial.js"},
    };
    for (const auto& c : cases) {
        const Value ad = adOfAnswer(c.answer);
        // Stops the test before the next line dereferences the pointer. The header count below
        // guards at() in the same way, as at() throws on a missing key.
        ASSERT_NE(ad.find("renderers"), nullptr) << c.answer;
        EXPECT_EQ(*ad.find("renderers"), Value(Value::Array{Value(c.renderer)})) << c.answer;
        const std::string mraidURL = serverURL(std::string(kScriptFolder) + c.script);
        EXPECT_EQ(*ad.find("mraid_url_string"), Value(mraidURL)) << c.answer;
        const auto script = sdkcoretest::send(mraidURL);
        EXPECT_EQ(script.status, 200) << mraidURL;
        ASSERT_EQ(script.headers.count("Content-Type"), 1u) << mraidURL;
        EXPECT_EQ(script.headers.at("Content-Type"), "application/javascript; charset=utf-8") << mraidURL;
    }
    // A name that does not exist must fail, which shows that the 200s above come from real scripts
    // and not from a folder that answers every name.
    EXPECT_EQ(sdkcoretest::send(serverURL(std::string(kScriptFolder) + "mraid_app_other.js")).status, 404);
}

TEST_F(MraidCreativesTest, StandardTestCreativePassesEveryCheckAndReportsThem) {
    auto page = load(creativeOfAnswer("mraid_compliance"));
    // The script posts this action on its own, before any host event, so it has to be awaited
    // before startAsBanner() and is the only action so far.
    ASSERT_TRUE(page->waitForActions(1));
    EXPECT_EQ(page->actions(), (std::vector<std::string>{"raru://mraid/mraidLoaded"}));
    page->startAsBanner();
    // startAsBanner() sends no visibility event, and one of the checks wants isViewable to be
    // true, so the event follows here.
    page->hostEvent("onAdVisibilityChanged", R"({"visible": "1"})");
    // The list of checks is read only after the creative sets its done flag; read earlier, it
    // could still be growing.
    ASSERT_TRUE(webtest::waitFor([&] { return page->json("window.mraidCompliance.done").boolValue(); }));

    // Compared whole and in order, so a check added, dropped, renamed or moved in the creative
    // needs the same change here.
    const Value names = parse(R"([
        "the mraid object exists",
        "getVersion is 3.0",
        "getState is loading until the host is ready",
        "ready fires once, after the state has left loading",
        "nothing but stateChange comes before ready",
        "getState is default or expanded at ready",
        "getPlacementType is inline or interstitial",
        "isViewable is true on screen",
        "getMaxSize is a size",
        "getScreenSize is a size",
        "getMaxSize fits in getScreenSize",
        "getCurrentPosition is a rectangle",
        "getDefaultPosition is a rectangle",
        "the current size is the default size at ready",
        "getCurrentAppOrientation is the screen's, with a lock",
        "getLocation is -1, as the host offers no location",
        "supports answers the host's features, a boolean for each",
        "getExpandProperties is the screen size, without custom close, modal",
        "a resize as large as getMaxSize is refused and getResizeProperties keeps its own",
        "getOrientationProperties is unchanged by a refused change",
        "an unknown event gives an error for addEventListener",
        "a resize smaller than 50 x 50 gives an error for setResizeProperties",
        "an unknown forceOrientation gives an error for setOrientationProperties",
        "a removed listener hears nothing more",
        "exposureChange tells what the host measured"])");
    EXPECT_EQ(page->json("mraidCompliance.checks.map(function (c) { return c.name; })"), names);
    // Filtering for the failed checks, rather than counting them, makes a mismatch print each
    // failed check with its name and detail.
    EXPECT_EQ(page->json("mraidCompliance.checks.filter(function (c) { return !c.passed; })"), parse("[]"));
    // Index 3 is the fourth name above, "ready fires once, after the state has left loading"; its
    // detail lists the events heard, with the state change ahead of ready.
    EXPECT_EQ(page->json("mraidCompliance.checks[3].detail"), Value("stateChange default,ready"));

    // The same results reach the sink, for tests that cannot look into the page.
    auto posted = sinkRecords("/sink/ping/mraid-compliance", 1);
    // sinkRecords() returns once at least one record is there, so this also catches a second
    // report that is already in the sink.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(parse(*posted[0].find("body")->asString()), page->json("mraidCompliance"));
}

TEST_F(MraidCreativesTest, EachCreativeSendsItsActions) {
    const std::string here = "http%3A%2F%2F127.0.0.1%3A" + port();
    // The steps of a case run in order on one page. HostMessageHandler answers only "error"
    // actions, so no resize or expand is confirmed and the page's host state stays as
    // startAsBanner() left it.
    struct Case {
        std::string answer;
        std::vector<std::pair<std::string, std::string>> steps;  // tap zone, action it sends
    };
    const std::vector<Case> cases = {
        {"mraid_resize",
         {{"valid", "raru://mraid/mraid?a=resize&width=320&height=250&offsetX=0&offsetY=0"
                    "&customClosePosition=top-right&allowOffscreen=false"},
          {"offscreen", "raru://mraid/mraid?a=resize&width=600&height=100&offsetX=0&offsetY=0"
                        "&customClosePosition=top-left&allowOffscreen=true"},
          {"refused", "raru://mraid/mraid?a=resize&width=320&height=250&offsetX=0&offsetY=-5000"
                      "&customClosePosition=top-right&allowOffscreen=true"},
          {"invalid", "raru://mraid/mraid?a=resize&width=2000&height=100&offsetX=0&offsetY=0"
                      "&customClosePosition=top-right&allowOffscreen=false"}}},
        {"mraid_expand",
         {{"expand", "raru://mraid/open?a=expand&custom_close=false&o=any"},
          {"two-part", "raru://mraid/open?a=webapp&u=" + here + "%2Ffixtures%2Fmraid%2Fcreatives%2Fexpanded.html"
                       "&custom_close=false&o=any"},
          {"custom-close", "raru://mraid/open?a=expand&custom_close=true&o=any"}}},
        {"mraid_orientation",
         {{"any", "raru://mraid/mraid?a=setOrientationProperties&allowOrientationChange=true&forceOrientation=portrait"},
          {"portrait", "raru://mraid/mraid?a=setOrientationProperties&allowOrientationChange=false&forceOrientation=portrait"},
          {"landscape",
           "raru://mraid/mraid?a=setOrientationProperties&allowOrientationChange=false&forceOrientation=landscape"},
          {"locked", "raru://mraid/mraid?a=setOrientationProperties&allowOrientationChange=false&forceOrientation=none"}}},
        {"mraid_unload", {{"unload", "raru://mraid/mraid?a=unload"}}},
    };
    for (const auto& c : cases) {
        auto page = load(creativeOfAnswer(c.answer));
        ASSERT_TRUE(page->waitForActions(1)) << c.answer;
        page->startAsBanner();
        // Starts at 1 for the mraidLoaded action already awaited. Each step raises it before
        // waiting, so the first zone waits for 2 actions and the fourth zone of mraid_resize for
        // 5.
        size_t count = 1;
        for (const auto& [zone, action] : c.steps) {
            // The zone's name is pasted between single quotes, so it must not contain one. The
            // script has to return true for the zone to count as run.
            auto ran = page->evaluate("sonvaleCreative.run('" + zone + "')");
            ASSERT_TRUE(ran.ok() && ran->boolValue()) << c.answer << " " << zone;
            ASSERT_TRUE(page->waitForActions(++count)) << c.answer << " " << zone;
            EXPECT_EQ(page->actions().back(), action) << c.answer << " " << zone;
        }
    }
}

// The test plays the host by hand: it sends the refusal and the state and size changes itself, and
// the creative's log must show them in that order.
TEST_F(MraidCreativesTest, ResizeCreativeRecordsWhatTheHostAnswers) {
    auto page = load(creativeOfAnswer("mraid_resize"));
    page->startAsBanner();
    page->evaluate("sonvaleCreative.run('invalid'); true");
    page->hostEvent("onError", R"({"message": "Received invalid resize properties {2000, 100}", "action": "setResizeProperties"})");
    page->evaluate("sonvaleCreative.run('valid'); true");
    page->hostEvent("onStateChanged", R"({"state": "resized"})");
    page->hostEvent("onSizeChanged", R"({"width": 320, "height": 250})");
    page->hostEvent("onStateChanged", R"({"state": "default"})");

    // The first two lines come from startAsBanner(); the 320 x 50 size it sends before ready
    // leaves no line in the log.
    const Value expected = parse(R"([
        "stateChange default", "ready default",
        "error setResizeProperties: Received invalid resize properties {2000, 100}",
        "stateChange resized", "sizeChange 320x250", "stateChange default"])");
    EXPECT_EQ(page->json("window.mraidLog"), expected);
    // Each line also reaches the sink, numbered in order.
    const Value pageID = page->json("window.mraidLogPage");
    // Requests may arrive out of order, so each line is placed by its number "n", counted from 0:
    // "ready default" has n=1 and goes into lines[1].
    Value::Array lines(6);
    size_t received = 0;
    webtest::waitFor([&] {
        // Counted afresh on each poll, while the slots are simply overwritten with the same lines.
        received = 0;
        const Value records = sdkcoretest::getJSON(serverURL("/sink/pings"));
        for (const Value& record : *records.asArray()) {
            if (*record.find("path")->asString() != "/sink/ping/mraid-log") continue;
            auto items = devserver::adserver::parseFormItems(*record.find("query")->asString());
            // The page's own id keeps out log lines that another page sent to the same sink path.
            if (!items.ok() || Value((*items)["page"]) != pageID) continue;
            EXPECT_EQ((*items)["creative"], "resize");
            const size_t n = std::stoul((*items)["n"]);
            // A number past the six slots is not stored but still counted, so a seventh line makes
            // the count check below fail.
            if (n < lines.size()) lines[n] = Value((*items)["line"]);
            ++received;
        }
        return received >= 6;
    });
    EXPECT_EQ(received, 6u);
    EXPECT_EQ(Value(lines), expected);
}

TEST_F(MraidCreativesTest, SecondPartOfATwoPartExpandIsExpandedFromItsReadyEvent) {
    const auto page_html = sdkcoretest::send(serverURL("/fixtures/mraid/creatives/expanded.html"));
    ASSERT_EQ(page_html.status, 200);
    // The second part is loaded from its fetched text, with its own folder as base URL and the
    // expanded banner's script as the redirect's target.
    auto page = load({page_html.body, serverURL("/fixtures/mraid/creatives/"),
                      serverURL(std::string(kScriptFolder) + "mraid_app_expanded_banner.js")});
    page->startAsBanner("expanded");
    EXPECT_EQ(page->json("window.mraidLog"), parse(R"(["stateChange expanded", "ready expanded"])"));
    // Taken just before the tap, so the wait needs one new action however many the page has
    // already posted.
    const size_t before = page->actions().size();
    page->evaluate("sonvaleCreative.run('close'); true");
    ASSERT_TRUE(page->waitForActions(before + 1));
    EXPECT_EQ(page->actions().back(), "raru://mraid/close");
}

}  // namespace
}  // namespace mraidtest
