#pragma once
// An alert: a title, a message and buttons (actions), presented over everything
// (over-full-screen style). Its view holds labels for the title and message and one button per
// action, named after the action's title, so that a tap on that button (or
// tapActionWithTitle) dismisses the alert and then runs the action's handler, once. A disabled
// action's button is drawn disabled and cannot be chosen.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kit/UIViewController.h"

namespace platform {

enum class UIAlertActionStyle { Default, Cancel, Destructive };
enum class UIAlertControllerStyle { ActionSheet, Alert };

struct UIAlertAction {
    std::string title;
    UIAlertActionStyle style = UIAlertActionStyle::Default;
    std::function<void()> handler;
    bool enabled = true;
};

class UIAlertController : public UIViewController {
public:
    UIAlertController(std::string title, std::string message, UIAlertControllerStyle style = UIAlertControllerStyle::Alert);
    const std::string& alertTitle() const { return alertTitle_; }
    const std::string& message() const { return message_; }
    UIAlertControllerStyle preferredStyle() const { return style_; }
    void addAction(UIAlertAction action);
    const std::vector<UIAlertAction>& actions() const { return actions_; }
    // Returns false when no enabled action has that title.
    bool tapActionWithTitle(const std::string& title);

    void loadView() override;

private:
    std::string alertTitle_, message_;
    UIAlertControllerStyle style_;
    std::vector<UIAlertAction> actions_;
    bool handled_ = false;
};

}  // namespace platform
