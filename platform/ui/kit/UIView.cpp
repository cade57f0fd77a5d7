/*
 * Implements views on top of layers: geometry, opacity and visibility live in the layer, and the
 * setters write there, record an animation when one is being described, and send change notices.
 * Animation blocks push a context on a shared stack, and recordAnimation reads the innermost one.
 * Changes to the tree keep the subview list, the link to the parent and the layer order in step,
 * with the "will" hooks before the change and the "did" hooks after it. Layout is marked on the
 * layer, which calls back into layoutSublayersOfLayer to run the pass.
 */
#include "platform/ui/kit/UIView.h"

#include <algorithm>

#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/NSValueGeometry.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/layout/LayoutEngine.h"
#include "platform/ui/kit/layout/ViewAutoLayoutState.h"

namespace platform {

namespace {
// One entry for each animation block that is running. A block of zero duration has enabled off, so
// changes inside it take effect at once even when it is nested in a block that animates.
struct AnimationContext {
    double duration = 0;
    double delay = 0;
    UIViewAnimationOptions options = 0;
    bool enabled = true;
    // In place of the options' curve (a spring).
    std::shared_ptr<CAMediaTimingFunction> timing;
};
std::vector<AnimationContext>& animationStack() {
    static std::vector<AnimationContext> stack;
    return stack;
}
// A switch over all the blocks on the stack, turned off by performWithoutAnimation.
bool animationsEnabledFlag = true;
}  // namespace

// The curve is cut from four bits of the options and may be a value the enum does not name; such
// values also reach the last return and ease in and out.
std::shared_ptr<CAMediaTimingFunction> timingFunctionForCurve(UIViewAnimationCurve curve) {
    switch (curve) {
        case UIViewAnimationCurve::EaseIn: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
        case UIViewAnimationCurve::EaseOut: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
        case UIViewAnimationCurve::Linear: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
        case UIViewAnimationCurve::EaseInOut: break;
    }
    return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
}

// Only keeps the frame. The layer is made on first use, because during construction no shared
// pointer to the view exists yet and it could not be set as the layer's delegate.
UIView::UIView(CGRect frame) : initialFrame_(frame) {}

UIView::~UIView() {
    tearDownAutoLayout();
    // A subview that someone else still owns outlives this view, so its link to the parent is
    // cleared.
    for (auto& sub : subviews_) sub->superview_.reset();
}

const std::shared_ptr<CALayer>& UIView::layer() const {
    if (!layer_) {
        layer_ = makeLayer();
        layer_->setFrame(initialFrame_);
    }
    // Tried again on each call until it succeeds: if the layer was first asked for inside a
    // constructor, there was no shared pointer to hand over. Without the delegate the layer could
    // not call the view back for layout.
    if (!layer_->delegate()) {
        auto self = std::const_pointer_cast<UIView>(std::static_pointer_cast<const UIView>(weak_from_this().lock()));
        if (self) layer_->setDelegate(std::static_pointer_cast<CALayerDelegate>(self));
    }
    return layer_;
}

// Called after the layer has its new value, with the value from before. The animation only shows
// the way there; the layer's own value is already final.
void UIView::recordAnimation(const std::string& keyPath, const CAValue& from, const CAValue& to) {
    auto& stack = animationStack();
    if (stack.empty() || !animationsEnabledFlag || !stack.back().enabled) return;
    // Interpolating at 0 and at 1 gives the two ends. If they are equal there is nothing to show,
    // and adding an animation would needlessly replace one already running under the same key.
    if (from.index() == to.index() && CAValueInterpolate(from, to, 0) == CAValueInterpolate(from, to, 1)) return;
    const auto& ctx = stack.back();
    auto anim = CABasicAnimation::animationWithKeyPath(keyPath);
    anim->setFromValue(from);
    anim->setToValue(to);
    anim->setDuration(ctx.duration);
    // The context's own timing wins over the curve, which sits in bits 16 to 19 of the options:
    // 0x20000 gives curve 2.
    anim->setTimingFunction(ctx.timing ? ctx.timing
                                       : timingFunctionForCurve(static_cast<UIViewAnimationCurve>((ctx.options >> 16) & 0xF)));
    if (ctx.delay != 0) {
        // Begin times are in the layer's local time, so the current media time is converted before
        // the delay is added.
        anim->setBeginTime(layer()->localTimeFromMediaTime(CACurrentMediaTime()) + ctx.delay);
        // The layer already holds the end value, so without the backwards fill it would show the
        // end during the delay and then jump back to the start.
        if (ctx.delay > 0) anim->setFillMode(kCAFillModeBackwards);
    }
    if (ctx.options & UIViewAnimationOptionRepeat) anim->setRepeatCount(kCAInfiniteRepeatCount);
    anim->setAutoreverses((ctx.options & UIViewAnimationOptionAutoreverse) != 0);
    layer()->addAnimation(anim, keyPath);
}

namespace {
// The value an animation should start from. With BeginFromCurrentState it is what the presentation
// layer shows, so that a change in the middle of an animation does not jump. Setters must call
// this before they write to the layer.
CAValue currentValue(const CALayer& layer, const std::string& keyPath) {
    auto& stack = animationStack();
    if (!stack.empty() && (stack.back().options & UIViewAnimationOptionBeginFromCurrentState))
        if (auto p = layer.presentationLayer()) return p->valueForKeyPath(keyPath);
    return layer.valueForKeyPath(keyPath);
}
}  // namespace

// The layer turns a frame into a position and bounds, so those two are animated and there is no
// animation of "frame" itself.
void UIView::setFrame(CGRect frame) {
    SONVALE_UI_ENTRY_POINT("UIView");
    willChangeValue("frame");
    const CAValue oldPosition = currentValue(*layer(), "position");
    const CAValue oldBounds = currentValue(*layer(), "bounds");
    const CGSize oldSize = bounds().size;
    layer()->setFrame(frame);
    recordAnimation("position", oldPosition, layer()->position());
    recordAnimation("bounds", oldBounds, layer()->bounds());
    // A plain move leaves the subviews alone. A change of size asks for layout, and the subviews
    // are resized from the old size, which is why it was saved before the layer changed.
    if (!(oldSize == bounds().size)) {
        setNeedsLayout();
        resizeSubviewsWithOldSize(oldSize);
        notifySafeAreaChangedRecursively();
    }
    didChangeValue("frame");
    noteLayoutInputChanged();
    geometryDidChange();
}

void UIView::setBounds(CGRect b) {
    SONVALE_UI_ENTRY_POINT("UIView");
    willChangeValue("bounds");
    const CAValue old = currentValue(*layer(), "bounds");
    const CGSize oldSize = bounds().size;
    layer()->setBounds(b);
    recordAnimation("bounds", old, layer()->bounds());
    // Only the size counts here. Going from origin (0, 0) to (0, 100) at the same size, as a
    // scroll view does to move its content, asks for no layout and resizes nothing.
    if (!(oldSize == b.size)) {
        setNeedsLayout();
        resizeSubviewsWithOldSize(oldSize);
    }
    didChangeValue("bounds");
    noteLayoutInputChanged();
    geometryDidChange();
}

void UIView::setCenter(CGPoint c) {
    SONVALE_UI_ENTRY_POINT("UIView");
    willChangeValue("center");
    const CAValue old = currentValue(*layer(), "position");
    layer()->setPosition(c);
    recordAnimation("position", old, c);
    didChangeValue("center");
    noteLayoutInputChanged();
    geometryDidChange();
}

void UIView::setTransform(const CGAffineTransform& t) {
    SONVALE_UI_ENTRY_POINT("UIView");
    const CAValue old = currentValue(*layer(), "transform");
    layer()->setAffineTransform(t);
    // The end value is read back from the layer so that both ends are the same kind of value,
    // which recordAnimation checks before comparing them.
    recordAnimation("transform", old, layer()->transform());
    geometryDidChange();
}

void UIView::setHidden(bool hidden) {
    SONVALE_UI_ENTRY_POINT("UIView");
    // Setting the same value again sends no notices and does not reach hiddenDidChange.
    if (hidden == isHidden()) return;
    willChangeValue("hidden");
    layer()->setHidden(hidden);
    didChangeValue("hidden");
    hiddenDidChange();
}

void UIView::setAlpha(double a) {
    SONVALE_UI_ENTRY_POINT("UIView");
    willChangeValue("alpha");
    const CAValue old = currentValue(*layer(), "opacity");
    layer()->setOpacity(a);
    recordAnimation("opacity", old, a);
    didChangeValue("alpha");
}

void UIView::setBackgroundColor(std::optional<UIColor> color) {
    const CAValue old = currentValue(*layer(), "backgroundColor");
    backgroundColor_ = color;
    layer()->setBackgroundColor(color ? std::optional<CGColor>(color->cgColor()) : std::nullopt);
    // Clearing the colour leaves no end value to animate to, so it takes effect at once.
    if (color) recordAnimation("backgroundColor", old, color->cgColor());
}

// The view's own tint, else that of the nearest ancestor that has one, else system blue.
UIColor UIView::tintColor() const {
    if (tintColor_) return *tintColor_;
    if (auto s = superview()) return s->tintColor();
    return UIColor::systemBlue();
}

void UIView::setTintColor(std::optional<UIColor> color) {
    tintColor_ = color;
    // Goes down the tree but stops at subviews with a tint of their own, since what they and the
    // views below them inherit has not changed.
    std::function<void(UIView&)> notify = [&](UIView& v) {
        v.tintColorDidChange();
        for (auto& s : v.subviews_)
            if (!s->tintColor_) notify(*s);
    };
    notify(*this);
}

Value UIView::valueForKey(std::string_view key) const {
    if (key == "frame") return valueWithCGRect(frame());
    if (key == "bounds") return valueWithCGRect(bounds());
    if (key == "center") return valueWithCGPoint(center());
    if (key == "hidden") return isHidden();
    if (key == "alpha") return alpha();
    return UIResponder::valueForKey(key);
}

// Empty without limits; with only a maximum, the text begins with the dots.
std::string UIView::appliedContentSizeCategoryLimitsDescription() const {
    if (!minimumContentSizeCategory_ && !maximumContentSizeCategory_) return {};
    return minimumContentSizeCategory_.value_or("") + "..." + maximumContentSizeCategory_.value_or("");
}

// Searches depth first, the view itself before its subviews and those from back to front, and
// returns the first match.
std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    if (tag_ == tag) return sharedView();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(tag)) return found;
    return nullptr;
}

