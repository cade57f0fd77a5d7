/*
 * Lists the shared items as text under a Close button and reports once how the sheet ended. Both
 * ways out, close and chooseActivity, go through finish, which dismisses the sheet and passes the
 * outcome to the completion handler. Separately, each appearance copies the items into a log
 * shared by the whole process, which stays until it is cleared.
 */
#include "platform/ui/kit/UIActivityViewController.h"

#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"

namespace platform {

namespace {
std::vector<std::vector<Value>>& log() {
    static std::vector<std::vector<Value>> entries;
    return entries;
}
}  // namespace

UIActivityViewController::UIActivityViewController(std::vector<Value> items, std::vector<std::string> activities)
    : items_(std::move(items)), applicationActivities_(std::move(activities)) {
    setModalPresentationStyle(UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad
                                  ? UIModalPresentationStyle::Popover
                                  : UIModalPresentationStyle::PageSheet);
}

std::vector<std::string> UIActivityViewController::itemTexts() const {
    std::vector<std::string> out;
    for (auto& item : items_) out.push_back(item.isString() ? *item.asString() : item.description());
    return out;
}

const std::vector<std::vector<Value>>& UIActivityViewController::sharedItemsLog() { return log(); }
void UIActivityViewController::clearSharedItemsLog() { log().clear(); }

// Logged per appearance, not per sheet: one that appears twice adds two entries.
void UIActivityViewController::viewWillAppear(bool) { log().push_back(items_); }

void UIActivityViewController::finish(const std::string& activityType, bool completed) {
    // The first outcome wins. A close after chooseActivity, or a second tap during the dismissal,
    // neither dismisses again nor calls the handler again.
    if (finished_) return;
    finished_ = true;
    // The closure holds its own copy of the handler, so it does not need the controller to be
    // alive when the dismissal ends.
    auto handler = completion_;
    dismissViewControllerAnimated(true, [handler, activityType, completed] {
        if (handler) handler(activityType, completed);
    });
}

void UIActivityViewController::chooseActivity(const std::string& activityType) { finish(activityType, true); }

void UIActivityViewController::close() { finish({}, false); }

void UIActivityViewController::loadView() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(screen);
    root->setBackgroundColor(UIColor::white());
    auto closeButton = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(16, 8, 80, 44));
    // The button ends at 8 + 44 = 52, so the texts begin 8 points below it. A label 18 points high
    // puts the next one at 60 + 18 + 8 = 86.
    double y = 60;
    for (const auto& text : itemTexts()) {
        auto label = std::make_shared<UILabel>();
        label->setText(text);
        label->setNumberOfLines(0);
        label->setFont(UIFont::systemFontOfSize(15));
        const CGSize s = label->sizeThatFits({screen.size.width - 32, 0});
        label->setFrame(CGRectMake(16, y, screen.size.width - 32, s.height));
        root->addSubview(label);
        y += s.height + 8;
    }
    closeButton->setTitle("Close", UIControlStateNormal);
    closeButton->setAccessibilityIdentifier("Close");
    // The controller owns the view and so the button; a strong capture would form a cycle.
    // shared_from_this also requires that a shared_ptr already owns the controller.
    std::weak_ptr<UIActivityViewController> weak = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
    closeButton->addAction(UIControlEventTouchUpInside, [weak](UIControl&) {
        if (auto self = weak.lock()) self->close();
    });
    root->addSubview(closeButton);
    setView(root);
}

}  // namespace platform
