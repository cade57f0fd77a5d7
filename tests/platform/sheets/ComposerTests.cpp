// The mail and message composers: the links they hand the system, their results, and their
// place in presentation (the delegate dismisses them).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sheets/MFMailComposeViewController.h"
#include "platform/sheets/MFMessageComposeViewController.h"
#include "platform/ui/kit/ControlLookup.h"
#include "tests/platform/ui/UITestSupport.h"

namespace platform {
namespace {

// Checks the composers through the links they build, the URLs the application was asked to open
// and the results their delegates receive. The fixture's URL handler plays the system: it accepts
// or refuses a link by its scheme, which settles the canSend answers and whether a send ends as
// Sent or Failed. Results arrive on a later run loop turn, so a test acts, calls pump() and only
// then reads the recorder. The mail recorder stores a result and its error at the same index, and
// one recorder can serve several composers in turn.
class MailRecorder : public MFMailComposeViewControllerDelegate {
public:
    std::vector<MFMailComposeResult> results;
    std::vector<std::optional<Error>> errors;
    bool dismiss = false;
    void mailComposeControllerDidFinish(MFMailComposeViewController& controller, MFMailComposeResult result,
                                        const std::optional<Error>& error) override {
        results.push_back(result);
        errors.push_back(error);
        if (dismiss) controller.dismissViewControllerAnimated(false);
    }
};

class MessageRecorder : public MFMessageComposeViewControllerDelegate {
public:
    std::vector<MessageComposeResult> results;
    void messageComposeViewControllerDidFinish(MFMessageComposeViewController&, MessageComposeResult result) override {
        results.push_back(result);
    }
};

class Composers : public testing::UITest {
protected:
    // The system opens links of these schemes.
    void acceptSchemes(std::vector<std::string> schemes) {
        // Each call replaces the handler set before, so schemes do not add up: after {"mailto"}
        // and then {"sms"}, mailto links are refused again. The list is captured by value because
        // the handler outlives this call.
        UIApplication::sharedApplication()->setURLHandler([schemes](const std::string& url) {
            // Matching at position 0 with the colon included accepts whole schemes only: "sms"
            // takes "sms:555" but not "smsx:555".
            for (const auto& scheme : schemes)
                if (url.rfind(scheme + ":", 0) == 0) return true;
            return false;
        });
    }
    // Refused links are listed too, so an entry here shows that a composer tried to open a link,
    // not that it opened.
    std::vector<std::string> openedURLs() const {
        std::vector<std::string> out;
        for (const auto& request : UIApplication::sharedApplication()->openedURLs()) out.push_back(request.url);
        return out;
    }
};

TEST_F(Composers, CanSendWhenTheSystemOpensTheirLinks) {
    // With no handler set yet, neither kind of link can be opened.
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
    acceptSchemes({"mailto"});
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
    acceptSchemes({"sms"});
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    EXPECT_TRUE(MFMessageComposeViewController::canSendText());
}

TEST_F(Composers, MailLinksCarryEveryFieldEncoded) {
    struct Case {
        std::vector<std::string> to, cc, bcc;
        std::string subject, body;
        std::string link;
    } cases[] = {
        {{"a@example.com"}, {}, {}, "", "", "mailto:a@example.com"},
        {{"a@example.com"}, {"b@example.com", "c@example.com"}, {"d@example.com"}, "Hi there", "Line 1\nA&B=C",
         "mailto:a@example.com?cc=b@example.com,c@example.com&bcc=d@example.com&subject=Hi%20there"
         "&body=Line%201%0AA%26B%3DC"},
        {{}, {}, {}, "Caf\xC3\xA9", "", "mailto:?subject=Caf%C3%A9"},
        {{"x?y@example.com"}, {}, {}, "", "50% off+", "mailto:x%3Fy@example.com?body=50%25%20off%2B"},
    };
    for (const auto& c : cases) {
        MFMailComposeViewController mail;
        mail.setToRecipients(c.to);
        mail.setCcRecipients(c.cc);
        mail.setBccRecipients(c.bcc);
        mail.setSubject(c.subject);
        mail.setMessageBody(c.body, false);
        EXPECT_EQ(mail.composedLink(), c.link);
    }
}

// Recipients are joined by literal commas and keep a leading "+", while the colon and space of
// "Re: x" become %3A and %20. With nothing set, the link is the bare scheme and its colon.
TEST_F(Composers, MessageLinksCarryRecipientsBodyAndSubject) {
    struct Case {
        std::vector<std::string> recipients;
        std::string subject, body;
        std::string link;
    } cases[] = {
        {{"+15551234", "5556789"}, "", "Hello there", "sms:+15551234,5556789?body=Hello%20there"},
        {{"5551234"}, "Re: x", "", "sms:5551234?subject=Re%3A%20x"},
        {{}, "", "", "sms:"},
    };
    for (const auto& c : cases) {
        MFMessageComposeViewController message;
        message.setRecipients(c.recipients);
        message.setSubject(c.subject);
        message.setBody(c.body);
        EXPECT_EQ(message.composedLink(), c.link);
    }
}

TEST_F(Composers, SendingOpensTheLinkAndReportsSentOnce) {
    auto window = makeWindow();
    acceptSchemes({"mailto"});
    auto mail = std::make_shared<MFMailComposeViewController>();
    auto recorder = std::make_shared<MailRecorder>();
    recorder->dismiss = true;
    mail->setMailComposeDelegate(recorder);
    mail->setToRecipients({"a@example.com"});
    mail->setSubject("Hello");
    window->rootViewController()->presentViewController(mail, false);
    pump();
    ASSERT_EQ(window->rootViewController()->presentedViewController(), mail);

    ASSERT_TRUE(tapControlNamed(*window, "Send"));
    // A second send while the first still waits for its answer must neither open the link again
    // nor add a result; the single URL and single result below prove both.
    mail->send();
    EXPECT_TRUE(recorder->results.empty()) << "the result comes from the system's answer, on a later turn";
    pump();
    EXPECT_EQ(recorder->results, std::vector<MFMailComposeResult>{MFMailComposeResult::Sent});
    EXPECT_FALSE(recorder->errors[0].has_value());
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"mailto:a@example.com?subject=Hello"});
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr) << "the delegate dismissed it";
    // The composer has already reported its result, so a late cancel must not add a second one.
    mail->cancel();
    pump();
    EXPECT_EQ(recorder->results.size(), 1u);
}