// Climbs the superviews. This version has no window of its own to give, so a result other than
// null comes from an override further up.
std::shared_ptr<UIWindow> UIView::window() const {
    auto s = superview();
    return s ? s->window() : nullptr;
}

void UIView::callWillMoveToWindow(UIView& view, UIWindow* window) {
    view.willMoveToWindow(window);
    // A copy, because the hooks may add or remove subviews while the loop runs.
    auto subs = view.subviews_;
    for (auto& s : subs) callWillMoveToWindow(*s, window);
}

void UIView::callDidMoveToWindow(UIView& view) {
    view.didMoveToWindow();
    view.safeAreaInsetsDidChange();
    // Its safe area is now the new window's: views pinned to its guide before it came (a
    // presented controller's close button) move even when no frame changes.
    view.noteLayoutInputChanged();
    if (view.autoLayout_ && view.autoLayout_->safeArea) view.setNeedsLayout();
    auto subs = view.subviews_;
    for (auto& s : subs) callDidMoveToWindow(*s);
}

// Makes the layer order follow subviews_, in which the view must already have its new place. The
// subview index cannot serve as the sublayer index, since the layer may also hold sublayers that
// belong to no view.
void UIView::syncLayerOrder(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    const auto& me = layer();
    // Place the layer just below the next sibling view's layer, or on top.
    for (auto next = it + 1; next != subviews_.end(); ++next) {
        const auto& sibling = (*next)->layer();
        const auto& subs = me->sublayers();
        auto pos = std::find(subs.begin(), subs.end(), sibling);
        if (pos != subs.end()) {
            view->layer()->removeFromSuperlayer();
            // Searched again because taking the layer out may have shifted the sibling: with the
            // view's layer at 0 and the sibling at 2, the sibling is now at 1.
            const auto& subs2 = me->sublayers();
            auto pos2 = std::find(subs2.begin(), subs2.end(), sibling);
            me->insertSublayer(view->layer(), static_cast<size_t>(pos2 - subs2.begin()));
            return;
        }
    }
    // No later sibling has its layer here, so this one goes on top.
    me->addSublayer(view->layer());
}

