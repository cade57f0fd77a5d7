#pragma once
// Deleting the cookies of a URL: those the HTTP cookie jar would send to it and, when the
// setting "delete_webview_cookies" is on (default), those of the web views' cookie store whose
// domain matches the URL's host.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/net/HTTPCookie.h"
#include "platform/net/URL.h"

// The web views' cookie store as cookie deletion needs it. The SDK's start-up installs the
// platform's store; without one only the HTTP jar is cleared. Both calls run on the main thread.
class GADWebCookieStore {
public:
    virtual ~GADWebCookieStore() = default;
    virtual void getAllCookies(std::function<void(std::vector<platform::HTTPCookie>)> completion) = 0;
    // Need not finish before it returns.
    virtual void deleteCookie(const platform::HTTPCookie& cookie) = 0;
};

void GADSetWebCookieStore(std::shared_ptr<GADWebCookieStore> store);

// The domain match of RFC 6265 (5.1.3), case-insensitive, with a cookie domain's leading "."
// ignored: the host is the domain, or ends with "." and the domain and is not an IP address.
bool GADCookieDomainMatchesHost(std::string_view cookieDomain, std::string_view host);

void GADDeleteCookiesForURL(const std::optional<platform::URL>& url);
