/*
 * Opens store product sheets for one ad in answer to its creative's actions. make subscribes to
 * the open and fetch actions of the message source; a fetch loads a sheet into the cache, and a
 * later open with the same key takes it out and presents it, while other opens load a sheet
 * themselves. An open asks click protection first, and its click is recorded either on
 * presentation or with the fallback URL. The shared sheet delegate dismisses finished sheets and
 * posts the close notification, which the monitor relays to the creative.
 */
#include "ads/render/click/GADInAppStoreMonitor.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADJSON.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/click/GADURLOpener.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/sheets/StoreProductPage.h"
#include "platform/util/UUID.h"

namespace {

using platform::SKStoreProductViewController;
using platform::URL;
using platform::Value;

// A missing key and a value that is not a string both give an empty string, so callers have a
// single case to check.
std::string stringParameter(const Value::Dictionary& parameters, const char* key) {
    auto it = parameters.find(key);
    return it != parameters.end() && it->second.isString() ? *it->second.asString() : std::string();
}

// The creative's "app_store_parameters" JSON text; nothing when empty or malformed.
std::optional<Value::Dictionary> creativeAppStoreParameters(const Value::Dictionary& parameters) {
    std::string text = stringParameter(parameters, "app_store_parameters");
    if (text.empty()) return std::nullopt;
    platform::Error error("", 0);
    auto dictionary = GADJSONDictionaryFromString(text, &error);
    if (!dictionary) GADLogErrorEventWithFormat(nullptr, "Invalid creative app store parameters %@", error.localizedDescription());
    return dictionary;
}

// Fetch and open must arrive at the same key, or the prefetched sheet is not found. With
// "app_store_unique_id" set to "a" and product "123" the key is "a"; without that id, or with an
// empty one, it is "123".
std::string cacheKey(const std::optional<Value::Dictionary>& creative, const std::string& productID) {
    if (creative) {
        std::string unique = stringParameter(*creative, "app_store_unique_id");
        if (!unique.empty()) return unique;
    }
    return productID;
}

}  // namespace

// The first dictionary found is returned whole and the two are not merged: when the group exists,
// keys found only in "gen_params" are not added. A group entry that is not a dictionary is passed
// over like a missing one.
Value::Dictionary GADStoreKitParametersForGroup(const Value::Dictionary& storeKitParameters, const char* group) {
    for (const char* key : {group, "gen_params"}) {
        auto it = storeKitParameters.find(key);
        if (it != storeKitParameters.end() && it->second.isDictionary()) return *it->second.asDictionary();
    }
    return {};
}

Value::Dictionary GADNormalizeStoreKitParameters(Value::Dictionary parameters) {
    parameters.erase("app_store_unique_id");
    auto nonce = parameters.find(platform::SKStoreProductParameterAdNetworkNonce);
    if (nonce != parameters.end() && nonce->second.isString()) {
        auto uuid = platform::UUID::fromString(*nonce->second.asString());
        // The text is parsed before this erase, which invalidates the iterator. Erasing first also
        // means that text which is no UUID leaves no nonce behind; a nonce that is not a string
        // never gets here and stays as it was.
        parameters.erase(nonce);
        if (uuid && !uuid->UUIDString().empty()) {
            parameters[platform::SKStoreProductParameterAdNetworkNonce] = uuid->UUIDString();
        }
    }
    return parameters;
}

const std::shared_ptr<GADSKStoreProductViewControllerDelegate>& GADSKStoreProductViewControllerDelegate::sharedInstance() {
    static const auto* instance = new std::shared_ptr<GADSKStoreProductViewControllerDelegate>(
        std::make_shared<GADSKStoreProductViewControllerDelegate>());
    return *instance;
}

