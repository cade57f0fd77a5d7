#pragma once
// Controls and buttons. A control tracks the touch that began in it: highlighted while the
// touch is inside; "touch up inside" when it ends inside the bounds (and the control is
// enabled). Actions for an event run synchronously, in the order they were added.
// A button shows its title (and image) for the current state, falling back to the normal
// state's; its intrinsic size is its title's width plus 2 x 8 points of content insets by one
// line of its title font (System 15) plus 2 x 6 points, images adding their width.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

using UIControlEvents = unsigned long;
inline constexpr UIControlEvents UIControlEventTouchDown = 1 << 0;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1 << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1 << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1 << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1 << 12;
inline constexpr UIControlEvents UIControlEventPrimaryActionTriggered = 1 << 13;

using UIControlState = unsigned long;
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1 << 0;
inline constexpr UIControlState UIControlStateDisabled = 1 << 1;
inline constexpr UIControlState UIControlStateSelected = 1 << 2;

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl&)>;
    using UIView::UIView;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool v) {
        enabled_ = v;
        setNeedsDisplay();
    }
    bool isSelected() const { return selected_; }
    void setSelected(bool v) {
        selected_ = v;
        setNeedsDisplay();
    }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool v) {
        highlighted_ = v;
        setNeedsDisplay();
    }
    UIControlState state() const;

    void addAction(UIControlEvents events, Action action);
    void removeAllActions() { actions_.clear(); }
    void sendActionsForControlEvents(UIControlEvents events);

    void touchesBegan(const UITouchSet&, const UIEvent&) override;
    void touchesMoved(const UITouchSet&, const UIEvent&) override;
    void touchesEnded(const UITouchSet&, const UIEvent&) override;
    void touchesCancelled(const UITouchSet&, const UIEvent&) override;

private:
    std::vector<std::pair<UIControlEvents, Action>> actions_;
    bool enabled_ = true, selected_ = false, highlighted_ = false, tracking_ = false;
};

enum class UIButtonType { Custom = 0, System = 1, Close = 7 };

class UIButton : public UIControl {
public:
    explicit UIButton(UIButtonType type = UIButtonType::System, CGRect frame = CGRectZero);
    UIButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, UIControlState state);
    std::optional<std::string> titleForState(UIControlState state) const;
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    void setImage(std::shared_ptr<UIImage> image, UIControlState state);
    std::shared_ptr<UIImage> imageForState(UIControlState state) const;
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }

    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override { return intrinsicContentSize(); }
    void layoutSubviews() override;

private:
    UIButtonType type_;
    std::map<UIControlState, std::string> titles_;
    std::map<UIControlState, std::shared_ptr<UIImage>> images_;
    std::shared_ptr<UILabel> titleLabel_;
};

}  // namespace platform
