// Lifecycle pings of one ad against the devserver's sink: once-only load and one-pixel pings,
// clicks every time, refreshes, the presentation-error ping, offline buffering and the
// flow-control reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "SinkSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADPingsBufferManager.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/formats/fullscreen/GADFullScreenAd.h"
#include "ads/measure/lifecycle/GADAdLifecycleEventPingMonitor.h"
#include "ads/measure/lifecycle/GADSessionURLStrings.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIView.h"

namespace {

using platform::Value;
using sinktest::pings;
using sinktest::runningPings;

// Sends an ad's notices through a lifecycle ping monitor and reads back the requests that reached
// the devserver's sink. A test makes the monitor with its URL lists, posts notices on the ad,
// waits until the running pings are back at their starting number, and compares the recorded
// request lines, which hold path and query but no host. The URLs carry macros, so the lines also
// show which values were filled in. The ad, the sink's record and the settings are shared state: a
// test that runs several cases clears the sink for each one or takes a new ad.
std::string url(const std::string& path) { return adstest::serverURL(path).absoluteString(); }

// Pings run side by side and may arrive in any order, so tests that expect several compare sorted
// lines. The argument is a copy, which leaves the caller's list as it was.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Holds the ad and the baseline for waiting. TearDown does not reset the settings, so a test that
// changes them has to do that itself before it ends.
class LifecyclePings : public ::testing::Test {
protected:
    void SetUp() override {
        adstest::allowNetworking();
        sinktest::clearPings();
        // A baseline instead of zero, so that a background task already running before the test
        // does not upset the wait.
        tasksBefore_ = runningPings();
    }
    // Some tests install an observer that writes to a local vector; it must not stay installed
    // once that test is over.
    void TearDown() override { GADSetErrorEventObserverForTesting(nullptr); }

    // The lists go in the order load, one-pixel, click, presentation error and overlay triggers.
    // The monitor is bound to the ad held in ad_ at the time of the call, so a test that wants a
    // new ad must replace ad_ first.
    std::shared_ptr<GADAdLifecycleEventPingMonitor> monitorFor(GADAdLifecycleEventPingMonitor::URLLists lists,
                                                               bool flowControl = false) {
        return GADAdLifecycleEventPingMonitor::make(ad_, nullptr, std::move(lists), false, flowControl);
    }
    void post(const char* name, const Value::Dictionary& userInfo = {}, const GADUserInfoObjects& objects = {}) {
        GADPostNotification(name, ad_, userInfo, objects);
    }
    // Every ping starts inside a background task on the main thread; all are answered once the
    // count is back where it was.
    void waitForPings() { ASSERT_TRUE(adstest::waitUntil([&] { return runningPings() == tasksBefore_; })); }

    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::make());
    size_t tasksBefore_ = 0;
};

// Two rounds of the three notices give four lines: one load, one one-pixel and two clicks. Each
// refresh then pings load and one-pixel again, so two refreshes give four more. The refresh macro
// is a flag and not a counter: it is 0 before a refresh and still 1 after the second one.
TEST_F(LifecyclePings, LoadAndOnePixelPingOnceClicksEveryTimeAndARefreshPingsBothAgain) {
    auto monitor = monitorFor({{url("/sink/ping/load?r=@gw_adnetrefresh@")},
                               {url("/sink/ping/px?r=@gw_adnetrefresh@")},
                               {url("/sink/ping/click")},
                               {},
                               {}});
    for (int i = 0; i < 2; ++i) {
        post("com.zivire.ad.attached-format.did");
        post("com.zivire.ad.one-pixel-impression.did");
        post("com.zivire.ad.click.did");
    }
    waitForPings();
    EXPECT_EQ(sorted(pings()), (std::vector<std::string>{"/sink/ping/click", "/sink/ping/click",
                                                          "/sink/ping/load?r=0", "/sink/ping/px?r=0"}));
    sinktest::clearPings();
    post("com.zivire.mediation-banner.refresh.did");
    post("com.zivire.mediation-banner.refresh.did");
    waitForPings();
    EXPECT_EQ(sorted(pings()), (std::vector<std::string>{"/sink/ping/load?r=1", "/sink/ping/load?r=1",
                                                          "/sink/ping/px?r=1", "/sink/ping/px?r=1"}));
}

