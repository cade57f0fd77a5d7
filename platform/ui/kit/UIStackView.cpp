/*
 * Arranges a row or column of views by writing their frames, and keeps the ordered list they come
 * from. Changes to the list or to a setting only mark the view for layout; the pass then measures
 * the visible views, shares out the length among them, works out where each one starts and sets
 * the frames. A view without an intrinsic size is measured by its frame, which the pass itself
 * overwrites, so assigned_ remembers the frame given and the size to go back to. The intrinsic
 * size comes from the same measurements, so it does not grow or shrink with the frames handed out.
 */
#include "platform/ui/kit/UIStackView.h"

#include <algorithm>
#include <numeric>

namespace platform {

namespace {
// Exact comparison on purpose: the stored frame was read back from the view, so a difference in
// any number means that someone else has set the frame since.
bool sameRect(CGRect a, CGRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}
}  // namespace

// Null entries are skipped, and a view listed twice ends up at its later place, because
// insertArrangedSubview takes it out before putting it back.
std::shared_ptr<UIStackView> UIStackView::makeWithArrangedSubviews(const std::vector<std::shared_ptr<UIView>>& views) {
    auto stack = std::make_shared<UIStackView>();
    for (auto& view : views) stack->addArrangedSubview(view);
    return stack;
}

void UIStackView::addArrangedSubview(const std::shared_ptr<UIView>& view) {
    insertArrangedSubview(view, arranged_.size());
}

// The index counts in the list without the view itself. With A, B, C, moving A to index 2 first
// leaves B, C and then gives B, C, A.
void UIStackView::insertArrangedSubview(const std::shared_ptr<UIView>& view, size_t index) {
    if (!view || view.get() == this) return;
    auto it = std::find(arranged_.begin(), arranged_.end(), view);
    if (it != arranged_.end()) arranged_.erase(it);
    // The size is read after the erase: addArrangedSubview passes the old size, which is one too
    // many for a view that was already arranged.
    arranged_.insert(arranged_.begin() + std::min(index, arranged_.size()), view);
    // A view that is already a subview keeps its place among the subviews, so a new arranged order
    // does not change which view is drawn on top.
    if (view->superview().get() != this) addSubview(view);
    setNeedsLayout();
}

// The entry in assigned_ goes too: if the view is arranged again, the frame it has then counts as
// its natural size, not the one from before.
void UIStackView::removeArrangedSubview(const std::shared_ptr<UIView>& view) {
    auto it = std::find(arranged_.begin(), arranged_.end(), view);
    if (it == arranged_.end()) return;
    arranged_.erase(it);
    assigned_.erase(view.get());
    setNeedsLayout();
}

// UIView calls this before it takes the subview out, both on removal and on a move to another
// parent, so a view that leaves the stack leaves the arranged list as well. The assigned_ entry is
// keyed by address and must not outlive the view, or a later view at the same address could
// inherit its size.
void UIStackView::willRemoveSubview(UIView* subview) {
    UIView::willRemoveSubview(subview);
    arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(),
                                   [subview](const auto& v) { return v.get() == subview; }),
                    arranged_.end());
    assigned_.erase(subview);
    setNeedsLayout();
}

void UIStackView::setAxis(UILayoutConstraintAxis axis) {
    axis_ = axis;
    setNeedsLayout();
}
void UIStackView::setDistribution(UIStackViewDistribution distribution) {
    distribution_ = distribution;
    setNeedsLayout();
}
void UIStackView::setAlignment(UIStackViewAlignment alignment) {
    alignment_ = alignment;
    setNeedsLayout();
}
void UIStackView::setSpacing(CGFloat spacing) {
    spacing_ = spacing;
    setNeedsLayout();
}

