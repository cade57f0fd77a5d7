/*
 * Builds an error from a code and a description, flattening an underlying error into strings, so
 * that its own dictionary is not carried along.
 */
#include "platform/video/VideoErrors.h"

namespace platform::video {

Error videoError(int64_t code, const std::string& description, const Error* underlying) {
    Value::Dictionary info{{kLocalizedDescriptionKey, Value(description)}};
    if (underlying) {
        // For code 7 and description lost, the reason is lost and the text below ends in Code=7
        // "lost".
        info[kLocalizedFailureReasonErrorKey] = Value(underlying->localizedDescription());
        // The underlying error as text: its domain, code and description.
        info[kUnderlyingErrorKey] = Value("Error Domain=" + underlying->domain() + " Code=" +
                                          std::to_string(underlying->code()) + " \"" +
                                          underlying->localizedDescription() + "\"");
    }
    return Error(AVFoundationErrorDomain, code, std::move(info));
}

}  // namespace platform::video
