/*
 * Keeps the model state of a layer tree and computes what derives from it: frames, coordinates in
 * other layers, local times and animated copies. Setters store a value and call didChange(), which
 * checks the thread and tells CATransaction. addAnimation() and the removal methods maintain
 * animations_ and notify the AnimationScheduler, while presentationLayer() samples those
 * animations into a fresh copy and leaves the model alone. Parents own sublayers and masks
 * strongly and children point back weakly, so a parent must itself be held by a shared_ptr.
 * displayed_, set by markDisplayedRecursively(), must be true before a presentation copy can be
 * made.
 */
#include "platform/ui/animation/CALayer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/ui/animation/AnimationScheduler.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/MainThreadChecker.h"

namespace platform {

double CACurrentMediaTime() { return Clock::current().monotonic(); }

namespace {
// The references are weak, so being a render root does not keep a layer alive; readers have to
// lock each entry and skip the expired ones.
std::vector<std::weak_ptr<CALayer>>& rootRegistry() {
    static std::vector<std::weak_ptr<CALayer>> roots;
    return roots;
}

struct Decomposed {
    double tx, ty, sx, sy, rotation;
};

// Reads the 2D parts back from a matrix built as scale, then rotation, then translation. The first
// two rows are then the scaled, rotated axes, so their lengths are the scales and the angle of the
// first is the rotation: m11 = 0 and m12 = 2 give sx = 2 and a quarter turn.
Decomposed decompose(const CATransform3D& t) {
    Decomposed d;
    d.tx = t.m41;
    d.ty = t.m42;
    d.sx = std::sqrt(t.m11 * t.m11 + t.m12 * t.m12);
    d.rotation = std::atan2(t.m12, t.m11);
    d.sy = std::sqrt(t.m21 * t.m21 + t.m22 * t.m22);
    return d;
}

// Multiplies in the order decompose() assumes. Translation comes last, so tx and ty are neither
// scaled nor rotated and land unchanged in m41 and m42.
CATransform3D compose(const Decomposed& d) {
    CATransform3D t = CATransform3DMakeScale(d.sx, d.sy, 1);
    t = CATransform3DConcat(t, CATransform3DMakeRotation(d.rotation, 0, 0, 1));
    return CATransform3DConcat(t, CATransform3DMakeTranslation(d.tx, d.ty, 0));
}

// Accepts only a value that holds a double; for other types it returns false and leaves *out as it
// was.
bool asDouble(const CAValue& v, double* out) {
    if (auto* d = std::get_if<double>(&v)) {
        *out = *d;
        return true;
    }
    return false;
}
}  // namespace

// Entries still running tell their transaction groups that they stopped, because a destroyed layer
// can no longer do so later. Entries already stopped are skipped, and animation delegates are not
// called from here.
CALayer::~CALayer() {
    for (auto& entry : animations_)
        if (!entry.stopped)
            for (auto& g : entry.groups) g->animationStopped();
}

void CALayer::didChange(const char* call) {
    // Presentation copies are written through the same setters as the model, so this return keeps
    // sampling an animation from being reported to CATransaction as a model change.
    if (isPresentation_) return;
    MainThreadChecker::Entry entry("CALayer", call);
    CATransaction::layerDidChange();
}

void CALayer::setBounds(CGRect b) {
    const bool sizeChanged = !(b.size == bounds_.size);
    bounds_ = b;
    // Only a new size asks for layout. Moving the bounds origin, as scrolling does, leaves the
    // sublayers' arrangement valid.
    if (sizeChanged) needsLayout_ = true;
    didChange();
}
void CALayer::setPosition(CGPoint p) {
    position_ = p;
    didChange();
}
void CALayer::setAnchorPoint(CGPoint a) {
    anchorPoint_ = a;
    didChange();
}
void CALayer::setZPosition(CGFloat z) {
    zPosition_ = z;
    didChange();
}
void CALayer::setTransform(const CATransform3D& t) {
    transform_ = t;
    didChange();
}
void CALayer::setOpacity(double o) {
    opacity_ = o;
    didChange();
}
void CALayer::setHidden(bool h) {
    hidden_ = h;
    didChange();
}
void CALayer::setMasksToBounds(bool v) {
    masksToBounds_ = v;
    didChange();
}
void CALayer::setBackgroundColor(std::optional<CGColor> c) {
    backgroundColor_ = c;
    didChange();
}
void CALayer::setCornerRadius(CGFloat r) {
    cornerRadius_ = r;
    didChange();
}

void CALayer::setBorderWidth(CGFloat width) {
    borderWidth_ = width;
    didChange();
}
void CALayer::setBorderColor(CGColor color) {
    borderColor_ = color;
    didChange();
}
void CALayer::setShadowColor(std::optional<CGColor> color) {
    shadowColor_ = color;
    didChange();
}
void CALayer::setShadowOpacity(double opacity) {
    shadowOpacity_ = std::clamp(opacity, 0.0, 1.0);
    didChange();
}
void CALayer::setShadowOffset(CGSize offset) {
    shadowOffset_ = offset;
    didChange();
}
void CALayer::setShadowRadius(CGFloat radius) {
    shadowRadius_ = radius;
    didChange();
}
void CALayer::setShadowFollowsTree(bool follows) {
    shadowFollowsTree_ = follows;
    didChange();
}
void CALayer::setBlurRadius(CGFloat radius) {
    // Negative and non-finite radii both become 0, which means sharp: -2 gives 0, and so does
    // infinity.
    blurRadius_ = std::isfinite(radius) ? std::max(0.0, radius) : 0;
    didChange();
}
void CALayer::setContents(std::shared_ptr<const CGImage> contents) {
    contents_ = std::move(contents);
    didChange();
}
void CALayer::setContentsScale(double scale) {
    // A scale of zero or less is ignored and the previous one stays, though the change is still
    // reported.
    if (scale > 0) contentsScale_ = scale;
    didChange();
}

// typeid on *this gives the dynamic type, so a subclass gets its own name without overriding this
// method.
std::string CALayer::className() const { return classNameForType(typeid(*this)); }

void CALayer::setMask(std::shared_ptr<CALayer> mask) {
    // The old mask loses its link to this layer first. Setting the same mask again therefore
    // works: removeFromSuperlayer() below finds no parent and returns before it could clear mask_.
    if (mask_) mask_->superlayer_.reset();
    mask_ = std::move(mask);
    if (mask_) {
        mask_->removeFromSuperlayer();
        mask_->superlayer_ = weak_from_this();
    }
    didChange();
}

CGRect CALayer::frame() const {
    const CGRect local{{bounds_.origin.x, bounds_.origin.y}, bounds_.size};
    CGPoint corners[4] = {{local.origin.x, local.origin.y},
                          {local.origin.x + local.size.width, local.origin.y},
                          {local.origin.x, local.origin.y + local.size.height},
                          {local.origin.x + local.size.width, local.origin.y + local.size.height}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // All four corners are mapped, since under rotation any of them may be the extreme one. Bounds
    // of 100 x 50 at position (100, 100), turned by 90 degrees about the centre, give the frame
    // (75, 50, 50, 100).
    for (auto& c : corners) {
        CGPoint p = toSuperlayer(c);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

void CALayer::setFrame(CGRect f) {
    f = CGRectStandardize(f);
    // Without a transform the frame maps directly to size and position: (10, 20, 100, 50) with the
    // default anchor gives position (60, 45). The bounds origin is kept, so a scrolled layer stays
    // scrolled.
    if (CATransform3DIsIdentity(transform_)) {
        CGRect b = bounds_;
        const bool sizeChanged = !(b.size == f.size);
        b.size = f.size;
        bounds_ = b;
        if (sizeChanged) needsLayout_ = true;
        position_ = {f.origin.x + anchorPoint_.x * f.size.width, f.origin.y + anchorPoint_.y * f.size.height};
    } else {
        // Under a transform the size cannot be read back from a bounding box, so the bounds stay
        // and the position shifts by the distance between the two centres.
        const CGRect current = frame();
        position_.x += CGRectGetMidX(f) - CGRectGetMidX(current);
        position_.y += CGRectGetMidY(f) - CGRectGetMidY(current);
    }
    didChange();
}

// Takes the point relative to the anchor point, applies the 2D part of the transform there, then
// adds the position. For bounds of 10 x 10 at position (20, 20), the point (0, 0) is (-5, -5) from
// the anchor and maps to (15, 15).
CGPoint CALayer::toSuperlayer(CGPoint p) const {
    const double qx = p.x - (bounds_.origin.x + anchorPoint_.x * bounds_.size.width);
    const double qy = p.y - (bounds_.origin.y + anchorPoint_.y * bounds_.size.height);
    const CGAffineTransform t = CATransform3DGetAffineTransform(transform_);
    return {position_.x + t.a * qx + t.c * qy + t.tx, position_.y + t.b * qx + t.d * qy + t.ty};
}

// Undoes toSuperlayer() in reverse order: subtract the position, apply the inverse transform, then
// add the anchor's place in the bounds. The two must be changed together, or conversions stop
// round-tripping.
CGPoint CALayer::fromSuperlayer(CGPoint p) const {
    const CGAffineTransform inv = CGAffineTransformInvert(CATransform3DGetAffineTransform(transform_));
    const double qx = p.x - position_.x, qy = p.y - position_.y;
    return {inv.a * qx + inv.c * qy + inv.tx + bounds_.origin.x + anchorPoint_.x * bounds_.size.width,
            inv.b * qx + inv.d * qy + inv.ty + bounds_.origin.y + anchorPoint_.y * bounds_.size.height};
}

// The pointers returned do not own the layers, so the result is meant for immediate use while the
// tree is unchanged.
std::vector<const CALayer*> CALayer::chain() const {
    std::vector<const CALayer*> out;
    const CALayer* l = this;
    std::shared_ptr<CALayer> keep;
    while (l) {
        out.push_back(l);
        keep = l->superlayer_.lock();
        l = keep.get();
    }
    return out;
}

// Climbs from `layer` to its root, then descends from this layer's root to this layer, which is
// why the second walk runs backwards. A root has no superlayer, so its own position and transform
// are not applied. A null `layer` skips the climb and takes the point as being in root
// coordinates.
CGPoint CALayer::convertPointFromLayer(CGPoint p, const CALayer* layer) const {
    if (layer)
        for (const CALayer* l : layer->chain())
            if (l->superlayer_.lock()) p = l->toSuperlayer(p);
    auto mine = chain();
    for (auto it = mine.rbegin(); it != mine.rend(); ++it)
        if ((*it)->superlayer_.lock()) p = (*it)->fromSuperlayer(p);
    return p;
}

CGPoint CALayer::convertPointToLayer(CGPoint p, const CALayer* layer) const {
    // Converting to a layer is the same as that layer converting from this one; only the null
    // case, which ends in root coordinates, needs its own climb.
    if (layer) return layer->convertPointFromLayer(p, this);
    for (const CALayer* l : chain())
        if (l->superlayer_.lock()) p = l->toSuperlayer(p);
    return p;
}

namespace {
// Maps the four corners through f and returns their bounding box, so a rotated rect comes back
// larger than its own area. A null rect is returned as it is, because its corners have no
// meaningful image.
template <typename F>
CGRect mapRect(CGRect r, F f) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    CGPoint c[4] = {{r.origin.x, r.origin.y},
                    {r.origin.x + r.size.width, r.origin.y},
                    {r.origin.x, r.origin.y + r.size.height},
                    {r.origin.x + r.size.width, r.origin.y + r.size.height}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (auto& p : c) {
        CGPoint q = f(p);
        minX = std::min(minX, q.x);
        minY = std::min(minY, q.y);
        maxX = std::max(maxX, q.x);
        maxY = std::max(maxY, q.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
}  // namespace

CGRect CALayer::convertRectFromLayer(CGRect r, const CALayer* layer) const {
    return mapRect(r, [&](CGPoint p) { return convertPointFromLayer(p, layer); });
}

CGRect CALayer::convertRectToLayer(CGRect r, const CALayer* layer) const {
    return mapRect(r, [&](CGPoint p) { return convertPointToLayer(p, layer); });
}

bool CALayer::containsPoint(CGPoint p) const { return CGRectContainsPoint(bounds_, p); }

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayer(layer, sublayers_.size()); }

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    // `layer` may refer to an element of a sublayers_ vector that the removal below erases, so a
    // copy keeps both the pointer and the layer alive.
    auto keep = layer;
    keep->removeFromSuperlayer();
    // The index is clamped after the removal, which may have shortened this same list. With three
    // sublayers, adding the first one again passes index 3, finds two left and inserts at 2, the
    // end.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<long>(index), keep);
    keep->superlayer_ = weak_from_this();
    didChange();
}

void CALayer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) return;
    // The parent may hold the last strong reference; `self` keeps this layer alive until the
    // method has cleared its own link.
    auto self = shared_from_this();
    // A mask also has its owner as superlayer but is not among the sublayers, so it is detached
    // through mask_.
    if (parent->mask_ == self) {
        parent->mask_.reset();
    } else {
        auto& subs = parent->sublayers_;
        subs.erase(std::remove(subs.begin(), subs.end(), self), subs.end());
    }
    superlayer_.reset();
    parent->didChange();
}

void CALayer::setBeginTime(double t) {
    beginTime_ = t;
    // Layer timing shifts when animations here and in the layers below begin and end in media
    // time, so the scheduler has to work out its next event again.
    AnimationScheduler::shared().reschedule();
}
void CALayer::setSpeed(double s) {
    speed_ = s;
    AnimationScheduler::shared().reschedule();
}
void CALayer::setTimeOffset(double t) {
    timeOffset_ = t;
    AnimationScheduler::shared().reschedule();
}

// Applies each layer's timing from the root down, since a layer's input is its parent's local
// time. For a root with begin time 90, speed 2 and offset 1, media time 100 becomes (100 - 90) * 2
// + 1 = 21.
double CALayer::localTimeFromMediaTime(double t) const {
    auto c = chain();
    for (auto it = c.rbegin(); it != c.rend(); ++it) t = (t - (*it)->beginTime_) * (*it)->speed_ + (*it)->timeOffset_;
    return t;
}

// Inverts localTimeFromMediaTime(), walking from this layer up to the root: 21 in the same example
// gives (21 - 1) / 2 + 90 = 100. At speed 0 local time stands still, so there is no media time to
// return and the division is avoided.
double CALayer::mediaTimeFromLocalTime(double t) const {
    for (const CALayer* l : chain()) {
        if (l->speed_ == 0) return INFINITY;
        t = (t - l->timeOffset_) / l->speed_ + l->beginTime_;
    }
    return t;
}

// Media time is the common ground between two time lines, so the layers need not be related.
double CALayer::convertTimeFromLayer(double time, const CALayer* layer) const {
    const double media = layer ? layer->mediaTimeFromLocalTime(time) : time;
    return localTimeFromMediaTime(media);
}

double CALayer::convertTimeToLayer(double time, const CALayer* layer) const {
    const double media = mediaTimeFromLocalTime(time);
    return layer ? layer->localTimeFromMediaTime(media) : media;
}

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
    if (!animation) return;
    AnimationEntry entry;
    // Unnamed animations get "__anim0", "__anim1" and so on, counted per layer, so they do not
    // replace one another.
    entry.key = key.empty() ? "__anim" + std::to_string(nextAnimationKey_++) : key;
    entry.animation = animation->copy();
    // Zero means "start now". The time is fixed on the stored copy, so the caller's animation
    // stays unset and can be added again later with a new start.
    if (entry.animation->beginTime() == 0) {
        entry.animation->setBeginTime(localTimeFromMediaTime(CACurrentMediaTime()));
    }
    // Each open group counts this animation as pending and must later hear animationStopped(),
    // from stopEntry() or from the destructor.
    entry.groups = CATransaction::openGroups();
    for (auto& g : entry.groups) g->pending++;
    auto existing = std::find_if(animations_.begin(), animations_.end(),
                                 [&](const AnimationEntry& e) { return e.key == entry.key; });
    // Read now because the entry is moved away below.
    const double begin = entry.animation->beginTime();
    if (existing != animations_.end()) {
        // Replacing in place keeps the key's position in animations_, and with it the order in
        // which presentationLayer() applies the animations.
        stopEntry(*existing, false);
        *existing = std::move(entry);
    } else {
        animations_.push_back(std::move(entry));
    }
    // A replaced animation's event may stay the timer's deadline: that only wakes the
    // scheduler early, and its pass finds the real next event.
    AnimationScheduler::shared().animationAdded(shared_from_this(), begin);
    didChange();
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    for (auto& e : animations_)
        if (e.key == key) return e.animation;
    return nullptr;
}

// Ends an entry once: the stopped flag turns a second call into a no-op, so its groups are not
// told twice. The entry stays in animations_, and callers erase or overwrite it. With `finished`
// true the delegate is not called from here.
void CALayer::stopEntry(AnimationEntry& entry, bool finished) {
    if (entry.stopped) return;
    entry.stopped = true;
    for (auto& g : entry.groups) g->animationStopped();
    entry.groups.clear();
    if (!finished) {
        // The platform reports a removal after the current turn, not from inside the call.
        std::shared_ptr<CAAnimation> anim = entry.animation;
        // The block owns the animation, since the entry is usually erased or overwritten before
        // the main queue runs it.
        DispatchQueue::main()->async([anim] {
            if (auto d = anim->delegate()) d->animationDidStop(*anim, false);
        });
    }
}

void CALayer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const AnimationEntry& e) { return e.key == key; });
    if (it == animations_.end()) return;
    stopEntry(*it, false);
    animations_.erase(it);
    AnimationScheduler::shared().reschedule();
    didChange();
}

