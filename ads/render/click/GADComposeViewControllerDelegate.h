/*
 * One delegate without state of its own serves both kinds of composer, since each finish callback
 * is given the controller it must close.
 */
#pragma once
// Closes the SMS and mail composers the SDK shows, whatever their result. One shared instance.

#include <memory>

#include "platform/sheets/MFMailComposeViewController.h"
#include "platform/sheets/MFMessageComposeViewController.h"

class GADComposeViewControllerDelegate : public platform::MFMessageComposeViewControllerDelegate,
                                         public platform::MFMailComposeViewControllerDelegate {
public:
    static const std::shared_ptr<GADComposeViewControllerDelegate>& sharedInstance();

    void messageComposeViewControllerDidFinish(platform::MFMessageComposeViewController& controller,
                                               platform::MessageComposeResult result) override;
    // The error is ignored along with the result: a mail that failed closes its composer just as a
    // sent or cancelled one does.
    void mailComposeControllerDidFinish(platform::MFMailComposeViewController& controller,
                                        platform::MFMailComposeResult result,
                                        const std::optional<platform::Error>& error) override;
};
