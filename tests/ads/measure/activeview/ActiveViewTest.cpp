// Active View: the unit's keys and boxes, when the monitor reports to a creative, and units
// reaching the devserver's Active View page after the impression.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <mutex>

#include "AdsTestEnvironment.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/measure/activeview/GADActiveViewContext.h"
#include "ads/measure/activeview/GADActiveViewMonitor.h"
#include "ads/measure/activeview/GADActiveViewReporter.h"
#include "ads/measure/activeview/GADActiveViewUnit.h"
#include "ads/measure/activeview/GADApplicationVolumeMonitor.h"
#include "ads/measure/visibility/GADScrollMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/render/views/GADView.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/render/web/GADWebViewController.h"
#include "devserver/DevServer.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Error.h"
#include "platform/system/DeviceSignals.h"
#include "platform/ui/kit/UIWindow.h"
#include "tests/devserver/ProcessServer.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;

// Rectangles go into the viewability dictionary as origin and size, while the unit carries them as
// edges, the form box() builds. So rect(35, 120, 320, 50) must come back as box(120, 170, 35,
// 355).
Value rect(double x, double y, double width, double height) {
    return Value(Value::Dictionary{{"x", Value(x)}, {"y", Value(y)}, {"width", Value(width)}, {"height", Value(height)}});
}

// The arguments run top, bottom, left, right. All four are doubles, so a swapped pair still
// compiles and shows up only as a failed comparison.
Value box(double top, double bottom, double left, double right) {
    return Value(Value::Dictionary{{"top", Value(top)}, {"bottom", Value(bottom)}, {"left", Value(left)}, {"right", Value(right)}});
}

// A 320 by 50 view wholly inside a 390 by 844 window, so view_bounds and view_visible_bounds are
// equal. Each call builds a new dictionary, which lets a test overwrite single entries without
// touching other tests.
Value::Dictionary viewability() {
    return {{"visible", Value(true)},
            {"view_is_subview_visible_window", Value(true)},
            {"window_bounds", rect(0, 0, 390, 844)},
            {"view_bounds", rect(35, 120, 320, 50)},
            {"scrollable_containers_bounds", Value(Value::Array{rect(0, 0, 390, 844)})},
            {"view_visible_bounds", rect(35, 120, 320, 50)}};
}

