/*
 * Turns an item identifier into a store page URL, loads it into a web view and reports whether the
 * page really is that item's. The host comes from the main bundle's info dictionary. When a load
 * ends without error, a script reads the product id the page declares, and only a match counts as
 * success. The completion is shared by these steps and cleared on first use.
 */
#include "platform/sheets/StoreProductPage.h"

#include <memory>

#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URLRequest.h"
#include "platform/sheets/WebSheet.h"
#include "platform/web/WKWebView.h"

namespace platform {

namespace {
Error storeError(SKErrorCode code, std::string description) {
    return Error::withDescription(SKErrorDomain, static_cast<int>(code), std::move(description));
}

// Accepts plain digits only, so a sign, space or decimal point gives nullopt, as does any text
// worth zero. Leading zeros are allowed: "007" gives 7.
std::optional<uint64_t> digitsValue(const std::string& text) {
    // The largest 19-digit number, 9999999999999999999, fits in 64 bits unsigned, while some
    // 20-digit ones do not, so this limit rules out overflow below.
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // For "42" the value goes from 0 to 4, then to 4 * 10 + 2 = 42.
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value == 0) return std::nullopt;
    return value;
}
}  // namespace

std::optional<uint64_t> storeItemIdentifier(const Value& value) {
    if (value.isString()) return digitsValue(*value.asString());
    // A Boolean is turned away explicitly so that true is not read as item 1. Other numbers go
    // through their text, so one whose text holds anything but digits is refused.
    if (value.isNumber() && !value.isBool() && value.doubleValue() >= 1) return digitsValue(value.stringValue());
    return std::nullopt;
}

std::optional<URL> storeProductPageURL(uint64_t itemIdentifier) {
    auto bundle = Bundle::main();
    const Value* host = bundle->objectForInfoDictionaryKey(kAppStoreHostKey);
    // Without a usable host there is no URL, which loadStoreProductPage reports as an unreachable
    // store.
    if (!host || !host->isString() || host->asString()->empty()) return std::nullopt;
    return URL::fromString("https://" + *host->asString() + "/app/id" + std::to_string(itemIdentifier));
}

std::shared_ptr<WKNavigationDelegate> loadStoreProductPage(const std::shared_ptr<WKWebView>& webView,
                                                          uint64_t itemIdentifier,
                                                          std::function<void(std::optional<Error> error)> completion) {
    auto url = storeProductPageURL(itemIdentifier);
    if (!url) {
        // The completion is posted, not called, so the caller has the return value before it hears
        // the failure. No observer exists in this case, hence nullptr.
        DispatchQueue::main()->async([completion] {
            completion(storeError(SKErrorCode::Unknown, "The store cannot be reached."));
        });
        return nullptr;
    }
    // The observer and the script callback share this one function object, so clearing it in
    // either place is seen by both.
    auto done = std::make_shared<std::function<void(std::optional<Error>)>>(std::move(completion));
    std::weak_ptr<WKWebView> weakWebView = webView;
    auto observer = std::make_shared<WebLoadObserver>([done, weakWebView, itemIdentifier](const std::optional<Error>& error) {
        // Only the first result gets through. The shared function is emptied before the call, so a
        // later load in the same web view, or a call made from within the callback, finds nothing
        // to run.
        auto finish = [done](std::optional<Error> result) {
            if (!*done) return;
            auto callback = std::move(*done);
            *done = nullptr;
            callback(std::move(result));
        };
        // The web view is held weakly, so the observer does not keep it alive; if it has gone,
        // that is reported as a failure.
        auto page = weakWebView.lock();
        if (error || !page) {
            finish(error ? *error : storeError(SKErrorCode::Unknown, "The product page went away."));
            return;
        }
        page->evaluateJavaScript("document.documentElement.getAttribute('data-product-id')",
                                 [finish, itemIdentifier](Result<Value> named) {
                                     // A page can load without error and still not be the product,
                                     // for example a "not found" page. The declared id must equal
                                     // the decimal text exactly: for item 42, "042" or a missing
                                     // attribute fails.
                                     if (named.ok() && named->isString() &&
                                         *named->asString() == std::to_string(itemIdentifier)) {
                                         finish(std::nullopt);
                                     } else {
                                         finish(storeError(SKErrorCode::StoreProductNotAvailable,
                                                           "The product is not available."));
                                     }
                                 });
    });
    // The observer has to be in place before the request starts, or the end of the load could be
    // missed.
    webView->setNavigationDelegate(observer);
    webView->loadRequest(URLRequest(*url));
    return observer;
}

}  // namespace platform