void CALayer::removeAllAnimations() {
    if (animations_.empty()) return;
    // The entries are moved out before they are stopped, so nothing set off by animationStopped()
    // can alter the vector being walked.
    auto entries = std::move(animations_);
    animations_.clear();
    for (auto& e : entries) stopEntry(e, false);
    AnimationScheduler::shared().reschedule();
    didChange();
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& e : animations_) keys.push_back(e.key);
    return keys;
}

// Fields are assigned directly, so no change is reported. An animatable field left out here would
// show its default value in presentation copies. The delegate, sublayers and animations are not
// copied, and presentationLayer() handles the mask itself.
void CALayer::copyValuesTo(CALayer& c) const {
    c.bounds_ = bounds_;
    c.position_ = position_;
    c.anchorPoint_ = anchorPoint_;
    c.zPosition_ = zPosition_;
    c.transform_ = transform_;
    c.opacity_ = opacity_;
    c.hidden_ = hidden_;
    c.masksToBounds_ = masksToBounds_;
    c.backgroundColor_ = backgroundColor_;
    c.cornerRadius_ = cornerRadius_;
    c.borderWidth_ = borderWidth_;
    c.borderColor_ = borderColor_;
    c.shadowColor_ = shadowColor_;
    c.shadowOpacity_ = shadowOpacity_;
    c.shadowOffset_ = shadowOffset_;
    c.shadowRadius_ = shadowRadius_;
    c.blurRadius_ = blurRadius_;
    c.shadowFollowsTree_ = shadowFollowsTree_;
    c.contents_ = contents_;
    c.contentsScale_ = contentsScale_;
    c.name_ = name_;
    c.beginTime_ = beginTime_;
    c.speed_ = speed_;
    c.timeOffset_ = timeOffset_;
    // The copy points to the same superlayer without being listed there, so coordinate and time
    // conversions work on it as they do on the model.
    c.superlayer_ = superlayer_;
    c.displayed_ = displayed_;
}

