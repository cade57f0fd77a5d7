/*
 * Builds the browser's two bars and turns button presses into handler calls. Each make() first
 * gives the view a shared owner and then runs build(), which creates the items, labels them from
 * settings and places them in the bar. A press travels from the bar button item through a weak
 * pointer to a ...Pressed() method, and from there to the handler stored by the owner. The setters
 * only change items that build() has made, so a view that did not come from make() has nothing for
 * them to act on.
 */
#include "ads/render/browser/GADBrowserChrome.h"

#include "ads/core/settings/GADSettings.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIImage.h"

namespace {

std::string setting(const char* key) { return GADSettings::sharedInstance()->stringForKey(key); }

void label(const std::shared_ptr<platform::UIBarButtonItem>& item, const char* key) {
    item->setIsAccessibilityElement(true);
    item->setAccessibilityLabel(setting(key));
}

// Handlers start out empty, and calling an empty std::function throws, so a press that comes
// before a handler is set has to stop here.
void call(const std::function<void()>& handler) {
    if (handler) handler();
}

}  // namespace

// Building is a separate step because build() calls shared_from_this(), which works only once a
// shared_ptr owns the object; inside the constructor it would fail.
std::shared_ptr<GADBrowserHeaderView> GADBrowserHeaderView::make() {
    auto header = std::make_shared<GADBrowserHeaderView>();
    header->build();
    return header;
}

void GADBrowserHeaderView::build() {
    // The header owns its buttons and the buttons own these closures. A strong pointer in them
    // would form a cycle that keeps the header alive for good, so each press locks a weak one.
    std::weak_ptr<GADBrowserHeaderView> weakSelf =
        std::static_pointer_cast<GADBrowserHeaderView>(shared_from_this());
    bar_ = platform::UIView::make<platform::UINavigationBar>();
    bar_->setBackgroundColor(platform::UIColor::white());
    bar_->setDelegate(std::static_pointer_cast<GADBrowserHeaderView>(shared_from_this()));
    doneButton_ = platform::UIBarButtonItem::makeWithTitle(
        setting("browser_done_button_title"), platform::UIBarButtonItemStyle::Done,
        [weakSelf](platform::UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) self->doneButtonPressed();
        });
    label(doneButton_, "browser_done_button_accessibility_label");
    refreshButton_ = platform::UIBarButtonItem::makeWithSystemItem(
        platform::UIBarButtonSystemItem::Refresh, [weakSelf](platform::UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) self->refreshButtonPressed();
        });
    label(refreshButton_, "browser_refresh_button_accessibility_label");
    // Refresh and Stop are both made once and kept as members, though the bar shows one at a time;
    // setNavigationPageLoadState() swaps them without building a new item.
    stopButton_ = platform::UIBarButtonItem::makeWithSystemItem(
        platform::UIBarButtonSystemItem::Stop, [weakSelf](platform::UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) self->stopButtonPressed();
        });
    label(stopButton_, "browser_stop_button_accessibility_label");
    navigationItem_ = std::make_shared<platform::UINavigationItem>();
    navigationItem_->setLeftBarButtonItem(doneButton_);
    navigationItem_->setRightBarButtonItem(refreshButton_);
    bar_->setItems({navigationItem_});

    progressView_ = platform::UIView::make<platform::UIProgressView>(platform::UIProgressViewStyle::Bar);
    progressView_->setIsAccessibilityElement(true);
    progressView_->setAccessibilityLabel(setting("browser_progress_view_accessibility_label"));
    // The progress view is a direct child of the bar, not of the header: the browser's layout code
    // looks for it among the bar's subviews to give it a frame.
    bar_->addSubview(progressView_);
    addSubview(bar_);
}

void GADBrowserHeaderView::setNavigationBarTitle(std::optional<std::string> title) {
    navigationItem_->setTitle(std::move(title));
}

void GADBrowserHeaderView::setNavigationPageLoadState(bool loading) {
    navigationItem_->setRightBarButtonItem(loading ? stopButton_ : refreshButton_);
}

void GADBrowserHeaderView::setProgressBarToValue(float value, bool animated, std::function<void()> completion) {
    // The completion block is set before the progress changes, so that the animation started by
    // setProgress() belongs to this transaction and the block runs after it ends. Setting it
    // afterwards would miss that animation.
    platform::CATransaction::begin();
    platform::CATransaction::setCompletionBlock(std::move(completion));
    progressView_->setProgress(value, animated);
    platform::CATransaction::commit();
}

void GADBrowserHeaderView::resetProgressBar() { progressView_->setProgress(0, false); }

void GADBrowserHeaderView::doneButtonPressed() { call(doneButtonHandler_); }
void GADBrowserHeaderView::refreshButtonPressed() { call(refreshButtonHandler_); }
void GADBrowserHeaderView::stopButtonPressed() { call(stopButtonHandler_); }

std::shared_ptr<GADBrowserFooterView> GADBrowserFooterView::make() {
    auto footer = std::make_shared<GADBrowserFooterView>();
    footer->build();
    return footer;
}

void GADBrowserFooterView::build() {
    std::weak_ptr<GADBrowserFooterView> weakSelf =
        std::static_pointer_cast<GADBrowserFooterView>(shared_from_this());
    // Makes a button action from a member function: the outer lambda stores which method to run,
    // the inner one locks the footer and calls it, doing nothing once the footer is gone.
    auto pressed = [weakSelf](void (GADBrowserFooterView::*press)()) {
        return [weakSelf, press](platform::UIBarButtonItem&) {
            if (auto self = weakSelf.lock()) ((*self).*press)();
        };
    };
    double iconWidth = GADSettings::sharedInstance()->doubleForKey("browser_toolbar_icon_width");
    backButton_ = platform::UIBarButtonItem::makeWithImage(platform::UIImage::systemImageNamed("chevron.left"),
                                                           platform::UIBarButtonItemStyle::Plain,
                                                           pressed(&GADBrowserFooterView::backButtonPressed));
    forwardButton_ = platform::UIBarButtonItem::makeWithImage(platform::UIImage::systemImageNamed("chevron.right"),
                                                              platform::UIBarButtonItemStyle::Plain,
                                                              pressed(&GADBrowserFooterView::forwardButtonPressed));
    // Both arrows start disabled, since there is no history before the first page; the browser
    // enables them later from the web view's canGoBack and canGoForward.
    for (const auto& arrow : {backButton_, forwardButton_}) {
        arrow->setWidth(iconWidth);
        arrow->setEnabled(false);
    }
    label(backButton_, "browser_back_button_accessibility_label");
    label(forwardButton_, "browser_forward_button_accessibility_label");
    shareButton_ = platform::UIBarButtonItem::makeWithSystemItem(platform::UIBarButtonSystemItem::Action,
                                                                 pressed(&GADBrowserFooterView::shareButtonPressed));
    label(shareButton_, "browser_share_button_accessibility_label");
    auto space = [] { return platform::UIBarButtonItem::makeWithSystemItem(platform::UIBarButtonSystemItem::FlexibleSpace); };
    toolbar_ = platform::UIView::make<platform::UIToolbar>();
    // Four flexible spaces around three buttons share the free width equally, which spreads the
    // buttons evenly at any toolbar width.
    toolbar_->setItems({space(), backButton_, space(), forwardButton_, space(), shareButton_, space()});
    addSubview(toolbar_);
}

void GADBrowserFooterView::backButtonPressed() { call(backButtonHandler_); }
void GADBrowserFooterView::forwardButtonPressed() { call(forwardButtonHandler_); }
void GADBrowserFooterView::shareButtonPressed() { call(shareButtonHandler_); }
