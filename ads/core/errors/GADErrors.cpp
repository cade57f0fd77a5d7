/*
 * Builds errors of the public and internal domains and converts other errors to the public one.
 * Default messages come from two switches for public codes and one table for internal codes; the
 * table also supplies the public code. The conversions return an error that is already public as
 * it is, and otherwise build a new one whose text fits the new code.
 */
#include "ads/core/errors/GADErrors.h"

#include <array>
#include <utility>

namespace {

// Stands in for public codes that a switch does not list, such as 6 or 9.
constexpr const char* kInternalError = "Internal Error";

// Request and presentation codes share one domain but not one meaning: 21 is an invalid ad string
// here and a wrong thread in presentationMessage. The caller has to choose the right family, since
// the number alone does not tell.
const char* requestMessage(int64_t code) {
    switch (code) {
        case 0: return "Request Error: Invalid request.";
        case 1: return "Request Error: No ad to show.";
        case 2: return "Request Error: A network error occurred.";
        case 3: return "Request Error: Server error processing the request.";
        case 4: return "Request Error: This device's OS version is below the minimum supported by RUZ SDK.";
        case 5: return "Request Error: The Zivire ad request was unable to be fulfilled before a timeout occurred.";
        case 7: return "Request Error: The mediation response was invalid.";
        case 8: return "Request Error: Cannot find an ad network adapter for mediation.";
        case 10: return "Request Error: Incompatible ad type requested.";
        case 11: return "Request Error: Internal error.";
        case 12: return "Request Error: Invalid argument.";
        case 19: return "Request Error: Will not send request because ad has been used.";
        case 21: return "Request Error: The ad string could not be loaded because it was invalid.";
        default: return kInternalError;
    }
}

const char* presentationMessage(int64_t code) {
    switch (code) {
        case 15: return "Presentation Error: Cannot present ad. It is not ready.";
        case 16: return "Presentation Error: Ad does not fit in view controller.";
        case 17: return "Presentation Error: Internal Error.";
        case 18: return "Presentation Error: Will not present ad because ad object has been used.";
        case 21: return "Presentation Error: Presentation must be called on the main thread.";
        case 22: return "Presentation Error: Mediation adapter failed to present.";
        default: return kInternalError;
    }
}

// An entry does not store its internal code; its position in the table is the code.
struct InternalEntry {
    const char* message;
    int64_t publicCode;
};

// Order matters: inserting or moving a row changes the meaning of the codes after it.
// GADInternalErrorOperationTimedOut is 17 and must stay on the row "Asynchronous operation timed
// out.", just as GADInternalErrorGeneral, 22, must stay on the last one.
constexpr std::array<InternalEntry, 23> kInternalTable{{
    {"Request in progress.", 11},
    {"Bad adapter response.", 11},
    {"The JavaScript function timed out waiting for a result.", 5},
    {"JavaScript function completed but failed.", 11},
    {"JavaScript string is invalid.", 11},
    {"Failed to load Javascript context.", 11},
    {"File could not be read.", 11},
    {"Ad loading was cancelled.", 5},
    {"Invalid URL.", 11},
    {"Failed to create empty file.", 11},
    {"Precache cancelled.", 11},
    {"Video asset loading cancelled.", 11},
    {"GCache file load cancelled.", 11},
    {"Video asset loading failed to create buffer for downloading video.", 11},
    {"Video asset loading failed to load assets. Too many bad request.", 11},
    {"Failed to load image asset.", 2},
    {"Failed to load required asset.", 2},
    {"Asynchronous operation timed out.", 5},
    {"Invalid video configuration.", 11},
    {"Error while fetching remote configuration.", 11},
    {"Remote configuration could not be loaded.", 11},
    {"Remote configuration JSON had unsuccessful status code.", 11},
    {"Internal error.", 11},
}};

// Codes are compared as unsigned numbers, so negative codes fall outside every table.
bool inInternalTable(int64_t code) { return static_cast<uint64_t>(code) < kInternalTable.size(); }

platform::Error makeError(const char* domain, int64_t code, std::string message) {
    platform::Value::Dictionary userInfo;
    userInfo[platform::kLocalizedDescriptionKey] = platform::Value(std::move(message));
    return platform::Error(domain, code, std::move(userInfo));
}

}  // namespace

// Internal code 7, a cancelled load, becomes 5, and 15, a missing image asset, becomes 2. The
// range test has to come before the table is indexed.
int64_t GADPublicErrorCodeForInternalCode(int64_t internalCode) {
    return inInternalTable(internalCode) ? kInternalTable[static_cast<size_t>(internalCode)].publicCode : 2;
}

