// How the rest of the SDK reaches the inspector: the server-response actions and the start, which
// makes the inspector (and so its gesture) exist when a gesture is stored and the gate is open.
#include <cstdlib>

#include "InspectorTest.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/request/render/GADServerResponseActions.h"

namespace {

using namespace inspectortest;
using platform::Value;
using Dictionary = platform::Value::Dictionary;

// Reaches the inspector from outside, through server-response actions applied in this process and
// through an SDK start in a child process. The parent test runs the child test once as "open" and
// once as "closed", and passes the word in the environment variable named here. The child sets up
// the gate from it, starts the SDK, injects three shakes and checks whether anything was
// presented. Without the variable the child skips itself.
constexpr const char* kStartCase = "SONVALE_INSPECTOR_START_CASE";

TEST_F(InspectorTest, ServerActionsReachTheInspectorOnlyThroughAnOpenGate) {
    // Cleared here and again at the end, so that the data compared below can only come from the
    // action and none is left for later tests.
    inspector->setServerData(std::nullopt);
    GADApplyServerResponseActions({{"setInspectorGesture", {{"gesture", Value("flick")}}},
                                   {"setInspectorServerData", {{"panel", Value("mediation")}}}},
                                  0);
    pump();
    EXPECT_EQ(inspector->gesture(), std::optional<std::string>("FLICK"));
    EXPECT_EQ(inspector->serverData(), std::optional<Dictionary>(Dictionary{{"panel", Value("mediation")}}));

    // A gesture that is not text changes nothing.
    GADApplyServerResponseActions({{"setInspectorGesture", {{"gesture", Value(5)}}}}, 0);
    pump();
    EXPECT_EQ(inspector->gesture(), std::optional<std::string>("FLICK"));

    // Both switches are turned off to close the gate. The same two actions must then leave the
    // earlier FLICK and "mediation" in place.
    GADApplication::sharedInstance()->setAppLevelTestMode(false);
    GADApplication::sharedInstance()->setDebugDeviceIsLinked(false);
    GADApplyServerResponseActions({{"setInspectorGesture", {{"gesture", Value("shake")}}},
                                   {"setInspectorServerData", {{"panel", Value("privacy")}}}},
                                  0);
    pump();
    EXPECT_EQ(inspector->gesture(), std::optional<std::string>("FLICK"));
    EXPECT_EQ(inspector->serverData(), std::optional<Dictionary>(Dictionary{{"panel", Value("mediation")}}));
    inspector->setServerData(std::nullopt);
}

TEST_F(InspectorTest, TheMeasurementConsentActionSetsThePreferencesConfiguration) {
    const Dictionary configuration{{"gad_has_consent_for_cookies", Value(1)}};
    GADApplyServerResponseActions({{"setAppMeasurementConsentConfig", configuration}}, 1e9);
    // The action may take effect after the call has returned, so the test polls. The whole
    // dictionary has to arrive unchanged.
    EXPECT_TRUE(adstest::waitUntil([&] {
        return GADUserPreferences::sharedInstance()->preferencesConfiguration() == configuration;
    }));
}

// Run by InspectorStart.TheStartMakesTheInspectorWhenAGestureIsStored in a process of its own: the
// start's stages run once per process and nothing else may make the inspector first.
class InspectorStartChild : public adstest::AdsUITest {};

TEST_F(InspectorStartChild, TheStoredGestureWorksFromTheStart) {
    const char* startCase = std::getenv(kStartCase);
    if (!startCase) GTEST_SKIP() << "run by InspectorStart.TheStartMakesTheInspectorWhenAGestureIsStored";
    const bool gateOpen = std::string(startCase) == "open";
    // The settings keep the start away from work this test does not need, and the blank page lets
    // the inspector open without a server.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"early_activities_always_load_sdk_core", Value(false)},
                                                             {"validate_debug_device_on_init", Value(false)},
                                                             {"inspector_url_string", Value("about:blank")}});
    GADSettings::sharedInstance()->flush();
    // Stored before the start below, which has to find the gesture already there to make the
    // inspector.
    GADSQLStorage::sharedInstance()->setSynchronousString("SHAKE", "inspector_gesture");
    // The only difference between the two runs: the stored gesture and the shakes are the same, so
    // the final check depends on the gate alone.
    GADApplication::sharedInstance()->setAppLevelTestMode(gateOpen);
    platform::MotionSensors::setAccelerometerAvailable(true);
    auto window = makeWindow(makeScene());

    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    pump();
    const double start = clock_->monotonic();
    // Each peak is held for 0.06 s across one poll of the 0.1 s timer: the first lasts from 0.15
    // to 0.21 s and is seen at 0.2 s. The three peaks are 0.2 s apart, which counts as one
    // gesture.
    for (double at : {0.15, 0.35, 0.55}) {
        clock_->advanceTo(start + at);
        platform::MotionSensors::injectAcceleration({3, 0, 0});
        clock_->advanceTo(start + at + 0.06);
        platform::MotionSensors::injectAcceleration({0, 0, 1});
    }
    pump();
    clock_->advance(0.5);
    pump();
    EXPECT_EQ(window->rootViewController()->presentedViewController() != nullptr, gateOpen);
}

TEST(InspectorStart, TheStartMakesTheInspectorWhenAGestureIsStored) {
    for (const char* startCase : {"open", "closed"}) {
        std::string output;
        // The child is named by text, so renaming the fixture or its test means changing this
        // string as well. The child's output is shown only if the run fails.
        EXPECT_TRUE(adstest::runTestInFreshProcess("InspectorStartChild.TheStoredGestureWorksFromTheStart", kStartCase,
                                                   startCase, output))
            << startCase << "\n" << output;
    }
}

}  // namespace
