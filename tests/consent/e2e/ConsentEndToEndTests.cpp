// The whole consent flow against the devserver: the service asks for consent, the real form is
// shown in a web view, a script clicks a choice, and the choice's consent strings end up in the
// standard user defaults. Real time throughout, as in the application.
#include "ConsentTestSupport.h"
#include "FormTestSupport.h"
#include "consent/UMPConsentForm.h"
#include "consent/UMPConsentViewController.h"
#include "devserver/consent/TCString.h"

using platform::Value;
using devserver::consent::ConsentChoice;

namespace consenttest {
namespace {

class ConsentEndToEnd : public ConsentTest {};

TEST_F(ConsentEndToEnd, ClickingAChoiceStoresItsConsentStrings) {
    struct Case {
        ConsentChoice choice;
        std::string button;
    };
    const Case cases[] = {
        {ConsentChoice::Accept, "accept"},
        {ConsentChoice::Decline, "decline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The reset acts on the current instance, which the next call then discards. Without a
        // clean start the second pass would meet the first pass's choice and fail the Required
        // check below.
        info()->reset();
        UMPConsentInformation::resetSharedInstanceForTesting();
        makeWindow();

        ASSERT_FALSE(update(debugParameters(UMPDebugGeographyEEA)).error);
        ASSERT_EQ(info()->consentStatus(), UMPConsentStatus::Required);
        ASSERT_FALSE(info()->canRequestAds());

        // The completion block writes both by reference. The count tells a finished run from one
        // still showing its form, which an empty error alone could not.
        int calls = 0;
        std::optional<platform::Error> error;
        UMPConsentForm::loadAndPresentIfRequiredFromViewController(root_, [&](std::optional<platform::Error> e) {
            ++calls;
            error = e;
        });
        std::shared_ptr<UMPConsentViewController> presented;
        // Loading is asynchronous, so the form is not there right after the call. Because the cast
        // is part of the condition, a controller of another type does not end the wait.
        ASSERT_TRUE(waitFor([&] {
            presented = std::dynamic_pointer_cast<UMPConsentViewController>(root_->presentedViewController());
            return presented != nullptr;
        }));
        auto view = std::dynamic_pointer_cast<UMPView>(presented->consentView());
        ASSERT_TRUE(view);
        auto& webView = *view->webView();
        // The page must report both flags before the script clicks anything in it.
        ASSERT_TRUE(waitForPage(webView, "consentFormState.presented && consentFormState.assets"));
        EXPECT_FALSE(webView.isHidden());

        // "Learn more" opens the privacy page outside the application; the form stays.
        auto application = platform::UIApplication::sharedApplication();
        evaluate(webView, "document.getElementById('learn-more').click()");
        ASSERT_TRUE(waitFor([&] { return !application->openedURLs().empty(); }));
        EXPECT_EQ(application->openedURLs().back().url, server().tlsBaseURL() + "/consent/form/privacy");
        EXPECT_EQ(root_->presentedViewController(), presented);

        // toJSON quotes the name as a script literal: accept becomes "accept", and the script
        // reads getElementById("accept").
        evaluate(webView, "document.getElementById(" + Value(c.button).toJSON() + ").click()");
        ASSERT_TRUE(waitFor([&] { return calls > 0; }));
        EXPECT_FALSE(error) << error->localizedDescription();
        // Nothing waits between the completion and this check, so the form must already be
        // dismissed when the completion runs.
        EXPECT_EQ(root_->presentedViewController(), nullptr);

        // The expected strings come from the devserver's own functions for the same choice, so
        // what was stored is compared with what that choice stands for on the service's side.
        EXPECT_EQ(defaults()->objectForKey("IABTCF_TCString"), Value(devserver::consent::tcString(c.choice)));
        EXPECT_EQ(defaults()->objectForKey("IABGPP_HDR_GppString"), Value(devserver::consent::gppString(c.choice)));
        EXPECT_EQ(defaults()->objectForKey("IABGPP_GppSID"), Value("2"));
        EXPECT_EQ(info()->userDefaultsKeys().count("IABTCF_TCString"), 1u);
        EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Obtained);
        EXPECT_TRUE(info()->canRequestAds());

        // The next launch's request sends the stored string back; the service recognises it.
        UMPConsentInformation::resetSharedInstanceForTesting();
        ASSERT_FALSE(update(debugParameters(UMPDebugGeographyEEA)).error);
        // The log still holds the first launch's request to this path; the last entry is the one
        // the update above has just made.
        auto body = Value::fromJSON(server().requests("/a/consent").back().body);
        ASSERT_TRUE(body.ok());
        EXPECT_EQ(*body->find("stored_infos_map")->find("IABTCF_TCString"), Value(devserver::consent::tcString(c.choice)));
        EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Obtained);
        EXPECT_TRUE(info()->canRequestAds());
        int again = 0;
        // The same call as before, now with consent obtained: the completion still runs, without
        // an error and without a form. Waiting for it matters, since right after the call no form
        // would be up in either case.
        UMPConsentForm::loadAndPresentIfRequiredFromViewController(root_, [&](std::optional<platform::Error> e) {
            ++again;
            EXPECT_FALSE(e);
        });
        ASSERT_TRUE(waitFor([&] { return again > 0; }));
        EXPECT_EQ(root_->presentedViewController(), nullptr);
    }
}

}  // namespace
}  // namespace consenttest