std::shared_ptr<CALayer> CALayer::presentationLayer() const {
    if (isPresentation_) return std::const_pointer_cast<CALayer>(shared_from_this());
    if (!displayed_) return nullptr;
    auto copy = makeEmpty();
    copyValuesTo(*copy);
    // This must precede the writes below: from here on didChange() ignores the copy.
    copy->isPresentation_ = true;
    copy->model_ = weak_from_this();
    // The mask is sampled by its own call, with its own animations and local time. If it has not
    // been displayed yet, the result is null and the copy has no mask.
    if (mask_) {
        auto maskPresentation = mask_->presentationLayer();
        copy->mask_ = maskPresentation;
    }
    const double layerTime = localTimeFromMediaTime(CACurrentMediaTime());
    for (auto& e : animations_) {
        auto* prop = dynamic_cast<CAPropertyAnimation*>(e.animation.get());
        // Only animations of a key path can be sampled into a value; other kinds are passed over.
        if (!prop) continue;
        auto progress = prop->progressAt(layerTime);
        // No progress means that the animation has no effect at this time, so the copy keeps the
        // value it has.
        if (!progress) continue;
        const CAValue model = valueForKeyPath(prop->keyPath());
        // The value passed in comes from the copy, not the model, so an animation sees the result
        // of earlier ones on the same key path.
        CAValue v = prop->valueAtProgress(*progress, copy->valueForKeyPath(prop->keyPath()));
        if (prop->isAdditive()) v = CAValueAdd(model, v);
        copy->setValueForKeyPath(prop->keyPath(), v);
    }
    return copy;
}