void GADSKStoreProductViewControllerDelegate::productViewControllerDidFinish(SKStoreProductViewController& controller) {
    // The dismissal may end after this call returns, so a shared pointer is taken for the
    // completion to hold.
    auto sheet = std::static_pointer_cast<SKStoreProductViewController>(controller.sharedController());
    // With the setting on, a sheet already on its way out has its close announced at once instead
    // of from the completion of a dismissal requested here. In the other cases the notice waits
    // for that completion.
    if (GADSettings::sharedInstance()->boolForKey("notify_app_store_close_being_dismissed") && sheet->isBeingDismissed()) {
        GADPostNotification(kGADAppStoreCloseNotification, sheet);
        GADDismissViewControllerPresenter(sheet, nullptr);
        return;
    }
    GADDismissViewControllerPresenter(sheet, [sheet] { GADPostNotification(kGADAppStoreCloseNotification, sheet); });
}

std::shared_ptr<GADInAppStoreMonitor> GADInAppStoreMonitor::make(
    const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::UIView>& view,
    const std::shared_ptr<platform::Object>& messageSource, const std::shared_ptr<GADJavascriptEvaluating>& evaluator,
    std::shared_ptr<GADClickProtection> clickProtection, const Value::Dictionary& storeKitParameters,
    bool shouldCallNativeClickDelegate) {
    // The constructor is private, which rules out std::make_shared here.
    auto monitor = std::shared_ptr<GADInAppStoreMonitor>(new GADInAppStoreMonitor());
    monitor->ad_ = ad;
    monitor->view_ = view;
    monitor->messageSource_ = messageSource;
    monitor->evaluator_ = evaluator;
    monitor->clickProtection_ = std::move(clickProtection);
    monitor->storeKitParameters_ = storeKitParameters;
    monitor->shouldCallNativeClickDelegate_ = shouldCallNativeClickDelegate;
    // The monitor owns the observers and they own their callbacks, so a strong pointer in a
    // callback would form a cycle and keep the monitor alive for good.
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = monitor;
    auto on = [&](const char* action, void (GADInAppStoreMonitor::*handler)(const GADNotification&)) {
        monitor->observers_.addObserverForName(std::string(kGADActionReceivedPrefix) + action, messageSource,
                                               platform::OperationQueue::mainQueue(),
                                               [weakSelf, handler](const GADNotification& n) {
                                                   if (auto self = weakSelf.lock()) ((*self).*handler)(n);
                                               });
    };
    on("open.in_app_store", &GADInAppStoreMonitor::handleOpenInAppStoreAction);
    on("fetchAppStore", &GADInAppStoreMonitor::handleFetchInAppStoreAction);
    monitor->SKAdImpressionRetriesRemaining_ = GADIntegerForKey(&monitor->storeKitParameters_, "imp_retries", 0);
    monitor->registerOverlayAndImpressionObservers();
    return monitor;
}

void GADInAppStoreMonitor::sendSDKEvent(const char* name, const std::optional<Value::Dictionary>& parameters) const {
    // Once the evaluator is gone there is no creative to tell, and the event is dropped.
    if (auto evaluator = evaluator_.lock()) evaluator->dispatchSDKEvent(name, parameters);
}

Value::Dictionary GADInAppStoreMonitor::productParameters(const std::string& productID,
                                                          const std::optional<Value::Dictionary>& creative) const {
    Value::Dictionary parameters = GADStoreKitParametersForGroup(storeKitParameters_, "fullscreen_params");
    if (auto item = platform::storeItemIdentifier(Value(productID))) {
        parameters[platform::SKStoreProductParameterITunesItemIdentifier] = Value(static_cast<int64_t>(*item));
    } else {
        // An identifier that does not parse is sent as 0 instead of being left out, so an item
        // already present in the group does not remain in its place.
        parameters[platform::SKStoreProductParameterITunesItemIdentifier] = Value(static_cast<int64_t>(0));
    }
    if (creative) GADDictionaryDeepMerge(parameters, *creative);
    // Normalising has to follow the merge, because the creative's parameters can bring in their
    // own "app_store_unique_id" and nonce.
    return GADNormalizeStoreKitParameters(std::move(parameters));
}

