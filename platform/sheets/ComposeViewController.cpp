/*
 * Runs the shared compose form and builds the pieces of its links. loadView() lays out two buttons
 * and the subclass's lines; the buttons lead to send() or cancel(), and both end in the subclass's
 * finish(). Two flags make that happen at most once: sending_ covers the wait for the system's
 * answer, finished_ everything after. The free functions at the end encode and join fields for the
 * subclasses' composedLink().
 */
#include "platform/sheets/ComposeViewController.h"

#include <memory>

#include "platform/net/PercentEncoding.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"

namespace platform {

ComposeViewController::ComposeViewController() {
    setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
}

bool ComposeViewController::systemOpens(const char* scheme) {
    return UIApplication::sharedApplication()->systemHandlesURL(std::string(scheme) + ":");
}

void ComposeViewController::send() {
    // While an open is pending, a second Send and a Cancel are both ignored, so the outcome comes
    // from the completion alone.
    if (finished_ || sending_) return;
    sending_ = true;
    std::weak_ptr<ComposeViewController> weak = std::static_pointer_cast<ComposeViewController>(shared_from_this());
    UIApplication::sharedApplication()->openURL(composedLink(), {}, [weak](bool success) {
        auto self = weak.lock();
        if (!self || self->finished_) return;
        self->sending_ = false;
        // Set before finish(), so a delegate that calls send() or cancel() from its callback
        // changes nothing. A failed open also finishes the composer; it cannot be sent again.
        self->finished_ = true;
        self->finish(false, success);
    });
}

void ComposeViewController::cancel() {
    if (finished_ || sending_) return;
    finished_ = true;
    finish(true, false);
}

void ComposeViewController::loadView() {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(screen);
    root->setBackgroundColor(UIColor::white());
    std::weak_ptr<ComposeViewController> weak = std::static_pointer_cast<ComposeViewController>(shared_from_this());
    double x = 16;
    for (const char* title : {"Cancel", "Send"}) {
        auto button = std::make_shared<UIButton>(UIButtonType::System, CGRectMake(x, 8, 80, 44));
        button->setTitle(title, UIControlStateNormal);
        button->setAccessibilityIdentifier(title);
        const bool isSend = std::string(title) == "Send";
        // The button is owned by the view, which the controller holds; a strong capture would form
        // a cycle.
        button->addAction(UIControlEventTouchUpInside, [weak, isSend](UIControl&) {
            if (auto self = weak.lock()) isSend ? self->send() : self->cancel();
        });
        root->addSubview(button);
        // Places Send, 80 wide, 16 from the right edge: on a 390 wide screen it spans 294 to 374.
        x = screen.size.width - 96;
    }
    double y = 60;
    for (const auto& line : formLines()) {
        auto label = std::make_shared<UILabel>();
        label->setText(line);
        label->setNumberOfLines(0);
        const CGSize size = label->sizeThatFits({screen.size.width - 32, 0});
        label->setFrame(CGRectMake(16, y, screen.size.width - 32, size.height));
        root->addSubview(label);
        y += size.height + 8;
    }
    setView(root);
}

namespace {
const char* const kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// Text that is not well-formed UTF-8 is sent as nothing rather than as broken bytes.
std::string encoded(const std::string& text, const PercentEncodingSet& allowed) {
    return addingPercentEncoding(text, allowed).value_or("");
}
}  // namespace

// A comma inside a recipient becomes "%2C", so it cannot be taken for the separator.
std::string joinRecipients(const std::vector<std::string>& recipients) {
    // Addresses and international numbers keep their "@" and "+".
    static const PercentEncodingSet allowed = PercentEncodingSet::fromCharacters(kUnreserved).adding("@+");
    std::string out;
    for (const auto& recipient : recipients) {
        if (!out.empty()) out += ",";
        out += encoded(recipient, allowed);
    }
    return out;
}

// Skipped values leave `first` set, so the first one written gets the "?": "sms:1" with an empty
// body and subject "Hi" gives "sms:1?subject=Hi". Values must arrive encoded, as a raw "&" would
// start another pair.
std::string linkWithQuery(std::string base, const std::vector<std::pair<std::string, std::string>>& encodedValues) {
    bool first = true;
    for (const auto& [name, value] : encodedValues) {
        if (value.empty()) continue;
        base += (first ? "?" : "&") + name + "=" + value;
        first = false;
    }
    return base;
}

std::string listText(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Unlike in joinRecipients(), "+" and "@" are encoded too: "a+b" becomes "a%2Bb".
std::string linkQueryValue(const std::string& text) {
    static const PercentEncodingSet allowed = PercentEncodingSet::fromCharacters(kUnreserved);
    return encoded(text, allowed);
}

}  // namespace platform
