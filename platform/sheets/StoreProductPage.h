#pragma once
// Where the store's product pages live: "https://<host>/app/id<item identifier>", the host being
// the main bundle's Info.plist value "AppStoreHost" (host[:port]). A loaded page names its
// product in the attribute "data-product-id" of its root element, which the sheets check, so
// that an error page or a page of another product is not taken for the product.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"

namespace platform {

class WKWebView;
class WKNavigationDelegate;

inline constexpr const char* kAppStoreHostKey = "AppStoreHost";

inline constexpr const char* SKErrorDomain = "SKErrorDomain";
enum class SKErrorCode { Unknown = 0, StoreProductNotAvailable = 5, OverlayInvalidConfiguration = 15 };

// The item identifier given as a positive integer number or a string of decimal digits.
std::optional<uint64_t> storeItemIdentifier(const Value& value);
// nullopt when the bundle names no store host.
std::optional<URL> storeProductPageURL(uint64_t itemIdentifier);

// Loads the product page of `itemIdentifier` into `webView` and calls `completion` once, on the
// main thread: no error when the page loaded and names that product; SKErrorDomain
// StoreProductNotAvailable when it names another (or none); the load's own error when it
// failed; Unknown when there is no store host. The returned delegate, which becomes the web
// view's navigation delegate, must be kept for as long as the answer is wanted (nullptr when
// there is no store host).
std::shared_ptr<WKNavigationDelegate> loadStoreProductPage(const std::shared_ptr<WKWebView>& webView,
                                                          uint64_t itemIdentifier,
                                                          std::function<void(std::optional<Error> error)> completion);

}  // namespace platform