void GADInAppStoreMonitor::handleOpenInAppStoreAction(const GADNotification& notification) {
    // Comes before any other work, so a refused action opens nothing and records no click. The
    // URLs for the report are read from the notification itself, not from the click parameters
    // built below.
    if (!GADClickProtectionAllowsAction(clickProtection_, GADURLForKey(notification.userInfo, "url"),
                                        GADURLForKey(notification.userInfo, "src_url"))) {
        return;
    }
    Value::Dictionary parameters = GADClickActionParameters(notification, shouldCallNativeClickDelegate_);
    std::string productID = stringParameter(parameters, "product_id");
    if (productID.empty()) {
        Value::Dictionary group = GADStoreKitParametersForGroup(storeKitParameters_, "fullscreen_params");
        auto item = group.find(platform::SKStoreProductParameterITunesItemIdentifier);
        // Read with stringValue, as the string helper would return an empty string for an item
        // stored as a number.
        if (item != group.end()) productID = item->second.stringValue();
    }
    auto ad = ad_.lock();
    if (productID.empty()) {
        GADLogErrorEventWithFormat(ad ? ad->context() : nullptr, "Cannot open app store with an empty product ID.");
        return;
    }
    openInAppStore(productID, GADURLForKey(parameters, "u"), GADBoolForKey(&parameters, "wait_for_fetch"),
                   creativeAppStoreParameters(parameters), parameters);
}

void GADInAppStoreMonitor::openInAppStore(const std::string& productID, const std::optional<URL>& fallbackURL,
                                          bool shouldWaitForFetch, const std::optional<Value::Dictionary>& creativeParameters,
                                          const Value::Dictionary& parameters) {
    auto ad = ad_.lock();
    auto top = ad && ad->rootViewControllerProvider() ? ad->rootViewControllerProvider()->topViewController() : nullptr;
    // With no controller to present from, the open ends here, before any click is recorded.
    if (!top) return;
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    std::weak_ptr<GADAdContent> weakAd = ad;
    // One click per open, whichever comes first: the shown sheet or its fallback.
    auto clickRecorded = std::make_shared<bool>(false);
    // A product identifier no URL may hold still makes a click, one without its URL.
    std::optional<URL> clickURL = URL::fromString("iTunesApp:" + productID);
    // Handed to the presenter to run on opening. The click flag sits behind a shared pointer
    // because this closure and the load completion each hold their own copy of the captures and
    // must see the same value. The event is sent whatever the flag says.
    auto onOpen = [weakSelf, weakAd, clickURL, parameters, clickRecorded] {
        if (!*clickRecorded) GADRecordAdClick(clickURL, weakAd.lock(), parameters);
        *clickRecorded = true;
        if (auto self = weakSelf.lock()) self->sendSDKEvent("onAppStoreOpen");
    };
    auto present = [weakAd, top, onOpen](const std::shared_ptr<SKStoreProductViewController>& sheet) {
        GADPresentViewControllerWithPresenter(sheet, top, weakAd.lock(), onOpen);
    };

    std::string key = cacheKey(creativeParameters, productID);
    std::shared_ptr<SKStoreProductViewController> sheet;
    auto cached = cachedStoreProductViewController_.find(key);
    if (cached != cachedStoreProductViewController_.end()) sheet = cached->second;
    if (!sheet) sheet = platform::UIViewController::make<SKStoreProductViewController>();
    sheet->setDelegate(GADSKStoreProductViewControllerDelegate::sharedInstance());
    // Registered for this sheet alone, since the shared delegate posts the same notification name
    // for the sheets of other ads too.
    observers_.addObserverForName(kGADAppStoreCloseNotification, sheet, platform::OperationQueue::mainQueue(),
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->sendSDKEvent("onAppStoreClose");
                                  });

    // A sheet that rotates but supports no orientation of the main window is not presented; the
    // click goes to the fallback URL, if there is one. This comes before the cache entry is
    // erased, so a prefetched sheet stays available for a later open.
    if (sheet->shouldAutorotate() && !GADMainWindowSupportsOrientationMask(sheet->supportedInterfaceOrientations())) {
        if (fallbackURL) GADRecordClickAndOpenURL(*fallbackURL, ad, parameters);
        return;
    }
    if (cached != cachedStoreProductViewController_.end()) {
        // A prefetched sheet serves one open: it leaves the cache before it is shown, and the next
        // open with this key loads a new one. The local pointer keeps it alive after the erase.
        cachedStoreProductViewController_.erase(cached);
        present(sheet);
        return;
    }
    // The load keeps a sheet that waits for it; the sheet drops the completion once it has run.
    sheet->loadProductWithParameters(
        productParameters(productID, creativeParameters),
        [sheet, weakAd, fallbackURL, parameters, shouldWaitForFetch, present, clickRecorded](
            bool loaded, const std::optional<platform::Error>& error) {
            auto ad = weakAd.lock();
            if (error) {
                GADLogErrorEventWithFormat(ad ? ad->context() : nullptr,
                                           "SKStoreProductViewController failed to load with error: %@",
                                           error->localizedDescription());
            }
            if (loaded) {
                // Without the wait the sheet was already presented by the last line of this
                // method, so presenting it here would do so twice.
                if (shouldWaitForFetch) present(sheet);
                return;
            }
            // Both answers are taken before the delegate is called, because that call starts a
            // dismissal and could change them.
            bool presented = sheet->presentingViewController() != nullptr;
            bool stillShown = presented && !sheet->isBeingDismissed();
            if (presented && sheet->delegate()) sheet->delegate()->productViewControllerDidFinish(*sheet);
            // A sheet that was still up when the load failed leads to the fallback in any case;
            // one the user was already dismissing does so only when the setting is on.
            bool openFallback = GADSettings::sharedInstance()->boolForKey("fallback_if_iap_dismissed") || stillShown;
            if (!openFallback || !fallbackURL) return;
            // If the presentation has already recorded the click, the URL opens without another.
            // Otherwise the flag is set first, so an onOpen that runs later sends its event but
            // adds no second click.
            if (*clickRecorded) {
                GADURLOpener::sharedInstance().openURL(*fallbackURL, ad);
            } else {
                *clickRecorded = true;
                GADRecordClickAndOpenURL(*fallbackURL, ad, parameters);
            }
        });
    // Presented while the load is still running, so the user sees the sheet at once; a later
    // failure is then handled in the completion above.
    if (!shouldWaitForFetch) present(sheet);
}