// The methods that add or reorder a single subview end here. Null, the view itself and its
// ancestors are refused, as the last two would make a loop in the tree.
void UIView::insertSubviewInternal(const std::shared_ptr<UIView>& view, size_t index, const char* call) {
    MainThreadChecker::Entry entry("UIView", call);
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    // The caller's reference may point into a list that changes below, and the old parent may hold
    // the last other owner.
    auto keep = view;
    auto oldSuper = view->superview();
    if (oldSuper.get() == this) {
        auto& subs = subviews_;
        auto it = std::find(subs.begin(), subs.end(), keep);
        const size_t current = static_cast<size_t>(it - subs.begin());
        subs.erase(it);
        // The index was counted with the view still in the list. Moving A above B in A, B, C asks
        // for index 2, which becomes 1 once A is out, giving B, A, C.
        if (index > current) index--;
        index = std::min(index, subs.size());
        subs.insert(subs.begin() + static_cast<long>(index), keep);
        syncLayerOrder(keep);
        return;
    }
    // Both windows are read before anything moves; afterwards the old one could no longer be
    // found. The window hooks run only when the two differ.
    auto oldWindow = keep->window();
    auto newWindow = window();
    const bool windowChanges = oldWindow != newWindow;
    keep->willMoveToSuperview(this);
    if (windowChanges) callWillMoveToWindow(*keep, newWindow.get());
    if (oldSuper) {
        keep->removeConstraintsReachingInto(*oldSuper);
        // The old parent is told while the view is still in its list. UIStackView uses this hook
        // to drop the view from its arranged ones.
        oldSuper->willRemoveSubview(keep.get());
        auto& os = oldSuper->subviews_;
        os.erase(std::remove(os.begin(), os.end(), keep), os.end());
    }
    // Limited only now, because the hooks above run other code that may have changed the list.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<long>(index), keep);
    keep->superview_ = sharedView();
    keep->noteLayoutInputChanged();
    syncLayerOrder(keep);
    if (windowChanges) callDidMoveToWindow(*keep);
    keep->didMoveToSuperview();
    didAddSubview(keep.get());
    // Without a tint of its own the view now inherits from a new parent, so its colour may be
    // different.
    if (!keep->tintColor_) keep->tintColorDidChange();
    setNeedsLayout();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubviewInternal(view, subviews_.size()); }

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, size_t index) {
    insertSubviewInternal(view, index);
}