TEST_F(LifecyclePings, TheConfigurationNamesTheURLsOfEachEvent) {
    auto list = [](const std::string& path) { return Value::array({Value(url(path))}); };
    // The same five kinds of URLs as in monitorFor, here read from configuration keys. The overlay
    // map is nested: app ID, then URL, then the list of interaction types that trigger that URL.
    GADAdLifecycleEventPingMonitor::addMonitorToAd(
        ad_, *ad_, nullptr,
        {{"ad_load_urls", list("/sink/ping/cfg/load")},
         {"one_px_urls", list("/sink/ping/cfg/px")},
         {"click_urls", list("/sink/ping/cfg/click")},
         {"presentation_error_urls", list("/sink/ping/cfg/perr?e=@gw_mpe@")},
         {"overlay_urls_map",
          Value::dictionary({{"42", Value::dictionary({{url("/sink/ping/cfg/sk"), Value::array({Value("skoverlay_touched")})}})}})}});
    ASSERT_EQ(ad_->monitorKinds(), std::vector<std::string>{"GADAdLifecycleEventPingMonitor"});
    post("com.zivire.ad.attached-format.did");
    post("com.zivire.ad.one-pixel-impression.did");
    post("com.zivire.ad.click.did");
    // No error object is attached, so the code after the dot in the expected line is 0.
    post("com.zivire.mt.ad.present.fail.did");
    post("com.zivire.mt.ad.overlay.interact.did",
         {{"app_id", Value("42")}, {"interaction_type", Value("skoverlay_touched")}});
    waitForPings();
    EXPECT_EQ(sorted(pings()), (std::vector<std::string>{"/sink/ping/cfg/click", "/sink/ping/cfg/load",
                                                          "/sink/ping/cfg/perr?e=2.0", "/sink/ping/cfg/px",
                                                          "/sink/ping/cfg/sk"}));
}

TEST_F(LifecyclePings, TheLoadPingCarriesTheViewSignalWithTheViewAPIOffToo) {
    // The monitor has no ad view: with the view API on there is no view to describe until a native
    // ad names the view it tracks; off, the signal describes none anyway.
    struct Case {
        // The expected results show that the tracked view matters only while the view API is on:
        // on without a view leaves the URL bare, on with a view adds the ms parameter, and off
        // adds it with no view named.
        bool viewAPI;
        bool trackedView;
        bool signed_;
    };
    for (const Case c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
        SCOPED_TRACE(std::string(c.viewAPI ? "view API on" : "view API off") + (c.trackedView ? ", tracked view" : ""));
        sinktest::clearPings();
        // The domain list is given the devserver's own host, which is the host of the ping URL
        // under test.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"gesture_view_api_enabled", Value(c.viewAPI)},
             {"as_domains", Value(Value::Array{Value(adstest::serverURL("/").host().value_or(""))})}});
        auto monitor = monitorFor({{url("/sink/ping/load")}, {}, {}, {}, {}});
        auto trackedView = platform::UIView::make(platform::CGRectMake(0, 0, 300, 250));
        // Has to come before the attachment notice, because that one sends the load ping and the
        // view must be known by then.
        if (c.trackedView) post("com.zivire.mt.native-ad.track-view.did", {}, {{"view", trackedView}});
        post("com.zivire.ad.attached-format.did");
        waitForPings();
        const auto lines = pings();
        ASSERT_EQ(lines.size(), 1u);
        // The two checks together allow just two forms, the path followed by the ms parameter or
        // the bare path. An unexpected other parameter passes the first check in an unsigned case
        // but fails the second.
        EXPECT_EQ(lines[0].rfind("/sink/ping/load?ms=", 0) == 0, c.signed_) << lines[0];
        EXPECT_EQ(lines[0] == "/sink/ping/load", !c.signed_) << lines[0];
    }
    // The fixture does not reset the settings, and the view switch and the domain list would
    // otherwise carry over to later tests.
    GADSettings::sharedInstance()->resetToDefaults();
}

// The session ID must be 20 digits and the sequence number at least one. The third parameter holds
// the same macro name between doubled at signs and has to arrive unchanged, not as a number with
// an at sign on either side.
TEST_F(LifecyclePings, SessionMacrosAreFilledAndADoubledAtSignKeepsItsText) {
    auto monitor = monitorFor({{url("/sink/ping/load?s=@gw_sessid@&n=@gw_seqnum@&k=@@gw_seqnum@@")}, {}, {}, {}, {}});
    post("com.zivire.ad.attached-format.did");
    waitForPings();
    auto lines = pings();
    ASSERT_EQ(lines.size(), 1u);
    // regex_match has to cover the whole line, so a parameter added at the end would fail it.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(/sink/ping/load\?s=\d{20}&n=\d+&k=@@gw_seqnum@@)")))
        << lines[0];
}

