#pragma once
// The signed SDK Core page: a body "<milliseconds since 1970>:<html>" whose bytes carry an RSA-PSS
// SHA-256 signature (header "x-raze-signature-sdk-1", standard or web-safe Base64) under the one
// built-in key. Verification gives the HTML only when the signature holds, the signing time is a
// plain decimal number within the age limit of now (either way), and HTML follows the colon.
// Pure functions; thread-safe.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr const char* kGADSDKCoreSignatureHeader = "x-raze-signature-sdk-1";

struct GADSDKCoreSignedBody {
    double signingTime = 0;  // seconds since 1970
    std::string html;
};

// Splits the body at its first colon. None when the text before it is not a decimal number
// (digits with an optional sign and fraction) or nothing follows it.
std::optional<GADSDKCoreSignedBody> GADSDKCoreSignedBodyFromText(std::string_view body);

// The page's HTML, or none when anything about the signed body fails.
std::optional<std::string> GADSDKCoreVerifiedHTML(const std::optional<std::string>& signatureHeader,
                                                  std::span<const uint8_t> body, double nowSince1970,
                                                  double maximumAge,
                                                  std::string_view publicKeyBase64);