// Plays the creative's side of the bridge: scripts and function calls are kept in two separate
// lists, in arrival order. The lock covers both lists, so a call may be recorded on one thread
// while the test reads on another.
class RecordingCreative : public GADJavascriptEvaluating {
public:
    // The completion is dropped without being called, so a test using this class must not wait for
    // a script's result.
    void evaluateScript(const std::string& script, GADScriptCompletion = nullptr) override {
        std::lock_guard guard(lock_);
        scripts_.push_back(script);
    }
    // Absent parameters are stored as an empty dictionary, so the record does not tell the two
    // apart.
    void asyncEvaluateFunction(const std::string& name, const std::optional<Value::Dictionary>& parameters) override {
        std::lock_guard guard(lock_);
        functions_.emplace_back(name, parameters.value_or(Value::Dictionary{}));
    }
    void dispatchSDKEvent(const std::string&, const std::optional<Value::Dictionary>&) override {}
    // Gives a copy made under the lock, so a caller can walk it while more scripts arrive. The
    // copy is a temporary: keep an element by value, not by reference.
    std::vector<std::string> scripts() {
        std::lock_guard guard(lock_);
        return scripts_;
    }
    std::vector<std::pair<std::string, Value::Dictionary>> functions() {
        std::lock_guard guard(lock_);
        return functions_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> scripts_;
    std::vector<std::pair<std::string, Value::Dictionary>> functions_;
};

void pump() {
    // Stops at the first round in which pump() returns false. The limit of 100 rounds keeps work
    // that goes on reposting itself from hanging the test.
    for (int i = 0; i < 100 && platform::RunLoop::main().pump(); ++i) {
    }
}

TEST(ActiveViewUnit, KeysInOrderWithBoxesOfTheViewability) {
    GADActiveViewUnit parameters;
    // These three entries travel through mainThreadParameters and are expected as the last three
    // keys of the unit, in the order they are set here.
    parameters.set("deviceVolume", Value(0.5f));
    parameters.set("screenDimension", box(0, 844, 0, 390));
    parameters.set("screenOrientation", Value(1));
    Value::Dictionary configuration{{"k", Value("v")}};
    GADActiveViewUnitFacts facts;
    facts.unloaded = true;
    facts.adFormat = "banner_mb";
    // The configuration and the main-thread parameters are handed over by address, so both locals
    // have to outlive every unit built from these facts, including the second one further down.
    facts.activeViewConfiguration = &configuration;
    facts.hashCode = "ABC";
    facts.appMuted = true;
    facts.appVolume = 0.75f;
    facts.analyticsLoggingEnabled = true;
    facts.mainThreadParameters = &parameters;
    // Every rectangle different, so that each box shows where it comes from.
    Value::Dictionary geometry = viewability();
    // Only this flag is turned off while "visible" stays true, so the "0" and the "1" expected
    // below cannot come from the same entry.
    geometry["view_is_subview_visible_window"] = Value(false);
    // The visible part begins 20 lower and is 30 high. It therefore ends at 170, like the whole
    // view, and differs from adBox only in its top, 140 against 120.
    geometry["view_visible_bounds"] = rect(35, 140, 320, 30);
    GADActiveViewUnit unit = GADActiveViewUnitWithViewability(geometry, facts);

    std::vector<std::string> keys;
    for (const auto& [key, value] : unit.entries()) keys.push_back(key);
    // Comparing whole vectors checks the order of the keys as well as their presence, and fails on
    // an extra key. The timestamp is covered by its key alone.
    EXPECT_EQ((std::vector<std::string>{"scrollableContainerBoxes", "adBox", "globalVisibleBox", "viewBox",
                                        "isSubViewOfVisibleWindow", "isVisible", "viraVersion", "adFormat",
                                        "activeViewJSON", "timestamp", "hashCode", "doneReasonCode", "appMuted",
                                        "appVolume", "isAnalyticsLoggingEnabled", "deviceVolume", "screenDimension",
                                        "screenOrientation"}),
              keys);
    // top is y = 120, bottom is 120 + 50 = 170, left is x = 35 and right is 35 + 320 = 355.
    EXPECT_EQ(box(120, 170, 35, 355), *unit.find("adBox"));
    EXPECT_EQ(Value(Value::Array{box(0, 844, 0, 390)}), *unit.find("scrollableContainerBoxes"));
    EXPECT_EQ(box(140, 170, 35, 355), *unit.find("globalVisibleBox"));
    EXPECT_EQ(box(0, 844, 0, 390), *unit.find("viewBox"));
    // This flag and isVisible are the strings "0" and "1", whereas appMuted and
    // isAnalyticsLoggingEnabled stay booleans.
    EXPECT_EQ(Value("0"), *unit.find("isSubViewOfVisibleWindow"));
    EXPECT_EQ(Value("1"), *unit.find("isVisible"));
    EXPECT_EQ(Value("vira-sdk-i-v12.1.0"), *unit.find("viraVersion"));
    EXPECT_EQ(Value("banner_mb"), *unit.find("adFormat"));
    EXPECT_EQ(Value(configuration), *unit.find("activeViewJSON"));
    EXPECT_EQ(Value("ABC"), *unit.find("hashCode"));
    EXPECT_EQ(Value("u"), *unit.find("doneReasonCode"));
    EXPECT_EQ(Value(true), *unit.find("appMuted"));
    EXPECT_EQ(Value(0.75f), *unit.find("appVolume"));
    EXPECT_EQ(Value(true), *unit.find("isAnalyticsLoggingEnabled"));
    EXPECT_EQ(Value(0.5f), *unit.find("deviceVolume"));
    // rfind with position 0 can match only at the start, so a result of 0 means the JSON begins
    // with this text. "bottom" comes first within a box although box() names top first.
    EXPECT_EQ(0u, unit.unitsJSONString().value().rfind(R"({"units":[{"scrollableContainerBoxes":[{"bottom":844)", 0));

    // Missing rectangles count as zero rectangles; a loaded unit has no done reason.
    facts.unloaded = false;
    GADActiveViewUnit empty = GADActiveViewUnitWithViewability({}, facts);
    EXPECT_EQ(box(0, 0, 0, 0), *empty.find("adBox"));
    EXPECT_EQ(Value("0"), *empty.find("isVisible"));
    // find() gives a null pointer for an absent key: the entry is left out, not present with an
    // empty value.
    EXPECT_EQ(nullptr, empty.find("doneReasonCode"));
}

// Notifications are told apart by the object they are posted with. The impression, viewability and
// scroll changes go out with ad_, the creative's track and untrack actions with source_. A post
// with the wrong one of the two does not exercise the monitor as meant.
class ActiveViewMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { platform::RunLoop::main(); }
    void TearDown() override {
        // The settings and the device signals are shared by the whole process, so values left by
        // one test would carry over into the next.
        GADSettings::sharedInstance()->resetToDefaults();
        platform::DeviceSignals::resetForTesting();
    }
    std::shared_ptr<GADEventContext> ad_ = GADEventContext::make(GADEventContext::rootContext(), "ad");
    // A bare object is enough, since it serves as the sender that the monitor was made with.
    std::shared_ptr<platform::Object> source_ = std::make_shared<platform::Object>();
    std::shared_ptr<RecordingCreative> creative_ = std::make_shared<RecordingCreative>();
};