std::shared_ptr<CALayer> CALayer::modelLayer() const {
    // Null once the model has been destroyed, as a presentation copy refers to it weakly.
    if (isPresentation_) return std::const_pointer_cast<CALayer>(model_.lock());
    return std::const_pointer_cast<CALayer>(shared_from_this());
}

CAValue CALayer::valueForKeyPath(const std::string& k) const {
    if (k == "position") return position_;
    if (k == "position.x") return position_.x;
    if (k == "position.y") return position_.y;
    if (k == "bounds") return bounds_;
    if (k == "bounds.size") return bounds_.size;
    if (k == "bounds.origin") return bounds_.origin;
    if (k == "bounds.size.width") return bounds_.size.width;
    if (k == "bounds.size.height") return bounds_.size.height;
    if (k == "anchorPoint") return anchorPoint_;
    if (k == "zPosition") return zPosition_;
    if (k == "opacity") return opacity_;
    if (k == "cornerRadius") return cornerRadius_;
    if (k == "borderWidth") return borderWidth_;
    if (k == "borderColor") return borderColor_;
    if (k == "shadowOpacity") return shadowOpacity_;
    if (k == "shadowRadius") return shadowRadius_;
    if (k == "shadowOffset") return shadowOffset_;
    // An unset colour reads as an empty value, which setValueForKeyPath() turns back into an unset
    // colour.
    if (k == "shadowColor") return shadowColor_ ? CAValue(*shadowColor_) : CAValue();
    if (k == "transform") return transform_;
    if (k == "backgroundColor") return backgroundColor_ ? CAValue(*backgroundColor_) : CAValue();
    if (k.rfind("transform.", 0) == 0) {
        const Decomposed d = decompose(transform_);
        // 10 is the length of "transform.", so `sub` is the component name after the dot.
        const std::string sub = k.substr(10);
        if (sub == "scale" || sub == "scale.x") return d.sx;
        if (sub == "scale.y") return d.sy;
        if (sub == "rotation" || sub == "rotation.z") return d.rotation;
        if (sub == "translation.x") return d.tx;
        if (sub == "translation.y") return d.ty;
        if (sub == "translation") return CGSize{d.tx, d.ty};
    }
    return {};
}

