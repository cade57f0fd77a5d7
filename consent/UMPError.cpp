/*
 * Builds errors in UMPErrorDomain, checking that a description exists before reading its text.
 */
#include "consent/UMPError.h"

platform::Error UMPErrorWithCode(int64_t code, const std::optional<std::string>& description) {
    const bool hasText = description && !description->empty();
    return platform::Error::withDescription(UMPErrorDomain, code, hasText ? *description : ump_text::kInternalError);
}
