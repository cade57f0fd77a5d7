// UIView's side of Auto Layout: the constraints and guides a view holds, and the hooks through
// which the view tree tells the engine what changed.

#include <algorithm>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/LayoutEngine.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"
#include "platform/ui/kit/layout/ViewAutoLayoutState.h"

namespace platform {

namespace {
// Returned by reference for views without layout state, so they have to outlive the call.
const std::vector<std::shared_ptr<NSLayoutConstraint>> kNoConstraints;
const std::vector<std::shared_ptr<UILayoutGuide>> kNoGuides;
}  // namespace

// Callable from const methods, since even a getter such as safeAreaLayoutGuide() may have to make
// the state. Plain readers test autoLayout_ instead and fall back to the defaults, so asking a
// view does not allocate.
UIView::AutoLayout& UIView::autoLayout() const {
    if (!autoLayout_) autoLayout_ = std::make_unique<AutoLayout>();
    return *autoLayout_;
}

void UIView::noteLayoutInputChanged() const {
    if (auto* engine = layout::LayoutEngine::existing()) engine->noteChange(this);
}

NSLayoutItem UIView::anchorItem() const { return NSLayoutItem(std::const_pointer_cast<UIView>(sharedView())); }

bool UIView::translatesAutoresizingMaskIntoConstraints() const { return !autoLayout_ || autoLayout_->translates; }

void UIView::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    // Compared through the getter, so setting true on a view that has no state returns before any
    // is made.
    if (translatesAutoresizingMaskIntoConstraints() == translates) return;
    autoLayout().translates = translates;
    noteLayoutInputChanged();
    if (auto s = superview()) s->setNeedsLayout();
}

const std::vector<std::shared_ptr<NSLayoutConstraint>>& UIView::constraints() const {
    return autoLayout_ ? autoLayout_->constraints : kNoConstraints;
}

void UIView::addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    if (!constraint) return;
    // A constraint has one holder at a time. Adding it again to the same view does nothing, which
    // keeps the list free of duplicates, and adding it to another view first takes it out of the
    // old holder's list and out of the engine.
    if (auto holder = constraint->holder_.lock()) {
        if (holder.get() == this) return;
        holder->removeConstraint(constraint);
    }
    autoLayout().constraints.push_back(constraint);
    constraint->holder_ = std::static_pointer_cast<UIView>(sharedView());
    layout::LayoutEngine::shared().add(*constraint);
    constraint->markItemsForLayout();
}

void UIView::addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    // Iterates over a copy because the argument may be another view's constraints(), and each
    // addConstraint() erases from that list while moving the constraint here.
    for (auto& c : std::vector(constraints)) addConstraint(c);
}

void UIView::removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint) {
    if (!constraint || !autoLayout_) return;
    auto& list = autoLayout_->constraints;
    auto it = std::find(list.begin(), list.end(), constraint);
    if (it == list.end()) return;
    // The argument may refer to the very element being erased. After erase() such a reference
    // would name the next constraint or nothing, so the rest of the method uses this copy, which
    // also keeps the object alive.
    auto keep = constraint;
    list.erase(it);
    keep->holder_.reset();
    layout::LayoutEngine::shared().remove(*keep);
    keep->markItemsForLayout();
}

// A copy, since callers pass constraints() itself.
void UIView::removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    for (auto& c : std::vector(constraints)) removeConstraint(c);
}

const std::vector<std::shared_ptr<UILayoutGuide>>& UIView::layoutGuides() const {
    return autoLayout_ ? autoLayout_->guides : kNoGuides;
}

void UIView::addLayoutGuide(const std::shared_ptr<UILayoutGuide>& guide) {
    if (!guide || guide->owningView().get() == this) return;
    // Has to run before the new owner is set, because removal clears owningView_.
    if (auto old = guide->owningView()) old->removeLayoutGuide(guide);
    guide->owningView_ = std::static_pointer_cast<UIView>(sharedView());
    autoLayout().guides.push_back(guide);
}

