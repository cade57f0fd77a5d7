#pragma once
// UIView: a rectangle of the view tree, backed by a CALayer that holds its geometry.
//
// Contract:
//  - Views are created with std::make_shared (UIView::make<T>(...) is a shorthand). A view
//    owns its subviews; its superview and window are weak back-pointers.
//  - The layer is created on first use from makeLayer() (the class's layer class), so a
//    subclass chooses its layer by overriding makeLayer(); frame values given to the
//    constructor are applied then.
//  - Moving a view between superviews calls, in order: willMoveToSuperview, willMoveToWindow
//    (whole subtree, when the window changes), the move itself, didMoveToWindow (whole subtree,
//    when the window changed), didMoveToSuperview, then didAddSubview on the new superview.
//  - setNeedsLayout marks the view; the pass runs at the next transaction commit (the next
//    main-run-loop turn) or at layoutIfNeeded: layoutSubviews top-down for every marked view.
//    A change of bounds size marks the view; adding a subview marks the superview.
//  - geometryDidChange() runs after frame, bounds, centre or transform change and
//    hiddenDidChange() after the hidden flag changes, so that views backed by something outside
//    the tree (a web view's offscreen window) can follow them.
//  - Hit testing ignores hidden views, views with user interaction disabled and views with
//    alpha below 0.01; a point must be inside a view's bounds to reach its subviews, and the
//    frontmost (last) subview wins.
//  - Key-value observation (Object::observe): "frame", "bounds", "center" (boxed geometry, see
//    NSValueGeometry.h), "hidden" and "alpha"; a window also announces "safeAreaInsets".
//  - Property changes made inside UIView::animate become CABasicAnimations on the layer from
//    the old value to the new one ("position", "bounds", "opacity", "transform",
//    "backgroundColor"); the model values change at once. A negative delay dates the animations
//    that far back: a change applied late then shows, from now on, as it would have had it been
//    applied on time.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIResponder.h"
#include "platform/ui/kit/layout/NSLayoutAnchor.h"

namespace platform {

class UIWindow;
class UIViewController;
class UIGestureRecognizer;
class UILayoutGuide;

enum class UIViewContentMode {
    ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};

enum class UIViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

enum class UILayoutConstraintAxis { Horizontal, Vertical };

// Bit set as on the platform; the curve sits in bits 16-19.
using UIViewAnimationOptions = unsigned long;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1 << 1;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1 << 2;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionRepeat = 1 << 3;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAutoreverse = 1 << 4;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3 << 16;
// Transitions sit in bits 20-23.
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionNone = 0 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromRight = 2 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlUp = 3 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlDown = 4 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCrossDissolve = 5 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromTop = 6 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromBottom = 7 << 20;

// Bit set as on the platform: what of a frame-based view stretches when its superview resizes.
using UIViewAutoresizing = unsigned long;
inline constexpr UIViewAutoresizing UIViewAutoresizingNone = 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleWidth = 1 << 1;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleHeight = 1 << 4;
inline constexpr UIViewAutoresizing UIViewAutoresizingFlexibleBottomMargin = 1 << 5;

inline constexpr double UIViewNoIntrinsicMetric = -1;
inline constexpr float UILayoutPriorityRequired = 1000;
inline constexpr float UILayoutPriorityDefaultHigh = 750;
inline constexpr float UILayoutPriorityDefaultLow = 250;

// The timing function of a view animation curve.
std::shared_ptr<CAMediaTimingFunction> timingFunctionForCurve(UIViewAnimationCurve curve);

class UIView : public UIResponder, public CALayerDelegate, public NSLayoutAnchorProvider {
public:
    explicit UIView(CGRect frame = CGRectZero);
    ~UIView() override;

    template <typename T = UIView, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
    std::shared_ptr<UIView> sharedView() { return std::static_pointer_cast<UIView>(shared_from_this()); }
    std::shared_ptr<const UIView> sharedView() const {
        return std::static_pointer_cast<const UIView>(shared_from_this());
    }

    const std::shared_ptr<CALayer>& layer() const;

    // Geometry.
    CGRect frame() const { return layer()->frame(); }
    void setFrame(CGRect frame);
    CGRect bounds() const { return layer()->bounds(); }
    void setBounds(CGRect bounds);
    CGPoint center() const { return layer()->position(); }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return layer()->affineTransform(); }
    void setTransform(const CGAffineTransform& t);

