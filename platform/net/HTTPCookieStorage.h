#pragma once
// The cookie store (Foundation's HTTPCookieStorage). The shared store is the one URL sessions
// use by default: cookies set by responses are stored, and sent back with later requests whose
// URL they match. Thread-safe: every method may be called from any thread. Expired cookies are
// dropped when they are read; a cookie whose expiry is in the past deletes its stored twin.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/net/HTTPCookie.h"
#include "platform/net/URL.h"

namespace platform {

class HTTPCookieStorage {
public:
    static HTTPCookieStorage& shared();
    HTTPCookieStorage() = default;

    std::vector<HTTPCookie> cookies() const;
    // The cookies sent with a request to `url`: longer paths first, then older first.
    std::vector<HTTPCookie> cookiesForURL(const URL& url) const;

    // Stores the cookie, replacing one with the same name, domain and path.
    void setCookie(const HTTPCookie& cookie);
    void setCookies(const std::vector<HTTPCookie>& cookies);
    void deleteCookie(const HTTPCookie& cookie);
    // Deletes every cookie that would be sent to `url`.
    void deleteCookiesForURL(const URL& url);
    void removeAllCookies();

private:
    mutable std::mutex mutex_;
    std::vector<HTTPCookie> cookies_;  // in creation order
};

}  // namespace platform