// Measures one view along and across the current axis, deciding separately for each: the intrinsic
// length if there is one, else a remembered or current frame length.
UIStackView::Natural UIStackView::naturalSize(const UIView& view) const {
    const bool horizontal = axis_ == UILayoutConstraintAxis::Horizontal;
    CGSize size = view.frame().size;
    // While the view still has the frame the stack gave it, its earlier size counts. A plain view
    // 40 wide that was stretched to 100 still measures 40; once someone sets it to 60, it measures
    // 60.
    if (auto it = assigned_.find(&view); it != assigned_.end() && sameRect(it->second.frame, view.frame()))
        size = it->second.natural;
    const CGSize intrinsic = view.intrinsicContentSize();
    Natural n;
    const CGFloat intrinsicAlong = horizontal ? intrinsic.width : intrinsic.height;
    const CGFloat intrinsicAcross = horizontal ? intrinsic.height : intrinsic.width;
    n.intrinsicAlong = intrinsicAlong != UIViewNoIntrinsicMetric;
    n.along = n.intrinsicAlong ? intrinsicAlong : (horizontal ? size.width : size.height);
    n.across = intrinsicAcross != UIViewNoIntrinsicMetric ? intrinsicAcross : (horizontal ? size.height : size.width);
    // Lengths below zero would break the shortfall loop in lengthsAlong, where a negative take
    // would make the view longer.
    n.along = std::max<CGFloat>(0, n.along);
    n.across = std::max<CGFloat>(0, n.across);
    return n;
}

// Needs at least one view, since it divides by the count and reads the front of the order;
// layoutSubviews returns early when none is visible. The available length may be negative when the
// gaps alone exceed the bounds.
std::vector<CGFloat> UIStackView::lengthsAlong(const std::vector<UIView*>& views, const std::vector<Natural>& natural,
                                               CGFloat available) const {
    const size_t count = views.size();
    std::vector<CGFloat> lengths(count);
    CGFloat total = 0;
    for (size_t i = 0; i < count; ++i) total += lengths[i] = natural[i].along;
    switch (distribution_) {
        case UIStackViewDistribution::FillEqually:
            std::fill(lengths.begin(), lengths.end(), std::max<CGFloat>(0, available) / CGFloat(count));
            return lengths;
        case UIStackViewDistribution::FillProportionally:
            // Natural lengths 50 and 100 in 300 become 100 and 200. If all are zero there is no
            // proportion to keep, and the space is shared as in Fill.
            if (total > 0) {
                for (size_t i = 0; i < count; ++i) lengths[i] = std::max<CGFloat>(0, available) * natural[i].along / total;
                return lengths;
            }
            break;
        case UIStackViewDistribution::EqualSpacing:
        case UIStackViewDistribution::EqualCentering:
            // With enough room the lengths stay natural and layoutSubviews puts the rest into the
            // gaps; otherwise they shrink as in Fill.
            if (total <= available) return lengths;
            break;
        case UIStackViewDistribution::Fill: break;
    }
    // Fill: the view that gives way is the one with the lowest priority (first on ties).
    const auto axis = axis_;
    auto priority = [&](size_t i, bool growing) {
        if (!natural[i].intrinsicAlong) return 0.0f;
        return growing ? views[i]->contentHuggingPriority(axis) : views[i]->contentCompressionResistancePriority(axis);
    };
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    const bool growing = total < available;
    // The sort has to be stable so that, among equal priorities, the first view is the one to give
    // way.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return priority(a, growing) < priority(b, growing); });
    if (growing) {
        lengths[order.front()] += available - total;
    } else {
        // Lengths 20 and 90 with 100 available fall short by 10. If the first is the weaker it
        // drops to 10; were the shortfall 30, it would drop to 0 and the second would give the
        // other 10.
        CGFloat shortfall = total - available;
        for (size_t i : order) {
            const CGFloat take = std::min(shortfall, lengths[i]);
            lengths[i] -= take;
            shortfall -= take;
            if (shortfall <= 0) break;
        }
    }
    return lengths;
}

