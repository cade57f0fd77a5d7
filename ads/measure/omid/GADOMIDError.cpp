/*
 * Builds the library's errors from a code, which becomes the error's number next to a description.
 * The make method takes the description from messageFor, except for the too-long reference, whose
 * text contains a length and comes from customReferenceTooLong. The set method wraps make for
 * callers whose error out-parameter is optional.
 */
#include "ads/measure/omid/GADOMIDError.h"

#include <string>

namespace {

const char* messageFor(GADOMIDErrorCode code) {
    switch (code) {
        case GADOMIDErrorCode::NotActivated: return "OM SDK has not been activated.";
        // This message needs a length, so make branches off before the lookup and the null never
        // reaches an error.
        case GADOMIDErrorCode::CustomReferenceTooLong: return nullptr;
        case GADOMIDErrorCode::EmptyScript: return "Script can not be empty.";
        case GADOMIDErrorCode::ImpressionOwnerNone: return "Impression owner can not be none.";
        case GADOMIDErrorCode::ImpressionOwnerNotNative: return "Impression owner should be NATIVE.";
        case GADOMIDErrorCode::MediaEventsOwnerNotNative: return "Media events owner should be NATIVE.";
        case GADOMIDErrorCode::EventFilterRefused: return "Event filter does not accept.";
        case GADOMIDErrorCode::NilContext: return "Context can not be nil.";
        case GADOMIDErrorCode::NilAdSession: return "Ad session can not be nil.";
        case GADOMIDErrorCode::NilWebView: return "Web view can not be nil.";
        case GADOMIDErrorCode::NilPartner: return "Partner can not be nil.";
        case GADOMIDErrorCode::EmptyResources: return "Resources can not be empty.";
        case GADOMIDErrorCode::NilFriendlyObstruction: return "Friendly obstruction can not be nil.";
        case GADOMIDErrorCode::BadObstructionReason:
            return "Friendly obstruction has improperly formatted detailed reason.";
        case GADOMIDErrorCode::InvalidCreativeType: return "CreativeType is invalid.";
        case GADOMIDErrorCode::InvalidImpressionType: return "ImpressionType is invalid";
        case GADOMIDErrorCode::DefinedByJavaScriptNeedsJavaScriptOwner:
            return "CreativeType/ImpressionType that is DefinedByJavascript must have a JavaScript impressionOwner.";
        case GADOMIDErrorCode::OffMainThread: return "OM SDK methods must be called on main thread";
    }
    // Reached only by a number outside the enumerators. Having no default case lets a compiler
    // warn when a new code lacks a message.
    return nullptr;
}

}  // namespace

platform::Error GADOMIDError::make(GADOMIDErrorCode code) {
    // The length is not known here, so the text reports 0 characters.
    if (code == GADOMIDErrorCode::CustomReferenceTooLong) return customReferenceTooLong(0);
    return platform::Error::withDescription(kGADOMIDErrorDomain, static_cast<int64_t>(code), messageFor(code));
}

platform::Error GADOMIDError::customReferenceTooLong(size_t length) {
    // A length of 300 reads "is 300 characters which exceeds the 256 limit." The length is not
    // checked here; deciding that it is too long is the caller's job.
    return platform::Error::withDescription(
        kGADOMIDErrorDomain, static_cast<int64_t>(GADOMIDErrorCode::CustomReferenceTooLong),
        "The supplied customReferenceIdentifier is " + std::to_string(length) +
            " characters which exceeds the 256 limit.");
}

void GADOMIDError::set(platform::Error* out, GADOMIDErrorCode code) {
    // With a null out, no error is built and the caller's own return value is the only sign of
    // failure.
    if (out) *out = make(code);
}
