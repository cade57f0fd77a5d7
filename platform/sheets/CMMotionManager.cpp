/*
 * Fans injected sensor samples out to the managers that started updates. Starting puts a manager
 * on a process-wide list of weak pointers; an injection stamps one sample, takes strong copies of
 * that list and calls receive() on each entry. deliver() then stores the sample under the
 * manager's own mutex and, if a handler and a queue were given, posts a block to that queue. The
 * registry mutex and a manager's mutex are taken one after the other, not nested, and handlers are
 * called with neither held by this code.
 */
#include "platform/sheets/CMMotionManager.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

namespace platform {

namespace {
// The mutex guards only the list; the two flags are atomic, so availability is read without
// locking.
struct Listeners {
    std::mutex mutex;
    std::vector<std::weak_ptr<CMMotionManager>> managers;
    std::atomic<bool> accelerometer{false};
    std::atomic<bool> gyro{false};
};
Listeners& listeners() {
    // Allocated once and not deleted, so it stays usable while other statics are destroyed at
    // exit.
    static Listeners* l = new Listeners();
    return *l;
}

void listen(const std::shared_ptr<CMMotionManager>& manager) {
    auto& l = listeners();
    std::lock_guard lock(l.mutex);
    // Dropping expired entries here keeps the list from growing as managers come and go. A
    // restarted manager finds its entry below and is not added twice, which would deliver each
    // sample to it twice.
    std::erase_if(l.managers, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : l.managers)
        if (weak.lock() == manager) return;
    l.managers.push_back(manager);
}

// The strong copies keep the managers alive through the caller's loop, which runs after the
// registry lock is released.
std::vector<std::shared_ptr<CMMotionManager>> currentManagers() {
    auto& l = listeners();
    std::lock_guard lock(l.mutex);
    std::vector<std::shared_ptr<CMMotionManager>> out;
    for (const auto& weak : l.managers)
        if (auto m = weak.lock()) out.push_back(std::move(m));
    return out;
}
}  // namespace

void MotionSensors::setAccelerometerAvailable(bool available) { listeners().accelerometer = available; }
void MotionSensors::setGyroAvailable(bool available) { listeners().gyro = available; }
bool MotionSensors::accelerometerAvailable() { return listeners().accelerometer; }
bool MotionSensors::gyroAvailable() { return listeners().gyro; }

void MotionSensors::injectAcceleration(CMAcceleration acceleration) {
    if (!accelerometerAvailable()) return;
    const CMAccelerometerData data{acceleration, Clock::current().monotonic()};
    for (const auto& manager : currentManagers()) manager->receive(data);
}

void MotionSensors::injectRotationRate(CMRotationRate rate) {
    if (!gyroAvailable()) return;
    const CMGyroData data{rate, Clock::current().monotonic()};
    for (const auto& manager : currentManagers()) manager->receive(data);
}

void MotionSensors::reset() {
    auto& l = listeners();
    l.accelerometer = false;
    l.gyro = false;
    std::lock_guard lock(l.mutex);
    // Managers keep their own active flag and handler; they hear later samples only after another
    // start lists them again.
    l.managers.clear();
}

CMMotionManager::~CMMotionManager() = default;

template <typename Data>
void CMMotionManager::start(Sensor<Data>& sensor, std::shared_ptr<DispatchQueue> queue,
                            std::function<void(const Data&)> handler) {
    {
        std::lock_guard lock(mutex_);
        sensor.active = true;
        ++sensor.session;
        sensor.latest.reset();
        sensor.queue = std::move(queue);
        sensor.handler = std::move(handler);
    }
    // Needs a manager owned by a shared_ptr, and runs after mutex_ is released so that the two
    // locks do not nest.
    listen(shared_from_this());
}

// The manager stays listed, since its other sensor may still be running; deliver() ignores samples
// for an inactive sensor.
template <typename Data>
void CMMotionManager::stop(Sensor<Data>& sensor) {
    std::lock_guard lock(mutex_);
    sensor.active = false;
    ++sensor.session;
    sensor.latest.reset();
    sensor.queue = nullptr;
    sensor.handler = nullptr;
}

template <typename Data>
void CMMotionManager::deliver(Sensor<Data> CMMotionManager::*member, const Data& data) {
    std::shared_ptr<DispatchQueue> queue;
    std::function<void(const Data&)> handler;
    unsigned session = 0;
    {
        std::lock_guard lock(mutex_);
        Sensor<Data>& sensor = this->*member;
        if (!sensor.active) return;
        sensor.latest = data;
        if (!sensor.handler || !sensor.queue) return;
        queue = sensor.queue;
        handler = sensor.handler;
        session = sensor.session;
    }
    std::weak_ptr<CMMotionManager> weak = shared_from_this();
    // The weak pointer lets a manager die while samples are queued. The member pointer finds the
    // same sensor again once the manager is locked.
    queue->async([weak, member, session, handler, data] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            // A sample queued in session 1 is dropped once stop makes the session 2, and still is
            // after a restart makes it 3, when checking the active flag alone would let it
            // through.
            if ((self.get()->*member).session != session) return;
        }
        handler(data);
    });
}

void CMMotionManager::startAccelerometerUpdates() { startAccelerometerUpdates(nullptr, {}); }
void CMMotionManager::startAccelerometerUpdates(std::shared_ptr<DispatchQueue> queue, AccelerometerHandler handler) {
    if (isAccelerometerAvailable()) start(accelerometer_, std::move(queue), std::move(handler));
}
void CMMotionManager::stopAccelerometerUpdates() { stop(accelerometer_); }
bool CMMotionManager::isAccelerometerActive() const {
    std::lock_guard lock(mutex_);
    return accelerometer_.active;
}
std::optional<CMAccelerometerData> CMMotionManager::accelerometerData() const {
    std::lock_guard lock(mutex_);
    return accelerometer_.latest;
}

void CMMotionManager::startGyroUpdates() { startGyroUpdates(nullptr, {}); }
void CMMotionManager::startGyroUpdates(std::shared_ptr<DispatchQueue> queue, GyroHandler handler) {
    if (isGyroAvailable()) start(gyro_, std::move(queue), std::move(handler));
}
void CMMotionManager::stopGyroUpdates() { stop(gyro_); }
bool CMMotionManager::isGyroActive() const {
    std::lock_guard lock(mutex_);
    return gyro_.active;
}
std::optional<CMGyroData> CMMotionManager::gyroData() const {
    std::lock_guard lock(mutex_);
    return gyro_.latest;
}

void CMMotionManager::receive(const CMAccelerometerData& data) { deliver(&CMMotionManager::accelerometer_, data); }
void CMMotionManager::receive(const CMGyroData& data) { deliver(&CMMotionManager::gyro_, data); }

}  // namespace platform
