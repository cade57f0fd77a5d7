/*
 * Carries a constraint through its life: building it from two weakly held items, attaching it to a
 * view, changing its constant or priority, and printing it. Activation finds the views that own
 * both items, takes their nearest common ancestor and hands the constraint to that view; holder_
 * is what isActive() tests from then on. A change to an active constraint goes through changed(),
 * which enters it in the layout engine again and marks views for layout.
 */
#include "platform/ui/kit/layout/NSLayoutConstraint.h"

#include <cstdio>

#include "platform/foundation/Log.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/LayoutEngine.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"

namespace platform {

namespace {

const Logger& logger() {
    static const Logger log("platform.ui", "LayoutConstraints");
    return log;
}

const char* attributeName(NSLayoutAttribute a) {
    switch (a) {
        case NSLayoutAttribute::Left: return "left";
        case NSLayoutAttribute::Right: return "right";
        case NSLayoutAttribute::Top: return "top";
        case NSLayoutAttribute::Bottom: return "bottom";
        case NSLayoutAttribute::Leading: return "leading";
        case NSLayoutAttribute::Trailing: return "trailing";
        case NSLayoutAttribute::Width: return "width";
        case NSLayoutAttribute::Height: return "height";
        case NSLayoutAttribute::CenterX: return "centerX";
        case NSLayoutAttribute::CenterY: return "centerY";
        case NSLayoutAttribute::NotAnAttribute: break;
    }
    return "notAnAttribute";
}

// %g keeps six significant digits and drops trailing zeros: 8.0 prints as 8, and 1234567 as
// 1.23457e+06. The text is for reading, not for parsing back.
std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// The address is appended so that two items with the same name can be told apart. An item that was
// never given and one whose target has died both print as nil.
std::string itemName(const NSLayoutItem& item) {
    const void* address = nullptr;
    std::string name = "nil";
    if (auto v = item.view()) {
        address = v.get();
        name = v->accessibilityIdentifier().empty() ? v->className() : v->accessibilityIdentifier();
    } else if (auto g = item.guide()) {
        address = g.get();
        name = g->identifier().empty() ? g->className() : g->identifier();
    }
    if (!address) return name;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, ":%p", address);
    return name + buffer;
}

// Climbs from a until a view has b below it, so the first hit is the lowest shared view. With one
// side missing the other is returned, which puts a fixed width, for example, on the item's own
// view. Views in separate trees give null.
std::shared_ptr<UIView> nearestCommonAncestor(const std::shared_ptr<UIView>& a, const std::shared_ptr<UIView>& b) {
    if (!a) return b;
    if (!b) return a;
    for (auto v = a; v; v = v->superview())
        if (b->isDescendantOfView(v.get())) return v;
    return nullptr;
}

}  // namespace

std::shared_ptr<UIView> NSLayoutItem::owningView() const {
    if (auto v = view()) return v;
    if (auto g = guide()) return g->owningView();
    return nullptr;
}

// Compares the live targets, not the weak pointers, so an item whose target has died is the same
// as an empty one.
bool NSLayoutItem::isSame(const NSLayoutItem& other) const {
    return view() == other.view() && guide() == other.guide();
}

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem(
    NSLayoutItem item1, NSLayoutAttribute attribute1, NSLayoutRelation relation, NSLayoutItem item2,
    NSLayoutAttribute attribute2, double multiplier, double constant) {
    return std::make_shared<NSLayoutConstraint>(std::move(item1), attribute1, relation, std::move(item2), attribute2,
                                                multiplier, constant);
}

NSLayoutConstraint::NSLayoutConstraint(NSLayoutItem item1, NSLayoutAttribute attribute1, NSLayoutRelation relation,
                                       NSLayoutItem item2, NSLayoutAttribute attribute2, double multiplier,
                                       double constant)
    : firstItem_(std::move(item1)),
      secondItem_(std::move(item2)),
      firstAttribute_(attribute1),
      secondAttribute_(attribute2),
      relation_(relation),
      multiplier_(multiplier),
      constant_(constant) {}