void UIView::removeLayoutGuide(const std::shared_ptr<UILayoutGuide>& guide) {
    if (!guide || !autoLayout_) return;
    auto& list = autoLayout_->guides;
    auto it = std::find(list.begin(), list.end(), guide);
    if (it == list.end()) return;
    list.erase(it);
    guide->owningView_.reset();
    if (auto* engine = layout::LayoutEngine::existing()) engine->noteChange(this);
}

namespace {
// Makes the guide on first request and returns the same object afterwards. `slot` refers into the
// owner's AutoLayout state, which stays in place while addLayoutGuide() runs because the state is
// already allocated by then.
std::shared_ptr<UILayoutGuide> systemGuide(std::shared_ptr<UILayoutGuide>& slot, UILayoutGuide::Kind kind,
                                           const std::shared_ptr<UIView>& owner) {
    if (!slot) {
        slot = std::make_shared<UILayoutGuide>(kind);
        slot->setIdentifier(kind == UILayoutGuide::Kind::SafeArea ? "UIViewSafeAreaLayoutGuide"
                                                                  : "UIViewLayoutMarginsGuide");
        owner->addLayoutGuide(slot);
    }
    return slot;
}
}  // namespace

std::shared_ptr<UILayoutGuide> UIView::safeAreaLayoutGuide() const {
    auto self = std::const_pointer_cast<UIView>(sharedView());
    return systemGuide(autoLayout().safeArea, UILayoutGuide::Kind::SafeArea, self);
}

std::shared_ptr<UILayoutGuide> UIView::layoutMarginsGuide() const {
    auto self = std::const_pointer_cast<UIView>(sharedView());
    return systemGuide(autoLayout().margins, UILayoutGuide::Kind::Margins, self);
}

UIEdgeInsets UIView::layoutMargins() const {
    // The fallback has to equal the default in UIView::AutoLayout; otherwise the margins would
    // change as soon as anything else created the state.
    return autoLayout_ ? autoLayout_->layoutMargins : UIEdgeInsetsMake(8, 8, 8, 8);
}

void UIView::setLayoutMargins(UIEdgeInsets margins) {
    autoLayout().layoutMargins = margins;
    noteLayoutInputChanged();
    setNeedsLayout();
}

// A view leaving `oldSuperview` takes with it the constraints that ancestors hold between it
// (or its subviews) and views it leaves behind.
void UIView::removeConstraintsReachingInto(UIView& oldSuperview) {
    // Without an engine there is nothing to take out of it, so the walk up the ancestors is
    // skipped.
    if (!layout::LayoutEngine::existing()) return;
    for (auto ancestor = oldSuperview.sharedView(); ancestor; ancestor = ancestor->superview()) {
        if (!ancestor->autoLayout_) continue;
        // A copy, since removeConstraint() erases from the live list during the loop.
        auto list = ancestor->autoLayout_->constraints;
        for (auto& c : list) {
            for (const NSLayoutItem* item : {&c->firstItem(), &c->secondItem()}) {
                auto owner = item->owningView();
                // One item inside the leaving view is enough, so a constraint an ancestor holds
                // between two of its subviews goes as well. Constraints held by the leaving view
                // itself are not touched, as only the old superview and its ancestors are
                // searched.
                if (owner && owner->isDescendantOfView(this)) {
                    ancestor->removeConstraint(c);
                    // Stops at the first match, since the constraint is already removed when its
                    // second item would match too.
                    break;
                }
            }
        }
    }
}

// Drops everything at once without going through removeConstraint(), so the items of these
// constraints are not marked for layout.
void UIView::tearDownAutoLayout() {
    if (autoLayout_) {
        auto list = std::move(autoLayout_->constraints);
        autoLayout_->constraints.clear();
        for (auto& c : list) {
            c->holder_.reset();
            if (auto* engine = layout::LayoutEngine::existing()) engine->remove(*c);
        }
        // Guides are shared and may outlive the view. Without an owner their layoutFrame() is the
        // zero rectangle.
        for (auto& g : autoLayout_->guides) g->owningView_.reset();
    }
    // Done even without layout state, as constraints held by other views can mention this one.
    if (auto* engine = layout::LayoutEngine::existing()) engine->forget(this);
}

}  // namespace platform
