/*
 * Supplies the text-message link, the form's lines and the delegate call that the shared composer
 * asks for.
 */
#include "platform/sheets/MFMessageComposeViewController.h"

namespace platform {

bool MFMessageComposeViewController::canSendText() { return systemOpens("sms"); }

// Recipient "+1 555" with body "Hi" and no subject gives "sms:+1%20555?body=Hi".
std::string MFMessageComposeViewController::composedLink() const {
    return linkWithQuery("sms:" + joinRecipients(recipients_),
                         {{"body", linkQueryValue(body_)}, {"subject", linkQueryValue(subject_)}});
}

std::vector<std::string> MFMessageComposeViewController::formLines() const {
    return {"To: " + listText(recipients_), "Subject: " + subject_, body_};
}

// `cancelled` is tested first, so `sent` matters only for an attempted send; without a live
// delegate nothing is reported.
void MFMessageComposeViewController::finish(bool cancelled, bool sent) {
    if (auto d = messageComposeDelegate())
        d->messageComposeViewControllerDidFinish(
            *this, cancelled ? MessageComposeResult::Cancelled : sent ? MessageComposeResult::Sent : MessageComposeResult::Failed);
}

}  // namespace platform
