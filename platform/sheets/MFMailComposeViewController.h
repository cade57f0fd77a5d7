#pragma once
// The mail composer: recipients, copy and blind-copy recipients, subject and body. Send hands
// the system a "mailto:" link (RFC 6068: the to-recipients as the path, cc, bcc, subject and
// body as query values, percent-encoded); see ComposeViewController for the rest.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/sheets/ComposeViewController.h"

namespace platform {

class MFMailComposeViewController;

enum class MFMailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

inline constexpr const char* MFMailComposeErrorDomain = "MFMailComposeErrorDomain";
enum class MFMailComposeErrorCode { SaveFailed = 0, SendFailed = 1 };

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    // `error` is set with the Failed result.
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult result,
                                                const std::optional<Error>& error) = 0;
};

class MFMailComposeViewController : public ComposeViewController {
public:
    static constexpr const char* kClassName = "MFMailComposeViewController";

    // True when the system opens "mailto:" links.
    static bool canSendMail();

    MFMailComposeViewController() = default;

    void setToRecipients(std::vector<std::string> recipients) { to_ = std::move(recipients); }
    void setCcRecipients(std::vector<std::string> recipients) { cc_ = std::move(recipients); }
    void setBccRecipients(std::vector<std::string> recipients) { bcc_ = std::move(recipients); }
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    // A link carries plain text only: an HTML body is sent as its source text.
    void setMessageBody(std::string body, bool isHTML) {
        body_ = std::move(body);
        bodyIsHTML_ = isHTML;
    }
    const std::vector<std::string>& toRecipients() const { return to_; }
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    const std::vector<std::string>& bccRecipients() const { return bcc_; }
    const std::string& subject() const { return subject_; }
    const std::string& messageBody() const { return body_; }
    bool isBodyHTML() const { return bodyIsHTML_; }

    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

    std::string composedLink() const override;

protected:
    std::vector<std::string> formLines() const override;
    void finish(bool cancelled, bool sent) override;

private:
    std::vector<std::string> to_, cc_, bcc_;
    std::string subject_, body_;
    bool bodyIsHTML_ = false;
    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
};

}  // namespace platform
