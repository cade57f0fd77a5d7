#pragma once
// CALayer: the geometry, appearance, timing and animations of one node of the layer tree.
//
// Geometry: `bounds` is the layer's own coordinate space, `position` is where the
// `anchorPoint` (unit coordinates of the bounds, default (0.5, 0.5)) sits in the superlayer,
// and `transform` applies about the anchor point. `frame` is derived: the bounding box, in the
// superlayer, of the transformed bounds. Setting the frame sets the bounds size and the
// position; under a non-identity transform only the position moves (the frame's centre).
//
// Time: CACurrentMediaTime() is Clock::current().monotonic(). A layer's local time is
// (parent time - beginTime) * speed + timeOffset, from the root down; convertTime maps
// between layers.
//
// Animations: addAnimation stores a copy under its key (an empty key gets a unique one) and,
// when the copy's beginTime is 0, sets it to the layer's current local time. Animations with
// the same key replace each other (the old one stops, not finished). The model values never
// change through animations; presentationLayer() computes the animated values from the clock
// each time it is called.
//
// Display: a layer gets a presentation layer only once it has been committed while in a
// displayed tree (a render root such as a visible window's layer); before that
// presentationLayer() is null, as for a layer that was never on screen.
//
// Threading: main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/animation/CATransform3D.h"
#include "platform/ui/animation/CAValue.h"
#include "platform/ui/animation/CGColor.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/util/Geometry.h"

namespace platform {

// Seconds on the monotonic clock of Clock::current().
double CACurrentMediaTime();

class CALayer;
struct CATransactionGroup;

// The layer's owner (a view): told when the layer needs its sublayers laid out.
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    virtual void layoutSublayersOfLayer(CALayer& layer) {}
};

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    CALayer() = default;
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;
    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }

    // The class name as the runtime shows it ("CALayer", "CAGradientLayer", ...).
    virtual std::string className() const;

    // Geometry.
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(CGPoint anchorPoint);
    CGFloat zPosition() const { return zPosition_; }
    void setZPosition(CGFloat z);
    const CATransform3D& transform() const { return transform_; }
    void setTransform(const CATransform3D& t);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(transform_); }
    void setAffineTransform(const CGAffineTransform& t) { setTransform(CATransform3DMakeAffineTransform(t)); }
    CGRect frame() const;
    void setFrame(CGRect frame);

    // Appearance.
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool v);
    const std::optional<CGColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<CGColor> c);
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat r);
    // A border drawn inside the bounds, over the contents and sublayers.
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat width);
    const CGColor& borderColor() const { return borderColor_; }
    void setBorderColor(CGColor color);
    // The shadow cast by the layer (invisible while the opacity is 0).
    const std::optional<CGColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<CGColor> color);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);
    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat radius);
    // Whether the shadow takes the shape of the pixels the layer's tree draws (their alpha,
    // blurred by a Gaussian of the shadow radius as standard deviation) rather than of the
    // rounded bounds.
    bool shadowFollowsTree() const { return shadowFollowsTree_; }
    void setShadowFollowsTree(bool follows);
    // The blur over the layer's whole tree: a Gaussian of this standard deviation, in points
    // (0: sharp).
    CGFloat blurRadius() const { return blurRadius_; }
    void setBlurRadius(CGFloat radius);
    // The bitmap shown in the bounds (stretched to fill them), under the sublayers.
    const std::shared_ptr<const CGImage>& contents() const { return contents_; }
    void setContents(std::shared_ptr<const CGImage> contents);
    // Pixels per point of the contents.
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);
    // Kept for callers that set them; layers are not rasterised here.
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool v) { shouldRasterize_ = v; }
    double rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(double s) { rasterizationScale_ = s; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // A layer whose alpha masks this one (its own superlayer is this layer's).
    const std::shared_ptr<CALayer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<CALayer> mask);

    // Tree.
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayer(const std::shared_ptr<CALayer>& layer, size_t index);
    void removeFromSuperlayer();
    std::shared_ptr<CALayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CALayerDelegate>& d) { delegate_ = d; }

    // Timing (CAMediaTiming on the layer).
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t);
    double speed() const { return speed_; }
    void setSpeed(double s);
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t);
    // Converts a time of `layer`'s time line (the global media time when null) to this one's.
    double convertTimeFromLayer(double time, const CALayer* layer) const;
    double convertTimeToLayer(double time, const CALayer* layer) const;

    // Coordinates.
    CGPoint convertPointFromLayer(CGPoint point, const CALayer* layer) const;
    CGPoint convertPointToLayer(CGPoint point, const CALayer* layer) const;
    CGRect convertRectFromLayer(CGRect rect, const CALayer* layer) const;
    CGRect convertRectToLayer(CGRect rect, const CALayer* layer) const;
    // Within the bounds (min edges in, max edges out).
    bool containsPoint(CGPoint point) const;

    // Animations.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }

    // The animated copy (no sublayers), or null before the layer was first displayed. On a
    // presentation layer, modelLayer() is the layer it was made from.
    std::shared_ptr<CALayer> presentationLayer() const;
    std::shared_ptr<CALayer> modelLayer() const;
    bool isPresentationLayer() const { return isPresentation_; }
    bool hasBeenDisplayed() const { return displayed_; }

    // Animatable values by key path ("position", "position.x", "bounds", "bounds.size.width",
    // "opacity", "transform", "transform.scale", "transform.rotation.z", "backgroundColor",
    // "cornerRadius", "anchorPoint", "zPosition", "borderWidth", "borderColor", "shadowOpacity",
    // "shadowRadius", "shadowOffset", "shadowColor" and those of subclasses). Unknown key paths
    // read as empty and ignore writes.
    virtual CAValue valueForKeyPath(const std::string& keyPath) const;
    virtual void setValueForKeyPath(const std::string& keyPath, const CAValue& value);

    // The layer's content changed (text, images, state): commits on the next turn, so that
    // whoever draws the tree (the terminal screen) sees it.
    void setNeedsDisplay() { didChange(); }

    // Layout of sublayers (the delegate, i.e. the view, does the work).
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();

    // Marks this layer's tree as displayed whenever a transaction commits (a visible window).
    void setRenderRoot(bool isRoot);
    bool isRenderRoot() const { return renderRoot_; }
    // Every render root alive, in the order they became roots.
    static std::vector<std::shared_ptr<CALayer>> renderRoots();
    // Internal (transaction commit): this tree now counts as displayed.
    void markDisplayedRecursively();

    // Global media time <-> this layer's local time.
    double localTimeFromMediaTime(double mediaTime) const;
    // Infinity when some layer on the way has speed 0.
    double mediaTimeFromLocalTime(double localTime) const;

