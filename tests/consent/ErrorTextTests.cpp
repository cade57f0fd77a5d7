// The error domain and the exact texts of codes 1 to 9 that callers may show or match.
#include <gtest/gtest.h>

#include "consent/UMPError.h"

namespace {

// Pins the texts and codes that UMPErrorWithCode puts into an error. Each row sends a text
// constant through it and compares the result with a literal, so an edit to a constant fails here
// until the literal is changed too. Code 2 is checked apart from the table, because only the
// opening words of its text are fixed. A last test covers the text used when the caller gives
// none.
TEST(ErrorTexts, CodesCarryTheirExactTexts) {
    struct Case {
        int64_t code;
        const char* text;
        const char* expected;
    };
    // Code and text are independent inputs: one text appears under both 1 and 3, and code 7 has
    // five different texts. A caller therefore can't tell the message from the code alone.
    const Case cases[] = {
        {1, ump_text::kInvalidJSONSignals, "Invalid JSON request signals."},
        {1, ump_text::kUnableToUpdate, "Unable to update publisher identifier info."},
        {3, ump_text::kUnableToUpdate, "Unable to update publisher identifier info."},
        {4, ump_text::kMisconfiguration, "Unable to update consent status due to an issue with account configuration."},
        {5, ump_text::kNoInformation, "No information."},
        {6, ump_text::kAlreadyPresented, "Already presented. Cannot reuse form."},
        {7, ump_text::kFormUnavailableAfterResponse,
         "Consent form unavailable. User does not require consent or no consent form is available. If user status has "
         "changed, an update can be requested by calling [UMPConsentInformation.sharedInstance "
         "requestConsentInfoUpdateWithParameters:completionHandler:]"},
        {7, ump_text::kFormUnavailableWithoutResponse,
         "Consent form unavailable. Request a consent form using [UMPConsentInformation.sharedInstance "
         "requestConsentInfoUpdateWithParameters:completionHandler:]"},
        {7, ump_text::kPrivacyFormWithoutResponse,
         "Privacy options form unavailable. Request a form using [UMPConsentInformation.sharedInstance "
         "requestConsentInfoUpdateWithParameters:completionHandler:]"},
        {7, ump_text::kPrivacyFormNotRequired, "The privacy options form is unavailable because it is not required."},
        {7, ump_text::kPrivacyFormLoading, "A privacy options form is being loaded. Please try again later."},
        {8, ump_text::kFormTimedOut, "Consent form load timed out."},
        {9, ump_text::kNilViewController, "Cannot present from a nil view controller."},
        {9, ump_text::kAlreadyPresenting, "The provided view controller is already presenting another view controller."},
        {9, ump_text::kNotPresented, "The provided view controller is not being presented."},
    };
    for (const Case& c : cases) {
        const platform::Error error = UMPErrorWithCode(c.code, std::string(c.text));
        EXPECT_EQ(error.domain(), "com.zivire.user_messaging_platform");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.expected);
    }
    const std::string missingID = ump_text::kMissingApplicationID;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // and what follows the prefix may change freely.
    EXPECT_EQ(missingID.rfind("Could not find application ID. ", 0), 0u);
    EXPECT_EQ(UMPErrorWithCode(2, missingID).code(), 2);
}

TEST(ErrorTexts, AnErrorWithoutTextIsAnInternalError) {
    // Absent and empty text must end in the same message, so an empty string never reaches the
    // user as a blank error. The code stays out of it: 1 is used here, although the table gives
    // that code texts of its own.
    for (const std::optional<std::string>& text : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EXPECT_EQ(UMPErrorWithCode(1, text).localizedDescription(), "Internal error.");
    }
}

}  // namespace
