// Any ad request: decoding never crashes, a decoded request's signals are a dictionary, and the
// encrypted form of those signals decodes to the same request again.
//
// Input: one byte of flags (bit 0: POST, bit 1: "Content-Encoding: br", bit 2: the body was
// already decoded by the server library, bit 3: a JSON content type), then the body or query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devserver/adserver/AdRequestDecoder.h"
#include "devserver/sdkcore/ParamsCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const auto cipher = devserver::sdkcore::ParamsCipher::withKey(std::vector<uint8_t>(32, 7));
    const uint8_t flags = data[0];
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    devserver::adserver::AdRequestInput input;
    input.method = (flags & 1) ? "POST" : "GET";
    (input.method == "POST" ? input.body : input.query) = payload;
    input.contentEncoding = (flags & 2) ? "br" : "";
    input.bodyAlreadyDecoded = (flags & 4) != 0;
    input.contentType = (flags & 8) ? "application/json" : "application/x-www-form-urlencoded";

    auto decoded = devserver::adserver::decodeAdRequest(input, *cipher);
    if (!decoded.ok()) {
        if (decoded.error().localizedDescription().empty()) std::abort();
        return 0;
    }
    if (!decoded->signals.isDictionary()) std::abort();
    if (decoded->compressed && !(decoded->fromBody && (flags & 2))) std::abort();

    devserver::adserver::AdRequestInput again;
    again.method = "GET";
    again.query = "params=" + cipher->encrypt(decoded->signals.toJSON());
    auto redecoded = devserver::adserver::decodeAdRequest(again, *cipher);
    if (!redecoded.ok() || !(redecoded->signals == decoded->signals)) std::abort();
    return 0;
}
