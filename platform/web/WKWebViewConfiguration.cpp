/*
 * Replaces a null content controller with a fresh one and a null pool with the shared one, while a
 * null data store is kept and resolved to the default store at each read.
 */
#include "platform/web/WKWebViewConfiguration.h"

namespace platform {

WKWebViewConfiguration::WKWebViewConfiguration()
    : userContentController_(WKUserContentController::make()), processPool_(sharedProcessPool()) {}

void WKWebViewConfiguration::setUserContentController(std::shared_ptr<WKUserContentController> controller) {
    userContentController_ = controller ? std::move(controller) : WKUserContentController::make();
}

void WKWebViewConfiguration::setProcessPool(std::shared_ptr<WKProcessPool> pool) {
    processPool_ = pool ? std::move(pool) : sharedProcessPool();
}

std::shared_ptr<WKWebsiteDataStore> WKWebViewConfiguration::websiteDataStore() const {
    return websiteDataStore_ ? websiteDataStore_ : WKWebsiteDataStore::defaultDataStore();
}

const std::shared_ptr<WKProcessPool>& WKWebViewConfiguration::sharedProcessPool() {
    // Deliberately never deleted, so the returned reference stays valid even while other statics
    // are destroyed at exit.
    static const auto* pool = new std::shared_ptr<WKProcessPool>(WKProcessPool::make());
    return *pool;
}

}  // namespace platform
