#pragma once
// Explicit animations: CAAnimation and its property, basic and keyframe kinds.
//
// Contract:
//  - CALayer::addAnimation stores a copy (copy(), which every subclass overrides so that the
//    copy keeps its class); changing an animation after adding it changes nothing on the layer.
//  - The delegate is held weakly (a view is often the delegate of animations on its own layer;
//    a strong reference would keep it alive through an animation that is never removed).
//  - animationDidStart runs on the main queue once the animation's begin time is reached;
//    animationDidStop(finished = true) when its active duration has elapsed on the layer's
//    time line; animationDidStop(finished = false) on the next main-queue turn after it was
//    removed or replaced before it finished. Each animation stops exactly once.
//  - A duration of 0 means 0.25 seconds, as on the platform.
//  - Key-value storage (setValue/valueForKey) carries caller marks, e.g. a completion key.

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/animation/CAMediaTimingFunction.h"
#include "platform/ui/animation/CAValue.h"

namespace platform {

class CAAnimation;

inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";
inline constexpr const char* kCAFillModeBackwards = "backwards";
inline constexpr const char* kCAFillModeBoth = "both";

inline constexpr const char* kCAAnimationLinear = "linear";
inline constexpr const char* kCAAnimationDiscrete = "discrete";
inline constexpr const char* kCAAnimationPaced = "paced";
inline constexpr const char* kCAAnimationCubic = "cubic";

inline constexpr double kCAInfiniteRepeatCount = std::numeric_limits<double>::infinity();

class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(CAAnimation& animation) {}
    virtual void animationDidStop(CAAnimation& animation, bool finished) {}
};

class CAAnimation : public std::enable_shared_from_this<CAAnimation> {
public:
    CAAnimation() = default;
    virtual ~CAAnimation() = default;
    static std::shared_ptr<CAAnimation> animation() { return std::make_shared<CAAnimation>(); }
    virtual std::shared_ptr<CAAnimation> copy() const { return std::make_shared<CAAnimation>(*this); }

    const std::shared_ptr<CAMediaTimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> f) { timingFunction_ = std::move(f); }
    std::shared_ptr<CAAnimationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CAAnimationDelegate>& d) { delegate_ = d; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool v) { removedOnCompletion_ = v; }

    // CAMediaTiming.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t) { timeOffset_ = t; }
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double n) { repeatCount_ = n; }
    double repeatDuration() const { return repeatDuration_; }
    void setRepeatDuration(double d) { repeatDuration_ = d; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool v) { autoreverses_ = v; }
    const std::string& fillMode() const { return fillMode_; }
    void setFillMode(std::string m) { fillMode_ = std::move(m); }

    void setValue(const std::string& key, Value value) { values_[key] = std::move(value); }
    const Value* valueForKey(const std::string& key) const;

    // Timing, in the time of the layer the animation is attached to.
    double effectiveDuration() const { return duration_ > 0 ? duration_ : 0.25; }
    // The active duration (all repeats, reversals included); infinite when repeating forever.
    double activeDuration() const;
    // The progress of the current iteration (0...1, before any timing function) at the
    // layer time `layerTime`, or nothing when the animation has no effect then (before its
    // start without a backwards fill, after its end without a forwards fill).
    std::optional<double> progressAt(double layerTime) const;
    bool hasEndedAt(double layerTime) const;
    // Layer time at which the animation ends (infinity when it repeats forever or has speed 0).
    double endLayerTime() const;

private:
    std::shared_ptr<CAMediaTimingFunction> timingFunction_;
    std::weak_ptr<CAAnimationDelegate> delegate_;
    bool removedOnCompletion_ = true;
    double beginTime_ = 0, duration_ = 0, speed_ = 1, timeOffset_ = 0, repeatCount_ = 0, repeatDuration_ = 0;
    bool autoreverses_ = false;
    std::string fillMode_ = kCAFillModeRemoved;
    std::map<std::string, Value> values_;
};

// An animation of one key path of a layer ("position", "opacity", "colors", ...).
class CAPropertyAnimation : public CAAnimation {
public:
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string k) { keyPath_ = std::move(k); }
    bool isAdditive() const { return additive_; }
    void setAdditive(bool v) { additive_ = v; }

    // The animated value at a progress (before the timing function is applied), given the
    // layer's model value of the key path.
    virtual CAValue valueAtProgress(double progress, const CAValue& modelValue) const = 0;

private:
    std::string keyPath_;
    bool additive_ = false;
};

class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }

    // An empty (monostate) value means nil: the model value takes its place.
    const CAValue& fromValue() const { return from_; }
    void setFromValue(CAValue v) { from_ = std::move(v); }
    const CAValue& toValue() const { return to_; }
    void setToValue(CAValue v) { to_ = std::move(v); }
    const CAValue& byValue() const { return by_; }
    void setByValue(CAValue v) { by_ = std::move(v); }

    CAValue valueAtProgress(double progress, const CAValue& modelValue) const override;

private:
    CAValue from_, to_, by_;
};

class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(std::string keyPath);
    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }

    const std::vector<CAValue>& values() const { return values_; }
    void setValues(std::vector<CAValue> v) { values_ = std::move(v); }
    // Key times in 0...1, one per value; when empty or of another count, values are evenly spaced.
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> k) { keyTimes_ = std::move(k); }
    // One per segment (values - 1); a missing or null entry is linear.
    const std::vector<std::shared_ptr<CAMediaTimingFunction>>& timingFunctions() const { return timingFunctions_; }
    void setTimingFunctions(std::vector<std::shared_ptr<CAMediaTimingFunction>> f) { timingFunctions_ = std::move(f); }
    // linear (default), discrete; paced and cubic are interpolated as linear.
    const std::string& calculationMode() const { return calculationMode_; }
    void setCalculationMode(std::string m) { calculationMode_ = std::move(m); }

    // Empty values give the model value.
    CAValue valueAtProgress(double progress, const CAValue& modelValue) const override;

private:
    std::vector<CAValue> values_;
    std::vector<double> keyTimes_;
    std::vector<std::shared_ptr<CAMediaTimingFunction>> timingFunctions_;
    std::string calculationMode_ = kCAAnimationLinear;
};

}  // namespace platform
