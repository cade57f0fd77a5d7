/*
 * Builds errors in the web view's domain, widening the code to 64 bits.
 */
#include "platform/web/WKError.h"

namespace platform {

Error makeWKError(WKErrorCode code, std::string description) {
    return Error::withDescription(kWKErrorDomain, static_cast<int64_t>(code), std::move(description));
}

}  // namespace platform
