/*
 * Works out where an animation stands at a given layer time and which value that gives.
 * progressAt() maps layer time to the progress of the current iteration, and valueAtProgress()
 * applies the timing function to that progress and interpolates. Basic animations fill in missing
 * end points from the model value, while keyframe animations first find the segment the progress
 * falls in. The end computed from the active duration also decides when an animation counts as
 * finished.
 */
#include "platform/ui/animation/CAAnimation.h"

#include <algorithm>

namespace platform {

const Value* CAAnimation::valueForKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

double CAAnimation::activeDuration() const {
    const double iteration = effectiveDuration() * (autoreverses_ ? 2 : 1);
    // A repeat duration wins over the repeat count. Otherwise 0.5 s with autoreverse and a count
    // of 3 gives 1 * 3 = 3 s, and counts below 1 still play one full iteration.
    if (repeatDuration_ > 0) return repeatDuration_;
    if (std::isinf(repeatCount_)) return std::numeric_limits<double>::infinity();
    return iteration * std::max(1.0, repeatCount_);
}

double CAAnimation::endLayerTime() const {
    const double active = activeDuration();
    if (std::isinf(active) || speed_ == 0) return std::numeric_limits<double>::infinity();
    // Active time is (layerTime - begin) * speed + offset; solve for active == end.
    return beginTime_ + (active - timeOffset_) / speed_;
}

bool CAAnimation::hasEndedAt(double layerTime) const {
    const double end = endLayerTime();
    return !std::isinf(end) && layerTime >= end - 1e-9;
}

std::optional<double> CAAnimation::progressAt(double layerTime) const {
    const double d = effectiveDuration();
    const double iteration = d * (autoreverses_ ? 2 : 1);
    const double active = (layerTime - beginTime_) * speed_ + timeOffset_;
    const double total = activeDuration();
    const bool fillsBackwards = fillMode_ == kCAFillModeBackwards || fillMode_ == kCAFillModeBoth;
    const bool fillsForwards = fillMode_ == kCAFillModeForwards || fillMode_ == kCAFillModeBoth;
    if (active < 0) {
        if (!fillsBackwards) return std::nullopt;
        return 0.0;
    }
    if (!std::isinf(total) && active >= total - 1e-9) {
        if (!fillsForwards) return std::nullopt;
        // The end of the last iteration: 1, or 0 for a reversing one.
        double within = std::fmod(total, iteration);
        // A remainder of 0 means the total ends exactly on an iteration boundary, so it stands for
        // a full iteration, not for the start of the next. A repeat duration may end midway: 2.5 s
        // of a 1 s animation holds at 0.5.
        if (within < 1e-9) within = iteration;
        if (autoreverses_ && within > d) within = 2 * d - within;
        return std::clamp(within / d, 0.0, 1.0);
    }
    double within = std::fmod(active, iteration);
    // The way back mirrors the way out: 1.25 s into a reversing 1 s animation gives 2 - 1.25 =
    // 0.75.
    if (autoreverses_ && within > d) within = 2 * d - within;
    return std::clamp(within / d, 0.0, 1.0);
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->setKeyPath(std::move(keyPath));
    return a;
}

namespace {
bool isNil(const CAValue& v) { return std::holds_alternative<std::monostate>(v); }
double applyTiming(const std::shared_ptr<CAMediaTimingFunction>& f, double x) { return f ? f->solve(x) : x; }
}  // namespace

CAValue CABasicAnimation::valueAtProgress(double progress, const CAValue& model) const {
    const double f = applyTiming(timingFunction(), progress);
    CAValue from = from_, to = to_;
    // When both ends are set they are used as they are, and a by value is ignored.
    if (!isNil(from) && !isNil(to)) {
    } else if (!isNil(from) && !isNil(by_)) {
        to = CAValueAdd(from, by_);
    } else if (!isNil(by_) && !isNil(to)) {
        from = CAValueAdd(to, by_);  // kinds that add are numbers and points: to - by
        // Replaces the sum from the line above with the difference: to 10 and by 4 start at 6.
        if (auto* a = std::get_if<double>(&to)) from = *a - std::get<double>(by_);
        if (auto* p = std::get_if<CGPoint>(&to)) {
            auto b = std::get<CGPoint>(by_);
            from = CGPoint{p->x - b.x, p->y - b.y};
        }
    } else if (!isNil(from)) {
        to = model;
    } else if (!isNil(to)) {
        from = model;
    } else if (!isNil(by_)) {
        from = model;
        to = CAValueAdd(model, by_);
    } else {
        return model;
    }
    return CAValueInterpolate(from, to, f);
}

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CAKeyframeAnimation>();
    a->setKeyPath(std::move(keyPath));
    return a;
}

CAValue CAKeyframeAnimation::valueAtProgress(double progress, const CAValue& model) const {
    const size_t n = values_.size();
    if (n == 0) return model;
    if (n == 1) return values_[0];
    const double f = applyTiming(timingFunction(), progress);
    std::vector<double> times = keyTimes_;
    // Three values without matching key times are placed at 0, 0.5 and 1.
    if (times.size() != n) {
        times.resize(n);
        for (size_t i = 0; i < n; ++i) times[i] = double(i) / double(n - 1);
    }
    if (f <= times.front()) return values_.front();
    if (f >= times.back()) return values_.back();
    // Stops at the last segment at the latest, so seg + 1 stays a valid index. With times 0, 0.2
    // and 1, progress 0.6 falls in segment 1, halfway through it.
    size_t seg = 0;
    while (seg + 1 < n - 1 && f >= times[seg + 1]) ++seg;
    const double span = times[seg + 1] - times[seg];
    // Discrete mode holds a segment's first value throughout; the last value appears once the last
    // key time is reached.
    if (calculationMode_ == kCAAnimationDiscrete) return values_[seg];
    // Two equal key times make an empty segment, which counts as complete instead of dividing by
    // zero.
    double local = span > 0 ? (f - times[seg]) / span : 1.0;
    if (seg < timingFunctions_.size()) local = applyTiming(timingFunctions_[seg], local);
    return CAValueInterpolate(values_[seg], values_[seg + 1], local);
}

}  // namespace platform
