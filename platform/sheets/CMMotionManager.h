#pragma once
// The motion sensors. The desktop has none, so samples come from MotionSensors, which tests
// (and a device bridge, should one exist) feed: an injected sample becomes the latest data of
// every manager running updates of that sensor and is handed to the handler each of them was
// started with, on the queue it gave. A sensor is available once MotionSensors says so.
//
// Contract:
//  - accelerometerData / gyroData: the latest sample received since updates started; nullopt
//    before the first one and after stop.
//  - Samples arrive in injection order; a manager that stops receives nothing more (a sample
//    already queued for its handler is dropped).
//  - Starting updates of an unavailable sensor does nothing (the manager stays inactive), and
//    samples injected while a sensor is unavailable reach nobody.
// Managers are made and driven on the main thread; MotionSensors may be fed from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class DispatchQueue;

struct CMAcceleration {
    double x = 0, y = 0, z = 0;  // g
};
struct CMRotationRate {
    double x = 0, y = 0, z = 0;  // radians per second
};
struct CMAccelerometerData {
    CMAcceleration acceleration;
    double timestamp = 0;  // Clock's monotonic seconds at injection
};
struct CMGyroData {
    CMRotationRate rotationRate;
    double timestamp = 0;
};

class MotionSensors {
public:
    static void setAccelerometerAvailable(bool available);
    static void setGyroAvailable(bool available);
    static bool accelerometerAvailable();
    static bool gyroAvailable();
    static void injectAcceleration(CMAcceleration acceleration);
    static void injectRotationRate(CMRotationRate rate);
    // Both sensors unavailable, no manager listening (tests).
    static void reset();
};

class CMMotionManager : public std::enable_shared_from_this<CMMotionManager> {
public:
    using AccelerometerHandler = std::function<void(const CMAccelerometerData& data)>;
    using GyroHandler = std::function<void(const CMGyroData& data)>;

    CMMotionManager() = default;
    ~CMMotionManager();
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    bool isAccelerometerAvailable() const { return MotionSensors::accelerometerAvailable(); }
    bool isGyroAvailable() const { return MotionSensors::gyroAvailable(); }
    double accelerometerUpdateInterval() const { return accelerometerInterval_; }
    void setAccelerometerUpdateInterval(double seconds) { accelerometerInterval_ = seconds; }
    double gyroUpdateInterval() const { return gyroInterval_; }
    void setGyroUpdateInterval(double seconds) { gyroInterval_ = seconds; }

    // Without a handler the latest sample is only kept (polling).
    void startAccelerometerUpdates();
    void startAccelerometerUpdates(std::shared_ptr<DispatchQueue> queue, AccelerometerHandler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const;
    std::optional<CMAccelerometerData> accelerometerData() const;

    void startGyroUpdates();
    void startGyroUpdates(std::shared_ptr<DispatchQueue> queue, GyroHandler handler);
    void stopGyroUpdates();
    bool isGyroActive() const;
    std::optional<CMGyroData> gyroData() const;

    // Internal: called by MotionSensors.
    void receive(const CMAccelerometerData& data);
    void receive(const CMGyroData& data);

private:
    template <typename Data>
    struct Sensor {
        bool active = false;
        unsigned session = 0;  // changes at each start and stop, so queued samples of an old session drop
        std::optional<Data> latest;
        std::shared_ptr<DispatchQueue> queue;
        std::function<void(const Data&)> handler;
    };
    template <typename Data>
    void start(Sensor<Data>& sensor, std::shared_ptr<DispatchQueue> queue, std::function<void(const Data&)> handler);
    template <typename Data>
    void stop(Sensor<Data>& sensor);
    template <typename Data>
    void deliver(Sensor<Data> CMMotionManager::*sensor, const Data& data);

    mutable std::mutex mutex_;
    double accelerometerInterval_ = 0.01;
    double gyroInterval_ = 0.01;
    Sensor<CMAccelerometerData> accelerometer_;
    Sensor<CMGyroData> gyro_;
};

}  // namespace platform
