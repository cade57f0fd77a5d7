/*
 * Turns touches into control events and lets a button pick its title and image by control state. A
 * touch starts tracking only on an enabled control; moves then update the highlight, and the end
 * or cancel clears tracking before any action runs. The state bits derived from the flags are the
 * keys of the button's title and image maps, which feed both measuring and layout.
 */
#include "platform/ui/kit/UIControl.h"

#include <cmath>

#include "platform/ui/kit/TextMetrics.h"

namespace platform {

// Flags combine as bits: highlighted and selected together give 1 | 4 = 5.
UIControlState UIControl::state() const {
    UIControlState s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

void UIControl::addAction(UIControlEvents events, Action action) {
    if (action) actions_.emplace_back(events, std::move(action));
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    // Holds the control alive in case an action drops the last other reference to it. The list is
    // copied too, so actions may add or remove actions without disturbing this loop.
    auto keep = shared_from_this();
    auto actions = actions_;
    // An action runs once per send even if its mask matches several of the bits sent, as with the
    // two events of a touch that ends inside.
    for (auto& [mask, action] : actions)
        if (mask & events) action(*this);
}

void UIControl::touchesBegan(const UITouchSet& touches, const UIEvent&) {
    if (!enabled_) return;
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, const UIEvent&) {
    if (!tracking_ || touches.empty()) return;
    setHighlighted(pointInside(touches.front()->locationInView(this), nullptr));
}

void UIControl::touchesEnded(const UITouchSet& touches, const UIEvent&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    const bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), nullptr);
    // Checked after the reset above, so a control disabled in mid-touch still loses its highlight
    // but sends nothing.
    if (!enabled_) return;
    if (inside) sendActionsForControlEvents(UIControlEventTouchUpInside | UIControlEventPrimaryActionTriggered);
    else sendActionsForControlEvents(UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet&, const UIEvent&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

UIButton::UIButton(UIButtonType type, CGRect frame) : UIControl(frame), type_(type) {
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::systemFontOfSize(15));
}

void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    if (!titleLabel_->superview()) addSubview(titleLabel_);
    titleLabel_->setText(currentTitle());
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

// Looks up the exact combination, then the normal state: 5 (highlighted and selected) does not
// fall back to a title set for 1 or 4.
std::optional<std::string> UIButton::titleForState(UIControlState state) const {
    auto it = titles_.find(state);
    if (it == titles_.end()) it = titles_.find(UIControlStateNormal);
    if (it == titles_.end()) return std::nullopt;
    return it->second;
}

void UIButton::setImage(std::shared_ptr<UIImage> image, UIControlState state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    invalidateIntrinsicContentSize();
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const {
    auto it = images_.find(state);
    if (it == images_.end()) it = images_.find(UIControlStateNormal);
    return it == images_.end() ? nullptr : it->second;
}

// Widths add up while the height is the larger of the two. A title 31 wide and 18 high with an
// image 20 x 22 gives 31 + 20 + 16 = 67 by 22 + 12 = 34.
CGSize UIButton::intrinsicContentSize() const {
    double w = 0, h = 0;
    if (auto t = currentTitle()) {
        const UIFont f = titleLabel_->effectiveFont();
        w += std::ceil(TextMetrics::widthOfText(*t, f));
        h = std::max(h, std::ceil(f.lineHeight()));
    }
    if (auto img = currentImage()) {
        w += img->size().width;
        h = std::max(h, img->size().height);
    }
    return {w + 16, h + 12};
}

void UIButton::layoutSubviews() {
    // State changes such as setHighlighted do not touch the label, so its text may belong to an
    // earlier state.
    if (titleLabel_->text() != currentTitle()) titleLabel_->setText(currentTitle());
    const CGSize s = titleLabel_->sizeThatFits({0, 0});
    const CGRect b = bounds();
    titleLabel_->setFrame(CGRectMake((b.size.width - s.width) / 2, (b.size.height - s.height) / 2, s.width, s.height));
}

}  // namespace platform
