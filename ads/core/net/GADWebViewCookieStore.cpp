/*
 * Passes cookie reads and deletions on to the cookie store of a website data store, which the
 * first of these calls obtains from the provider and later calls reuse.
 */
#include "ads/core/net/GADWebViewCookieStore.h"

#include "platform/web/WKWebsiteDataStore.h"

GADWebViewCookieStore::GADWebViewCookieStore(DataStoreProvider provider) : provider_(std::move(provider)) {}

GADWebViewCookieStore::~GADWebViewCookieStore() = default;

platform::WKWebsiteDataStore& GADWebViewCookieStore::dataStore() {
    // The provider has to return a store, as the result is dereferenced at once. The member keeps
    // it alive for the reference handed out.
    if (!dataStore_) dataStore_ = provider_();
    return *dataStore_;
}

void GADWebViewCookieStore::getAllCookies(std::function<void(std::vector<platform::HTTPCookie>)> completion) {
    dataStore().httpCookieStore().getAllCookies(std::move(completion));
}

void GADWebViewCookieStore::deleteCookie(const platform::HTTPCookie& cookie) {
    dataStore().httpCookieStore().deleteCookie(cookie);
}

void GADInstallDefaultWebViewCookieStore() {
    GADSetWebCookieStore(std::make_shared<GADWebViewCookieStore>(
        [] { return platform::WKWebsiteDataStore::defaultDataStore(); }));
}
