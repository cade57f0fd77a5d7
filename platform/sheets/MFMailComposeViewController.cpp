/*
 * Supplies the mail-specific parts of the composer: the link that send() opens, the lines that
 * loadView() shows, and the translation of the two outcome flags into a delegate call.
 */
#include "platform/sheets/MFMailComposeViewController.h"

namespace platform {

bool MFMailComposeViewController::canSendMail() { return systemOpens("mailto"); }

std::string MFMailComposeViewController::composedLink() const {
    // joinRecipients() already encodes cc and bcc; passing them through linkQueryValue() as well
    // would turn each "%" into "%25".
    return linkWithQuery("mailto:" + joinRecipients(to_), {{"cc", joinRecipients(cc_)},
                                                           {"bcc", joinRecipients(bcc_)},
                                                           {"subject", linkQueryValue(subject_)},
                                                           {"body", linkQueryValue(body_)}});
}

std::vector<std::string> MFMailComposeViewController::formLines() const {
    return {"To: " + listText(to_), "Cc: " + listText(cc_), "Bcc: " + listText(bcc_), "Subject: " + subject_, body_};
}

void MFMailComposeViewController::finish(bool cancelled, bool sent) {
    // The delegate is held weakly: if it is gone the result is dropped, otherwise this strong
    // pointer keeps it alive through the call.
    auto d = mailComposeDelegate();
    if (!d) return;
    if (cancelled) {
        d->mailComposeControllerDidFinish(*this, MFMailComposeResult::Cancelled, std::nullopt);
    } else if (sent) {
        d->mailComposeControllerDidFinish(*this, MFMailComposeResult::Sent, std::nullopt);
    } else {
        d->mailComposeControllerDidFinish(
            *this, MFMailComposeResult::Failed,
            Error::withDescription(MFMailComposeErrorDomain, static_cast<int>(MFMailComposeErrorCode::SendFailed),
                                   "The system did not open the mail link."));
    }
}

}  // namespace platform