TEST(SessionURLStrings, EachStringTakesTheNextSequenceNumberAndOthersAreSkipped) {
    // No list in gives no list out, which is different from an empty list.
    EXPECT_EQ(GADURLStringsWithSessionParametersAndRefresh(std::nullopt, false), std::nullopt);
    // The integer between the two strings is dropped and takes no sequence number. If the first
    // string becomes "a=12", the second must be "b=13&r=1".
    auto filled = GADURLStringsWithSessionParametersAndRefresh(
        Value::Array{Value("a=@gw_seqnum@"), Value(int64_t{7}), Value("b=@gw_seqnum@&r=@gw_adnetrefresh@")}, true);
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->size(), 2u);
    const std::string& first = (*filled)[0];
    ASSERT_EQ(first.rfind("a=", 0), 0u);
    // The counter's position depends on what ran before, so the test reads the first number from
    // after "a=" and checks the second relative to it.
    const long number = std::stol(first.substr(2));
    EXPECT_EQ((*filled)[1], "b=" + std::to_string(number + 1) + "&r=1");
}

struct PresentationCase {
    const char* name;
    // Posted in this order on one ad. Without a code the notice carries no error object.
    std::vector<std::pair<const char*, std::optional<int64_t>>> posts;  // notice, error code
    std::vector<std::string> expected;
};

