#pragma once
// The cookies of one website data store: the ones its pages set and send, readable and writable
// from outside the pages.
//
// Contract: used on the main thread; every completion is called exactly once, on the main thread,
// from the main run loop, after the call has returned, also when the store has been released
// meanwhile. Cookies come back in no particular order; a domain cookie's domain starts with ".".

#include <functional>
#include <memory>
#include <vector>

#include "platform/net/HTTPCookie.h"

namespace platform {

class WKHTTPCookieStore {
public:
    using Completion = std::function<void()>;

    ~WKHTTPCookieStore();
    WKHTTPCookieStore(const WKHTTPCookieStore&) = delete;
    WKHTTPCookieStore& operator=(const WKHTTPCookieStore&) = delete;

    void getAllCookies(std::function<void(std::vector<HTTPCookie> cookies)> completion);
    // Adds `cookie`, or replaces the one with its name, domain and path.
    void setCookie(const HTTPCookie& cookie, Completion completion = nullptr);
    // Deletes the cookie with `cookie`'s name, domain and path, if there is one.
    void deleteCookie(const HTTPCookie& cookie, Completion completion = nullptr);

private:
    friend class WKWebsiteDataStore;
    // Takes a reference to the engine's website data manager (opaque here), whose cookies these are.
    explicit WKHTTPCookieStore(void* engineDataManager);
    void* manager_;
};

}  // namespace platform
