/*
 * Keeps cookies in one vector guarded by a mutex and hands out copies, so callers never hold
 * references into the store. Name, domain and path together identify a cookie, and setCookie keeps
 * at most one entry for each such identity. The time is read from Clock on each call that checks
 * expiry.
 */
#include "platform/net/HTTPCookieStorage.h"

#include <algorithm>

#include "platform/core/Clock.h"

namespace platform {

HTTPCookieStorage& HTTPCookieStorage::shared() {
    // Allocated once and never destroyed, so it remains usable while other static objects are torn
    // down at exit.
    static HTTPCookieStorage* storage = new HTTPCookieStorage();
    return *storage;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    const double now = Clock::current().now();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HTTPCookie> out;
    for (const auto& cookie : cookies_) {
        // Expired entries are only left out of the copy; cookies_ itself is unchanged.
        if (!cookie.expiresDate || *cookie.expiresDate > now) out.push_back(cookie);
    }
    return out;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url) const {
    const double now = Clock::current().now();
    std::vector<HTTPCookie> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& cookie : cookies_) {
            if (cookie.matches(url, now)) out.push_back(cookie);
        }
    }
    // The sort must be stable: cookies with equally long paths keep their storage order, which is
    // the older-first rule. It works on the local copy, so the lock is already released.
    std::stable_sort(out.begin(), out.end(), [](const HTTPCookie& a, const HTTPCookie& b) {
        return a.path.size() > b.path.size();
    });
    return out;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie) {
    const double now = Clock::current().now();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(cookies_.begin(), cookies_.end(),
                           [&](const HTTPCookie& c) { return c.sameIdentity(cookie); });
    const bool expired = cookie.expiresDate && *cookie.expiresDate <= now;
    // Replacing in place keeps the cookie's original position, and with it its rank in
    // cookiesForURL.
    if (it != cookies_.end()) {
        if (expired) {
            cookies_.erase(it);
        } else {
            *it = cookie;
        }
    } else if (!expired) {
        cookies_.push_back(cookie);
    }
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies) {
    // Locks once per cookie, so another thread may see only part of the list stored.
    for (const auto& cookie : cookies) setCookie(cookie);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                  [&](const HTTPCookie& c) { return c.sameIdentity(cookie); }),
                   cookies_.end());
}

void HTTPCookieStorage::deleteCookiesForURL(const URL& url) {
    // Works on a copy made after the lock is released; deleteCookie locks the same non-recursive
    // mutex, so holding it here would deadlock.
    for (const auto& cookie : cookiesForURL(url)) deleteCookie(cookie);
}

void HTTPCookieStorage::removeAllCookies() {
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.clear();
}

}  // namespace platform