TEST_F(Composers, ARefusedLinkFailsAndCancelSendsNothing) {
    makeWindow();
    acceptSchemes({"sms"});
    auto recorder = std::make_shared<MailRecorder>();
    auto refused = std::make_shared<MFMailComposeViewController>();
    refused->setMailComposeDelegate(recorder);
    // No recipients or text are set and the composer is never presented, yet send() still tries
    // its link, the bare "mailto:", which the sms-only handler refuses.
    refused->send();
    pump();
    // This has to be an ASSERT: errors[0] exists only once a result has been recorded.
    ASSERT_EQ(recorder->results, std::vector<MFMailComposeResult>{MFMailComposeResult::Failed});
    ASSERT_TRUE(recorder->errors[0].has_value());
    EXPECT_EQ(recorder->errors[0]->domain(), "MFMailComposeErrorDomain");
    EXPECT_EQ(recorder->errors[0]->code(), 1);

    auto messages = std::make_shared<MessageRecorder>();
    auto cancelled = std::make_shared<MFMessageComposeViewController>();
    cancelled->setMessageComposeDelegate(messages);
    cancelled->setRecipients({"5551234"});
    // Cancelling settles the composer, so the send that follows is ignored: the only result is
    // Cancelled, and no link is opened.
    cancelled->cancel();
    cancelled->send();
    pump();
    EXPECT_EQ(messages->results, std::vector<MessageComposeResult>{MessageComposeResult::Cancelled});

    auto sent = std::make_shared<MFMessageComposeViewController>();
    sent->setMessageComposeDelegate(messages);
    sent->setRecipients({"5551234"});
    sent->setBody("Hi");
    sent->send();
    pump();
    // The same recorder served both message composers, so the earlier Cancelled stays in front of
    // Sent.
    EXPECT_EQ(messages->results,
              (std::vector<MessageComposeResult>{MessageComposeResult::Cancelled, MessageComposeResult::Sent}));
    // The refused mail link is logged although it failed. The cancelled message would have shown
    // up as "sms:5551234" without a body, so its absence shows that it never reached the system.
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"mailto:", "sms:5551234?body=Hi"}));
}

}  // namespace
}  // namespace platform
