/*
 * Turns a signed body into HTML in two stages. The signature is checked over the raw bytes first;
 * only a body that passes is read as text, split at its colon and held to the age limit. A failing
 * step returns no value and gives no reason.
 */
#include "ads/core/js/GADSDKCoreSignature.h"

#include <cmath>
#include <cstdlib>

#include "ads/core/util/GADBase64.h"
#include "platform/util/RSAPublicKey.h"
#include "platform/util/TextEncoding.h"

namespace {

// Only "[-+]digits[.digits]": a lenient number parser would let "nan" or "inf" through the age
// check, which compares false against any limit.
std::optional<double> decimalNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "-" do not.
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // Text left over after the number, as in "12ms" or "1e5", is refused.
    if (digits == 0 || i != text.size()) return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    // A very long run of digits has the right shape but overflows to infinity.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<GADSDKCoreSignedBody> GADSDKCoreSignedBodyFromText(std::string_view body) {
    const size_t colon = body.find(':');
    if (colon == std::string_view::npos || colon + 1 >= body.size()) return std::nullopt;
    const auto milliseconds = decimalNumber(body.substr(0, colon));
    if (!milliseconds) return std::nullopt;
    // "1700000000000:<p>" gives a signing time of 1700000000 seconds and the HTML "<p>"; later
    // colons stay in the HTML.
    return GADSDKCoreSignedBody{*milliseconds / 1000.0, std::string(body.substr(colon + 1))};
}

std::optional<std::string> GADSDKCoreVerifiedHTML(const std::optional<std::string>& signatureHeader,
                                                  std::span<const uint8_t> body, double nowSince1970,
                                                  double maximumAge, std::string_view publicKeyBase64) {
    if (!signatureHeader || signatureHeader->empty()) return std::nullopt;
    const auto keyData = GADDataFromWebSafeBase64String(publicKeyBase64);
    if (!keyData) return std::nullopt;
    const auto key = platform::RSAPublicKey::fromDER(*keyData);
    if (!key || key->sizeInBits() != 3072) return std::nullopt;
    const auto signature = GADDataFromWebSafeBase64String(*signatureHeader);
    if (!signature) return std::nullopt;
    const auto verified = key->verifyPSSSHA256(body, *signature);
    if (!verified || !*verified) return std::nullopt;

    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (!platform::isValidUTF8(text)) return std::nullopt;
    auto signedBody = GADSDKCoreSignedBodyFromText(text);
    if (!signedBody) return std::nullopt;
    // With a limit of 300 seconds, a difference of exactly 300 passes and 301 fails.
    if (std::fabs(nowSince1970 - signedBody->signingTime) > maximumAge) return std::nullopt;
    return std::move(signedBody->html);
}
