/*
 * Holds the copy count and the step between copies, reports changes to either through didChange,
 * and works out the transform of a given copy. Key-path access handles the step here and passes
 * other keys to CALayer.
 */
#include "platform/ui/animation/CAReplicatorLayer.h"

namespace platform {

void CAReplicatorLayer::setInstanceCount(long n) {
    instanceCount_ = n;
    didChange();
}

void CAReplicatorLayer::setInstanceTransform(const CATransform3D& t) {
    instanceTransform_ = t;
    didChange();
}

CATransform3D CAReplicatorLayer::transformOfInstance(long index) const {
    CATransform3D t = CATransform3DIdentity;
    // Applies the step `index` times, so a translation by 10 puts copy 3 at 30. A negative index
    // gives the identity, and instanceCount_ isn't consulted.
    for (long i = 0; i < index; ++i) t = CATransform3DConcat(t, instanceTransform_);
    return t;
}

CAValue CAReplicatorLayer::valueForKeyPath(const std::string& k) const {
    if (k == "instanceTransform") return instanceTransform_;
    return CALayer::valueForKeyPath(k);
}

void CAReplicatorLayer::setValueForKeyPath(const std::string& k, const CAValue& v) {
    if (k == "instanceTransform") {
        // A value of another type is ignored, not handed to CALayer.
        if (auto* t = std::get_if<CATransform3D>(&v)) setInstanceTransform(*t);
    } else {
        CALayer::setValueForKeyPath(k, v);
    }
}

void CAReplicatorLayer::copyValuesTo(CALayer& copy) const {
    CALayer::copyValuesTo(copy);
    // The cast is unchecked: `copy` must be a CAReplicatorLayer, as makeEmpty creates. Writing the
    // fields directly skips didChange.
    auto& r = static_cast<CAReplicatorLayer&>(copy);
    r.instanceCount_ = instanceCount_;
    r.instanceTransform_ = instanceTransform_;
}

}  // namespace platform
