#pragma once
// A layer that draws its sublayers `instanceCount` times, each copy transformed by
// `instanceTransform` relative to the previous one (the first copy is the sublayer itself).
// Animatable key path: "instanceTransform".

#include "platform/ui/animation/CALayer.h"

namespace platform {

class CAReplicatorLayer : public CALayer {
public:
    static std::shared_ptr<CAReplicatorLayer> layer() { return std::make_shared<CAReplicatorLayer>(); }

    long instanceCount() const { return instanceCount_; }
    void setInstanceCount(long n);
    const CATransform3D& instanceTransform() const { return instanceTransform_; }
    void setInstanceTransform(const CATransform3D& t);

    // The transform of copy `index` (0 is the identity).
    CATransform3D transformOfInstance(long index) const;

    CAValue valueForKeyPath(const std::string& keyPath) const override;
    void setValueForKeyPath(const std::string& keyPath, const CAValue& value) override;

protected:
    std::shared_ptr<CALayer> makeEmpty() const override { return std::make_shared<CAReplicatorLayer>(); }
    void copyValuesTo(CALayer& copy) const override;

private:
    long instanceCount_ = 1;
    CATransform3D instanceTransform_{};
};

}  // namespace platform
