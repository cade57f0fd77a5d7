#pragma once
// NSLayoutConstraint: one linear relation between attributes of views or layout guides,
//     firstItem.firstAttribute  relation  multiplier x secondItem.secondAttribute + constant
// (without a second item: firstItem.firstAttribute relation constant), held at a priority.
//
// Contract:
//  - Items are held weakly; a view owns the constraints added to it (UIView::constraints()).
//  - Activating adds the constraint to the nearest common ancestor of its items' views, which
//    marks the views it places for layout; deactivating removes it from there. Items without a
//    common ancestor cannot be activated: that is logged and the constraint stays inactive.
//  - Changing constant, priority or multiplier of an active constraint marks layout again.
//  - Leading and trailing are left and right: text here runs left to right.
//  - Priorities run from 1 to 1000 (UILayoutPriorityRequired); a required constraint that
//    conflicts with the active required ones is broken (left out of the layout) and logged.
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Object.h"

namespace platform {

class UIView;
class UILayoutGuide;

enum class NSLayoutAttribute {
    NotAnAttribute = 0, Left = 1, Right = 2, Top = 3, Bottom = 4, Leading = 5, Trailing = 6,
    Width = 7, Height = 8, CenterX = 9, CenterY = 10
};
enum class NSLayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

// Bit set as on the platform: alignment of every view of a visual format on one attribute.
using NSLayoutFormatOptions = unsigned long;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllLeft = 1 << 1;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllRight = 1 << 2;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllTop = 1 << 3;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllBottom = 1 << 4;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllLeading = 1 << 5;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllTrailing = 1 << 6;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllCenterX = 1 << 9;
inline constexpr NSLayoutFormatOptions NSLayoutFormatAlignAllCenterY = 1 << 10;

// A view or a layout guide, held weakly.
class NSLayoutItem {
public:
    NSLayoutItem() = default;
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<UIView, T>>>
    NSLayoutItem(const std::shared_ptr<T>& view) : view_(std::static_pointer_cast<UIView>(view)) {}
    NSLayoutItem(const std::shared_ptr<UILayoutGuide>& guide) : guide_(guide) {}

    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UILayoutGuide> guide() const { return guide_.lock(); }
    // The view itself, or the view that owns the guide.
    std::shared_ptr<UIView> owningView() const;
    // True when the item is given and still alive.
    explicit operator bool() const { return view() || guide(); }
    bool isSame(const NSLayoutItem& other) const;

private:
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UILayoutGuide> guide_;
};

class NSLayoutConstraint : public Object {
public:
    using Array = std::vector<std::shared_ptr<NSLayoutConstraint>>;

    static std::shared_ptr<NSLayoutConstraint> constraintWithItem(
        NSLayoutItem item1, NSLayoutAttribute attribute1, NSLayoutRelation relation, NSLayoutItem item2,
        NSLayoutAttribute attribute2, double multiplier, double constant);
    // The constraints of a visual format string (see VisualFormat.h); none, with a logged
    // "Unable to parse constraint format" line, when the format is malformed.
    static Array constraintsWithVisualFormat(std::string_view format, NSLayoutFormatOptions options,
                                             const std::map<std::string, double>& metrics,
                                             const std::map<std::string, NSLayoutItem>& views);
    static void activateConstraints(const Array& constraints);
    static void deactivateConstraints(const Array& constraints);

    NSLayoutConstraint(NSLayoutItem item1, NSLayoutAttribute attribute1, NSLayoutRelation relation,
                       NSLayoutItem item2, NSLayoutAttribute attribute2, double multiplier, double constant);
    ~NSLayoutConstraint() override;

    const NSLayoutItem& firstItem() const { return firstItem_; }
    const NSLayoutItem& secondItem() const { return secondItem_; }
    NSLayoutAttribute firstAttribute() const { return firstAttribute_; }
    NSLayoutAttribute secondAttribute() const { return secondAttribute_; }
    NSLayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    void setConstant(double constant);
    float priority() const { return priority_; }
    void setPriority(float priority);
    bool isActive() const { return !holder_.expired(); }
    void setActive(bool active);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    // True when this constraint mentions the view or one of its guides.
    bool involves(const UIView& view) const;
    // "<first>.<attribute> == 2 x <second>.<attribute> + 8 @750".
    std::string description() const;

    std::string className() const override { return "NSLayoutConstraint"; }

private:
    friend class UIView;
    void changed();
    void markItemsForLayout() const;

    NSLayoutItem firstItem_, secondItem_;
    NSLayoutAttribute firstAttribute_, secondAttribute_;
    NSLayoutRelation relation_;
    double multiplier_, constant_;
    float priority_ = 1000;
    std::string identifier_;
    std::weak_ptr<UIView> holder_;  // the view whose constraints() hold this one while active
};

}  // namespace platform
