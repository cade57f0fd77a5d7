#pragma once
// The consent service's answer, read from its body: the guard prefix removed, the JSON object
// parsed, and each member taken only when it has the expected type (anything else counts as
// missing). Pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

// An action of the answer: WRITE or CLEAR (others are skipped by the caller) with its arguments,
// the parsed `args_json` when that is a JSON object.
struct UMPResponseAction {
    std::string actionType;
    std::optional<platform::Value::Dictionary> arguments;
};

struct UMPInfoUpdateResponse {
    std::optional<std::string> errorMessage;
    std::optional<std::string> consentSignal;
    std::vector<UMPResponseAction> actions;
    std::optional<std::vector<std::string>> requestInfoKeys;
    std::optional<std::string> consentFormPayload;
    std::optional<std::string> consentFormBaseURL;
    std::optional<std::string> privacyOptionsRequired;

    static UMPInfoUpdateResponse fromDictionary(const platform::Value::Dictionary& info);
};

// The part of the body to parse: from the newline of the first ")]}'\n" to the end, or the whole
// body when it holds no such prefix.
std::string_view UMPStripGuardPrefix(std::string_view body);

// The body as a JSON object; error 3 "Unable to update publisher identifier info." when the body
// is empty, is not JSON, or is JSON of another kind.
platform::Result<platform::Value::Dictionary> UMPParseInfoUpdateBody(std::span<const uint8_t> body);

// `text` parsed as a JSON object; nullopt for anything else.
std::optional<platform::Value::Dictionary> UMPParseJSONObject(std::string_view text);
