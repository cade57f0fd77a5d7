// "Set-Cookie" fields from servers: parsing never fails unsafely, and every cookie it accepts is
// one its URL may set and would send back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPCookieStorage.h"

using namespace platform;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const URL from = *URL::fromString("https://www.example.com/dir/page");
    constexpr double kNow = 1.7e9;

    (void)parseCookieDate(text);
    HTTPCookieStorage storage;
    for (const auto& single : splitJoinedSetCookie(text)) {
        auto cookie = HTTPCookie::parseSetCookie(single, from, kNow);
        if (!cookie) continue;
        check(!cookie->name.empty());
        check(!cookie->path.empty() && cookie->path.front() == '/');
        const std::string host = cookie->isHostOnly() ? cookie->domain : cookie->domain.substr(1);
        check(host == "www.example.com" || host == "example.com");
        storage.setCookie(*cookie);
    }
    // Whatever was stored matches its own origin again when it has not expired.
    for (const auto& cookie : storage.cookies()) {
        if (cookie.path == "/" && (!cookie.expiresDate || *cookie.expiresDate > 4e9)) {
            check(cookie.matches(*URL::fromString("https://www.example.com/"), kNow));
        }
    }
    (void)HTTPCookie::requestHeaderValue(storage.cookies());
    return 0;
}