// A value of the wrong type is ignored rather than converted. Accepted ones go through the
// setters, so clamping, layout requests and change reports apply as in direct calls; a path to one
// component rebuilds the whole point or rect around it.
void CALayer::setValueForKeyPath(const std::string& k, const CAValue& v) {
    double x = 0;
    if (k == "position") {
        if (auto* p = std::get_if<CGPoint>(&v)) setPosition(*p);
    } else if (k == "position.x") {
        if (asDouble(v, &x)) setPosition({x, position_.y});
    } else if (k == "position.y") {
        if (asDouble(v, &x)) setPosition({position_.x, x});
    } else if (k == "bounds") {
        if (auto* r = std::get_if<CGRect>(&v)) setBounds(*r);
    } else if (k == "bounds.size") {
        if (auto* s = std::get_if<CGSize>(&v)) setBounds({bounds_.origin, *s});
    } else if (k == "bounds.origin") {
        if (auto* p = std::get_if<CGPoint>(&v)) setBounds({*p, bounds_.size});
    } else if (k == "bounds.size.width") {
        if (asDouble(v, &x)) setBounds({bounds_.origin, {x, bounds_.size.height}});
    } else if (k == "bounds.size.height") {
        if (asDouble(v, &x)) setBounds({bounds_.origin, {bounds_.size.width, x}});
    } else if (k == "anchorPoint") {
        if (auto* p = std::get_if<CGPoint>(&v)) setAnchorPoint(*p);
    } else if (k == "zPosition") {
        if (asDouble(v, &x)) setZPosition(x);
    } else if (k == "opacity") {
        if (asDouble(v, &x)) setOpacity(x);
    } else if (k == "cornerRadius") {
        if (asDouble(v, &x)) setCornerRadius(x);
    } else if (k == "borderWidth") {
        if (asDouble(v, &x)) setBorderWidth(x);
    } else if (k == "borderColor") {
        if (auto* c = std::get_if<CGColor>(&v)) setBorderColor(*c);
    } else if (k == "shadowOpacity") {
        if (asDouble(v, &x)) setShadowOpacity(x);
    } else if (k == "shadowRadius") {
        if (asDouble(v, &x)) setShadowRadius(x);
    } else if (k == "shadowOffset") {
        if (auto* o = std::get_if<CGSize>(&v)) setShadowOffset(*o);
    } else if (k == "shadowColor") {
        if (auto* c = std::get_if<CGColor>(&v)) setShadowColor(*c);
        else if (std::holds_alternative<std::monostate>(v)) setShadowColor(std::nullopt);
    } else if (k == "transform") {
        if (auto* t = std::get_if<CATransform3D>(&v)) setTransform(*t);
    } else if (k == "backgroundColor") {
        if (auto* c = std::get_if<CGColor>(&v)) setBackgroundColor(*c);
        else if (std::holds_alternative<std::monostate>(v)) setBackgroundColor(std::nullopt);
    } else if (k.rfind("transform.", 0) == 0) {
        // The transform is taken apart, one component is replaced and the rest is put back, so
        // writing the scale keeps the current rotation and translation.
        Decomposed d = decompose(transform_);
        const std::string sub = k.substr(10);
        if (auto* s = std::get_if<CGSize>(&v); s && sub == "translation") {
            d.tx = s->width;
            // "translation" is the one component that takes a size. A size given for another name
            // fails the double test below, and a double given for "translation" reaches the final
            // return, so both leave the transform alone.
            d.ty = s->height;
        } else if (!asDouble(v, &x)) {
            return;
        } else if (sub == "scale") {
            // "scale" sets both axes, while reading it returns the x scale alone.
            d.sx = d.sy = x;
        } else if (sub == "scale.x") {
            d.sx = x;
        } else if (sub == "scale.y") {
            d.sy = x;
        } else if (sub == "rotation" || sub == "rotation.z") {
            d.rotation = x;
        } else if (sub == "translation.x") {
            d.tx = x;
        } else if (sub == "translation.y") {
            d.ty = x;
        } else {
            return;
        }
        setTransform(compose(d));
    }
}

