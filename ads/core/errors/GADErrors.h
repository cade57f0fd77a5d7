#pragma once
// The SDK's error model. The application only ever sees errors of the public domain; errors of
// the internal domain travel between the SDK's own parts and are converted at the boundary
// through one table. All functions are stateless and thread-safe; the constructors never fail.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

inline constexpr const char* kGADErrorDomain = "com.zivire.vorov";
inline constexpr const char* kGADInternalErrorDomain = "com.zivire.vorov.internal";
inline constexpr const char* kGADResponseInfoErrorKey = "gad_response_info";
inline constexpr const char* kNSURLErrorDomain = "NSURLErrorDomain";

// Public codes the SDK's own parts refer to by name.
enum GADErrorCode : int64_t {
    GADErrorInvalidRequest = 0,
    GADErrorNoFill = 1,
    GADErrorNetworkError = 2,
    GADErrorServerError = 3,
    GADErrorOSVersionTooLow = 4,
    GADErrorTimeout = 5,
    GADErrorInternalError = 11,
    GADErrorInvalidArgument = 12,
    GADErrorAdAlreadyUsed = 19,
    GADErrorApplicationIdentifierMissing = 20,
    GADErrorInvalidAdString = 21,
};

enum GADInternalErrorCode : int64_t {
    GADInternalErrorRequestInProgress = 0,
    GADInternalErrorBadAdapterResponse = 1,
    GADInternalErrorJavaScriptTimeout = 2,
    GADInternalErrorJavaScriptFailed = 3,
    GADInternalErrorOperationTimedOut = 17,
    GADInternalErrorGeneral = 22,
};

// The public code an internal code converts to; 2 for any code outside 0 to 22.
int64_t GADPublicErrorCodeForInternalCode(int64_t internalCode);
// The request-error default message of a public code.
std::string GADRequestErrorDescription(int64_t code);
std::string GADPresentationErrorDescription(int64_t code);
std::string GADInternalErrorDescription(int64_t code);

platform::Error GADErrorWithCode(int64_t code, std::optional<std::string> message = std::nullopt);
platform::Error GADPresentationErrorWithCode(int64_t code, std::optional<std::string> message = std::nullopt);
platform::Error GADInternalErrorWithCode(int64_t code, std::optional<std::string> message = std::nullopt);

// Conversions to the public domain; nullopt for nullopt.
std::optional<platform::Error> GADPublicErrorFromError(const std::optional<platform::Error>& error);
std::optional<platform::Error> GADPublicErrorCopyFromError(const std::optional<platform::Error>& error);
std::optional<platform::Error> GADMediationPresentationError(const std::optional<platform::Error>& error);
