#pragma once
// The message composer: recipients, subject and body. Send hands the system an "sms:" link
// (RFC 5724: the recipients joined with "," as the path, body and subject as query values,
// percent-encoded); see ComposeViewController for the rest.

#include <memory>
#include <string>
#include <vector>

#include "platform/sheets/ComposeViewController.h"

namespace platform {

class MFMessageComposeViewController;

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinish(MFMessageComposeViewController& controller,
                                                       MessageComposeResult result) = 0;
};

class MFMessageComposeViewController : public ComposeViewController {
public:
    static constexpr const char* kClassName = "MFMessageComposeViewController";

    // True when the system opens "sms:" links.
    static bool canSendText();
    // Subjects travel in the link as well.
    static bool canSendSubject() { return canSendText(); }

    MFMessageComposeViewController() = default;

    void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    void setBody(std::string body) { body_ = std::move(body); }
    const std::vector<std::string>& recipients() const { return recipients_; }
    const std::string& subject() const { return subject_; }
    const std::string& body() const { return body_; }

    std::shared_ptr<MFMessageComposeViewControllerDelegate> messageComposeDelegate() const { return delegate_.lock(); }
    void setMessageComposeDelegate(std::weak_ptr<MFMessageComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

    std::string composedLink() const override;

protected:
    std::vector<std::string> formLines() const override;
    void finish(bool cancelled, bool sent) override;

private:
    std::vector<std::string> recipients_;
    std::string subject_, body_;
    std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate_;
};

}  // namespace platform