TEST_F(ActiveViewMonitorTest, ACreativeHearsOfItsUnitOnlyAfterTheImpressionAndWhileItAsks) {
    auto monitor = GADActiveViewMonitor::make(ad_, ad_, source_, creative_, nullptr, "banner_mb", false, std::nullopt);
    Value::Dictionary info = viewability();
    // The creative's actions, by the names the creative bridge gives them.
    GADPostNotification("com.zivire.ad.action.received.trackActiveViewUnit", source_);
    // The creative has asked for updates by now and only the impression is absent, so silence here
    // shows that asking is not enough.
    GADPostNotification(kGADViewViewabilityChangedNotification, ad_, &info);
    monitor->reporter()->unitDone();  // drains the reporter's queue
    // The reporter's queue is drained before the main queue is run, because what the reporter
    // sends on to the main queue would otherwise still be waiting and the list would look empty
    // too early.
    pump();
    EXPECT_TRUE(creative_->scripts().empty()) << "no update before the impression";

    GADPostNotification("com.zivire.ad.impression.did", ad_);
    GADPostNotification(kGADViewViewabilityChangedNotification, ad_, &info);
    ASSERT_TRUE(adstest::waitUntil([&] { return !creative_->scripts().empty(); }));
    std::string script = creative_->scripts().front();
    EXPECT_EQ(0u, script.rfind(R"(VIRA_updateActiveView({"units":[{"scrollableContainerBoxes":[{"bottom":844)", 0)) << script;
    EXPECT_NE(std::string::npos, script.find(R"("adFormat":"banner_mb")"));
    // The monitor was given no hash code; the unit uses the identifier of the ad's event context.
    // The page tests below find an ad's units by the same identifier.
    EXPECT_NE(std::string::npos, script.find("\"hashCode\":\"" + ad_->identifier() + "\""));

    // The view has moved up by 20, so its box runs from 100 to 100 + 50 = 150. The empty container
    // list must arrive as [] and not be dropped.
    Value::Dictionary scroll{{"view_bounds", rect(35, 100, 320, 50)}, {"scrollable_containers_bounds", Value(Value::Array{})}};
    GADPostNotification(kGADViewScrollChangedNotification, ad_, &scroll);
    ASSERT_TRUE(adstest::waitUntil([&] {
        // The whole list is searched because viewability scripts stand before the scroll script.
        // The text is compared in full, which also shows that a scroll update carries only these
        // two keys.
        for (const std::string& s : creative_->scripts()) {
            if (s == R"(VIRA_updateActiveViewScroll({"units":[{"scrollableContainerBoxes":[],"adBox":{"bottom":150,"left":35,"right":355,"top":100}}]}))") return true;
        }
        return false;
    })) << ::testing::PrintToString(creative_->scripts());

    GADPostNotification("com.zivire.ad.action.received.untrackActiveViewUnit", source_);
    // Draining both queues before counting lets updates from before the untrack arrive first, so
    // they are not mistaken for new ones.
    monitor->reporter()->unitDone();
    pump();
    size_t before = creative_->scripts().size();
    GADPostNotification(kGADViewViewabilityChangedNotification, ad_, &info);
    monitor->reporter()->unitDone();
    pump();
    EXPECT_EQ(before, creative_->scripts().size()) << "no updates once the creative untracked";
}

TEST_F(ActiveViewMonitorTest, TheUnitCarriesTheAudioPortsOnlyWithAudioSignalsOn) {
    // Each pass makes its own ad, creative and monitor after the setting is in place. A script
    // recorded with the signals off can therefore not answer for the pass with them on.
    for (bool audioSignals : {false, true}) {
        SCOPED_TRACE(audioSignals);
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_active_view_audio_signals", Value(audioSignals)}});
        auto creative = std::make_shared<RecordingCreative>();
        auto ad = GADEventContext::make(GADEventContext::rootContext(), "ad");
        auto monitor = GADActiveViewMonitor::make(ad, ad, source_, creative, nullptr, "banner_mb", false, std::nullopt);
        Value::Dictionary info = viewability();
        GADPostNotification(kGADTrackActiveViewUnitAction, source_);
        GADPostNotification("com.zivire.ad.impression.did", ad);
        GADPostNotification(kGADViewViewabilityChangedNotification, ad, &info);
        ASSERT_TRUE(adstest::waitUntil([&] { return !creative->scripts().empty(); }));
        const std::string script = creative->scripts().front();
        // Comparing the two booleans checks both passes in one line: the ports must be absent when
        // the setting is off and present when it is on.
        EXPECT_EQ(script.find(R"("ports":[)") != std::string::npos, audioSignals) << script;
        EXPECT_NE(script.find(R"("screenOrientation":)"), std::string::npos);
    }
}

TEST_F(ActiveViewMonitorTest, UnitsJSONCannotHoldAreLoggedAndNotSent) {
    auto monitor = GADActiveViewMonitor::make(ad_, ad_, source_, creative_, nullptr, "banner_mb", false, std::nullopt);
    adstest::SDKConsole capture;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Value::Dictionary info = viewability();
    // JSON has no form for NaN. It reaches both side edges of adBox, since NaN + 320 is NaN again,
    // and the unit cannot be serialized.
    info["view_bounds"] = rect(nan, 120, 320, 50);
    GADPostNotification(kGADTrackActiveViewUnitAction, source_);
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    GADPostNotification(kGADViewViewabilityChangedNotification, ad_, &info);
    // Here NaN sits in y, so the scroll update fails by way of its top and bottom edges.
    Value::Dictionary scroll{{"view_bounds", rect(35, nan, 320, 50)}};
    GADPostNotification(kGADViewScrollChangedNotification, ad_, &scroll);
    // Neither message contains the other, as one has "Error:" before "Invalid JSON.", so both have
    // to be logged before the wait ends.
    ASSERT_TRUE(adstest::waitUntil([&] {
        return capture.contains("Error converting to JSON. Error:Invalid JSON.") &&
               capture.contains("Error converting to JSON. Invalid JSON.");
    }));
    // The log lines alone do not prove that nothing was sent, so both queues are run dry before
    // the list is checked.
    monitor->reporter()->unitDone();
    pump();
    EXPECT_TRUE(creative_->scripts().empty()) << ::testing::PrintToString(creative_->scripts());
}

TEST_F(ActiveViewMonitorTest, ANativeAdWithoutMessageSourceNeverReachesACreative) {
    // A creative is passed but no message source, so the track action posted below with source_
    // does not turn on its updates.
    auto monitor = GADActiveViewMonitor::make(ad_, ad_, nullptr, creative_, nullptr, "native_advanced", false, std::nullopt);
    Value::Dictionary info = viewability();
    GADPostNotification(kGADTrackActiveViewUnitAction, source_);
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    GADPostNotification(kGADViewViewabilityChangedNotification, ad_, &info);
    GADPostNotification(kGADViewScrollChangedNotification, ad_, &info);
    monitor->reporter()->unitDone();
    pump();
    EXPECT_TRUE(creative_->scripts().empty());
}

