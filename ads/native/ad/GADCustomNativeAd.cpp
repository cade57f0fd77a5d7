/*
 * Connects the application's view of a custom native ad to the internal ad behind it. Assets are
 * looked up in the internal ad at each call, and reported clicks and impressions are posted as
 * notifications on it. In the other direction, observers added during initialization turn
 * notifications into delegate calls and calls of the click handler. The handler is read and
 * written on the lock queue, and the observers hold the ad weakly, so they do nothing once it is
 * gone.
 */
#include "ads/native/ad/GADCustomNativeAd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;

namespace {

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

void GADCustomNativeAd::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<GADCustomNativeAd>(kGADCustomNativeAdPublicClassName);
    });
}

GADCustomNativeAd::GADCustomNativeAd()
    : GADPublicNativeAd("GADCustomNativeAd", kGADNativeAdTypeCustom),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.custom-template-ad", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {}

void GADCustomNativeAd::initWithInternalNativeAd(std::shared_ptr<GADInternalNativeAd> internalAd,
                                                 std::shared_ptr<const GADResponseInfo> responseInfo) {
    // Both arguments are moved into the base here, so the code below has to read the ad back
    // through internalNativeAd().
    GADPublicNativeAd::initWithInternalNativeAd(std::move(internalAd), std::move(responseInfo));
    auto ad = internalNativeAd();
    auto content = internalMediaContent();
    auto videoController = content ? content->videoController() : nullptr;
    // An ad with video content gets no measurement object here, so displayAdMeasurement() stays
    // null for it unless one is set from outside.
    if (!videoController || !videoController->hasVideoContent()) {
        displayAdMeasurement_ = std::make_shared<GADDisplayAdMeasurement>(ad);
    }
    mediaContent()->setInternalCustomNativeAd(ad);
    observeInternalAd();
}

void GADCustomNativeAd::observeInternalAd() {
    auto ad = internalNativeAd();
    auto context = ad ? ad->nativeAdContext() : nullptr;
    if (!context) return;
    // The blocks are registered through this object's own observers_, so a strong capture could
    // keep the ad alive through itself.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // The custom click is observed on the script context, whereas the relays further down are
    // observed on the ad.
    observers_.addObserverForName(kGADNativeAdCustomClickAction, context, nullptr, [weakSelf](const GADNotification& n) {
        auto self = std::static_pointer_cast<GADCustomNativeAd>(weakSelf.lock());
        if (!self) return;
        // The key sits at "parameters" → "asset" in the user info. If either is missing or of
        // another type, key stays empty and the handler is not called.
        const Value* parameters =
            GADObjectForKeyOfClass(&n.userInfo.dictionary(), "parameters", Value::Type::Dictionary);
        const Value* asset = parameters ? GADObjectForKeyOfClass(parameters->asDictionary(), "asset", Value::Type::String) : nullptr;
        std::optional<std::string> key = asset ? std::optional<std::string>(*asset->asString()) : std::nullopt;
        // The handler is read on the lock queue but copied out and run on the main queue. Run on
        // the lock queue, a handler that calls customClickHandler() would wait for itself in the
        // sync and never return.
        self->lockQueue_->async([self, key] {
            if (!self->customClickHandler_ || !key) return;
            platform::DispatchQueue::main()->async([handler = self->customClickHandler_, key] { handler(*key); });
        });
    });
    // One row per delegate callback: the notification to observe, the flag to ask respondsTo
    // about, the text to log and the method to call. A new callback needs a row here as well as
    // its enumerator.
    struct Relay {
        const char* name;
        GADCustomNativeAdCallback callback;
        const char* selector;
        void (GADCustomNativeAdDelegate::*method)(GADCustomNativeAd&);
    };
    const Relay relays[] = {
        {"com.zivire.mt.intermission.begin.will", GADCustomNativeAdCallback::WillPresentScreen,
         "-[GADCustomNativeAd customNativeAdWillPresentScreen:]", &GADCustomNativeAdDelegate::customNativeAdWillPresentScreen},
        {"com.zivire.mt.intermission.end.will", GADCustomNativeAdCallback::WillDismissScreen,
         "-[GADCustomNativeAd customNativeAdWillDismissScreen:]", &GADCustomNativeAdDelegate::customNativeAdWillDismissScreen},
        {"com.zivire.mt.intermission.end.did", GADCustomNativeAdCallback::DidDismissScreen,
         "-[GADCustomNativeAd customNativeAdDidDismissScreen:]", &GADCustomNativeAdDelegate::customNativeAdDidDismissScreen},
        {kGADAdClickRecordDid, GADCustomNativeAdCallback::DidRecordClick, "-[GADCustomNativeAd customNativeAdDidRecordClick:]",
         &GADCustomNativeAdDelegate::customNativeAdDidRecordClick},
        {kGADAdImpressionRecordDid, GADCustomNativeAdCallback::DidRecordImpression,
         "-[GADCustomNativeAd customNativeAdDidRecordImpression:]", &GADCustomNativeAdDelegate::customNativeAdDidRecordImpression},
    };
    for (const Relay& relay : relays) {
        // The relay is captured by value because the table is a local that is gone when the
        // notification arrives. The delegate is looked up at each notification, so one set after
        // initialization is still heard.
        observers_.addObserverForName(relay.name, ad, nullptr, [weakSelf, relay](const GADNotification&) {
            auto self = std::static_pointer_cast<GADCustomNativeAd>(weakSelf.lock());
            auto current = self ? self->delegate() : nullptr;
            if (!current || !current->respondsTo(relay.callback)) return;
            self->logAPI(relay.selector);
            ((*current).*relay.method)(*self);
        });
    }
}