void UIStackView::layoutSubviews() {
    UIView::layoutSubviews();
    std::vector<UIView*> views;
    std::vector<Natural> natural;
    for (auto& view : arranged_) {
        if (view->isHidden()) continue;
        views.push_back(view.get());
        natural.push_back(naturalSize(*view));
    }
    if (views.empty()) return;
    const bool horizontal = axis_ == UILayoutConstraintAxis::Horizontal;
    const CGRect b = bounds();
    const CGFloat length = horizontal ? b.size.width : b.size.height;
    const CGFloat breadth = horizontal ? b.size.height : b.size.width;
    const size_t count = views.size();
    // The early return above keeps count at one or more, so the unsigned count - 1 cannot wrap.
    const CGFloat gaps = spacing_ * CGFloat(count - 1);
    const std::vector<CGFloat> lengths = lengthsAlong(views, natural, length - gaps);

    // Where each view starts along the axis.
    std::vector<CGFloat> starts(count);
    CGFloat gap = spacing_;
    const CGFloat used = std::accumulate(lengths.begin(), lengths.end(), CGFloat(0));
    if (count > 1 && distribution_ == UIStackViewDistribution::EqualSpacing)
        gap = std::max(spacing_, (length - used) / CGFloat(count - 1));
    bool centred = false;
    if (count > 1 && distribution_ == UIStackViewDistribution::EqualCentering) {
        // The distance between neighbouring centres. Lengths 40, 20 and 60 in 300 give (300 - 20 -
        // 30) / 2 = 125, so the centres are at 20, 145 and 270 and the starts at 0, 135 and 240.
        const CGFloat step = (length - lengths.front() / 2 - lengths.back() / 2) / CGFloat(count - 1);
        centred = true;
        for (size_t i = 0; i < count; ++i) {
            starts[i] = lengths.front() / 2 + step * CGFloat(i) - lengths[i] / 2;
            if (i > 0 && starts[i] - (starts[i - 1] + lengths[i - 1]) < spacing_) centred = false;
        }
        // One gap that is too narrow gives up the even centres for the whole row, and the starts
        // are worked out again below with equal gaps.
        if (!centred) gap = std::max(spacing_, (length - used) / CGFloat(count - 1));
    }
    if (!centred) {
        CGFloat position = 0;
        for (size_t i = 0; i < count; ++i) {
            starts[i] = position;
            position += lengths[i] + gap;
        }
    }

    for (size_t i = 0; i < count; ++i) {
        CGFloat across = std::min(natural[i].across, breadth), offset = 0;
        switch (alignment_) {
            case UIStackViewAlignment::Fill: across = breadth; break;
            case UIStackViewAlignment::Leading: break;
            case UIStackViewAlignment::Center: offset = (breadth - across) / 2; break;
            case UIStackViewAlignment::Trailing: offset = breadth - across; break;
        }
        // Subviews are placed in bounds coordinates, so the bounds origin is added rather than
        // assuming it is zero.
        const CGRect frame = horizontal ? CGRect{{b.origin.x + starts[i], b.origin.y + offset}, {lengths[i], across}}
                                        : CGRect{{b.origin.x + offset, b.origin.y + starts[i]}, {across, lengths[i]}};
        // Read before setFrame overwrites it. An untouched view passes its older natural size on
        // from pass to pass.
        CGSize before = views[i]->frame().size;
        if (auto it = assigned_.find(views[i]); it != assigned_.end() && sameRect(it->second.frame, views[i]->frame()))
            before = it->second.natural;
        views[i]->setFrame(frame);
        // Stores the frame as the view reports it, not the computed one, so that rounding in
        // between cannot make sameRect take it for someone else's change.
        assigned_[views[i]] = {views[i]->frame(), before};
    }
}

// Hidden views add neither length nor spacing. In a row, views of 30 x 20 and 50 x 40 with spacing
// 8 give 88 x 40; with no visible view the result is zero by zero.
CGSize UIStackView::intrinsicContentSize() const {
    CGFloat along = 0, across = 0;
    size_t count = 0;
    for (auto& view : arranged_) {
        if (view->isHidden()) continue;
        const Natural n = naturalSize(*view);
        along += n.along;
        across = std::max(across, n.across);
        ++count;
    }
    if (count > 1) along += spacing_ * CGFloat(count - 1);
    return axis_ == UILayoutConstraintAxis::Horizontal ? CGSize{along, across} : CGSize{across, along};
}

}  // namespace platform