TEST_F(ActiveViewMonitorTest, VolumeMonitorTellsTheCreativeTheAudioState) {
    auto volume = GADApplicationVolumeMonitor::make(creative_);
    // The machine's sound server stand-in answers: other audio plays at 0.25.
    platform::DeviceSignalOverrides overrides;
    // The override sets what the device reports. The session keeps its own volume, which is why it
    // is told the same value separately before the report.
    overrides.outputVolume = 0.25f;
    overrides.otherAudioPlaying = true;
    platform::DeviceSignals::setOverridesForTesting(overrides);
    // The session hears of the change, so its cached volume is read again.
    platform::AVAudioSession::sharedInstance()->setOutputVolume(0.25f);
    volume->reportCurrentAudioState();
    ASSERT_TRUE(adstest::waitUntil([&] { return creative_->functions().size() == 1; }));
    // The pair is copied out, as the vector returned by functions() is gone at the end of this
    // statement.
    auto [name, state] = creative_->functions().front();
    EXPECT_EQ("volume", name);
    // Only the presence of these two is checked, while the entries compared below have fixed
    // expected values.
    for (const char* key : {"app_volume", "port_names"}) EXPECT_TRUE(state.count(key)) << key;
    // The flags in this call are compared as the numbers 0 and 1, unlike the "0" and "1" strings
    // of the unit.
    EXPECT_EQ(Value(0), state["app_muted"]);
    EXPECT_EQ(Value(0.25f), state["device_volume"]);
    EXPECT_EQ(Value(1), state["is_other_audio_playing"]);
    EXPECT_EQ(Value(1), state["should_silence_audio"]);

    // No sound server answers: the hint is not known, so it is not sent.
    platform::DeviceSignals::resetForTesting();
    const char* previous = std::getenv("PULSE_SERVER");
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // once setenv has changed the variable.
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("PULSE_SERVER", "unix:/nonexistent/sonvale-no-sound-server", 1);
    volume->reportCurrentAudioState();
    // The second report is awaited before the variable is put back, so that the report is made
    // while no server can be reached.
    ASSERT_TRUE(adstest::waitUntil([&] { return creative_->functions().size() == 2; }));
    if (kept) {
        setenv("PULSE_SERVER", kept->c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    Value::Dictionary unknown = creative_->functions().back().second;
    EXPECT_FALSE(unknown.count("should_silence_audio")) << Value(unknown).toJSON();
    // The two entries behave differently without an answer: is_other_audio_playing is still sent,
    // as 0, while the hint is left out.
    EXPECT_EQ(Value(0), unknown["is_other_audio_playing"]);
}

// The monitor's sampler on the virtual clock, reporting to a creative that asked for updates.
class ActiveViewSamplerTest : public ActiveViewMonitorTest {
protected:
    // The creative has asked and a viewability is known, but the impression is left to the test,
    // so that the test can count what the impression itself sends.
    std::shared_ptr<GADActiveViewMonitor> makeTrackedMonitor() {
        auto monitor = GADActiveViewMonitor::make(ad_, ad_, source_, creative_, adView_, "banner_mb", false, std::nullopt);
        Value::Dictionary info = viewability();
        GADPostNotification(kGADTrackActiveViewUnitAction, source_);
        GADPostNotification(kGADViewViewabilityChangedNotification, ad_, &info);
        return monitor;
    }
    // Every update under way reaches the creative: the reporter's queue, then the main queue.
    size_t settledScripts(const std::shared_ptr<GADActiveViewMonitor>& monitor) {
        // Three steps are needed. The first pump lets main-queue work hand updates to the
        // reporter, unitDone() waits for the reporter's queue, and the second pump runs the
        // scripts the reporter passed back to the main queue.
        pump();
        monitor->reporter()->unitDone();
        pump();
        return creative_->scripts().size();
    }
    // Moving the clock makes ticks due; the pump then lets work on the main queue run. Without it
    // the effect of a tick could show up only in a later step.
    void advance(double seconds) {
        clock_->advance(seconds);
        pump();
    }
    // Sets the device's answer and the session's volume together. With the override alone the
    // session would keep its cached volume, and a tick would see no change.
    void setOutputVolume(float volume) {
        platform::DeviceSignalOverrides overrides;
        overrides.outputVolume = volume;
        platform::DeviceSignals::setOverridesForTesting(overrides);
        platform::AVAudioSession::sharedInstance()->setOutputVolume(volume);
        pump();
    }

    // As a member of the fixture the virtual clock is in place before a test body makes its
    // monitor, so the sampler's timer runs on it and not on real time.
    platform::VirtualClock::Scope clock_;
    // This view is in no window until a test adds it to one. Sampling still starts with the
    // impression; it stops when a window-move notification comes while the view is outside a
    // window.
    std::shared_ptr<platform::UIView> adView_ = platform::UIView::make();
};

TEST_F(ActiveViewSamplerTest, TicksReportEveryPeriodAfterTheImpressionWhileTheAdViewIsInAWindow) {
    auto monitor = makeTrackedMonitor();
    // One second is five of the 0.2 second steps used below, so a sampler already running would
    // have ticked by now.
    advance(1.0);
    EXPECT_FALSE(monitor->isSampling()) << "sampling starts with the impression";
    EXPECT_EQ(0u, settledScripts(monitor));

    GADPostNotification("com.zivire.ad.impression.did", ad_);
    pump();
    EXPECT_TRUE(monitor->isSampling());
    EXPECT_EQ(0u, settledScripts(monitor)) << "the impression alone sends nothing while every tick reports";
    advance(0.2);
    EXPECT_EQ(1u, settledScripts(monitor));
    advance(0.2);
    EXPECT_EQ(2u, settledScripts(monitor));

    // The ad view left its window: the sampler stops until the view is in one again.
    GADPostNotification(kGADAdViewWindowMoveNotification, source_);
    pump();
    EXPECT_FALSE(monitor->isSampling());
    // The sampler would have reported five times in this second, so an unchanged count of 2 shows
    // that it really stopped.
    advance(1.0);
    EXPECT_EQ(2u, settledScripts(monitor));

    auto window = std::make_shared<platform::UIWindow>();
    // The view is added before the notification is posted, because the notification only prompts
    // the monitor to look at where the view is now.
    window->addSubview(adView_);
    GADPostNotification(kGADAdViewWindowMoveNotification, source_);
    pump();
    EXPECT_TRUE(monitor->isSampling());
    advance(0.2);
    EXPECT_EQ(3u, settledScripts(monitor));
}

TEST_F(ActiveViewSamplerTest, WithoutUpdatesOnNoChangesOnlyAVolumeChangeMakesATickReport) {
    // With this setting off a tick reports only a change, and the impression and the track request
    // report at once. The counts below go 1 for the impression, 2 for the request, 3 for the first
    // tick, 4 for the new volume and 5 for the application's volume change.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"active_view_update_with_no_changes", Value(false)}});
    setOutputVolume(0.5f);
    auto monitor = makeTrackedMonitor();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    EXPECT_EQ(1u, settledScripts(monitor)) << "the impression reports at once";
    GADPostNotification(kGADTrackActiveViewUnitAction, source_);
    EXPECT_EQ(2u, settledScripts(monitor)) << "so does the creative's request";

    // The first tick hears a volume for the first time; later ones hear the same.
    advance(0.2);
    EXPECT_EQ(3u, settledScripts(monitor));
    // Two ticks with the volume still at 0.5 must leave the count at 3.
    advance(0.2);
    advance(0.2);
    EXPECT_EQ(3u, settledScripts(monitor));

    setOutputVolume(0.75f);
    advance(0.2);
    EXPECT_EQ(4u, settledScripts(monitor));
    advance(0.2);
    EXPECT_EQ(4u, settledScripts(monitor));

    // The application's volume change reports at once.
    GADPostNotification("com.zivire.application.volume-changed.did", source_);
    EXPECT_EQ(5u, settledScripts(monitor));
}

TEST_F(ActiveViewSamplerTest, WithUpdatesOnNoChangesTheApplicationsVolumeChangeIsNotHeard) {
    auto monitor = makeTrackedMonitor();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    EXPECT_EQ(0u, settledScripts(monitor));
    // With the default setting the next tick reports anyway, so this notification sends nothing by
    // itself and the count rises only after the clock moves.
    GADPostNotification(kGADApplicationVolumeChangedNotification, source_);
    EXPECT_EQ(0u, settledScripts(monitor));
    advance(0.2);
    EXPECT_EQ(1u, settledScripts(monitor));
}

// The updates the devserver's Active View page recorded, in arrival order.
std::vector<Value::Dictionary> pageUnits() {
    std::vector<Value::Dictionary> units;
    // The server's log covers everything this process has sent, including units of earlier tests,
    // so callers have to pick theirs out by hash code.
    for (const devserver::LoggedRequest& request : devservertest::processServer().requests("/activeview/units")) {
        auto update = Value::fromJSON(request.body);
        // A body that is not JSON, not a dictionary or without a "unit" gives a null pointer here
        // and is skipped. The pointer leads into update, so the unit is copied before the next
        // turn of the loop.
        const Value* unit = update && update->isDictionary() ? update->find("unit") : nullptr;
        if (unit && unit->isDictionary()) units.push_back(*unit->asDictionary());
    }
    return units;
}

// Posts a viewability change of the ad every half second until the condition holds (30 s at most).
template <typename Condition>
bool updateUntil(const std::shared_ptr<GADEventContext>& ad, Condition condition) {
    Value::Dictionary info = viewability();
    // The change is posted before the condition is first tested, so at least one update goes out
    // even if the condition already holds. Repeating matters because the update that starts the
    // page's loading does not itself reach the page.
    for (int attempt = 0; attempt < 60; ++attempt) {
        GADPostNotification(kGADViewViewabilityChangedNotification, ad, &info);
        if (adstest::waitUntil(condition, 0.5)) return true;
    }
    return false;
}

// The devserver's Active View page, reachable before the SDK has started.
void useActiveViewPage() {
    // This has to run before a reporter first asks for the page, since the address is taken from
    // the settings. The fixture's TearDown puts the settings back.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"allow_early_networking_before_init", Value("1")},
         {"av_html_url", Value(devservertest::processServer().baseURL() + "/fixtures/activeview/active-view.html")}});
}

