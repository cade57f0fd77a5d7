/*
 * Builds a centred card of labels and buttons over a dimmed full-screen view and runs the chosen
 * action's handler after the alert is dismissed. A button does not call its handler directly: it
 * passes its title to tapActionWithTitle, so taps and calls from code follow the same path.
 * handled_ lets only one choice through.
 */
#include "platform/ui/kit/UIAlertController.h"

#include <algorithm>

#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"

namespace platform {

UIAlertController::UIAlertController(std::string title, std::string message, UIAlertControllerStyle style)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(style) {
    setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
    // An alert fades in and out with its dimming; it never slides.
    setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    // Reads the member because the title parameter has already been moved from.
    setTitle(alertTitle_);
}

void UIAlertController::addAction(UIAlertAction action) { actions_.push_back(std::move(action)); }

bool UIAlertController::tapActionWithTitle(const std::string& title) {
    // Titles identify actions here: the first enabled one with an equal title is chosen, and
    // disabled ones are passed over.
    auto it = std::find_if(actions_.begin(), actions_.end(),
                           [&](const UIAlertAction& a) { return a.title == title && a.enabled; });
    if (it == actions_.end() || handled_) return false;
    // Set before the dismissal starts, so that a further tap meanwhile returns false and runs
    // nothing.
    handled_ = true;
    auto handler = it->handler;
    dismissViewControllerAnimated(false, [handler] {
        if (handler) handler();
    });
    return true;
}

void UIAlertController::loadView() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(screen);
    root->setBackgroundColor(UIColor::black().withAlphaComponent(0.2));
    const double width = 270;
    const double rowHeight = 44;
    auto card = std::make_shared<UIView>();
    card->setBackgroundColor(UIColor::white());
    double y = 16;
    auto addLabel = [&](const std::string& text, UIFont font) {
        // An empty text takes no space: without a title, the message starts at 16.
        if (text.empty()) return;
        auto label = std::make_shared<UILabel>();
        label->setText(text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(NSTextAlignment::Center);
        const CGSize s = label->sizeThatFits({width - 32, 0});
        label->setFrame(CGRectMake(16, y, width - 32, s.height));
        card->addSubview(label);
        y += s.height + 4;
    };
    addLabel(alertTitle_, UIFont::boldSystemFontOfSize(17));
    addLabel(message_, UIFont::systemFontOfSize(13));
    y += 12;
    // Buttons come from actions_ as it stands now, in the order of the addAction calls, so actions
    // must be added before the view loads.
    for (auto& action : actions_) {
        auto button = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(0, y, width, rowHeight));
        button->setTitle(action.title, UIControlStateNormal);
        button->setAccessibilityIdentifier(action.title);
        button->setEnabled(action.enabled);
        // The controller owns this button through its view, so the action holds it weakly to avoid
        // a cycle.
        std::weak_ptr<UIAlertController> weak = std::static_pointer_cast<UIAlertController>(shared_from_this());
        const std::string title = action.title;
        button->addAction(UIControlEventTouchUpInside, [weak, title](UIControl&) {
            if (auto self = weak.lock()) self->tapActionWithTitle(title);
        });
        card->addSubview(button);
        y += rowHeight;
    }
    // The height is known only now. With labels 20 and 16 high and two actions, y goes 16, 40, 60,
    // 72, 116, 160; on a 390 x 844 screen the card lies at (60, 342).
    card->setFrame(CGRectMake((screen.size.width - width) / 2, (screen.size.height - y) / 2, width, y));
    root->addSubview(card);
    setView(root);
}

}  // namespace platform
