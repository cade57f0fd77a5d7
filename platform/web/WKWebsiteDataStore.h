#pragma once
// Where web views keep what sites store: cookies, local storage, caches. A web view uses the store
// of the configuration it was made with; views of one store share its cookies, and views of two
// stores see nothing of each other's.
//
// The default store is persistent: it lives under the application's data root ("WebKit" in
// Application Support and in Caches) as that root is when the store is first used, once for the
// process. A non-persistent store keeps everything in memory and forgets it with its last view;
// tests use one for a clean jar each.
// Made and used on the main thread.

#include <memory>

#include "platform/web/WKHTTPCookieStore.h"

namespace platform {

class WKWebsiteDataStore {
public:
    static const std::shared_ptr<WKWebsiteDataStore>& defaultDataStore();
    static std::shared_ptr<WKWebsiteDataStore> nonPersistentDataStore();
    ~WKWebsiteDataStore();
    WKWebsiteDataStore(const WKWebsiteDataStore&) = delete;
    WKWebsiteDataStore& operator=(const WKWebsiteDataStore&) = delete;

    bool isPersistent() const;
    WKHTTPCookieStore& httpCookieStore();

    // Starts a web process now for the next view of this store that has a process of its own, so
    // that its page loads sooner; when no view has taken it within `seconds`, it is ended.
    void prepareWebProcess(double seconds);

    // The engine's web context (opaque here), whose views use this store: the engine ties a data
    // store to a context, and each context has web processes of its own.
    void* engineContext() const { return context_; }

private:
    // Takes over a reference to the engine's website data manager (opaque here).
    explicit WKWebsiteDataStore(void* engineManager);
    void* manager_;
    void* context_;
    std::unique_ptr<WKHTTPCookieStore> cookieStore_;
};

}  // namespace platform
