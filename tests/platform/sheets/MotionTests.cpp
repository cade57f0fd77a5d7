// Injected motion samples reach the managers that listen, in order, and nobody else.

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/sheets/CMMotionManager.h"
#include "tests/platform/ui/UITestSupport.h"

namespace platform {
namespace {

// Feeds made-up accelerometer and gyro samples through MotionSensors and checks what each
// CMMotionManager passes on. A manager can be started with a queue and a handler, which then runs
// on a later turn, or without them, in which case the latest sample is read from the manager
// itself. Sensor availability is shared by all managers and decides both whether a start takes
// effect and whether an injected sample gets through. The fixture therefore resets the sensors
// before and after each test, and a test switches on the ones it needs before starting updates.
class Motion : public testing::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        MotionSensors::reset();
    }
    void TearDown() override {
        MotionSensors::reset();
        UITest::TearDown();
    }
};

TEST_F(Motion, SubscribersReceiveInjectedSamplesInOrderOnTheirQueue) {
    MotionSensors::setAccelerometerAvailable(true);
    MotionSensors::setGyroAvailable(true);
    auto manager = std::make_shared<CMMotionManager>();
    std::vector<double> xs;
    std::vector<double> rates;
    manager->startAccelerometerUpdates(DispatchQueue::main(), [&](const CMAccelerometerData& d) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        xs.push_back(d.acceleration.x);
    });
    manager->startGyroUpdates(DispatchQueue::main(), [&](const CMGyroData& d) { rates.push_back(d.rotationRate.y); });

    MotionSensors::injectAcceleration({3, 0, 0});
    EXPECT_TRUE(xs.empty()) << "handlers run on their queue, not inside the injection";
    // Moving the clock between the injections gives the two samples different times: the latest
    // one is expected at 1000.2, which is 0.2 after the first.
    advance(0.2);
    MotionSensors::injectAcceleration({0.5, 0, 0});
    MotionSensors::injectRotationRate({0, 20, 0});
    pump();
    EXPECT_EQ(xs, (std::vector<double>{3, 0.5}));
    EXPECT_EQ(rates, std::vector<double>{20});
    // A manager started with a handler also keeps its latest sample for polling, here the second
    // one with x = 0.5.
    ASSERT_TRUE(manager->accelerometerData().has_value());
    EXPECT_EQ(manager->accelerometerData()->acceleration.x, 0.5);
    EXPECT_DOUBLE_EQ(manager->accelerometerData()->timestamp, 1000.2);
}

TEST_F(Motion, PollingKeepsTheLatestSampleUntilStop) {
    MotionSensors::setGyroAvailable(true);
    auto manager = std::make_shared<CMMotionManager>();
    manager->setGyroUpdateInterval(0.1);
    EXPECT_EQ(manager->gyroUpdateInterval(), 0.1);
    // Started without a queue or handler, the manager stores a sample during the injection itself,
    // so the reads below need no pump().
    manager->startGyroUpdates();
    EXPECT_TRUE(manager->isGyroActive());
    EXPECT_FALSE(manager->gyroData().has_value());
    MotionSensors::injectRotationRate({1, -15, 2});
    ASSERT_TRUE(manager->gyroData().has_value());
    EXPECT_EQ(manager->gyroData()->rotationRate.y, -15);
    EXPECT_FALSE(manager->accelerometerData().has_value()) << "the accelerometer was not started";

    // Stopping also forgets the stored sample, so a poller cannot mistake an old reading for a
    // current one.
    manager->stopGyroUpdates();
    EXPECT_FALSE(manager->isGyroActive());
    EXPECT_FALSE(manager->gyroData().has_value());
    MotionSensors::injectRotationRate({0, 30, 0});
    EXPECT_FALSE(manager->gyroData().has_value());
}

TEST_F(Motion, StoppingDropsSamplesAlreadyQueued) {
    MotionSensors::setAccelerometerAvailable(true);
    auto manager = std::make_shared<CMMotionManager>();
    int received = 0;
    manager->startAccelerometerUpdates(DispatchQueue::main(), [&](const CMAccelerometerData&) { received++; });
    // The sample is queued for the main queue here but has not been delivered when the stop comes.
    // The handler must stay silent even though its delivery was scheduled first.
    MotionSensors::injectAcceleration({1, 1, 1});
    manager->stopAccelerometerUpdates();
    pump();
    EXPECT_EQ(received, 0);
}

TEST_F(Motion, UnavailableSensorsStartNothingAndReachNobody) {
    auto manager = std::make_shared<CMMotionManager>();
    int received = 0;
    EXPECT_FALSE(manager->isAccelerometerAvailable());
    EXPECT_FALSE(manager->isGyroAvailable());
    // Starting on an unavailable sensor has no effect: the manager stays inactive, and the handler
    // never runs.
    manager->startAccelerometerUpdates(DispatchQueue::main(), [&](const CMAccelerometerData&) { received++; });
    EXPECT_FALSE(manager->isAccelerometerActive());
    MotionSensors::injectAcceleration({3, 3, 3});
    pump();
    EXPECT_EQ(received, 0);
    EXPECT_FALSE(manager->accelerometerData().has_value());

    // Now the start succeeds and the sensor goes away afterwards, which shows that availability is
    // checked again at each injection and not only when updates start.
    MotionSensors::setAccelerometerAvailable(true);
    auto listening = std::make_shared<CMMotionManager>();
    listening->startAccelerometerUpdates();
    MotionSensors::setAccelerometerAvailable(false);
    MotionSensors::injectAcceleration({3, 3, 3});
    EXPECT_FALSE(listening->accelerometerData().has_value());
}

}  // namespace
}  // namespace platform
