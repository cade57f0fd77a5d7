/*
 * Deletes a URL's cookies first from the shared HTTP jar and then, if the setting allows, from the
 * installed web cookie store by way of the main thread. The web store is asked for its whole list,
 * and a domain match against the URL's host picks the cookies to delete. The store sits in a
 * global guarded by a mutex; a deletion takes its own reference and keeps to that store even if
 * another is installed meanwhile.
 */
#include "ads/core/net/GADCookies.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/net/HTTPCookieStorage.h"

namespace {

std::mutex gStoreMutex;
std::shared_ptr<GADWebCookieStore> gWebCookieStore;

std::shared_ptr<GADWebCookieStore> webCookieStore() {
    std::lock_guard<std::mutex> lock(gStoreMutex);
    return gWebCookieStore;
}

std::string lowerCased(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isIPAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

void GADSetWebCookieStore(std::shared_ptr<GADWebCookieStore> store) {
    std::lock_guard<std::mutex> lock(gStoreMutex);
    gWebCookieStore = std::move(store);
}

bool GADCookieDomainMatchesHost(std::string_view cookieDomain, std::string_view host) {
    if (!cookieDomain.empty() && cookieDomain.front() == '.') cookieDomain.remove_prefix(1);
    if (cookieDomain.empty() || host.empty()) return false;
    const std::string domain = lowerCased(cookieDomain);
    const std::string lowerHost = lowerCased(host);
    if (lowerHost == domain) return true;
    return lowerHost.size() > domain.size() && lowerHost.ends_with(domain) &&
           lowerHost[lowerHost.size() - domain.size() - 1] == '.' && !isIPAddress(lowerHost);
}

void GADDeleteCookiesForURL(const std::optional<platform::URL>& url) {
    if (!url) return;
    platform::HTTPCookieStorage::shared().deleteCookiesForURL(*url);
    if (!GADSettings::sharedInstance()->boolForKey("delete_webview_cookies")) return;
    const std::optional<std::string> host = url->host();
    if (!host) return;
    GADRunOnMainThread([host = *host] {
        std::shared_ptr<GADWebCookieStore> store = webCookieStore();
        if (!store) return;
        // Capturing the store keeps it alive until the list arrives.
        store->getAllCookies([store, host](std::vector<platform::HTTPCookie> cookies) {
            for (const platform::HTTPCookie& cookie : cookies) {
                if (GADCookieDomainMatchesHost(cookie.domain, host)) store->deleteCookie(cookie);
            }
        });
    });
}
