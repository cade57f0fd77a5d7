/*
 * Gives the consent code a shared vocabulary for failures: numeric codes, fixed texts and one
 * factory that joins them under a single domain. Request failures and form failures draw on the
 * same number range without overlap, so a code alone tells which of the two went wrong. The texts
 * carry no code themselves; the call site picks the pair, and one code can go with different
 * texts.
 */
#pragma once
// The consent SDK's errors: one domain, codes 1 to 9, and the descriptions callers may show or
// match. An error made without a text describes itself as "Internal error.".

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

inline constexpr const char* UMPErrorDomain = "com.zivire.user_messaging_platform";

enum UMPErrorCode : int64_t {
    // UMPInfoUpdateRequest uses this both for signals that are not valid JSON and for an unusable
    // service host; only the text differs.
    UMPRequestErrorCodeInternal = 1,
    UMPRequestErrorCodeInvalidAppID = 2,
    UMPRequestErrorCodeNetwork = 3,
    UMPRequestErrorCodeMisconfiguration = 4,
    UMPFormErrorCodeInternal = 5,
    UMPFormErrorCodeAlreadyUsed = 6,
    UMPFormErrorCodeUnavailable = 7,
    UMPFormErrorCodeTimeout = 8,
    UMPFormErrorCodeInvalidViewController = 9,
};

namespace ump_text {
// Stands in when UMPErrorWithCode gets no text, as for an unusable service host.
inline constexpr const char* kInternalError = "Internal error.";
inline constexpr const char* kInvalidJSONSignals = "Invalid JSON request signals.";
// Covers an empty body, text that is not JSON and JSON that is not an object alike, so the error
// does not tell them apart.
inline constexpr const char* kUnableToUpdate = "Unable to update publisher identifier info.";
// The adjacent literals join into one string, so the space that ends a piece is what separates the
// words across a join. The keys named here must match those that
// UMPApplicationIdentifierFromBundle reads.
inline constexpr const char* kMissingApplicationID =
    "Could not find application ID. Publishers of the ad network: set UMPApplicationIdentifier or "
    "GADApplicationIdentifier in the Info.plist, see https://developers.sonvale.example/consent/network-app-id. "
    "Publishers of the ad manager: set UMPApplicationIdentifier in the Info.plist, see "
    "https://developers.sonvale.example/consent/manager-app-id.";
inline constexpr const char* kMisconfiguration =
    "Unable to update consent status due to an issue with account configuration.";
inline constexpr const char* kNoInformation = "No information.";
inline constexpr const char* kAlreadyPresented = "Already presented. Cannot reuse form.";
inline constexpr const char* kFormUnavailableAfterResponse =
    "Consent form unavailable. User does not require consent or no consent form is available. If user status "
    "has changed, an update can be requested by calling [UMPConsentInformation.sharedInstance "
    "requestConsentInfoUpdateWithParameters:completionHandler:]";
inline constexpr const char* kFormUnavailableWithoutResponse =
    "Consent form unavailable. Request a consent form using [UMPConsentInformation.sharedInstance "
    "requestConsentInfoUpdateWithParameters:completionHandler:]";
inline constexpr const char* kPrivacyFormWithoutResponse =
    "Privacy options form unavailable. Request a form using [UMPConsentInformation.sharedInstance "
    "requestConsentInfoUpdateWithParameters:completionHandler:]";
inline constexpr const char* kPrivacyFormNotRequired =
    "The privacy options form is unavailable because it is not required.";
inline constexpr const char* kPrivacyFormLoading = "A privacy options form is being loaded. Please try again later.";
inline constexpr const char* kFormTimedOut = "Consent form load timed out.";
inline constexpr const char* kFormWebProcessEnded = "The consent form's web content process ended.";
inline constexpr const char* kNilViewController = "Cannot present from a nil view controller.";
inline constexpr const char* kAlreadyPresenting =
    "The provided view controller is already presenting another view controller.";
inline constexpr const char* kNotPresented = "The provided view controller is not being presented.";
}  // namespace ump_text

// An error of UMPErrorDomain; a missing or empty description gives "Internal error.".
platform::Error UMPErrorWithCode(int64_t code, const std::optional<std::string>& description = std::nullopt);
