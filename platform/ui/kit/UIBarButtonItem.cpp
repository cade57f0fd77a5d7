/*
 * Keeps the state of a bar item and mirrors it into a button that is built only when first asked
 * for. The factories fill the fields directly; the setters here store a value and call updateView,
 * which does nothing until view() has made the button and then pushes the whole visible state
 * across. Taps travel the other way, from the button's touch-up-inside action back to the action
 * stored in the item.
 */
#include "platform/ui/kit/UIBarButtonItem.h"

namespace platform {

namespace {
struct SystemLook {
    const char* title;   // text items
    const char* symbol;  // image items
};

// Each kind yields either a title or a symbol, never both; the two spaces yield neither. The
// switch has no default, so a compiler can warn when a new enumerator is left out.
SystemLook lookOf(UIBarButtonSystemItem item) {
    using S = UIBarButtonSystemItem;
    switch (item) {
        case S::Done: return {"Done", nullptr};
        case S::Cancel: return {"Cancel", nullptr};
        case S::Edit: return {"Edit", nullptr};
        case S::Save: return {"Save", nullptr};
        case S::Undo: return {"Undo", nullptr};
        case S::Redo: return {"Redo", nullptr};
        case S::Add: return {nullptr, "plus"};
        case S::Compose: return {nullptr, "square.and.pencil"};
        case S::Reply: return {nullptr, "arrowshape.turn.up.left"};
        case S::Action: return {nullptr, "square.and.arrow.up"};
        case S::Organize: return {nullptr, "folder"};
        case S::Bookmarks: return {nullptr, "book"};
        case S::Search: return {nullptr, "magnifyingglass"};
        case S::Refresh: return {nullptr, "arrow.clockwise"};
        case S::Stop: return {nullptr, "xmark"};
        case S::Camera: return {nullptr, "camera"};
        case S::Trash: return {nullptr, "trash"};
        case S::Play: return {nullptr, "play.fill"};
        case S::Pause: return {nullptr, "pause.fill"};
        case S::Rewind: return {nullptr, "backward.fill"};
        case S::FastForward: return {nullptr, "forward.fill"};
        case S::Close: return {nullptr, "xmark.circle.fill"};
        case S::FlexibleSpace:
        case S::FixedSpace: break;
    }
    return {nullptr, nullptr};
}
}  // namespace

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::makeWithSystemItem(UIBarButtonSystemItem system, Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    // Written nowhere else, so isSpace() is false for items made from a title or an image.
    item->systemItem_ = system;
    const SystemLook look = lookOf(system);
    if (look.title) item->title_ = look.title;
    if (look.symbol) item->image_ = UIImage::systemImageNamed(look.symbol);
    if (system == UIBarButtonSystemItem::Done) item->style_ = UIBarButtonItemStyle::Done;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::makeWithTitle(std::string title, UIBarButtonItemStyle style,
                                                                Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::makeWithImage(std::shared_ptr<UIImage> image,
                                                                UIBarButtonItemStyle style, Action action) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

void UIBarButtonItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    updateView();
}
void UIBarButtonItem::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    updateView();
}
void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    style_ = style;
    updateView();
}
void UIBarButtonItem::setWidth(CGFloat width) {
    width_ = width;
    updateView();
}
void UIBarButtonItem::setEnabled(bool enabled) {
    // The two calls bracket the whole update, so an existing button already has the new state when
    // didChangeValue runs.
    willChangeValue("enabled");
    enabled_ = enabled;
    updateView();
    didChangeValue("enabled");
}
void UIBarButtonItem::setAccessibilityLabel(std::string label) {
    accessibilityLabel_ = std::move(label);
    updateView();
}
void UIBarButtonItem::setIsAccessibilityElement(bool v) {
    accessibilityElement_ = v;
    updateView();
}
void UIBarButtonItem::setAccessibilityIdentifier(std::string id) {
    accessibilityIdentifier_ = std::move(id);
    updateView();
}

std::shared_ptr<UIButton> UIBarButtonItem::view() {
    if (isSpace()) return nullptr;
    if (!view_) {
        view_ = std::make_shared<UIButton>(UIButtonType::System);
        // The item owns the button and the button owns this closure, so capturing a shared pointer
        // would form a cycle and neither would be freed. shared_from_this needs the item to be
        // held by a shared_ptr, as the factories ensure.
        std::weak_ptr<UIBarButtonItem> weak = std::static_pointer_cast<UIBarButtonItem>(shared_from_this());
        view_->addAction(UIControlEventTouchUpInside, [weak](UIControl&) {
            auto item = weak.lock();
            // Both fields are read at tap time, which is why setAction needs no updateView.
            if (item && item->enabled_ && item->action_) item->action_(*item);
        });
        // Must follow the assignment to view_, since updateView returns early while it is null.
        updateView();
    }
    return view_;
}

CGFloat UIBarButtonItem::widthInBar() {
    if (isFlexibleSpace()) return 0;
    // A fixed space returns its width even when that is 0; this also keeps the line below from
    // dereferencing view(), which is null for spaces. A button item of width 0 goes on to its
    // intrinsic size.
    if (width_ > 0 || isSpace()) return width_;
    return view()->intrinsicContentSize().width;
}

void UIBarButtonItem::updateView() {
    if (!view_) return;
    view_->setTitle(title_, UIControlStateNormal);
    view_->setImage(image_, UIControlStateNormal);
    view_->titleLabel()->setFont(style_ == UIBarButtonItemStyle::Done ? UIFont::boldSystemFontOfSize(17)
                                                                        : UIFont::systemFontOfSize(17));
    view_->setEnabled(enabled_);
    view_->setAccessibilityLabel(accessibilityLabel_);
    view_->setAccessibilityIdentifier(accessibilityIdentifier_);
    view_->setIsAccessibilityElement(accessibilityElement_);
    // Needed after the font change: the button measures its title with the label's font, and the
    // invalidation inside setTitle came before it.
    view_->invalidateIntrinsicContentSize();
    if (auto bar = view_->superview()) bar->setNeedsLayout();
}

}  // namespace platform
