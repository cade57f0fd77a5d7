/*
 * Turns pairs of item and attribute into NSLayoutConstraint objects. A provider hands out typed
 * anchors by value; a constraint call on one of them passes its own pair, and that of the other
 * anchor if there is one, to the shared make(), which calls
 * NSLayoutConstraint::constraintWithItem. The anchor that is called becomes the first item and the
 * argument the second, so the constant is added on the argument's side.
 */
#pragma once
// Layout anchors: one attribute of a view or layout guide, from which constraints are made.
// Horizontal anchors only relate to horizontal ones, vertical to vertical ones, and dimensions
// to dimensions (or constants), which the three types enforce at compile time. The made
// constraints are inactive until activated.

#include <memory>

#include "platform/ui/kit/layout/NSLayoutConstraint.h"

namespace platform {

// The untyped part of an anchor. make() is protected because it accepts any other anchor; the
// typed calls below are what keep the axes apart.
class NSLayoutAnchorBase {
public:
    NSLayoutAnchorBase(NSLayoutItem item, NSLayoutAttribute attribute)
        : item_(std::move(item)), attribute_(attribute) {}
    const NSLayoutItem& item() const { return item_; }
    NSLayoutAttribute attribute() const { return attribute_; }

protected:
    // A null other gives an empty second item and NotAnAttribute, which leaves the constant alone
    // on the right side.
    std::shared_ptr<NSLayoutConstraint> make(NSLayoutRelation relation, const NSLayoutAnchorBase* other,
                                             double multiplier, double constant) const {
        return NSLayoutConstraint::constraintWithItem(item_, attribute_, relation,
                                                      other ? other->item_ : NSLayoutItem{},
                                                      other ? other->attribute_ : NSLayoutAttribute::NotAnAttribute,
                                                      multiplier, constant);
    }

private:
    NSLayoutItem item_;
    NSLayoutAttribute attribute_;
};

// Self is the deriving class itself, so the calls accept only an anchor of the same kind: relating
// a top anchor to a width does not compile.
template <typename Self>
class NSLayoutAnchor : public NSLayoutAnchorBase {
public:
    using NSLayoutAnchorBase::NSLayoutAnchorBase;
    // A negative constant moves toward the left or top: a trailing anchor equal to one at 390 with
    // constant -16 lands at 374.
    std::shared_ptr<NSLayoutConstraint> constraintEqualToAnchor(const Self& anchor, double constant = 0) const {
        return make(NSLayoutRelation::Equal, &anchor, 1, constant);
    }
    // The constant is a minimum distance: a top anchor against a bottom at 100 with constant 8
    // lands at 108 or more.
    std::shared_ptr<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchor(const Self& anchor,
                                                                             double constant = 0) const {
        return make(NSLayoutRelation::GreaterThanOrEqual, &anchor, 1, constant);
    }
    // The constant here sets an upper limit: against an anchor at 300 with constant -20, this one
    // stays at 280 or less.
    std::shared_ptr<NSLayoutConstraint> constraintLessThanOrEqualToAnchor(const Self& anchor,
                                                                          double constant = 0) const {
        return make(NSLayoutRelation::LessThanOrEqual, &anchor, 1, constant);
    }
};

// Adds no members; being a separate type is what keeps horizontal anchors from mixing with the
// others. The constructor does not check the attribute, so the provider must pair each type with a
// fitting one.
class NSLayoutXAxisAnchor : public NSLayoutAnchor<NSLayoutXAxisAnchor> {
    using NSLayoutAnchor::NSLayoutAnchor;
};

class NSLayoutYAxisAnchor : public NSLayoutAnchor<NSLayoutYAxisAnchor> {
    using NSLayoutAnchor::NSLayoutAnchor;
};

// Only dimensions offer constants alone and multipliers; the position anchors have neither.
class NSLayoutDimension : public NSLayoutAnchor<NSLayoutDimension> {
public:
    using NSLayoutAnchor::NSLayoutAnchor;
    // There is no second item, so the multiplier of 0 has nothing to scale: a constant of 44 means
    // width = 44.
    std::shared_ptr<NSLayoutConstraint> constraintEqualToConstant(double constant) const {
        return make(NSLayoutRelation::Equal, nullptr, 0, constant);
    }
    std::shared_ptr<NSLayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const {
        return make(NSLayoutRelation::GreaterThanOrEqual, nullptr, 0, constant);
    }
    std::shared_ptr<NSLayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const {
        return make(NSLayoutRelation::LessThanOrEqual, nullptr, 0, constant);
    }
    // anchor = multiplier x other + constant.
    std::shared_ptr<NSLayoutConstraint> constraintEqualToAnchorMultiplier(const NSLayoutDimension& anchor,
                                                                          double multiplier,
                                                                          double constant = 0) const {
        // With multiplier 0.5, constant -20 and the other dimension at 390, the result is 175.
        return make(NSLayoutRelation::Equal, &anchor, multiplier, constant);
    }
    std::shared_ptr<NSLayoutConstraint> constraintGreaterThanOrEqualToAnchorMultiplier(
        const NSLayoutDimension& anchor, double multiplier, double constant = 0) const {
        // The multiplier applies before the constant: 0.5 and 10 against 200 require at least 110.
        return make(NSLayoutRelation::GreaterThanOrEqual, &anchor, multiplier, constant);
    }
    std::shared_ptr<NSLayoutConstraint> constraintLessThanOrEqualToAnchorMultiplier(
        const NSLayoutDimension& anchor, double multiplier, double constant = 0) const {
        return make(NSLayoutRelation::LessThanOrEqual, &anchor, multiplier, constant);
    }
};

// The anchors of a view or a layout guide.
class NSLayoutAnchorProvider {
public:
    // Each call builds a new anchor from anchorItem(). The braced return needs the inherited
    // two-argument constructor to stay non-explicit.
    NSLayoutXAxisAnchor leftAnchor() const { return {anchorItem(), NSLayoutAttribute::Left}; }
    NSLayoutXAxisAnchor rightAnchor() const { return {anchorItem(), NSLayoutAttribute::Right}; }
    // Leading and trailing keep their own attributes here; LayoutEngine is what maps them to left
    // and right.
    NSLayoutXAxisAnchor leadingAnchor() const { return {anchorItem(), NSLayoutAttribute::Leading}; }
    NSLayoutXAxisAnchor trailingAnchor() const { return {anchorItem(), NSLayoutAttribute::Trailing}; }
    NSLayoutXAxisAnchor centerXAnchor() const { return {anchorItem(), NSLayoutAttribute::CenterX}; }
    NSLayoutYAxisAnchor topAnchor() const { return {anchorItem(), NSLayoutAttribute::Top}; }
    NSLayoutYAxisAnchor bottomAnchor() const { return {anchorItem(), NSLayoutAttribute::Bottom}; }
    NSLayoutYAxisAnchor centerYAnchor() const { return {anchorItem(), NSLayoutAttribute::CenterY}; }
    // Width and height return NSLayoutDimension, which opens the constant and multiplier calls to
    // them.
    NSLayoutDimension widthAnchor() const { return {anchorItem(), NSLayoutAttribute::Width}; }
    NSLayoutDimension heightAnchor() const { return {anchorItem(), NSLayoutAttribute::Height}; }

protected:
    // The deriving class names itself as the item; the anchors above depend on it for the object
    // they constrain.
    virtual NSLayoutItem anchorItem() const = 0;
    ~NSLayoutAnchorProvider() = default;
};

}  // namespace platform
