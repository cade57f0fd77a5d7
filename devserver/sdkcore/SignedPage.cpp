/*
 * Builds the timestamped body, signs it and then applies the defect the variant asks for.
 * EmptyHTML is the exception: it leaves the HTML out before signing, so its signature matches its
 * body.
 */
#include "devserver/sdkcore/SignedPage.h"

#include <span>

#include "platform/util/Base64.h"

namespace devserver::sdkcore {

std::string developmentSigningKeyFile() { return DEVSERVER_SDK_CORE_PRIVATE_KEY_FILE; }

std::optional<SignedVariant> signedVariantNamed(std::string_view name) {
    if (name == "valid") return SignedVariant::Valid;
    if (name == "tampered") return SignedVariant::TamperedBody;
    if (name == "missing_header") return SignedVariant::MissingHeader;
    if (name == "web_safe_header") return SignedVariant::WebSafeHeader;
    if (name == "empty_html") return SignedVariant::EmptyHTML;
    return std::nullopt;
}

platform::Result<SignedAnswer> makeSignedAnswer(const platform::RSAPrivateKey& key, std::string_view html,
                                                long long timestampMs, SignedVariant variant, int status) {
    SignedAnswer answer;
    answer.status = status;
    answer.body = std::to_string(timestampMs) + ":";
    if (variant != SignedVariant::EmptyHTML) answer.body += html;
    auto signature = key.signPSSSHA256(std::span(reinterpret_cast<const uint8_t*>(answer.body.data()), answer.body.size()));
    if (!signature) return signature.error();
    // Done after signing, so the signature no longer fits while the length stays the same.
    // Flipping the lowest bit turns a final ">" (0x3E) into "?" (0x3F).
    if (variant == SignedVariant::TamperedBody && !answer.body.empty()) answer.body.back() ^= 0x01;
    if (variant != SignedVariant::MissingHeader) {
        const auto alphabet = variant == SignedVariant::WebSafeHeader ? platform::Base64Alphabet::WebSafe
                                                                      : platform::Base64Alphabet::Standard;
        answer.headers.emplace_back(kSignatureHeader, platform::base64Encode(*signature, alphabet));
    }
    // Cleared last, so a 204 still carries the signature header computed over the full body.
    if (status == 204) answer.body.clear();
    return answer;
}

}  // namespace devserver::sdkcore
