#pragma once
// UIStackView: lays its arranged subviews out in a row (horizontal axis) or a column (vertical),
// in its own layout pass, with frames.
//
// Each arranged view has a natural length along each axis: its intrinsic content size where it
// has one, else the length of its frame as last set by someone other than the stack view.
// Hidden arranged views take no space. Along the axis, by distribution:
//  - Fill: natural lengths; space left over goes to the view with the lowest content hugging
//    priority, a shortfall is taken from the view with the lowest compression resistance (then
//    the next lowest, down to zero). Views without an intrinsic length count as priority 0;
//    ties go to the first in order.
//  - FillEqually: every view gets the same length.
//  - FillProportionally: lengths in proportion to the natural ones.
//  - EqualSpacing: natural lengths, the space left over spread evenly between the views (never
//    less than `spacing`; when even that does not fit, as Fill).
//  - EqualCentering: natural lengths, centres evenly apart from the first view's leading edge to
//    the last one's trailing edge (as EqualSpacing when that brings views closer than `spacing`).
// Across the axis, by alignment: Fill spans the stack; the others keep the natural length
// (capped to the stack) at the leading or top edge, the centre, or the trailing or bottom edge.
// A stack view's intrinsic size is its arranged views' natural lengths plus spacing along the
// axis by the largest natural length across it.

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/kit/UIView.h"

namespace platform {

enum class UIStackViewDistribution { Fill = 0, FillEqually = 1, FillProportionally = 2, EqualSpacing = 3, EqualCentering = 4 };
enum class UIStackViewAlignment { Fill = 0, Leading = 1, Top = 1, Center = 3, Trailing = 4, Bottom = 4 };

class UIStackView : public UIView {
public:
    explicit UIStackView(CGRect frame = CGRectZero) : UIView(frame) {}
    static std::shared_ptr<UIStackView> makeWithArrangedSubviews(const std::vector<std::shared_ptr<UIView>>& views);

    const std::vector<std::shared_ptr<UIView>>& arrangedSubviews() const { return arranged_; }
    // Also adds the view as the last subview.
    void addArrangedSubview(const std::shared_ptr<UIView>& view);
    // Also adds the view as a subview, at the end when it is not one yet.
    void insertArrangedSubview(const std::shared_ptr<UIView>& view, size_t index);
    // The view stays a subview; removing it from the stack view removes it from both lists.
    void removeArrangedSubview(const std::shared_ptr<UIView>& view);

    UILayoutConstraintAxis axis() const { return axis_; }
    void setAxis(UILayoutConstraintAxis axis);
    UIStackViewDistribution distribution() const { return distribution_; }
    void setDistribution(UIStackViewDistribution distribution);
    UIStackViewAlignment alignment() const { return alignment_; }
    void setAlignment(UIStackViewAlignment alignment);
    CGFloat spacing() const { return spacing_; }
    void setSpacing(CGFloat spacing);

    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override;
    void willRemoveSubview(UIView* subview) override;

private:
    struct Natural {
        CGFloat along = 0, across = 0;
        bool intrinsicAlong = false;
    };
    Natural naturalSize(const UIView& view) const;
    std::vector<CGFloat> lengthsAlong(const std::vector<UIView*>& views, const std::vector<Natural>& natural,
                                      CGFloat available) const;

    std::vector<std::shared_ptr<UIView>> arranged_;
    // The frame each arranged view got from the last pass and its size before: a different
    // frame was set by someone else, and its size becomes the view's natural size.
    struct Assigned {
        CGRect frame;
        CGSize natural;
    };
    std::map<const UIView*, Assigned> assigned_;
    UILayoutConstraintAxis axis_ = UILayoutConstraintAxis::Horizontal;
    UIStackViewDistribution distribution_ = UIStackViewDistribution::Fill;
    UIStackViewAlignment alignment_ = UIStackViewAlignment::Fill;
    CGFloat spacing_ = 0;
};

}  // namespace platform
