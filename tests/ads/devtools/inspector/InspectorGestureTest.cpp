// The device gestures, driven by injected sensor samples on the virtual clock. The timers poll
// every 0.1 s from the moment listening starts; each peak is a sample held for one poll and then
// replaced by a resting one.
#include "InspectorTest.h"
#include "ads/devtools/debug/GADDebugSignals.h"

namespace {

using namespace inspectortest;
using platform::CMAcceleration;
using platform::CMRotationRate;
using platform::MotionSensors;
using platform::Value;

class InspectorGestureTest : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        setSettings({{"inspector_url_string", Value("about:blank")}});
        MotionSensors::setAccelerometerAvailable(true);
        MotionSensors::setGyroAvailable(true);
    }

    void listen(const char* gesture) {
        inspector->setGesture(gesture);
        start_ = clock_->monotonic();
    }
    void advanceTo(double secondsAfterStart) { clock_->advanceTo(start_ + secondsAfterStart); }

    // A sample held from `at` until just after the next poll.
    void shakeAt(double at, CMAcceleration peak = {3, 0, 0}) {
        advanceTo(at);
        MotionSensors::injectAcceleration(peak);
        advanceTo(at + 0.06);
        MotionSensors::injectAcceleration({0, 0, 1});
    }
    void turnAt(double at, CMRotationRate peak) {
        advanceTo(at);
        MotionSensors::injectRotationRate(peak);
        advanceTo(at + 0.06);
        MotionSensors::injectRotationRate({0, 0, 0});
    }
    // The opening starts within the poll; time is not moved here, so that a sequence can go on.
    bool openedByGesture() const { return inspector->isOpen() && inspector->openAction() == "GESTURE"; }
    void expectShown() {
        settle();
        EXPECT_TRUE(inspectorOnScreen());
    }

    double start_ = 0;
};

TEST_F(InspectorGestureTest, ThreeShakes02SecondsApartOpenTheInspector) {
    listen("SHAKE");
    EXPECT_EQ(inspector->gesture(), std::optional<std::string>("SHAKE"));
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_gesture"), "SHAKE");
    shakeAt(0.15);
    shakeAt(0.35);
    EXPECT_FALSE(inspector->isOpen());
    // The same gesture again leaves listening, and its count, alone.
    inspector->setGesture("SHAKE");
    shakeAt(0.55);
    EXPECT_TRUE(openedByGesture());
    expectShown();
}

TEST_F(InspectorGestureTest, AShakeIsMeasuredAlongEveryAxis) {
    listen("SHAKE");
    shakeAt(0.15, {0, -3, 0});
    shakeAt(0.35, {0, 0, 3});
    shakeAt(0.55, {2.6, 0, 0});  // below 2.7 g
    EXPECT_FALSE(inspector->isOpen());
    shakeAt(0.75, {2, 2, 0});  // 2.83 g
    EXPECT_TRUE(openedByGesture());
    expectShown();
}

TEST_F(InspectorGestureTest, APeakAfterTheTimeoutStartsTheCountAgain) {
    listen("SHAKE");
    shakeAt(0.15);
    shakeAt(0.35);
    shakeAt(1.05);  // 0.7 s later: the count is 1
    EXPECT_FALSE(openedByGesture());
    shakeAt(1.25);
    EXPECT_FALSE(openedByGesture());
    shakeAt(1.45);
    EXPECT_TRUE(openedByGesture());
    expectShown();
}

TEST_F(InspectorGestureTest, PeaksWithinTheMinimumCountOnce) {
    setSettings({{"inspector_accelerometer_interval", Value(0.05)}});
    listen("SHAKE");
    // Each sample is seen by two polls 0.05 s apart.
    auto longShakeAt = [&](double at) {
        advanceTo(at);
        MotionSensors::injectAcceleration({0, 3, 0});
        advanceTo(at + 0.08);
        MotionSensors::injectAcceleration({0, 0, 1});
    };
    // Within 0.1 s of the start of listening: the same peak as that moment.
    longShakeAt(0.0);
    longShakeAt(0.18);
    longShakeAt(0.38);
    EXPECT_FALSE(openedByGesture());
    longShakeAt(0.58);
    EXPECT_TRUE(openedByGesture());
    expectShown();
}

TEST_F(InspectorGestureTest, OnlyTurnsAboutTheYAxisAreFlicks) {
    listen("FLICK");
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_gesture"), "FLICK");
    turnAt(0.15, {20, 0, 0});
    turnAt(0.35, {20, 0, 0});
    turnAt(0.55, {-20, 0, 0});
    EXPECT_FALSE(openedByGesture());
    turnAt(0.75, {0, 20, 0});
    turnAt(0.95, {0, -20, 0});
    turnAt(1.15, {0, 20, 0});
    EXPECT_TRUE(openedByGesture());
    expectShown();
}

TEST_F(InspectorGestureTest, AGestureWhileOpenResetsTheCountWithoutReopening) {
    listen("SHAKE");
    auto opening = open(window->rootViewController(), "API");
    settle();
    ASSERT_TRUE(inspectorOnScreen());
    shakeAt(0.75);
    shakeAt(0.95);
    shakeAt(1.15);
    settle();
    EXPECT_EQ(inspector->openAction(), "API");
    EXPECT_EQ(opening->calls, 0);

    pressCloseButton();
    settle();
    ASSERT_EQ(opening->calls, 1);
    ASSERT_FALSE(inspector->isOpen());
    const double closed = clock_->monotonic() - start_;
    shakeAt(closed + 0.15);
    shakeAt(closed + 0.35);
    EXPECT_FALSE(openedByGesture());
    shakeAt(closed + 0.55);
    EXPECT_TRUE(openedByGesture());
    expectShown();
}

TEST_F(InspectorGestureTest, AnUnknownGestureStoresNothingAndTheSetterUpperCases) {
    listen("SHAKE");
    inspector->setGesture("shake");
    EXPECT_EQ(inspector->gesture(), std::nullopt);
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_gesture"), "");
    start_ = clock_->monotonic();
    shakeAt(0.15);
    shakeAt(0.35);
    shakeAt(0.55);
    EXPECT_FALSE(openedByGesture());

    GADSetInspectorGestureIfAllowed("shake");
    pump();
    EXPECT_EQ(inspector->gesture(), std::optional<std::string>("SHAKE"));
    inspector->setGesture(std::nullopt);
    EXPECT_EQ(inspector->gesture(), std::nullopt);
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_gesture"), "");
}

TEST_F(InspectorGestureTest, WithoutTheSensorNothingListens) {
    MotionSensors::setAccelerometerAvailable(false);
    listen("SHAKE");
    MotionSensors::setAccelerometerAvailable(true);
    shakeAt(0.15);
    shakeAt(0.35);
    shakeAt(0.55);
    EXPECT_FALSE(openedByGesture());
}

}  // namespace