void CALayer::setNeedsLayout() {
    needsLayout_ = true;
    didChange();
}

void CALayer::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the delegate runs, so a setNeedsLayout() made during layout is kept for
        // the next pass.
        needsLayout_ = false;
        if (auto d = delegate_.lock()) d->layoutSublayersOfLayer(*this);
    }
    // Sublayers are visited even when this layer needed no layout. The copy keeps the walk valid
    // when layout adds or removes sublayers.
    auto subs = sublayers_;
    for (auto& s : subs) s->layoutIfNeeded();
}

void CALayer::setRenderRoot(bool isRoot) {
    if (renderRoot_ == isRoot) return;
    renderRoot_ = isRoot;
    auto& roots = rootRegistry();
    // Drops this layer's entry and, on the way, those of destroyed layers. Erasing before the push
    // below keeps a layer from being listed twice and puts a new root at the end.
    roots.erase(std::remove_if(roots.begin(), roots.end(),
                               [&](const std::weak_ptr<CALayer>& w) {
                                   auto l = w.lock();
                                   return !l || l.get() == this;
                               }),
                roots.end());
    if (isRoot) roots.push_back(weak_from_this());
    didChange();
}

std::vector<std::shared_ptr<CALayer>> CALayer::renderRoots() {
    std::vector<std::shared_ptr<CALayer>> out;
    for (auto& w : rootRegistry())
        if (auto l = w.lock()) out.push_back(l);
    return out;
}

void CALayer::markDisplayedRecursively() {
    displayed_ = true;
    // The mask is marked too; otherwise its presentationLayer() would stay null and presentation
    // copies of this layer would lose their mask.
    if (mask_) mask_->markDisplayedRecursively();
    for (auto& s : sublayers_) s->markDisplayedRecursively();
}

}  // namespace platform
