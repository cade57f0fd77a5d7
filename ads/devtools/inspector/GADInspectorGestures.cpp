// The device gestures that open the inspector: sharp peaks of acceleration (a shake) or of
// rotation about the y axis (a flick), polled from the latest sensor sample on a main run-loop
// timer and counted while they come in quick succession.
#include <cmath>

#include "ads/core/dispatch/GADMainRunLoopTimer.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/sheets/CMMotionManager.h"

namespace {

constexpr double kGesturePollTolerance = 0.01;

// The tuning of one gesture. A peak is a reading of at least `threshold`. `minimum` and `timeout`
// bound the gap between two counted peaks, in seconds of the monotonic clock. `target` has to be
// exceeded, not just reached, and `interval` serves as both the sensor's update interval and the
// timer's period.
struct PeakSettings {
    double threshold;
    double timeout;
    double minimum;
    int64_t target;
    double interval;
};

PeakSettings readPeakSettings(const char* threshold, const char* timeout, const char* minimum, const char* target,
                              const char* interval) {
    const auto& settings = GADSettings::sharedInstance();
    return {settings->doubleForKey(threshold), settings->doubleForKey(timeout), settings->doubleForKey(minimum),
            settings->integerForKey(target), settings->doubleForKey(interval)};
}

// The count of one listening period, shared by its timer ticks.
class PeakCounter {
public:
    // The clock starts at creation, so a peak that comes less than `minimum` after listening
    // begins is ignored.
    explicit PeakCounter(PeakSettings settings) : settings_(settings), lastPeak_(platform::Clock::current().monotonic()) {}

    // True when this peak completes the gesture.
    bool countPeak(double magnitude) {
        if (magnitude < settings_.threshold) return false;
        const double now = platform::Clock::current().monotonic();
        const double elapsed = now - lastPeak_;
        // A rejected reading leaves lastPeak_ alone, so the gap is measured from the last counted
        // peak. With a minimum of 0.2, strong readings at 1.0, 1.1 and 1.3 count twice, at 1.0 and
        // 1.3.
        if (elapsed < settings_.minimum) return false;  // the same peak
        // A late peak is not lost but becomes the first of a new run. While the count is 0 there
        // is no run to time out, so the first peak may come after any pause.
        if (count_ != 0 && elapsed > settings_.timeout) {
            count_ = 1;
            lastPeak_ = now;
            return false;
        }
        ++count_;
        lastPeak_ = now;
        // With a target of 2 the counts 1 and 2 return false and the third peak completes the
        // gesture. The reset to 0 then makes the next gesture start from nothing, still at least
        // `minimum` after this peak.
        if (count_ <= settings_.target) return false;
        count_ = 0;
        return true;
    }

private:
    const PeakSettings settings_;
    int32_t count_ = 0;
    double lastPeak_;
};

// A completed gesture is dropped, not kept for later, when the inspector is gone, is already open,
// or the main window has no view controller to present from. The null completion means nobody is
// told how the opening ends.
void openForGesture(const std::weak_ptr<GADInspector>& weakInspector) {
    auto inspector = weakInspector.lock();
    if (!inspector || inspector->isOpen()) return;
    if (auto top = GADTopViewControllerOfMainWindow(GADMainWindow())) {
        inspector->presentInspectorFromViewController(top, kGADInspectorOpenActionGesture, nullptr);
    }
}

}  // namespace

std::optional<std::string> GADInspector::gesture() const {
    std::string stored = GADSQLStorage::sharedInstance()->stringForKey(kGADInspectorGestureStorageKey);
    if (stored.empty()) return std::nullopt;
    return stored;
}

// Setting the stored gesture again neither writes nor restarts the count in progress. No gesture
// and an unknown name are treated alike: empty text is stored, which gesture() reads back as none,
// and listening stops.
void GADInspector::setGesture(const std::optional<std::string>& newGesture) {
    if (newGesture == gesture()) return;
    const bool known = newGesture == kGADInspectorGestureShake || newGesture == kGADInspectorGestureFlick;
    GADSQLStorage::sharedInstance()->setString(known ? *newGesture : std::string(), kGADInspectorGestureStorageKey);
    listenToGesture(known ? newGesture : std::nullopt);
}

