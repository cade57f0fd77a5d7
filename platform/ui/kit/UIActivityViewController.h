#pragma once
// The share sheet: shows the items it was given (strings as they are, other values by their
// description) with a close button, and records every sheet that appears in the process
// (sharedItemsLog) so that tests and the terminal can see what was shared. Presented as a
// popover on the pad and as a page sheet elsewhere. Closing it calls the completion handler
// with no activity and completed = false; chooseActivity completes with that activity.
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIViewController.h"

namespace platform {

class UIActivityViewController : public UIViewController {
public:
    using CompletionHandler = std::function<void(const std::string& activityType, bool completed)>;

    explicit UIActivityViewController(std::vector<Value> activityItems,
                                      std::vector<std::string> applicationActivities = {});
    const std::vector<Value>& activityItems() const { return items_; }
    std::vector<std::string> itemTexts() const;
    void setCompletionWithItemsHandler(CompletionHandler handler) { completion_ = std::move(handler); }
    // Dismisses the sheet, then reports the activity as completed (once).
    void chooseActivity(const std::string& activityType);
    void close();

    static const std::vector<std::vector<Value>>& sharedItemsLog();
    static void clearSharedItemsLog();

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void finish(const std::string& activityType, bool completed);
    std::vector<Value> items_;
    std::vector<std::string> applicationActivities_;
    CompletionHandler completion_;
    bool finished_ = false;
};

}  // namespace platform