// If the sibling is not a subview here, the view goes on top; insertSubviewBelow puts it at the
// back in that case.
void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubviewInternal(view, it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1);
}

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    insertSubviewInternal(view, it == subviews_.end() ? 0 : static_cast<size_t>(it - subviews_.begin()));
}

// Only reorders: a view that belongs to another parent is left there, not adopted.
void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    if (view && view->superview().get() == this) insertSubviewInternal(view, subviews_.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    if (view && view->superview().get() == this) insertSubviewInternal(view, 0);
}

void UIView::exchangeSubviewAtIndex(size_t i, size_t j) {
    if (i >= subviews_.size() || j >= subviews_.size() || i == j) return;
    std::swap(subviews_[i], subviews_[j]);
    // The list is swapped first because syncLayerOrder reads the new neighbours from it.
    syncLayerOrder(subviews_[i]);
    syncLayerOrder(subviews_[j]);
}

void UIView::removeFromSuperview() {
    SONVALE_UI_ENTRY_POINT("UIView");
    auto parent = superview();
    if (!parent) return;
    // The parent's list may hold the last owner, and the hooks below still need the view after it
    // is erased there.
    auto keep = sharedView();
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) callWillMoveToWindow(*this, nullptr);
    removeConstraintsReachingInto(*parent);
    // Must come before the erase, so that the parent's override still finds the view among its
    // subviews.
    parent->willRemoveSubview(this);
    auto& subs = parent->subviews_;
    subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
    superview_.reset();
    noteLayoutInputChanged();
    layer()->removeFromSuperlayer();
    // The parent link is already cleared, so the hooks find no window and zero safe-area insets.
    if (oldWindow) callDidMoveToWindow(*this);
    didMoveToSuperview();
    parent->setNeedsLayout();
}