TEST_F(LifecyclePings, ThePresentationErrorPingGoesOnceAndOnlyBeforeThePresentation) {
    // The expected value reads as kind, dot, error code: 2.9 is a failed presentation with code 9,
    // 2.0 one without an error, 1.0 a missing native asset. The first ping uses up the only one,
    // so the second failure with code 4 and the failure after the missing asset send nothing. Once
    // a presentation has been announced, a later failure sends nothing either.
    const std::vector<PresentationCase> cases = {
        {"first failure only",
         {{"com.zivire.mt.ad.present.fail.did", 9}, {"com.zivire.mt.ad.present.fail.did", 4}},
         {"/sink/ping/perr?e=2.9"}},
        {"failure without error", {{"com.zivire.mt.ad.present.fail.did", std::nullopt}}, {"/sink/ping/perr?e=2.0"}},
        {"after presentation",
         {{"com.zivire.mt.presenter.present.did", std::nullopt}, {"com.zivire.mt.ad.present.fail.did", 9}},
         {}},
        {"after the presentation its presenter announced",
         {{"com.zivire.mt.ad.present.will", std::nullopt},
          {"com.zivire.mt.ad.present.fail.did", 9}},
         {}},
        {"missing native asset",
         {{"com.zivire.mt.native-ad.native-required-asset-error.did", std::nullopt},
          {"com.zivire.mt.ad.present.fail.did", 9}},
         {"/sink/ping/perr?e=1.0"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        sinktest::clearPings();
        // The ping goes once per ad, so reusing the ad of an earlier case could hide a ping that
        // this case expects.
        ad_ = std::make_shared<GADAdContent>(GADEventContext::make());
        auto monitor = monitorFor({{}, {}, {}, {url("/sink/ping/perr?e=@gw_mpe@")}, {}});
        // The presenter the ad's presentation names announces the end of its presentation.
        auto presenter = std::make_shared<GADAdContent>(GADEventContext::make());
        for (const auto& [name, code] : testCase.posts) {
            GADUserInfoObjects objects;
            if (code) objects["error"] = std::make_shared<GADErrorObject>(platform::Error("test", *code));
            if (std::string(name) == "com.zivire.mt.ad.present.will") objects["presenter"] = presenter;
            post(name, {}, objects);
            // Follows the post on the ad, since that notice is what names the presenter. The end
            // of the presentation is then announced on the presenter and not on the ad, so the
            // monitor has to be listening there as well.
            if (objects.count("presenter")) GADPostNotification("com.zivire.mt.presenter.present.did", presenter);
        }
        waitForPings();
        EXPECT_EQ(pings(), testCase.expected);
    }
}

// Two URLs go through the buffer while the network counts as unreachable: the sink, which answers,
// and a local port expected to refuse. Both are tried at once in spite of that. The one that
// succeeds leaves the buffer, and the refused one stays behind as "ready".
TEST_F(LifecyclePings, AnOfflineUniversalPingLeavesTheBufferWhenItsImmediateTrySucceeds) {
    auto storage = GADSQLStorage::make(std::nullopt);
    auto buffer = GADPingsBufferManager::make(storage);
    auto offlineNetwork = GADNetwork::make();
    // A precondition of the test: the new network object must report itself unreachable, although
    // the devserver can be reached.
    ASSERT_FALSE(offlineNetwork->isNetworkReachable());
    const std::string refused = "http://127.0.0.1:1/refused";
    // Passes its own buffer and network to the monitor, so the test can read the buffer's storage
    // and the unreachable state stays within this test.
    auto monitor = GADAdLifecycleEventPingMonitor::make(
        ad_, nullptr, {{url("/sink/ping/offline"), refused}, {}, {}, {}, {}}, true, false, {buffer, offlineNetwork});
    post("com.zivire.ad.attached-format.did");
    waitForPings();
    EXPECT_EQ(pings(), std::vector<std::string>{"/sink/ping/offline"});
    // Writes the buffer out to storage; the stored dictionary read next must reflect what is left
    // after both tries.
    buffer->flush();
    const Value::Dictionary stored = storage->dictionaryForKey("buffer_pings");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->first, refused);
    EXPECT_EQ(stored.begin()->second.find("status")->stringValue(), "ready");
}

// The flow-control notices of one ad, user infos without their timestamp.
struct FlowControlRecord {
    std::vector<Value> revenues;
    // Only notices that carry a latency are kept here; those with an error go to errors.
    std::vector<Value::Dictionary> obtained;
    std::vector<platform::Error> errors;
};

// Two requests are made in each case, one by the one-pixel notice and one by the native
// flow-control notice. A good reply still gives one revenue and one latency, whereas a bad header
// gives an error per reply and therefore two.
TEST_F(LifecyclePings, AFlowControlReplyPostsItsRevenueOnceAndReportsBadHeaders) {
    struct Case {
        const char* reply;
        size_t revenues;
        std::vector<std::string> errors;  // "code description" of each error posted, one per reply
        size_t latencies;
    };
    // "empty" and "missing" yield neither a revenue nor an error. The raw headers are
    // percent-encoded JSON: an array holding 1, a null, an object with no value, one whose value
    // is the string "10" instead of a number, and one whose currency is the number 7. All five are
    // parsing errors, so the types of the fields count and not just their presence.
    const std::vector<Case> cases = {
        {"value&value=1500000&currency=EUR&precision=PRECISE", 1, {}, 1},
        {"empty", 0, {}, 0},
        {"malformed", 0, {"22 Parsing error.", "22 Parsing error."}, 0},
        {"missing", 0, {}, 0},
        // Headers that are JSON but no ad value.
        {"raw&header=%5B1%5D", 0, {"22 Parsing error.", "22 Parsing error."}, 0},
        {"raw&header=null", 0, {"22 Parsing error.", "22 Parsing error."}, 0},
        {"raw&header=%7B%22currency%22%3A%22USD%22%7D", 0, {"22 Parsing error.", "22 Parsing error."}, 0},
        {"raw&header=%7B%22value%22%3A%2210%22%2C%22currency%22%3A%22USD%22%7D", 0,
         {"22 Parsing error.", "22 Parsing error."}, 0},
        {"raw&header=%7B%22value%22%3A10%2C%22currency%22%3A7%7D", 0, {"22 Parsing error.", "22 Parsing error."}, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.reply);
        ad_ = std::make_shared<GADAdContent>(GADEventContext::make());
        FlowControlRecord record;
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.ad.revenue.did", ad_, nullptr, [&](const GADNotification& n) {
            record.revenues.push_back(n.userInfo.at("ad_value"));
        });
        // Observed on the ad's context, not on the ad as the revenue notice is; an observer on the
        // ad would be listening on a different object.
        observers.addObserverForName("com.zivire.ad.flow-control-ad-event-value.obtain.did", ad_->context(), nullptr,
                                     [&](const GADNotification& n) {
                                         if (auto error = n.userInfoObject<GADErrorObject>("error")) {
                                             record.errors.push_back(error->error);
                                         }
                                         if (n.userInfo.count("latency")) record.obtained.push_back(n.userInfo);
                                     });
        const std::string endpoint = url(std::string("/flow-control/impression?reply=") + testCase.reply);
        GADAdLifecycleEventPingMonitor::addMonitorToAd(
            ad_, *ad_, nullptr, {{"one_px_urls", Value::array({Value(endpoint)})}, {"flow_control", Value(true)}});
        post("com.zivire.ad.one-pixel-impression.did");
        // A second reply, through the native flow-control notice, brings no second revenue.
        post("com.zivire.native-ad.impression.flow-control.did",
             {{"parameters", Value::dictionary({{"u", Value(endpoint)}})}});
        waitForPings();
        // A fatal check, because the lines below read the first element.
        ASSERT_EQ(record.revenues.size(), testCase.revenues);
        if (testCase.revenues) {
            EXPECT_EQ(record.revenues[0], Value::dictionary({{"value", Value(int64_t{1500000})},
                                                             {"currency", Value("EUR")},
                                                             {"precision", Value("PRECISE")}}));
        }
        std::vector<std::string> errors;
        for (const auto& error : record.errors) {
            errors.push_back(std::to_string(error.code()) + " " + error.localizedDescription());
        }
        EXPECT_EQ(errors, testCase.errors);
        ASSERT_EQ(record.obtained.size(), testCase.latencies);
        if (testCase.latencies) EXPECT_TRUE(record.obtained[0].at("latency").isNumber());
    }
}