void GADInspector::listenToGesture(const std::optional<std::string>& newGesture) {
    // Stopping first keeps at most one of the two timers running, and leaves both off when the new
    // gesture is none or unknown.
    disableGestures();
    if (newGesture == kGADInspectorGestureShake) {
        listenToDeviceShakes();
    } else if (newGesture == kGADInspectorGestureFlick) {
        listenToDeviceFlicks();
    }
}

// Stops both sensors whichever one was in use, and may be called when nothing is listening, since
// timers that were not created are skipped.
void GADInspector::disableGestures() {
    if (accelerationTimer_) accelerationTimer_->invalidate();
    if (gyroscopeTimer_) gyroscopeTimer_->invalidate();
    motion_->stopAccelerometerUpdates();
    motion_->stopGyroUpdates();
    accelerationTimer_ = nullptr;
    gyroscopeTimer_ = nullptr;
}

namespace {

// Polls `magnitude` (none: no sample yet) on a main run-loop timer and opens the inspector when
// the peaks make a gesture.
std::shared_ptr<platform::Timer> pollPeaks(const PeakSettings& settings, std::weak_ptr<GADInspector> weakInspector,
                                           std::function<std::optional<double>()> magnitude) {
    // Shared, because the timer's callback may be copied and the copies must add to one count.
    // Each call makes a new counter, so a count does not carry over from an earlier listening
    // period.
    auto counter = std::make_shared<PeakCounter>(settings);
    return GADMainRunLoopTimer(
        true,
        [weakInspector = std::move(weakInspector), magnitude = std::move(magnitude), counter](platform::Timer&) {
            if (weakInspector.expired()) return;
            std::optional<double> value = magnitude();
            if (value && counter->countPeak(*value)) openForGesture(weakInspector);
        },
        settings.interval, kGesturePollTolerance);
}

}  // namespace

void GADInspector::listenToDeviceShakes() {
    const PeakSettings settings =
        readPeakSettings("inspector_shake_acceleration_threshold", "inspector_shake_timeout",
                         "inspector_shake_minimum_threshold", "inspector_shake_target", "inspector_accelerometer_interval");
    // Without the sensor no timer is made, and accelerationTimer_ stays null as disableGestures()
    // left it.
    if (!motion_->isAccelerometerAvailable()) return;
    motion_->setAccelerometerUpdateInterval(settings.interval);
    motion_->startAccelerometerUpdates();
    // The timer's callback holds the motion manager weakly, so polling does not prolong its life;
    // once it is gone a tick finds no sample and counts nothing.
    std::weak_ptr<platform::CMMotionManager> weakMotion = motion_;
    accelerationTimer_ = pollPeaks(settings, self(),
                                   [weakMotion]() -> std::optional<double> {
                                       auto motion = weakMotion.lock();
                                       auto data = motion ? motion->accelerometerData() : std::nullopt;
                                       if (!data) return std::nullopt;
                                       const platform::CMAcceleration& a = data->acceleration;
                                       // The length of the vector ignores direction: (1, 2, 2)
                                       // gives 3. Core Motion includes gravity here, so a device
                                       // at rest reads about 1 and the threshold has to lie above
                                       // that.
                                       return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
                                   });
}

void GADInspector::listenToDeviceFlicks() {
    const PeakSettings settings =
        readPeakSettings("inspector_flick_velocity_threshold", "inspector_flick_timeout", "inspector_flick_minimum_threshold",
                         "inspector_flick_target", "inspector_gyroscope_interval");
    if (!motion_->isGyroAvailable()) return;
    motion_->setGyroUpdateInterval(settings.interval);
    motion_->startGyroUpdates();
    std::weak_ptr<platform::CMMotionManager> weakMotion = motion_;
    gyroscopeTimer_ = pollPeaks(settings, self(),
                                [weakMotion]() -> std::optional<double> {
                                    auto motion = weakMotion.lock();
                                    auto data = motion ? motion->gyroData() : std::nullopt;
                                    if (!data) return std::nullopt;
                                    // The sign is dropped so that turns either way count: -6 and 6
                                    // are equal peaks, and a flick out and back can count as two.
                                    return std::fabs(data->rotationRate.y);
                                });
}