protected:
    // Subclasses copy their own model values into `copy` (made by makeEmpty()).
    virtual std::shared_ptr<CALayer> makeEmpty() const { return std::make_shared<CALayer>(); }
    virtual void copyValuesTo(CALayer& copy) const;
    // Every change of the model goes through here; `call` names the change for the main-thread
    // check.
    void didChange(const char* call = __builtin_FUNCTION());

private:
    friend class CATransaction;
    friend class AnimationScheduler;
    struct AnimationEntry {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
        bool started = false;
        bool stopped = false;
        std::vector<std::shared_ptr<CATransactionGroup>> groups;
    };
    void stopEntry(AnimationEntry& entry, bool finished);
    CGPoint toSuperlayer(CGPoint p) const;
    CGPoint fromSuperlayer(CGPoint p) const;
    // Ancestors from this layer to the root (this first).
    std::vector<const CALayer*> chain() const;

    CGRect bounds_{};
    CGPoint position_{};
    CGPoint anchorPoint_{0.5, 0.5};
    CGFloat zPosition_ = 0;
    CATransform3D transform_{};
    double opacity_ = 1;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    std::optional<CGColor> backgroundColor_;
    CGFloat cornerRadius_ = 0;
    CGFloat borderWidth_ = 0;
    CGColor borderColor_ = CGColor::black();
    std::optional<CGColor> shadowColor_ = CGColor::black();
    double shadowOpacity_ = 0;
    CGSize shadowOffset_{0, -3};
    CGFloat shadowRadius_ = 3;
    CGFloat blurRadius_ = 0;
    bool shadowFollowsTree_ = false;
    std::shared_ptr<const CGImage> contents_;
    double contentsScale_ = 1;
    bool shouldRasterize_ = false;
    double rasterizationScale_ = 1;
    std::string name_;
    std::shared_ptr<CALayer> mask_;
    std::weak_ptr<CALayer> superlayer_;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayerDelegate> delegate_;
    double beginTime_ = 0, speed_ = 1, timeOffset_ = 0;
    std::vector<AnimationEntry> animations_;
    uint64_t nextAnimationKey_ = 0;
    bool needsLayout_ = false;
    bool renderRoot_ = false;
    bool displayed_ = false;
    bool isPresentation_ = false;
    std::weak_ptr<const CALayer> model_;
};

}  // namespace platform
