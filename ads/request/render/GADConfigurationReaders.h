#pragma once
// Readers of an ad configuration and of the response's "common" block that renderers share.

#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

// "public_error" {"code", "description"} as a public error: code 11 when absent, the code's
// table text when there is no description; nothing without a "public_error" dictionary.
std::optional<platform::Error> GADPublicErrorFromResponse(const platform::Value::Dictionary& common);