size_t unitsWithHashCode(const std::string& hashCode) {
    size_t count = 0;
    // operator[] adds an empty entry to a unit that lacks the key, but pageUnits() returns copies,
    // so the server's records stay as they are.
    for (Value::Dictionary& unit : pageUnits()) count += unit["hashCode"] == Value(hashCode) ? 1 : 0;
    return count;
}

TEST_F(ActiveViewMonitorTest, UnitsReachTheActiveViewPageAfterTheImpressionUntilItUntracks) {
    useActiveViewPage();
    // Neither a message source nor a creative is given, so the page is the only receiver. The
    // configuration's "untrack" entry decides whether the page's reply ends the unit.
    auto monitor = GADActiveViewMonitor::make(ad_, ad_, nullptr, nullptr, nullptr, "banner_mb", false,
                                              Value::Dictionary{{"untrack", Value(false)}});
    Value::Dictionary info = viewability();
    GADPostNotification(kGADViewViewabilityChangedNotification, ad_, &info);
    monitor->reporter()->unitDone();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    // The first update after the impression only loads the page; later ones reach it.
    ASSERT_TRUE(updateUntil(ad_, [&] { return unitsWithHashCode(ad_->identifier()) >= 2; }));
    // The page has recorded at least two units by now and its replies have not ended this one,
    // because "untrack" is false.
    EXPECT_FALSE(monitor->reporter()->unitDone());

    // A unit whose configuration asks the page to untrack it ends after the first reply.
    auto other = GADEventContext::make(GADEventContext::rootContext(), "ad");
    auto untracked = GADActiveViewMonitor::make(other, other, nullptr, nullptr, nullptr, "banner_mb", false,
                                                Value::Dictionary{{"untrack", Value(true)}});
    GADPostNotification("com.zivire.ad.impression.did", other);
    // unitDone() serves twice here: it waits for the reporter's queue and tells whether a reply
    // has ended the unit.
    ASSERT_TRUE(updateUntil(other, [&] { return untracked->reporter()->unitDone(); }))
        << unitsWithHashCode(other->identifier());
    // Updates made while the page's first reply was on its way may still arrive (the test posts
    // one every half second); none made once the reply has ended the unit.
    const int64_t endedAt = GADMillisecondsSinceBoot();
    EXPECT_GE(unitsWithHashCode(other->identifier()), 1u);
    GADPostNotification(kGADViewViewabilityChangedNotification, other, &info);
    untracked->reporter()->unitDone();
    pump();
    for (Value::Dictionary& unit : pageUnits()) {
        if (unit["hashCode"] != Value(other->identifier())) continue;
        EXPECT_LE(unit["timestamp"].integerValue(), endedAt) << "nothing made after the end reaches the page";
    }
}

