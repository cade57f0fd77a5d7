/*
 * Joins a WebKitGTK data manager, the web context built on it and a cookie store over it in one
 * object. Both factories call web::ensureEngine() first and then hand a manager to the private
 * constructor: either one that writes under the application's directories, shared for the life of
 * the process, or an ephemeral one made afresh on each call. The other methods cast the opaque
 * pointers back to the engine's types and pass them on.
 */
#include "platform/web/WKWebsiteDataStore.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/foundation/FileLocations.h"
#include "platform/web/gtk/WebEngine.h"

namespace platform {

namespace {

WebKitWebsiteDataManager* persistentManager() {
    const std::string data = FileLocations::applicationSupportDirectory() + "/WebKit";
    const std::string caches = FileLocations::cachesDirectory() + "/WebKit";
    auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                    caches.c_str(), nullptr);
    // The engine keeps cookies in memory unless told where to write them.
    const std::string cookies = data + "/cookies.sqlite";
    // The cookie manager belongs to the data manager, so it is not released here.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

}  // namespace

WKWebsiteDataStore::WKWebsiteDataStore(void* engineManager)
    : manager_(engineManager),
      context_(webkit_web_context_new_with_website_data_manager(static_cast<WebKitWebsiteDataManager*>(engineManager))),
      cookieStore_(new WKHTTPCookieStore(engineManager)) {
    // Each web process tells its views who it is (see WebProcessIdentity.cpp).
    webkit_web_context_set_web_extensions_directory(static_cast<WebKitWebContext*>(context_),
                                                    SONVALE_WEB_EXTENSIONS_DIR);
}

WKWebsiteDataStore::~WKWebsiteDataStore() { g_object_unref(manager_); }

const std::shared_ptr<WKWebsiteDataStore>& WKWebsiteDataStore::defaultDataStore() {
    web::ensureEngine();
    // The shared_ptr is allocated and not deleted, so static destruction at exit does not tear the
    // store down and the returned reference stays valid. persistentManager() runs just in this
    // first initialisation, which fixes the directories for the process.
    static const auto* store = new std::shared_ptr<WKWebsiteDataStore>(new WKWebsiteDataStore(persistentManager()));
    return *store;
}

std::shared_ptr<WKWebsiteDataStore> WKWebsiteDataStore::nonPersistentDataStore() {
    web::ensureEngine();
    return std::shared_ptr<WKWebsiteDataStore>(new WKWebsiteDataStore(webkit_website_data_manager_new_ephemeral()));
}

bool WKWebsiteDataStore::isPersistent() const {
    return !webkit_website_data_manager_is_ephemeral(static_cast<WebKitWebsiteDataManager*>(manager_));
}

WKHTTPCookieStore& WKWebsiteDataStore::httpCookieStore() { return *cookieStore_; }

void WKWebsiteDataStore::prepareWebProcess(double seconds) {
    web::prepareProcess(static_cast<WebKitWebContext*>(context_), seconds);
}

}  // namespace platform
