#pragma once
// The SDK Core page as the regional road serves it: the body "<ms since 1970>:<html>" and the
// header "x-raze-signature-sdk-1" carrying the Base64 RSA-PSS SHA-256 signature (salt 32) of the
// whole body. Tests switch the variant to get every way such an answer can be wrong.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/util/RSAPrivateKey.h"

namespace devserver::sdkcore {

inline constexpr const char* kSignatureHeader = "x-raze-signature-sdk-1";

enum class SignedVariant {
    Valid,           // a correct body and standard Base64 signature
    TamperedBody,    // signed, then one byte of the HTML changed
    MissingHeader,   // no signature header
    WebSafeHeader,   // the signature in the web-safe alphabet
    EmptyHTML,       // "<ts>:" with nothing after, correctly signed
};

std::optional<SignedVariant> signedVariantNamed(std::string_view name);

struct SignedAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Where the build put the development private key (PEM); the devserver reads it when it first
// serves the signed page.
std::string developmentSigningKeyFile();

// The answer for `html` stamped with `timestampMs`. A `status` other than 200 goes out with the
// same signed body (a 204 with none, as that status allows no body).
platform::Result<SignedAnswer> makeSignedAnswer(const platform::RSAPrivateKey& key, std::string_view html,
                                                long long timestampMs, SignedVariant variant, int status = 200);

}  // namespace devserver::sdkcore