std::string GADRequestErrorDescription(int64_t code) {
    // Code 20 is answered here because the switch in requestMessage has no case for it and would
    // give the general text.
    if (code == GADErrorApplicationIdentifierMissing) {
        return "The Zuvedo Rivudi Vav SDK was initialized without an application ID. "
               "Zivire VoRov publishers should follow the instructions at "
               "https://developers.zivire.example/vorov/quick-start#app-id to set a valid application ID, "
               "and Zivire Vo Zurodiz publishers should follow the instructions at "
               "https://developers.zivire.example/vo-zurodiz/quick-start#app-id.";
    }
    return requestMessage(code);
}

std::string GADPresentationErrorDescription(int64_t code) { return presentationMessage(code); }

// A code outside the table gets the same text as its last row.
std::string GADInternalErrorDescription(int64_t code) {
    return inInternalTable(code) ? kInternalTable[static_cast<size_t>(code)].message : "Internal error.";
}

// Only an absent message selects the default; an empty string that was passed in is kept as the
// description.
platform::Error GADErrorWithCode(int64_t code, std::optional<std::string> message) {
    return makeError(kGADErrorDomain, code, message ? std::move(*message) : GADRequestErrorDescription(code));
}

platform::Error GADPresentationErrorWithCode(int64_t code, std::optional<std::string> message) {
    return makeError(kGADErrorDomain, code, message ? std::move(*message) : GADPresentationErrorDescription(code));
}

platform::Error GADInternalErrorWithCode(int64_t code, std::optional<std::string> message) {
    return makeError(kGADInternalErrorDomain, code, message ? std::move(*message) : GADInternalErrorDescription(code));
}

std::optional<platform::Error> GADPublicErrorFromError(const std::optional<platform::Error>& error) {
    if (!error) return std::nullopt;
    // The same error goes back with its own message and user info, so converting twice changes
    // nothing more.
    if (error->domain() == kGADErrorDomain) return error;
    platform::Value::Dictionary userInfo;
    int64_t code;
    if (error->domain() == kGADInternalErrorDomain) {
        // Only the mapped code is taken over. The internal code and message do not reach the
        // result, whose text is the default for the public code.
        code = GADPublicErrorCodeForInternalCode(error->code());
    } else {
        // A foreign error counts as a network error (2) when it comes from URL loading and as no
        // ad to show (1) otherwise. Its domain, code and user info are kept as a nested dictionary
        // under the underlying-error key.
        code = error->domain() == kNSURLErrorDomain ? 2 : 1;
        platform::Value::Dictionary underlying;
        underlying["domain"] = platform::Value(error->domain());
        underlying["code"] = platform::Value(static_cast<long long>(error->code()));
        underlying["userInfo"] = platform::Value(error->userInfo());
        userInfo[platform::kUnderlyingErrorKey] = platform::Value(std::move(underlying));
    }
    userInfo[platform::kLocalizedDescriptionKey] = platform::Value(GADRequestErrorDescription(code));
    // The response info is lifted to the top level, where a reader of the public error finds it
    // without knowing which domain the error came from.
    auto info = error->userInfo().find(kGADResponseInfoErrorKey);
    if (info != error->userInfo().end()) userInfo[kGADResponseInfoErrorKey] = info->second;
    return platform::Error(kGADErrorDomain, code, std::move(userInfo));
}

std::optional<platform::Error> GADPublicErrorCopyFromError(const std::optional<platform::Error>& error) {
    std::optional<platform::Error> converted = GADPublicErrorFromError(error);
    if (!converted) return std::nullopt;
    // Builds a new error from the parts even when the input was already public, a case in which
    // GADPublicErrorFromError hands back the one it was given.
    return platform::Error(converted->domain(), converted->code(), converted->userInfo());
}

// Unlike GADPublicErrorFromError, this does not look at the internal table: an error outside the
// public domain becomes code 22 whatever its own code was, with the original nested beneath it.
std::optional<platform::Error> GADMediationPresentationError(const std::optional<platform::Error>& error) {
    if (!error) return std::nullopt;
    if (error->domain() == kGADErrorDomain) return error;
    platform::Value::Dictionary underlying;
    underlying["domain"] = platform::Value(error->domain());
    underlying["code"] = platform::Value(static_cast<long long>(error->code()));
    underlying["userInfo"] = platform::Value(error->userInfo());
    platform::Value::Dictionary userInfo;
    userInfo[platform::kUnderlyingErrorKey] = platform::Value(std::move(underlying));
    // The text must come from the presentation messages; the request messages have no entry for
    // 22.
    userInfo[platform::kLocalizedDescriptionKey] = platform::Value(GADPresentationErrorDescription(22));
    return platform::Error(kGADErrorDomain, 22, std::move(userInfo));
}