std::optional<GADNativeCustomAssets> GADCustomNativeAd::customAssets() const {
    auto assets = internalNativeAd() ? internalNativeAd()->assets() : nullptr;
    return assets ? assets->customAssets() : std::nullopt;
}

std::shared_ptr<GADNativeAdImage> GADCustomNativeAd::imageForKey(const std::string& key) const {
    auto assets = customAssets();
    if (!assets || !assets->count(key)) return nullptr;
    // get_if answers null for an asset of another type, so asking for a text asset as an image
    // gives null rather than an exception.
    const auto* image = std::get_if<std::shared_ptr<GADNativeAdImage>>(&assets->at(key));
    return image ? *image : nullptr;
}

std::optional<std::string> GADCustomNativeAd::stringForKey(const std::string& key) const {
    auto assets = customAssets();
    if (!assets || !assets->count(key)) return std::nullopt;
    const auto* text = std::get_if<std::string>(&assets->at(key));
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::vector<std::string> GADCustomNativeAd::availableAssetKeys() const {
    logAPI("-[GADCustomNativeAd availableAssetKeys]");
    std::vector<std::string> keys;
    // value_or answers a copy that the loop keeps alive; ranging over the contents of the
    // temporary optional would leave a dangling reference.
    for (const auto& entry : customAssets().value_or(GADNativeCustomAssets{})) keys.push_back(entry.first);
    if (internalMediaContent()) keys.push_back(kGADCustomNativeAdMediaViewKey);
    // Keys "b" and "A" plus the media view's come out as "_videoMediaView", "A", "b", since the
    // underscore sorts before lowercase letters. Keys that differ only in case keep their earlier
    // order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return lowercased(a) < lowercased(b); });
    return keys;
}

std::string GADCustomNativeAd::formatID() const {
    logAPI("-[GADCustomNativeAd formatID]");
    auto ad = internalNativeAd();
    return ad ? ad->nativeAdFeatures().customFormatID().value_or("") : "";
}

void GADCustomNativeAd::performClickOnAssetWithKey(const std::string& key) {
    logAPI("-[GADCustomNativeAd performClickOnAssetWithKey:]");
    // The media view's key passes this check too when the ad has media content. The call also
    // writes the log line of availableAssetKeys.
    const auto keys = availableAssetKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Asset is unavailable. Cannot perform click on \"%@\".", key);
        return;
    }
    Value::Dictionary environment;
    // Uses storedClickHandler so that no getter call is logged that the application did not make.
    // The entry is left out, not set to false, when there is no handler.
    if (storedClickHandler()) environment["has_custom_click_handler"] = Value(true);
    // The click is only announced here; the handler runs later, if the custom click action arrives
    // on the script context.
    GADPostNotification(kGADNativeAdUnapprovedClickDid, internalNativeAd(),
                        Value::Dictionary{{"tapped_asset_name", Value(key)}, {"environment", Value(std::move(environment))}});
}

// Posts the publisher's report only. The delegate hears of an impression through a different
// notification, kGADAdImpressionRecordDid.
void GADCustomNativeAd::recordImpression() { GADPostNotification(kGADOnePixelImpressionDid, internalNativeAd()); }

GADCustomNativeAd::ClickHandler GADCustomNativeAd::customClickHandler() const {
    logAPI("-[GADCustomNativeAd customClickHandler]");
    return storedClickHandler();
}

GADCustomNativeAd::ClickHandler GADCustomNativeAd::storedClickHandler() const {
    ClickHandler handler;
    // Must not be reached from the lock queue itself, where sync would deadlock. As the queue is
    // serial, the read also waits for handlers set earlier by the same thread.
    lockQueue_->sync([&] { handler = customClickHandler_; });
    return handler;
}

void GADCustomNativeAd::setCustomClickHandler(ClickHandler handler) {
    logAPI("-[GADCustomNativeAd setCustomClickHandler:]");
    // Keeps the ad alive until the block has run, since the block writes through this.
    auto keep = shared_from_this();
    lockQueue_->async([this, keep, handler = std::move(handler)] { customClickHandler_ = handler; });
}

std::optional<std::string> GADCustomNativeAd::adNetworkClassName() const {
    const auto& info = storedResponseInfo();
    auto loaded = info ? info->loadedAdNetworkResponseInfo() : nullptr;
    return loaded ? loaded->adNetworkClassName() : std::nullopt;
}

std::string GADCustomNativeAd::description() const {
    std::string keys;
    // Describing the ad also logs an availableAssetKeys call. The separator goes before every key
    // but the first.
    for (const auto& key : availableAssetKeys()) keys += (keys.empty() ? "" : ", ") + key;
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + address + ", availableAssetKeys:[" + keys + "]>";
}
