#pragma once
// The web views' cookie store as cookie deletion sees it: the cookies of a website data store of
// the web engine. The data store is asked for on first use, so that installing the store at
// start-up does not bring the web engine up before a page or a deletion needs it.
// Main thread only, as the engine's cookie store is.

#include <functional>
#include <memory>

#include "ads/core/net/GADCookies.h"

namespace platform {
class WKWebsiteDataStore;
}

class GADWebViewCookieStore : public GADWebCookieStore {
public:
    using DataStoreProvider = std::function<std::shared_ptr<platform::WKWebsiteDataStore>()>;

    explicit GADWebViewCookieStore(DataStoreProvider provider);
    ~GADWebViewCookieStore() override;

    void getAllCookies(std::function<void(std::vector<platform::HTTPCookie>)> completion) override;
    void deleteCookie(const platform::HTTPCookie& cookie) override;

private:
    platform::WKWebsiteDataStore& dataStore();

    DataStoreProvider provider_;
    std::shared_ptr<platform::WKWebsiteDataStore> dataStore_;
};

// Installs the store over the engine's default (persistent) website data store, the one the
// SDK's web views use.
void GADInstallDefaultWebViewCookieStore();
