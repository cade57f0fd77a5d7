/*
 * Turns the "public_error" dictionary into an error object; a mistyped field falls back just as a
 * missing one does.
 */
#include "ads/request/render/GADConfigurationReaders.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/request/render/GADConfigurationValues.h"

std::optional<platform::Error> GADPublicErrorFromResponse(const platform::Value::Dictionary& common) {
    auto it = common.find("public_error");
    if (it == common.end() || !it->second.isDictionary()) return std::nullopt;
    const platform::Value::Dictionary& publicError = *it->second.asDictionary();
    auto code = publicError.find("code");
    // Booleans are ruled out explicitly, so true counts as no code and gives GADErrorInternalError
    // instead of a number.
    const bool hasCode = code != publicError.end() && code->second.isNumber() && !code->second.isBool();
    return GADErrorWithCode(hasCode ? code->second.integerValue() : GADErrorInternalError,
                            GADConfigurationString(publicError, "description"));
}