// A view counts as its own descendant. The walk goes up from this view, so it costs the depth of
// the tree, not its size.
bool UIView::isDescendantOfView(const UIView* view) const {
    if (!view) return false;
    for (auto v = sharedView(); v; v = v->superview())
        if (v.get() == view) return true;
    return false;
}

void UIView::setNeedsLayout() { layer()->setNeedsLayout(); }

void UIView::layoutIfNeeded() {
    SONVALE_UI_ENTRY_POINT("UIView");
    layer()->layoutIfNeeded();
}

void UIView::layoutSubviews() {}

// The layer calls this for its layout pass. Constraints set their frames first, so that an
// override of layoutSubviews sees them and has the last word, and the controller is called before
// and after. The locked pointer keeps the controller alive throughout.
void UIView::layoutSublayersOfLayer(CALayer&) {
    auto controller = viewController_.lock();
    if (controller) controller->viewWillLayoutSubviews();
    if (auto* engine = layout::LayoutEngine::existing()) engine->layoutSubviews(*this);
    layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
}

CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

// Keeps the frame's origin, so the view grows or shrinks to the right and downwards. The base
// sizeThatFits answers with the present size, so a subclass has to override it for this to have an
// effect.
void UIView::sizeToFit() {
    const CGSize s = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = s;
    setFrame(f);
}

CGSize UIView::intrinsicContentSize() const { return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric}; }

// Only views that constraints place by their intrinsic size ask for a new layout: frame-based
// ones keep the layout passes they had.
void UIView::invalidateIntrinsicContentSize() {
    auto* engine = layout::LayoutEngine::existing();
    if (!engine || !engine->noteIntrinsicChange(this)) return;
    if (auto s = superview()) s->setNeedsLayout();
}

float UIView::contentCompressionResistancePriority(UILayoutConstraintAxis axis) const {
    return axis == UILayoutConstraintAxis::Horizontal ? compressionH_ : compressionV_;
}
void UIView::setContentCompressionResistancePriority(float p, UILayoutConstraintAxis axis) {
    (axis == UILayoutConstraintAxis::Horizontal ? compressionH_ : compressionV_) = p;
    if (auto* engine = layout::LayoutEngine::existing()) engine->noteIntrinsicChange(this);
}
float UIView::contentHuggingPriority(UILayoutConstraintAxis axis) const {
    return axis == UILayoutConstraintAxis::Horizontal ? huggingH_ : huggingV_;
}
void UIView::setContentHuggingPriority(float p, UILayoutConstraintAxis axis) {
    (axis == UILayoutConstraintAxis::Horizontal ? huggingH_ : huggingV_) = p;
    if (auto* engine = layout::LayoutEngine::existing()) engine->noteIntrinsicChange(this);
}

// Measures in window coordinates how far the view reaches past the safe area on each edge. If the
// window is 800 high with a top inset of 50, a view from y = 20 to y = 300 gets a top of 30 and a
// bottom of 0. Outside a window the insets are zero.
UIEdgeInsets UIView::safeAreaInsets() const {
    auto w = window();
    if (!w) return UIEdgeInsetsZero;
    const CGRect safe = UIEdgeInsetsInsetRect(w->bounds(), w->safeAreaInsets());
    const CGRect mine = convertRectToView(bounds(), nullptr);
    UIEdgeInsets i;
    i.top = std::max(0.0, CGRectGetMinY(safe) - CGRectGetMinY(mine));
    i.left = std::max(0.0, CGRectGetMinX(safe) - CGRectGetMinX(mine));
    i.bottom = std::max(0.0, CGRectGetMaxY(mine) - CGRectGetMaxY(safe));
    i.right = std::max(0.0, CGRectGetMaxX(mine) - CGRectGetMaxX(safe));
    return i;
}

// A subview's insets depend on where it lies in the window, so the whole tree below is told as
// well. Without a window there is nothing to tell.
void UIView::notifySafeAreaChangedRecursively() {
    if (!window()) return;
    safeAreaInsetsDidChange();
    noteLayoutInputChanged();
    // Views pinned to the safe-area guide move even when no frame changes.
    if (autoLayout_ && autoLayout_->safeArea) setNeedsLayout();
    for (auto& s : subviews_) s->notifySafeAreaChangedRecursively();
}