// Click protection is not asked, because a fetch shows nothing and records no click.
void GADInAppStoreMonitor::handleFetchInAppStoreAction(const GADNotification& notification) {
    Value::Dictionary parameters = GADClickActionParameters(notification, shouldCallNativeClickDelegate_);
    std::string productID = stringParameter(parameters, "product_id");
    auto creative = creativeAppStoreParameters(parameters);
    std::string key = cacheKey(creative, productID);
    if (cachedStoreProductViewController_.count(key)) return;
    auto sheet = platform::UIViewController::make<SKStoreProductViewController>();
    std::weak_ptr<GADInAppStoreMonitor> weakSelf = weak_from_this();
    sheet->loadProductWithParameters(
        productParameters(productID, creative),
        [weakSelf, sheet, key](bool loaded, const std::optional<platform::Error>& error) {
            auto self = weakSelf.lock();
            if (!self) return;
            if (loaded) {
                // Sheets enter the cache only after a successful load, which is why an open can
                // present a cached one without loading it again.
                self->cachedStoreProductViewController_[key] = sheet;
                return;
            }
            // A prefetch that failed is dropped; the open that follows loads the page itself.
            auto ad = self->ad_.lock();
            // The error is optional even when loading failed, hence the substitute text.
            GADLogErrorEventWithFormat(ad ? ad->context() : nullptr,
                                       "SKStoreProductViewController failed to load with error: %@",
                                       error ? error->localizedDescription() : std::string("unknown"));
        });
}