// The parameters dictionary is present but lacks the "u" entry that carries the URL in the test
// above. The notice is then logged and does not crash the monitor.
TEST_F(LifecyclePings, AFlowControlNoticeWithoutAURLIsLogged) {
    std::vector<std::string> logged;
    GADSetErrorEventObserverForTesting([&](const std::string& message) { logged.push_back(message); });
    auto monitor = monitorFor({}, true);
    post("com.zivire.native-ad.impression.flow-control.did", {{"parameters", Value::dictionary({})}});
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Cannot ping nil URL."), logged.end());
}

// An ad-network overlay interaction of the ad with app 42's ping triggers in its configuration.
class StoreInteractionPings : public LifecyclePings {
protected:
    // The triggers map a URL to the list of interaction types that ping it; they are filed under
    // app 42, so an interaction has to name that app to reach them.
    std::shared_ptr<GADAdLifecycleEventPingMonitor> monitorWithTriggers(Value::Dictionary triggers) {
        return monitorFor({{}, {}, {}, {}, {{"42", Value(std::move(triggers))}}});
    }
    // The error travels among the notice's objects, apart from the user info dictionary.
    void interact(Value::Dictionary userInfo, const std::optional<platform::Error>& error = std::nullopt) {
        GADUserInfoObjects objects;
        if (error) objects["error"] = std::make_shared<GADErrorObject>(*error);
        post("com.zivire.mt.ad.overlay.interact.did", userInfo, objects);
    }
    static Value types(std::initializer_list<const char*> names) {
        Value::Array list;
        for (const char* name : names) list.emplace_back(name);
        return Value(std::move(list));
    }
    // The wall clock reads 1800000000 seconds since 1970 throughout.
    platform::VirtualClock::Scope clock_;
};

TEST_F(StoreInteractionPings, EachInteractionPingsTheURLsItTriggersWithItsMacrosFilled) {
    auto monitor = monitorWithTriggers({
        {url("/sink/ping/sk/a?t=@skt@&l=@label@&s=@seq@&e=@skem@"), types({"skoverlay_touched", "skoverlay_failed"})},
        {url("/sink/ping/sk/b?l=@label@"), types({"skoverlay_dismissed_user"})},
        {url("/sink/ping/sk/c"), Value("skoverlay_touched")},  // not a list: never triggered
    });
    interact({{"app_id", Value("42")}, {"interaction_type", Value("skoverlay_touched")}});
    // Nothing is triggered by this type: no ping, and no sequence number taken.
    interact({{"app_id", Value("42")}, {"interaction_type", Value("skoverlay_triggered")}});
    // The interaction's own triggers join the configuration's.
    interact({{"app_id", Value("42")},
              {"interaction_type", Value("skoverlay_failed")},
              {"url_ping_triggers", Value::dictionary({{url("/sink/ping/sk/d?s=@seq@"), types({"skoverlay_failed"})}})}},
             platform::Error("test", 3, {{"NSLocalizedDescription", Value("Failed ~~~ ???")}}));
    // An app the configuration does not name pings only the interaction's own triggers.
    interact({{"app_id", Value("7")},
              {"interaction_type", Value("skoverlay_dismissed_user")},
              {"url_ping_triggers",
               Value::dictionary({{url("/sink/ping/sk/e?l=@label@&s=@seq@"), types({"skoverlay_dismissed_user"})}})}});
    waitForPings();
    // The sequence number belongs to the interaction, not to the URL. The touch takes 1, the
    // failure takes 2 for both of its URLs, a and d, and the interaction of app 7 takes 3, since
    // the one that triggered nothing took none. The error text is Base64 in the URL-safe alphabet,
    // with - and _ in place of + and /, and its padding is kept. Without an error the macro
    // becomes empty.
    EXPECT_EQ(sorted(pings()),
              (std::vector<std::string>{"/sink/ping/sk/a?t=1800000000&l=skoverlay_failed&s=2&e=RmFpbGVkIH5-fiA_Pz8=",
                                        "/sink/ping/sk/a?t=1800000000&l=skoverlay_touched&s=1&e=",
                                        "/sink/ping/sk/d?s=2",
                                        "/sink/ping/sk/e?l=skoverlay_dismissed_user&s=3"}));
}

