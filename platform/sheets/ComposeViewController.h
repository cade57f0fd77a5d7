#pragma once
// What the mail and message composers share: a presented form that holds its fields, and whose
// Send hands a link to the system (UIApplication's openURL) while Cancel does nothing. Either
// way the composer reports its result once to its delegate and stays on screen: dismissing it
// is the delegate's job, as on the phone. A device can send when the system opens links of the
// composer's scheme (canOpenURL). Main thread only.

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "platform/ui/kit/UIViewController.h"

namespace platform {

class ComposeViewController : public UIViewController {
public:
    // The form's buttons.
    void send();
    void cancel();
    bool hasFinished() const { return finished_; }

    void loadView() override;

protected:
    ComposeViewController();
    // The link that sending opens.
    virtual std::string composedLink() const = 0;
    // Lines shown in the form, in order.
    virtual std::vector<std::string> formLines() const = 0;
    // Called once: sent = the system opened the link; false with cancelled = the user cancelled.
    virtual void finish(bool cancelled, bool sent) = 0;

    static bool systemOpens(const char* scheme);

private:
    bool finished_ = false;
    bool sending_ = false;
};

// Recipients percent-encoded and joined with "," (the path of a link, or a cc or bcc value).
std::string joinRecipients(const std::vector<std::string>& recipients);
// `base` followed by "?name=value&..." for the (already encoded) values that are not empty.
std::string linkWithQuery(std::string base, const std::vector<std::pair<std::string, std::string>>& encodedValues);
// Items joined with ", " (the form's lines).
std::string listText(const std::vector<std::string>& items);
// A query value as links carry it: every byte but unreserved characters percent-encoded.
std::string linkQueryValue(const std::string& text);

}  // namespace platform
