/*
 * Turns the raw bytes of a service answer into typed fields in two steps. UMPParseInfoUpdateBody
 * strips the guard, parses the rest and fails as a whole if no JSON object comes out.
 * UMPInfoUpdateResponse::fromDictionary then reads such an object leniently: a member of the wrong
 * type is left unset and the others are still read.
 */
#include "consent/UMPInfoUpdateResponse.h"

#include "consent/UMPError.h"

using platform::Value;

namespace {

std::optional<std::string> stringMember(const Value::Dictionary& info, std::string_view key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    if (const std::string* s = it->second.asString()) return *s;
    return std::nullopt;
}

}  // namespace

std::optional<Value::Dictionary> UMPParseJSONObject(std::string_view text) {
    auto parsed = Value::fromJSON(text);
    if (!parsed.ok()) return std::nullopt;
    if (const Value::Dictionary* d = parsed->asDictionary()) return *d;
    return std::nullopt;
}

std::string_view UMPStripGuardPrefix(std::string_view body) {
    constexpr std::string_view kGuard = ")]}'\n";
    const size_t at = body.find(kGuard);
    if (at == std::string_view::npos) return body;
    // Subtracting 1 keeps the guard's newline, which JSON treats as whitespace. With the guard at
    // index 0 and a length of 5, the result starts at index 4: a newline, then the object.
    return body.substr(at + kGuard.size() - 1);
}

platform::Result<Value::Dictionary> UMPParseInfoUpdateBody(std::span<const uint8_t> body) {
    const platform::Error failure = UMPErrorWithCode(UMPRequestErrorCodeNetwork, ump_text::kUnableToUpdate);
    if (body.empty()) return failure;
    // A view over the caller's bytes, not a copy, so it must not outlive them.
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    auto object = UMPParseJSONObject(UMPStripGuardPrefix(text));
    if (!object) return failure;
    return std::move(*object);
}

UMPInfoUpdateResponse UMPInfoUpdateResponse::fromDictionary(const Value::Dictionary& info) {
    UMPInfoUpdateResponse response;
    response.errorMessage = stringMember(info, "error_message");
    response.consentSignal = stringMember(info, "consent_signal");
    response.consentFormPayload = stringMember(info, "consent_form_payload");
    response.consentFormBaseURL = stringMember(info, "consent_form_base_url");
    response.privacyOptionsRequired = stringMember(info, "privacy_options_required");
    if (auto it = info.find("actions"); it != info.end()) {
        if (const Value::Array* actions = it->second.asArray()) {
            for (const Value& item : *actions) {
                const Value::Dictionary* action = item.asDictionary();
                if (!action) continue;
                auto type = stringMember(*action, "action_type");
                if (!type) continue;
                auto argsText = stringMember(*action, "args_json");
                // Arguments that are missing or not a JSON object leave the action in the list
                // without arguments, whereas a missing type drops it.
                response.actions.push_back({*type, argsText ? UMPParseJSONObject(*argsText) : std::nullopt});
            }
        }
    }
    if (auto it = info.find("request_info_keys"); it != info.end()) {
        if (const Value::Array* keys = it->second.asArray()) {
            // An empty array still yields a present, empty list, which stays distinct from nullopt
            // for a missing member.
            std::vector<std::string> names;
            for (const Value& key : *keys) {
                if (const std::string* s = key.asString()) names.push_back(*s);
            }
            response.requestInfoKeys = std::move(names);
        }
    }
    return response;
}