    // Appearance.
    bool isHidden() const { return layer()->isHidden(); }
    void setHidden(bool hidden);
    double alpha() const { return layer()->opacity(); }
    void setAlpha(double alpha);
    bool clipsToBounds() const { return layer()->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer()->setMasksToBounds(clips); }
    virtual std::optional<UIColor> backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<UIColor> color);
    // Own tint colour, else the superview's, else system blue.
    virtual UIColor tintColor() const;
    virtual void setTintColor(std::optional<UIColor> color);
    virtual void tintColorDidChange() {}
    UIViewContentMode contentMode() const { return contentMode_; }
    virtual void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<UIView> viewWithTag(long tag);
    // A drawing hint, kept for those that set it: nothing here draws faster for it.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

    // Limits of the text size category (names such as "UICTContentSizeCategoryL"); nothing
    // here scales with them, they are kept and described.
    const std::optional<std::string>& minimumContentSizeCategory() const { return minimumContentSizeCategory_; }
    virtual void setMinimumContentSizeCategory(std::optional<std::string> c) { minimumContentSizeCategory_ = std::move(c); }
    const std::optional<std::string>& maximumContentSizeCategory() const { return maximumContentSizeCategory_; }
    virtual void setMaximumContentSizeCategory(std::optional<std::string> c) { maximumContentSizeCategory_ = std::move(c); }
    // "" without limits, else "<min>...<max>" with the names (empty where unset).
    std::string appliedContentSizeCategoryLimitsDescription() const;

    // Accessibility names identify controls (the terminal maps keys to them).
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    virtual bool isAccessibilityElement() const { return accessibilityElement_; }
    virtual void setIsAccessibilityElement(bool v) { accessibilityElement_ = v; }

    // Hierarchy.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // The window this view is in (this view when it is a window).
    virtual std::shared_ptr<UIWindow> window() const;
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    void exchangeSubviewAtIndex(size_t index1, size_t index2);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;

    // Hooks.
    virtual void willMoveToSuperview(UIView* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* subview) {}
    virtual void willRemoveSubview(UIView* subview) {}
    virtual void geometryDidChange() {}
    virtual void hiddenDidChange() {}

    // Layout.
    void setNeedsLayout();
    void layoutIfNeeded();
    void setNeedsDisplay() { layer()->setNeedsDisplay(); }
    bool needsLayout() const { return layer()->needsLayout(); }
    virtual void layoutSubviews();
    virtual CGSize sizeThatFits(CGSize size) const;
    void sizeToFit();
    // (UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric) by default.
    virtual CGSize intrinsicContentSize() const;
    // Marks the superview for layout when constraints place this view by its intrinsic size.
    virtual void invalidateIntrinsicContentSize();
    float contentCompressionResistancePriority(UILayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority(float priority, UILayoutConstraintAxis axis);
    float contentHuggingPriority(UILayoutConstraintAxis axis) const;
    void setContentHuggingPriority(float priority, UILayoutConstraintAxis axis);

    // Auto Layout (layout/NSLayoutConstraint.h). Before layoutSubviews, a layout pass places the
    // subviews that do not translate their autoresizing mask where the active constraints say;
    // the others keep their frames, as do views in trees without constraints.
    bool translatesAutoresizingMaskIntoConstraints() const;
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    // When this view's size changes, its frame-based subviews share the change among their
    // flexible margins and sizes, in proportion to their current extents (evenly when those are
    // all zero). None by default; autoresizesSubviews is on by default.
    UIViewAutoresizing autoresizingMask() const;
    void setAutoresizingMask(UIViewAutoresizing mask);
    bool autoresizesSubviews() const;
    void setAutoresizesSubviews(bool autoresizes);
    // The constraints this view holds (active ones live at their items' nearest common ancestor).
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const;
    void addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    const std::vector<std::shared_ptr<UILayoutGuide>>& layoutGuides() const;
    void addLayoutGuide(const std::shared_ptr<UILayoutGuide>& guide);
    void removeLayoutGuide(const std::shared_ptr<UILayoutGuide>& guide);
    std::shared_ptr<UILayoutGuide> safeAreaLayoutGuide() const;
    std::shared_ptr<UILayoutGuide> layoutMarginsGuide() const;
    // 8 points on each side by default.
    UIEdgeInsets layoutMargins() const;
    void setLayoutMargins(UIEdgeInsets margins);

    // The part of the view covered by bars and rounded corners: the window's safe-area
    // insets, as far as they overlap this view (a window answers its own).
    virtual UIEdgeInsets safeAreaInsets() const;
    virtual void safeAreaInsetsDidChange() {}

    // Coordinates; a null view means the window (the root of the tree when not in a window).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;

    Value valueForKey(std::string_view key) const override;

    // Hit testing, in this view's coordinates.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event);
    virtual bool pointInside(CGPoint point, const UIEvent* event) const;

    // Gesture recognizers, in the order they were added.
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);

    // The controller whose root view this is.
    std::shared_ptr<UIViewController> viewControllerForView() const { return viewController_.lock(); }
    std::shared_ptr<UIResponder> nextResponder() const override;

    // CALayerDelegate.
    void layoutSublayersOfLayer(CALayer& layer) override;

    // Animations.
    static void animate(double duration, double delay, UIViewAnimationOptions options,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = nullptr);
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = nullptr) {
        animate(duration, 0, 0, animations, std::move(completion));
    }
    // Animates the changes as a spring released towards them (CAMediaTimingFunction's
    // springWithResponse), over the time the spring takes to settle; the options' curve is not
    // used.
    static void animateWithSpring(double response, double dampingFraction, UIViewAnimationOptions options,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = nullptr);
    static void performWithoutAnimation(const std::function<void()>& actions);
    // Changes `view` in one step shown over `duration`: the changes made by `animations` apply at
    // once, without animations of their own, and the view's layer carries a "transition"
    // animation of its opacity from before the changes to after them (every transition style is
    // shown as a cross-dissolve), timed by the options' curve. The completion runs when that
    // animation ends.
    static void transitionWithView(const std::shared_ptr<UIView>& view, double duration, UIViewAnimationOptions options,
                                   const std::function<void()>& animations,
                                   std::function<void(bool finished)> completion = nullptr);

    // A plain view the size of this one's bounds showing what this view shows now, drawn at the
    // main screen's scale (CALayerRenderer.h); laid out first when `afterUpdates`. Null when the
    // view has nothing to draw (an empty size).
    std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(bool afterUpdates);
    static bool areAnimationsEnabled();