TEST_F(StoreInteractionPings, TheErrorTextIsCutToTheSettingsLengthBeforeItIsEncoded) {
    struct Case {
        std::optional<int64_t> length;  // "sk_inter_err_len", the default when none
        std::string description;
        std::string expected;
    };
    // A hundred "x" in Base64: 33 times "xxx", then one "x".
    std::string hundredXs;
    for (int i = 0; i < 33; ++i) hundredXs += "eHh4";
    hundredXs += "eA==";
    // In the second case the cut at 7 keeps "Failed " with its trailing space. In the third, a cut
    // after two bytes would leave a single accented letter, while the expected text holds both
    // letters in four bytes.
    const std::vector<Case> cases = {
        // 100 characters by default: the rest is cut.
        {std::nullopt, std::string(100, 'x') + "~?", hundredXs},
        {7, "Failed ~~~ ???", "RmFpbGVkIA=="},
        // Characters, not bytes: two accented letters are cut as two, then sent as UTF-8.
        {2, "\u00e9\u00e9?", "w6nDqQ=="},
        {std::nullopt, "", "VW5rbm93biBlcnJvcg=="},  // "Unknown error"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        sinktest::clearPings();
        // Drops the length set by the case before; without this the last case, which relies on the
        // default, would run with a length of 2. Networking is allowed again after the reset,
        // before this round's ping.
        GADSettings::sharedInstance()->resetToDefaults();
        adstest::allowNetworking();
        if (c.length) GADSettings::sharedInstance()->addEntriesFromDictionary({{"sk_inter_err_len", Value(*c.length)}});
        auto monitor = monitorWithTriggers({{url("/sink/ping/sk?e=@skem@"), types({"skoverlay_failed"})}});
        interact({{"app_id", Value("42")}, {"interaction_type", Value("skoverlay_failed")}},
                 platform::Error("test", 3, {{"NSLocalizedDescription", Value(c.description)}}));
        waitForPings();
        EXPECT_EQ(pings(), std::vector<std::string>{"/sink/ping/sk?e=" + c.expected});
    }
    // Keeps the last case's settings from reaching later tests, as the fixture itself does not
    // reset them.
    GADSettings::sharedInstance()->resetToDefaults();
}

// An empty app ID is treated like a missing one, so the first two interactions log the same
// message. The third names the app but no type.
TEST_F(StoreInteractionPings, AnInteractionWithoutAppOrTypeIsLoggedAndPingsNothing) {
    std::vector<std::string> logged;
    GADSetErrorEventObserverForTesting([&](const std::string& message) { logged.push_back(message); });
    auto monitor = monitorWithTriggers({{url("/sink/ping/sk"), types({"skoverlay_touched"})}});
    interact({{"interaction_type", Value("skoverlay_touched")}});
    interact({{"app_id", Value("")}, {"interaction_type", Value("skoverlay_touched")}});
    interact({{"app_id", Value("42")}});
    waitForPings();
    // Compares the whole log, so a further message or a different order fails as well.
    EXPECT_EQ(logged, (std::vector<std::string>{"Got an SKAdNetwork interaction with no app ID.",
                                                "Got an SKAdNetwork interaction with no app ID.",
                                                "Got an SKAdNetwork interaction with no type."}));
    // The sink must be empty although the first two interactions use a type that the configured
    // URL lists.
    EXPECT_TRUE(pings().empty());
}

}  // namespace