// A null view stands for the window. If there is no window either, a null layer is passed on; the
// other three conversions work the same way.
CGPoint UIView::convertPointToView(CGPoint p, const UIView* view) const {
    const CALayer* target = view ? view->layer().get() : nullptr;
    if (!view)
        if (auto w = window()) target = w->layer().get();
    return layer()->convertPointToLayer(p, target);
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* view) const {
    const CALayer* source = view ? view->layer().get() : nullptr;
    if (!view)
        if (auto w = window()) source = w->layer().get();
    return layer()->convertPointFromLayer(p, source);
}

CGRect UIView::convertRectToView(CGRect r, const UIView* view) const {
    const CALayer* target = view ? view->layer().get() : nullptr;
    if (!view)
        if (auto w = window()) target = w->layer().get();
    return layer()->convertRectToLayer(r, target);
}

CGRect UIView::convertRectFromView(CGRect r, const UIView* view) const {
    const CALayer* source = view ? view->layer().get() : nullptr;
    if (!view)
        if (auto w = window()) source = w->layer().get();
    return layer()->convertRectFromLayer(r, source);
}

// The point is in this view's own coordinates. Subviews are asked from last to first, as the last
// is drawn on top, and a point outside the bounds is not offered to them even where they reach
// beyond. The view itself is the answer when no subview takes the point.
std::shared_ptr<UIView> UIView::hitTest(CGPoint point, const UIEvent* event) {
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;
        const CGPoint p = sub->convertPointFromView(point, this);
        if (auto hit = sub->hitTest(p, event)) return hit;
    }
    return sharedView();
}

bool UIView::pointInside(CGPoint point, const UIEvent*) const { return CGRectContainsPoint(bounds(), point); }

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& r) {
    if (!r) return;
    // A recognizer belongs to one view at a time, so it leaves the old one first. Adding it twice
    // to the same view keeps a single entry.
    if (auto old = r->view(); old && old.get() != this) old->removeGestureRecognizer(r);
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), r) == gestureRecognizers_.end())
        gestureRecognizers_.push_back(r);
    r->setView(sharedView());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& r) {
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), r);
    // A recognizer that is not in the list may belong to another view, so its view must not be
    // cleared here.
    if (it == gestureRecognizers_.end()) return;
    gestureRecognizers_.erase(it);
    r->setView(nullptr);
}

// A view with a controller passes events to the controller instead of straight to its superview.
std::shared_ptr<UIResponder> UIView::nextResponder() const {
    if (auto vc = viewController_.lock()) return vc;
    return superview();
}

void UIView::animate(double duration, double delay, UIViewAnimationOptions options,
                     const std::function<void()>& animations, std::function<void(bool)> completion) {
    CATransaction::begin();
    CATransaction::setAnimationDuration(duration);
    // Set before the block runs, because a transaction's completion waits for the animations added
    // after it. It is told true in every case.
    if (completion) CATransaction::setCompletionBlock([completion] { completion(true); });
    // The setters called by the block find this context on top of the stack. It must be popped
    // before returning, or later changes outside the block would animate too.
    animationStack().push_back({duration, delay, options, duration > 0, nullptr});
    if (animations) animations();
    animationStack().pop_back();
    CATransaction::commit();
}

void UIView::animateWithSpring(double response, double dampingFraction, UIViewAnimationOptions options,
                               const std::function<void()>& animations, std::function<void(bool)> completion) {
    auto spring = CAMediaTimingFunction::springWithResponse(response, dampingFraction);
    // The length follows from the spring: the time it takes to settle. If no spring comes back,
    // the duration is 0 and the changes take effect at once.
    const double duration = spring->isSpring() ? spring->settlingDuration() : 0;
    CATransaction::begin();
    CATransaction::setAnimationDuration(duration);
    if (completion) CATransaction::setCompletionBlock([completion] { completion(true); });
    animationStack().push_back({duration, 0, options, duration > 0, spring});
    if (animations) animations();
    animationStack().pop_back();
    CATransaction::commit();
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    const bool was = animationsEnabledFlag;
    animationsEnabledFlag = false;
    if (actions) actions();
    // Restores the earlier state rather than true, so that a nested call does not turn animations
    // back on for the rest of the outer one.
    animationsEnabledFlag = was;
}

bool UIView::areAnimationsEnabled() { return animationsEnabledFlag; }

}  // namespace platform