protected:
    NSLayoutItem anchorItem() const override;
    // The layer class: override to back the view with another kind of layer.
    virtual std::shared_ptr<CALayer> makeLayer() const { return CALayer::layer(); }
    // Called when this view becomes or stops being a controller's root view.
    friend class UIViewController;
    friend class UIWindow;
    void notifySafeAreaChangedRecursively();

private:
    // `call` names the public call for the main-thread check.
    void insertSubviewInternal(const std::shared_ptr<UIView>& view, size_t index,
                               const char* call = __builtin_FUNCTION());
    void syncLayerOrder(const std::shared_ptr<UIView>& view);
    void recordAnimation(const std::string& keyPath, const CAValue& from, const CAValue& to);
    static void callWillMoveToWindow(UIView& view, UIWindow* window);
    static void callDidMoveToWindow(UIView& view);
    // Auto Layout hooks (layout/UIViewAutoLayout.cpp).
    struct AutoLayout;
    AutoLayout& autoLayout() const;
    void noteLayoutInputChanged() const;
    void resizeSubviewsWithOldSize(CGSize oldSize);
    void removeConstraintsReachingInto(UIView& oldSuperview);
    void tearDownAutoLayout();
    mutable std::unique_ptr<AutoLayout> autoLayout_;

    mutable std::shared_ptr<CALayer> layer_;
    CGRect initialFrame_;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    std::weak_ptr<UIViewController> viewController_;
    std::optional<UIColor> backgroundColor_;
    std::optional<UIColor> tintColor_;
    UIViewContentMode contentMode_ = UIViewContentMode::ScaleToFill;
    long tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool opaque_ = true;
    std::string accessibilityIdentifier_, accessibilityLabel_;
    std::optional<std::string> minimumContentSizeCategory_, maximumContentSizeCategory_;
    bool accessibilityElement_ = false;
    float compressionH_ = UILayoutPriorityDefaultHigh, compressionV_ = UILayoutPriorityDefaultHigh;
    float huggingH_ = UILayoutPriorityDefaultLow, huggingV_ = UILayoutPriorityDefaultLow;
};

}  // namespace platform