size_t unloadedUnitsWithHashCode(const std::string& hashCode) {
    size_t count = 0;
    for (Value::Dictionary& unit : pageUnits()) {
        // Both comparisons and the && bind tighter than the ?:, so 1 is added only for a unit that
        // has this hash code and the done reason "u".
        count += unit["hashCode"] == Value(hashCode) && unit["doneReasonCode"] == Value("u") ? 1 : 0;
    }
    return count;
}

TEST_F(ActiveViewMonitorTest, EachFormatsUnloadedUnitIsSentWhenItsMonitorIsReleased) {
    useActiveViewPage();
    struct Case {
        const char* format;
        bool messageSource;
        Value::Dictionary configuration;
    };
    // The cases differ in whether the monitor has a message source, and media_content has a
    // configuration without "untrack". The final report must not depend on either.
    const Case cases[] = {
        {"banner_mb", true, {{"untrack", Value(false)}}},
        {"interstitial_mb", true, {{"untrack", Value(false)}}},
        {"native_advanced", false, {{"untrack", Value(false)}}},
        {"media_content", true, {{"media_content", Value(true)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto ad = GADEventContext::make(GADEventContext::rootContext(), "ad");
        // The monitor is the reporter's only owner, as on a shown ad.
        auto monitor = GADActiveViewMonitor::make(ad, ad, c.messageSource ? source_ : nullptr, nullptr, nullptr, c.format,
                                                  false, c.configuration);
        GADPostNotification("com.zivire.ad.impression.did", ad);
        // Waiting for an ordinary unit first makes sure the page is loaded, so the final report
        // sent on release has a page to go to.
        ASSERT_TRUE(updateUntil(ad, [&] { return unitsWithHashCode(ad->identifier()) >= 1; }));
        EXPECT_EQ(0u, unloadedUnitsWithHashCode(ad->identifier()));
        // Releasing the monitor is what triggers the final report. Holding a shared pointer to the
        // reporter here would change the ownership this test is about.
        monitor.reset();
        EXPECT_TRUE(adstest::waitUntil([&] { return unloadedUnitsWithHashCode(ad->identifier()) == 1; }));
    }
}

// The process's page as a reporter gets it (loaded if need be); none if it never comes.
std::shared_ptr<GADActiveViewContext> processPage() {
    // The promise is shared with the callback, so an answer that comes after the wait has given up
    // still finds it alive.
    auto promise = std::make_shared<std::promise<std::shared_ptr<GADActiveViewContext>>>();
    auto page = promise->get_future();
    GADActiveViewContext::asyncActiveViewContext(
        [promise](std::shared_ptr<GADActiveViewContext> context, std::optional<platform::Error>) { promise->set_value(context); });
    // A wait of zero seconds only asks whether the answer is there. Blocking on the future would
    // hold up this thread, which also runs the main loop.
    const auto ready = [&] { return page.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    return adstest::waitUntil(ready) ? page.get() : nullptr;
}

// A page whose web process ended answers nothing: the next ad's reporter loads a new page, and
// its units reach it.
TEST_F(ActiveViewMonitorTest, AfterThePagesWebProcessEndsTheNextAdLoadsANewPage) {
    useActiveViewPage();
    auto monitor = GADActiveViewMonitor::make(ad_, ad_, nullptr, nullptr, nullptr, "banner_mb", false,
                                              Value::Dictionary{{"untrack", Value(false)}});
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    ASSERT_TRUE(updateUntil(ad_, [&] { return unitsWithHashCode(ad_->identifier()) >= 1; }));
    // Keeping this pointer holds the old context alive, so a new one cannot be created at the same
    // address and the comparison below really tells the two apart.
    const auto ended = processPage();
    ASSERT_TRUE(ended);
    ended->jsContext()->webViewController()->webView()->terminateWebContentProcess();
    // Once the end is heard, asking again loads a new page.
    ASSERT_TRUE(adstest::waitUntil([&] { return processPage() != ended; }));

    auto next = GADEventContext::make(GADEventContext::rootContext(), "ad");
    // This reporter is made only after the old page has been replaced, so its units can arrive
    // only through the new page.
    auto nextMonitor = GADActiveViewMonitor::make(next, next, nullptr, nullptr, nullptr, "banner_mb", false,
                                                  Value::Dictionary{{"untrack", Value(false)}});
    GADPostNotification("com.zivire.ad.impression.did", next);
    EXPECT_TRUE(updateUntil(next, [&] { return unitsWithHashCode(next->identifier()) >= 1; }));
}

TEST_F(ActiveViewMonitorTest, TheAsynchronousPageCallCarriesTheUnitsAndTheReply) {
    useActiveViewPage();
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"active_view_async_js", Value(true)}});
    auto monitor = GADActiveViewMonitor::make(ad_, ad_, nullptr, nullptr, nullptr, "banner_mb", false,
                                              Value::Dictionary{{"untrack", Value(true)}});
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    // The page's reply, given back as the call's value, ends the unit.
    ASSERT_TRUE(updateUntil(ad_, [&] { return monitor->reporter()->unitDone(); }));
    size_t asynchronous = 0;
    for (const devserver::LoggedRequest& request : devservertest::processServer().requests("/activeview/units")) {
        auto update = Value::fromJSON(request.body);
        // The request is parsed here instead of through pageUnits() because "road" lies beside the
        // unit in the update, and pageUnits() returns only the unit.
        const Value* unit = update && update->isDictionary() ? update->find("unit") : nullptr;
        if (!unit || !unit->find("hashCode") || *unit->find("hashCode") != Value(ad_->identifier())) continue;
        const Value* road = update->find("road");
        EXPECT_TRUE(road && *road == Value("async")) << request.body;
        ++asynchronous;
    }
    // Without this the test would pass even if the loop had skipped every request and checked no
    // road at all.
    EXPECT_GE(asynchronous, 1u);
}

TEST_F(ActiveViewMonitorTest, AnInterstitialsUnloadedUnitIsSentOnceWhenItsIntermissionEnds) {
    useActiveViewPage();
    auto monitor = GADActiveViewMonitor::make(ad_, ad_, nullptr, nullptr, nullptr, "interstitial_mb", false,
                                              Value::Dictionary{{"untrack", Value(false)}});
    // This pointer keeps the reporter alive beyond the monitor's release, so it can still be asked
    // about and drained afterwards.
    std::shared_ptr<GADActiveViewReporter> reporter = monitor->reporter();
    GADPostNotification("com.zivire.ad.impression.did", ad_);
    ASSERT_TRUE(updateUntil(ad_, [&] { return unitsWithHashCode(ad_->identifier()) >= 1; }));
    EXPECT_EQ(0u, unloadedUnitsWithHashCode(ad_->identifier()));

    GADPostNotification(kGADIntermissionEndDidNotification, ad_);
    // unitDone() turns true when the final report is finished, which is why exactly one unloaded
    // unit can be expected right after it.
    ASSERT_TRUE(adstest::waitUntil([&] { return reporter->unitDone(); }));
    EXPECT_EQ(1u, unloadedUnitsWithHashCode(ad_->identifier()));
    monitor.reset();  // the monitor's end asks for the final report again
    reporter->unitDone();
    pump();

    // A later unit of another ad reaches the page after anything the first might still send.
    auto other = GADEventContext::make(GADEventContext::rootContext(), "ad");
    auto later = GADActiveViewMonitor::make(other, other, nullptr, nullptr, nullptr, "banner_mb", false,
                                            Value::Dictionary{{"untrack", Value(false)}});
    GADPostNotification("com.zivire.ad.impression.did", other);
    // This unit serves as a marker: once it has arrived, a second final report of the first ad
    // would have been recorded too, and the count below would be 2.
    ASSERT_TRUE(updateUntil(other, [&] { return unitsWithHashCode(other->identifier()) >= 1; }));
    EXPECT_EQ(1u, unloadedUnitsWithHashCode(ad_->identifier()));
}

TEST_F(ActiveViewMonitorTest, ThePageRefusesAnUpdateWithoutSignals) {
    useActiveViewPage();
    const auto page = processPage();
    ASSERT_TRUE(page);
    adstest::SDKConsole capture;
    auto answer = std::make_shared<std::promise<bool>>();
    // The context is called directly with no signals, so no reporter or unit takes part.
    page->updateActiveViewWithSignals(std::nullopt, [answer](std::optional<Value::Dictionary> reply,
                                                             std::optional<platform::Error> error) {
        // The value is true only if reply and error are both absent. A promise takes one value, so
        // a second call of the completion would throw.
        answer->set_value(!reply && !error);
    });
    auto answered = answer->get_future();
    ASSERT_TRUE(adstest::waitUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answered.get()) << "completes with neither a reply nor an error";
    EXPECT_TRUE(capture.contains("Parameters passed for reporting Active View status must not be nil"));
}

// The variable does two jobs: its presence lets the child test run, and its value, "load" or
// "untrack", picks the case.
constexpr const char* kTimeOutCaseVariable = "ADS_TESTS_ACTIVE_VIEW_TIME_OUT_CASE";

// Runs only as the process that ActiveView.ThePagesLoadAndTheFinalReportEndAtTheirTimeOuts
// starts: no Active View page has been loaded in it, and pages that never answer are held until
// the process ends.
TEST(ActiveViewTimeOutChild, AnOperationThatGetsNoAnswerEndsAtItsTimeOut) {
    const char* which = std::getenv(kTimeOutCaseVariable);
    if (!which) GTEST_SKIP() << "runs only as a fresh process";
    const std::string timeOutCase = which;
    useActiveViewPage();
    // The virtual clock is set up before the reporter is made, so that the time-outs under test
    // run on it and five seconds pass only when advance() says so.
    platform::VirtualClock::Scope clock;
    adstest::SDKConsole capture;
    const std::string hashCode = "time-out-" + timeOutCase;
    auto reporter = GADActiveViewReporter::make("interstitial_mb", Value::Dictionary{{"untrack", Value(false)}}, nullptr,
                                                nullptr, hashCode, false);
    // There is no monitor here to pass on notifications, so the impression and the visibility are
    // set on the reporter directly.
    reporter->setAdDidMakeImpression(true);
    reporter->setVisibilityInformation(viewability());
    // Waits until the dispatch queues are idle, then drains the reporter and the main queue, so
    // that a time-out firing too early would show in the next check. The ASSERT inside leaves only
    // this lambda, not the test.
    const auto settle = [&] {
        ASSERT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::allIdle(); }));
        reporter->unitDone();
        pump();
    };

    if (timeOutCase == "load") {
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"sclti", Value(5)}});
        // The page is made silent before the first update, as that update is what starts the load.
        devservertest::processServer().setFault("/fixtures/activeview/active-view.html", devserver::Fault{.neverAnswer = true});
        reporter->updateActiveViewStatusWithUnloaded(false);
        // The page's request must have arrived before the clock moves; otherwise the load might
        // start later and its five seconds would be counted from there.
        ASSERT_TRUE(adstest::waitUntil(
            [] { return !devservertest::processServer().requests("/fixtures/activeview/active-view.html").empty(); }));
        // 4.9 seconds stay below the limit of 5, and the further 0.1 below reaches it, so the two
        // checks enclose the time-out from both sides.
        clock->advance(4.9);
        settle();
        EXPECT_FALSE(capture.contains("Error loading active view context."));
        clock->advance(0.1);
        EXPECT_TRUE(adstest::waitUntil([&] {
            return capture.contains("Error loading active view context. Error: Operation timed out. Name: "
                                    "com.zivire.vorov.n.load-activeview, timeout: 5.0 seconds.");
        }));
        // The page has not loaded in this case, so the final-report steps below cannot run in the
        // same process.
        return;
    }

    GADSettings::sharedInstance()->addEntriesFromDictionary({{"active_view_untrack_ti", Value(5)}});
    // Up to 60 tries of half a second bring the page up with normal answers, and the loop ends
    // once a first unit is recorded. Only a loaded page can be given a final report to answer.
    for (int attempt = 0; attempt < 60 && unitsWithHashCode(hashCode) == 0; ++attempt) {
        reporter->updateActiveViewStatusWithUnloaded(false);
        adstest::waitUntil([&] { return unitsWithHashCode(hashCode) > 0; }, 0.5);
    }
    ASSERT_GE(unitsWithHashCode(hashCode), 1u);
    // From now on the page records each unit but never answers.
    devservertest::processServer().setFault("/activeview/units", devserver::Fault{.neverAnswer = true});
    reporter->updateActiveViewStatusWithUnloaded(true);
    // The final report is on record at the server, so the reporter is now waiting for the reply
    // and the five seconds can be measured.
    ASSERT_TRUE(adstest::waitUntil([&] { return unloadedUnitsWithHashCode(hashCode) == 1; }));
    clock->advance(4.9);
    settle();
    EXPECT_FALSE(reporter->unitDone()) << "the final report still waits for the page";
    clock->advance(0.1);
    // The unit counts as done although no reply came: at 4.9 + 0.1 = 5 seconds the time-out takes
    // the reply's place.
    EXPECT_TRUE(adstest::waitUntil([&] { return reporter->unitDone(); }));
}

TEST(ActiveView, ThePagesLoadAndTheFinalReportEndAtTheirTimeOuts) {
    // Each case gets a process of its own, because a page loaded for one case would still be there
    // for the other and the load time-out could not occur.
    for (const char* which : {"load", "untrack"}) {
        SCOPED_TRACE(which);
        std::string output;
        // The child is found by its full test name, so renaming the suite or the test means
        // changing this string as well. The child's output is shown only on failure.
        EXPECT_TRUE(adstest::runTestInFreshProcess("ActiveViewTimeOutChild.AnOperationThatGetsNoAnswerEndsAtItsTimeOut",
                                                   kTimeOutCaseVariable, which, output))
            << output;
    }
}

}  // namespace