NSLayoutConstraint::~NSLayoutConstraint() {
    if (auto* engine = layout::LayoutEngine::existing()) engine->remove(*this);
}

// Both take a copy: callers pass a view's own constraints(), which these calls change.
void NSLayoutConstraint::activateConstraints(const Array& constraints) {
    for (auto& c : Array(constraints))
        if (c) c->setActive(true);
}

void NSLayoutConstraint::deactivateConstraints(const Array& constraints) {
    for (auto& c : Array(constraints))
        if (c) c->setActive(false);
}

void NSLayoutConstraint::setActive(bool active) {
    // Asking for the present state does nothing, so a constraint is not added to its view twice.
    // Past this test the deactivating branch knows that holder_ still locks to a live view.
    if (active == isActive()) return;
    auto self = std::static_pointer_cast<NSLayoutConstraint>(shared_from_this());
    if (!active) {
        holder_.lock()->removeConstraint(self);
        return;
    }
    auto first = firstItem_.owningView();
    auto second = secondItem_.owningView();
    // A live first item is required; a second one that is absent or has died is simply left out of
    // the search.
    auto holder = first ? nearestCommonAncestor(first, second) : nullptr;
    if (!holder) {
        logger().error("Unable to activate constraint " + description() +
                       ": its items have no common ancestor");
        return;
    }
    holder->addConstraint(self);
}

void NSLayoutConstraint::setConstant(double constant) {
    if (constant == constant_) return;
    constant_ = constant;
    changed();
}

void NSLayoutConstraint::setPriority(float priority) {
    // Clamped before the comparison: 1200 on a required constraint becomes 1000, equals the stored
    // value and causes no new layout.
    priority = std::clamp(priority, 1.0f, 1000.0f);
    if (priority == priority_) return;
    priority_ = priority;
    changed();
}

void NSLayoutConstraint::changed() {
    if (!isActive()) return;
    auto& engine = layout::LayoutEngine::shared();
    // Removed before it is added, so the engine takes the constraint in afresh with its current
    // values.
    engine.remove(*this);
    engine.add(*this);
    markItemsForLayout();
}

// A view is placed by its superview, so the superview is marked; a view without one marks itself.
// For a guide the owning view is marked, and dead items are skipped.
void NSLayoutConstraint::markItemsForLayout() const {
    for (const NSLayoutItem* item : {&firstItem_, &secondItem_}) {
        if (auto v = item->view()) {
            auto s = v->superview();
            (s ? s : v)->setNeedsLayout();
        } else if (auto owner = item->owningView()) {
            owner->setNeedsLayout();
        }
    }
}

bool NSLayoutConstraint::involves(const UIView& view) const {
    for (const NSLayoutItem* item : {&firstItem_, &secondItem_})
        if (item->owningView().get() == &view) return true;
    return false;
}

std::string NSLayoutConstraint::description() const {
    std::string out = itemName(firstItem_) + "." + attributeName(firstAttribute_);
    out += relation_ == NSLayoutRelation::Equal ? " == " : relation_ == NSLayoutRelation::LessThanOrEqual ? " <= " : " >= ";
    // The attribute, not the item, decides the form: if the second view has died, the right side
    // still prints, with nil as its name.
    const bool hasSecond = secondAttribute_ != NSLayoutAttribute::NotAnAttribute;
    if (hasSecond) {
        if (multiplier_ != 1) out += number(multiplier_) + " x ";
        out += itemName(secondItem_) + "." + attributeName(secondAttribute_);
        if (constant_ > 0) out += " + " + number(constant_);
        if (constant_ < 0) out += " - " + number(-constant_);
    } else {
        // Standing alone, the constant is printed even when it is 0, as in "width == 0"; beside a
        // second item a zero is left out.
        out += number(constant_);
    }
    if (priority_ != 1000) out += " @" + number(priority_);
    return out;
}

}  // namespace platform
