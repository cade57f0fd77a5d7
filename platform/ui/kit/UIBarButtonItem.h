#pragma once
// UIBarButtonItem: a button or a space in a navigation bar or a toolbar.
//
// A button item is shown by a UIButton (view(), made on first use) that follows the item's
// title, image, enabled state and accessibility values; a tap on it runs the item's action when
// the item is enabled. System items are titled ("Done", "Cancel", ...) or show the system symbol
// of their kind ("arrow.clockwise" for Refresh, "xmark" for Stop, "square.and.arrow.up" for
// Action, ...). Space items have no view: a fixed space is `width` wide, flexible spaces share
// what the bar has left. A width of 0 means the button's own size.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImage.h"

namespace platform {

enum class UIBarButtonSystemItem {
    Done = 0, Cancel = 1, Edit = 2, Save = 3, Add = 4, FlexibleSpace = 5, FixedSpace = 6, Compose = 7,
    Reply = 8, Action = 9, Organize = 10, Bookmarks = 11, Search = 12, Refresh = 13, Stop = 14, Camera = 15,
    Trash = 16, Play = 17, Pause = 18, Rewind = 19, FastForward = 20, Undo = 21, Redo = 22, Close = 24
};

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class UIBarButtonItem : public Object {
public:
    using Action = std::function<void(UIBarButtonItem&)>;

    static std::shared_ptr<UIBarButtonItem> makeWithSystemItem(UIBarButtonSystemItem item, Action action = nullptr);
    static std::shared_ptr<UIBarButtonItem> makeWithTitle(std::string title, UIBarButtonItemStyle style, Action action);
    static std::shared_ptr<UIBarButtonItem> makeWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                                          Action action);

    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isFlexibleSpace() const { return systemItem_ == UIBarButtonSystemItem::FlexibleSpace; }
    bool isSpace() const { return isFlexibleSpace() || systemItem_ == UIBarButtonSystemItem::FixedSpace; }

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    CGFloat width() const { return width_; }
    void setWidth(CGFloat width);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label);
    bool isAccessibilityElement() const { return accessibilityElement_; }
    void setIsAccessibilityElement(bool v);
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id);

    // The button that shows the item; null for spaces.
    std::shared_ptr<UIButton> view();
    // The width the item takes in a bar (flexible spaces: 0).
    CGFloat widthInBar();

private:
    void updateView();

    std::optional<UIBarButtonSystemItem> systemItem_;
    std::optional<std::string> title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    CGFloat width_ = 0;
    bool enabled_ = true;
    Action action_;
    long tag_ = 0;
    std::string accessibilityLabel_, accessibilityIdentifier_;
    bool accessibilityElement_ = true;
    std::shared_ptr<UIButton> view_;
};

}  // namespace platform
