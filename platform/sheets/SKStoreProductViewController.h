#pragma once
// The store's product sheet: loads an item's product page from the store host (see
// StoreProductPage.h) into a web view and shows it with a Done button when presented.
//
// Contract:
//  - loadProductWithParameters reads the item identifier under
//    SKStoreProductParameterITunesItemIdentifier (a number or a string of digits) and calls its
//    completion once, on the main thread: (true, nullopt) when the product's page loaded, else
//    (false, the error). A missing or malformed identifier fails with SKErrorDomain
//    StoreProductNotAvailable. A second load replaces the first, whose completion then reports
//    SKErrorDomain Unknown.
//  - The sheet may be presented before its load ends; it shows the page as it loads.
//  - Done tells the delegate productViewControllerDidFinish; dismissing is the delegate's job.
//    Without a delegate the sheet dismisses itself.
//  - The delegate is held weakly. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIViewController.h"

namespace platform {

class SKStoreProductViewController;
class WKNavigationDelegate;
class WKWebView;

inline constexpr const char* SKStoreProductParameterITunesItemIdentifier = "id";
inline constexpr const char* SKStoreProductParameterAdNetworkCampaignIdentifier = "adNetworkCampaignIdentifier";
inline constexpr const char* SKStoreProductParameterAdNetworkSourceAppStoreIdentifier = "adNetworkSourceAppStoreIdentifier";
inline constexpr const char* SKStoreProductParameterAdNetworkVersion = "adNetworkVersion";
inline constexpr const char* SKStoreProductParameterAdNetworkAttributionSignature = "adNetworkAttributionSignature";
inline constexpr const char* SKStoreProductParameterAdNetworkTimestamp = "adNetworkTimestamp";
inline constexpr const char* SKStoreProductParameterAdNetworkNonce = "adNetworkNonce";
inline constexpr const char* SKStoreProductParameterAdNetworkIdentifier = "adNetworkIdentifier";
inline constexpr const char* SKStoreProductParameterAdNetworkSourceIdentifier = "adNetworkSourceIdentifier";

class SKStoreProductViewControllerDelegate {
public:
    virtual ~SKStoreProductViewControllerDelegate() = default;
    virtual void productViewControllerDidFinish(SKStoreProductViewController& controller) = 0;
};

class SKStoreProductViewController : public UIViewController {
public:
    static constexpr const char* kClassName = "SKStoreProductViewController";
    using LoadCompletion = std::function<void(bool loaded, const std::optional<Error>& error)>;

    SKStoreProductViewController();
    ~SKStoreProductViewController() override;

    std::shared_ptr<SKStoreProductViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SKStoreProductViewControllerDelegate> d) { delegate_ = std::move(d); }

    void loadProductWithParameters(const Value::Dictionary& parameters, LoadCompletion completion);
    // The parameters of the last load.
    const Value::Dictionary& productParameters() const { return parameters_; }
    const std::shared_ptr<WKWebView>& webView() const { return webView_; }

    // The Done button's action.
    void done();

    void loadView() override;

private:
    void finishLoad(std::optional<Error> error);

    std::weak_ptr<SKStoreProductViewControllerDelegate> delegate_;
    std::shared_ptr<WKWebView> webView_;
    std::shared_ptr<WKNavigationDelegate> pageLoad_;
    Value::Dictionary parameters_;
    LoadCompletion completion_;
    unsigned loadGeneration_ = 0;
};

}  // namespace platform
