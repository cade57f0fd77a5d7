/*
 * Implements the publisher's view of a unified native ad on top of the internal ad it wraps. Asset
 * getters read through to the internal ad's data source, while notifications posted on the
 * internal ad are turned into delegate and handler calls. In the other direction, publisher
 * reports of clicks and impressions are checked against the granted features and then posted as
 * notifications on the internal ad. The paid handler and the unconfirmed-click delegate are
 * guarded by a serial queue, and view work is moved to the main thread. Without an internal ad,
 * getters return empty values and actions do not take effect.
 */
#include "ads/native/ad/GADNativeAd.h"

#include <cmath>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/media/GADImmersiveVideoMediaContent.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "ads/native/views/GADAdChoicesView.h"
#include "ads/native/views/GADNativeAdView.h"
#include "ads/request/render/GADAdValue.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

using platform::Value;

namespace {

constexpr const char* kNotEnabledForAccount =
    "<Zivire> This feature has not been enabled for your account and is a no-op. If you are interested in using this "
    "feature, reach out to your account manager.";

constexpr const char* kAdViewNotEnabledForAccount =
    "<Zivire> Your account must be enabled to use this feature. Talk to your account manager to request this feature "
    "for your account. In the meantime, this method is a no-op.";
// Keys under which registerAdView looks for the AdChoices view and the media view in the
// publisher's maps.
constexpr const char* kAdChoicesAssetID = "3013";
constexpr const char* kMediaAssetID = "3010";

// The text goes in as an argument to a fixed format, so a percent sign in it is not read as a
// format specifier.
void logError(const std::string& text) { GADLogger::sharedInstance().logFeature("", "error", "%@", text); }

GADNativeAssetViewTracker::NamedViews namedViews(const GADNativeAd::AssetViews& views) {
    return {views.begin(), views.end()};
}

// The clickable map wins when an ID is in both: with view A clickable and view B nonclickable
// under "3010", the result is A. An ID in neither map gives null.
std::shared_ptr<platform::UIView> assetView(const GADNativeAd::AssetViews& clickable, const GADNativeAd::AssetViews& nonclickable,
                                            const std::string& assetID) {
    if (auto found = clickable.find(assetID); found != clickable.end()) return found->second;
    if (auto found = nonclickable.find(assetID); found != nonclickable.end()) return found->second;
    return nullptr;
}

}  // namespace

// Repeated or concurrent calls are harmless, as call_once lets a single registration through.
void GADNativeAd::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass<GADNativeAd>(kGADNativeAdPublicClassName); });
}

GADNativeAd::GADNativeAd()
    : GADPublicNativeAd("GADNativeAd", kGADNativeAdTypeUnified),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.mobile-ads", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {}

void GADNativeAd::initWithInternalNativeAd(std::shared_ptr<GADInternalNativeAd> internalAd,
                                           std::shared_ptr<const GADResponseInfo> responseInfo) {
    // The base call has to come first, because observeInternalAd reads the internal ad it stores.
    // Observers are added without dropping earlier ones, so this is meant to run once per object.
    GADPublicNativeAd::initWithInternalNativeAd(std::move(internalAd), std::move(responseInfo));
    observeInternalAd();
}

// Logs and calls only when a delegate is set and implements the callback, so the API log shows
// calls that were really delivered. The selector text is used for logging alone; the member
// pointer picks the method. The local copy keeps the delegate alive during the call.
void GADNativeAd::callDelegate(GADNativeAdCallback callback, const char* selector,
                               void (GADNativeAdDelegate::*method)(GADNativeAd&)) {
    auto current = delegate();
    if (!current || !current->respondsTo(callback)) return;
    logAPI(selector);
    ((*current).*method)(*this);
}

void GADNativeAd::observeInternalAd() {
    auto ad = internalNativeAd();
    if (!ad) return;
    // The observers are stored in this object, so their callbacks hold it weakly; a strong capture
    // would keep the ad alive for good.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // The helper itself captures locals by reference, as it is used only within this method. The
    // callback it registers outlives the method and therefore copies what it needs.
    auto relay = [&](const char* name, GADNativeAdCallback callback, const char* selector,
                     void (GADNativeAdDelegate::*method)(GADNativeAd&)) {
        // Filtering on the internal ad keeps events of other native ads away from this one's
        // delegate.
        adObservers_.addObserverForName(name, ad, nullptr, [weakSelf, callback, selector, method](const GADNotification&) {
            if (auto self = std::static_pointer_cast<GADNativeAd>(weakSelf.lock())) self->callDelegate(callback, selector, method);
        });
    };
    relay("com.zivire.mt.intermission.begin.will", GADNativeAdCallback::WillPresentScreen,
          "-[GADNativeAd nativeAdWillPresentScreen:]", &GADNativeAdDelegate::nativeAdWillPresentScreen);
    relay("com.zivire.mt.intermission.end.will", GADNativeAdCallback::WillDismissScreen,
          "-[GADNativeAd nativeAdWillDismissScreen:]", &GADNativeAdDelegate::nativeAdWillDismissScreen);
    relay("com.zivire.mt.intermission.end.did", GADNativeAdCallback::DidDismissScreen,
          "-[GADNativeAd nativeAdDidDismissScreen:]", &GADNativeAdDelegate::nativeAdDidDismissScreen);
    relay(kGADAdClickRecordDid, GADNativeAdCallback::DidRecordClick, "-[GADNativeAd nativeAdDidRecordClick:]",
          &GADNativeAdDelegate::nativeAdDidRecordClick);
    relay(kGADAdSwipeGestureRecordDid, GADNativeAdCallback::DidRecordSwipeGestureClick,
          "-[GADNativeAd nativeAdDidRecordSwipeGestureClick:]", &GADNativeAdDelegate::nativeAdDidRecordSwipeGestureClick);
    relay(kGADAdImpressionRecordDid, GADNativeAdCallback::DidRecordImpression,
          "-[GADNativeAd nativeAdDidRecordImpression:]", &GADNativeAdDelegate::nativeAdDidRecordImpression);
    // Unconfirmed clicks bypass the relay because they go to a separate delegate and carry an
    // asset ID. A missing or non-string ID is passed on as none instead of suppressing the call.
    adObservers_.addObserverForName(kGADAdUnconfirmedClickReceiveDid, ad, nullptr, [weakSelf](const GADNotification& n) {
        auto self = std::static_pointer_cast<GADNativeAd>(weakSelf.lock());
        auto receiver = self ? self->unconfirmedClickDelegate() : nullptr;
        // A receiver exists only if self does, so this one check also covers the dereference of
        // self below.
        if (!receiver) return;
        const Value* assetID = GADObjectForKeyOfClass(&n.userInfo.dictionary(), "asset_id", Value::Type::String);
        receiver->nativeAdDidReceiveUnconfirmedClickOnAssetID(
            *self, assetID ? std::optional<std::string>(*assetID->asString()) : std::nullopt);
    });
    adObservers_.addObserverForName(kGADAdUnconfirmedClickCancelDid, ad, nullptr, [weakSelf](const GADNotification&) {
        auto self = std::static_pointer_cast<GADNativeAd>(weakSelf.lock());
        if (auto receiver = self ? self->unconfirmedClickDelegate() : nullptr) receiver->nativeAdDidCancelUnconfirmedClick(*self);
    });
    // Delivered on the main queue, which is therefore where the publisher's paid handler runs.
    adObservers_.addObserverForName(
        "com.zivire.ad.revenue.did", ad, platform::OperationQueue::mainQueue(), [weakSelf](const GADNotification& n) {
            auto self = std::static_pointer_cast<GADNativeAd>(weakSelf.lock());
            if (!self) return;
            const Value* entries =
                GADObjectForKeyOfClass(&n.userInfo.dictionary(), "ad_value", Value::Type::Dictionary);
            // A missing ad_value and one that cannot be parsed both end as null, so they share the
            // error event below and the handler is not called.
            auto value = entries ? GADAdValue::fromDictionary(*entries->asDictionary()) : nullptr;
            if (!value) {
                GADLogErrorEventWithFormat(self->internalNativeAd()->context(),
                                           "Estimated revenue events must have an estimated value.\nEvent: %@",
                                           GADNotificationDescription(n));
                return;
            }
            // The handler is a copy taken out of the lock queue and runs outside it, so it can
            // read or replace the paid handler without deadlocking.
            if (auto handler = self->paidEventHandler()) handler(*value);
        });
}

// Falls back to an empty value of the asset's type when there is no internal ad or no data source.
// The data source is fetched once and held for the duration of the call.
#define GAD_ASSET_GETTER(Type, name)                                 \
    Type GADNativeAd::name() const {                                 \
        auto ad = internalNativeAd();                                \
        auto assets = ad ? ad->assets() : nullptr;                   \
        return assets ? assets->name() : Type{};                     \
    }
GAD_ASSET_GETTER(std::optional<std::string>, headline)
GAD_ASSET_GETTER(std::optional<std::string>, callToAction)
GAD_ASSET_GETTER(std::shared_ptr<GADNativeAdImage>, icon)
GAD_ASSET_GETTER(std::optional<std::string>, body)
GAD_ASSET_GETTER(std::optional<std::string>, store)
GAD_ASSET_GETTER(std::optional<std::string>, price)
GAD_ASSET_GETTER(std::optional<std::string>, advertiser)
GAD_ASSET_GETTER(std::optional<GADNativeAdImages>, images)
GAD_ASSET_GETTER(std::optional<GADDecimalNumber>, starRating)
#undef GAD_ASSET_GETTER

std::optional<Value::Dictionary> GADNativeAd::extraAssets() const {
    // Unlike the getters generated above, this one and muteThisAdReasons record an API log entry.
    logAPI("-[GADNativeAd extraAssets]");
    auto assets = internalNativeAd() ? internalNativeAd()->assets() : nullptr;
    return assets ? assets->extraAssets() : std::nullopt;
}

std::optional<GADMuteThisAdReasons> GADNativeAd::muteThisAdReasons() const {
    logAPI("-[GADNativeAd muteThisAdReasons]");
    auto assets = internalNativeAd() ? internalNativeAd()->assets() : nullptr;
    return assets ? assets->muteThisAdReasons() : std::nullopt;
}

std::shared_ptr<GADNativeAdImage> GADNativeAd::adChoicesIcon() const {
    return internalNativeAd() ? internalNativeAd()->adChoicesIcon() : nullptr;
}

GADNativeAd::PaidEventHandler GADNativeAd::paidEventHandler() const {
    PaidEventHandler handler;
    // Goes through the serial queue, so a read waits for handlers set earlier. Calling this from a
    // block on lockQueue_ would deadlock.
    lockQueue_->sync([&] { handler = paidEventHandler_; });
    return handler;
}

void GADNativeAd::setPaidEventHandler(PaidEventHandler handler) {
    logAPI("-[GADNativeAd setPaidEventHandler:]");
    // The write is asynchronous, so the ad has to be kept alive until the block has stored the
    // handler.
    auto keep = shared_from_this();
    lockQueue_->async([this, keep, handler = std::move(handler)] { paidEventHandler_ = handler; });
}

std::shared_ptr<GADNativeAdUnconfirmedClickDelegate> GADNativeAd::unconfirmedClickDelegate() const {
    std::shared_ptr<GADNativeAdUnconfirmedClickDelegate> current;
    lockQueue_->sync([&] { current = unconfirmedClickDelegate_; });
    return current;
}

void GADNativeAd::setUnconfirmedClickDelegate(std::shared_ptr<GADNativeAdUnconfirmedClickDelegate> delegate) {
    // Tells the internal ad whether a delegate exists, which is one half of
    // isCustomOnePointFiveClickEnabled; passing null turns it off again. This must precede the
    // next statement, which moves the delegate away.
    if (internalNativeAd()) internalNativeAd()->setCustomOnePointFiveClickImplementedByPublisher(delegate != nullptr);
    // Synchronous, unlike the paid handler's setter, so the new delegate is in place on return and
    // the parameter can be moved by reference.
    lockQueue_->sync([&] { unconfirmedClickDelegate_ = std::move(delegate); });
}

bool GADNativeAd::isCustomMuteThisAdAvailable() const {
    logAPI("-[GADNativeAd isCustomMuteThisAdAvailable]");
    return internalNativeAd() && internalNativeAd()->customMuteThisAdAvailable();
}

bool GADNativeAd::isCustomClickGestureEnabled() const {
    logAPI("-[GADNativeAd isCustomClickGestureEnabled]");
    return internalNativeAd() && internalNativeAd()->isCustomClickGestureEnabled();
}

// Checks from the outside in: the feature, the data, the click_signal dictionary, then its
// asset_id string. The first failure is logged and ends the call with nothing posted. A missing
// internal ad is reported as the feature not being enabled.
void GADNativeAd::performClickWithData(const std::optional<Value::Dictionary>& data) {
    auto ad = internalNativeAd();
    if (!ad || !ad->nativeAdFeatures().publisherClickReportingAllowed()) return logError(kNotEnabledForAccount);
    if (!data) return logError("<Zivire> clickData cannot be nil.");
    const Value* signal = GADObjectForKeyOfClass(&*data, "click_signal", Value::Type::Dictionary);
    if (!signal) return logError("<Zivire> GADNativeAdConstantClickSignal must be a nonnull dictionary.");
    const Value* assetID = GADObjectForKeyOfClass(signal->asDictionary(), "asset_id", Value::Type::String);
    if (!assetID) return logError("<Zivire> GADNativeAdConstantClickAssetID must be a nonnull string.");
    // For {"click_signal": {"asset_id": "a"}} this posts "a" as tapped_asset_name and the whole
    // data dictionary, not just click_signal, as provided_signals.
    GADPostNotification(kGADNativeAdUnapprovedClickDid, ad,
                        Value::Dictionary{{"tapped_asset_name", *assetID},
                                          {"environment", Value(Value::Dictionary{{"provided_signals", Value(*data)}})}});
}

void GADNativeAd::reportTouchEventWithData(const std::optional<Value::Dictionary>& data) {
    auto ad = internalNativeAd();
    if (!ad || !ad->nativeAdFeatures().publisherTouchReportingAllowed()) return logError(kNotEnabledForAccount);
    if (!data) return logError("<Zivire> touchData cannot be nil.");
    // Missing coordinates or duration end the call silently, unlike the two checks above, which
    // log an error.
    if (!data->count("x") || !data->count("y") || !data->count("duration_ms")) return;
    // Fractions are rounded to the nearest whole number, halves away from zero: x 10.6 becomes 11,
    // y 20.25 becomes 20 and a duration of 99.5 becomes 100.
    const double x = std::round(data->at("x").floatValue());
    const double y = std::round(data->at("y").floatValue());
    const auto duration = static_cast<int64_t>(std::lround(data->at("duration_ms").floatValue()));
    // The touch goes to a recorder shared across ads, on the main thread. Only plain numbers are
    // captured, so neither the ad nor the data has to outlive the call.
    GADRunOnMainThread([x, y, duration] { GADTouchSignals::sharedInstance().recordReportedTouch({x, y}, duration); });
}

// True means the request passed the checks and was posted; it does not say that an impression was
// counted. That outcome reaches the delegate through its own notification.
bool GADNativeAd::recordImpressionWithData(const std::optional<Value::Dictionary>& data) {
    auto ad = internalNativeAd();
    if (!ad || !ad->nativeAdFeatures().publisherImpressionReportingAllowed()) {
        logError(kNotEnabledForAccount);
        return false;
    }
    if (!data) {
        logError("<Zivire> impressionData cannot be nil.");
        return false;
    }
    GADPostNotification(kGADOnePixelImpressionDid, ad,
                        Value::Dictionary{{"environment", Value(Value::Dictionary{{"provided_signals", Value(*data)}})}});
    return true;
}

void GADNativeAd::recordEvent(const Value::Dictionary& event) {
    // Events concern immersive video content only; for other media, or none, the call quietly does
    // nothing.
    auto immersive = std::dynamic_pointer_cast<GADImmersiveVideoMediaContent>(internalMediaContent());
    if (!immersive) return;
    GADRunOnMainThread([immersive, event] { immersive->recordEvent(event); });
}

void GADNativeAd::muteThisAdWithReason(const std::shared_ptr<GADMuteThisAdReason>& reason) {
    logAPI("-[GADNativeAd muteThisAdWithReason:]");
    auto ad = internalNativeAd();
    // The exchange stands last on purpose. A call made while muting is unavailable stops earlier
    // and does not use up the single report, and of several concurrent calls just one gets past
    // it.
    if (!ad || !ad->customMuteThisAdAvailable() || adMutedReported_.exchange(true)) return;
    // A given reason is reported to its own URL; without one the ad's default mute URL is used,
    // which customMuteThisAdAvailable has just required.
    const auto url = reason ? std::optional<platform::URL>(reason->muteThisAdURL()) : ad->assets()->muteThisAdDefaultMuteURL();
    GADPingURLInBackground(url, GADEventContext::rootContext());
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // The callback is queued without waiting for the ping, so being told the ad is muted does not
    // mean the report arrived.
    platform::DispatchQueue::main()->async([weakSelf] {
        auto self = std::static_pointer_cast<GADNativeAd>(weakSelf.lock());
        if (!self) return;
        self->callDelegate(GADNativeAdCallback::IsMuted, "-[GADNativeAd nativeAdIsMuted:]", &GADNativeAdDelegate::nativeAdIsMuted);
    });
}

void GADNativeAd::registerClickConfirmingView(const std::shared_ptr<platform::UIView>& view) {
    logAPI("-[GADNativeAd registerClickConfirmingView:]");
    auto ad = internalNativeAd();
    if (!ad) return;
    // A null view is the publisher's way to withdraw the current one.
    if (view) {
        ad->registerClickConfirmingView(view);
    } else {
        ad->unregisterClickConfirmingView();
    }
}

void GADNativeAd::cancelUnconfirmedClick() {
    logAPI("-[GADNativeAd cancelUnconfirmedClick]");
    if (auto ad = internalNativeAd()) ad->resetUnconfirmedClick();
    // The delegate is told whether or not a click was pending. It is looked up when the block
    // runs, so a delegate replaced in the meantime is not called.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf] {
        auto self = std::static_pointer_cast<GADNativeAd>(weakSelf.lock());
        if (auto receiver = self ? self->unconfirmedClickDelegate() : nullptr) receiver->nativeAdDidCancelUnconfirmedClick(*self);
    });
}

void GADNativeAd::enableCustomClickGestures() {
    logAPI("-[GADNativeAd enableCustomClickGestures]");
    // Two flags are set: this one is what recordCustomClickGesture checks, and the internal ad's
    // copy feeds isCustomClickGestureEnabled. Neither depends on the feature being granted; that
    // is tested when they are used.
    customClickGestureEnabledByPublisher_ = true;
    if (auto ad = internalNativeAd()) ad->setCustomClickGestureEnabledByPublisher(true);
}

void GADNativeAd::recordCustomClickGesture() {
    logAPI("-[GADNativeAd recordCustomClickGesture]");
    auto ad = internalNativeAd();
    // The grant is checked before the publisher's own opt-in, so an account without the feature
    // gets the account message even if it never enabled gestures.
    if (!ad || !ad->nativeAdFeatures().customClickGestureAllowed()) {
        return logError(
            "<Zivire> The custom click gesture feature is not enabled for your VoRov account. Talk to your account "
            "manager to request this feature for your account. In the meantime, this method is a no-op.");
    }
    if (!customClickGestureEnabledByPublisher_) {
        return logError("<Zivire> You must enable custom click gesture in order to use this feature. Otherwise, this method is a no-op.");
    }
    // No view was tapped, so a fixed asset name stands in for the one a real tap would supply.
    GADPostNotification(kGADNativeAdCustomClickGestureDid, ad,
                        Value::Dictionary{{"click_type", Value(kGADNativeClickTypeCustomGesture)}, {"tapped_asset_name", Value("3099")}});
}

void GADNativeAd::registerAdView(const std::shared_ptr<platform::UIView>& adView, const AssetViews& clickableAssetViews,
                                 const AssetViews& nonclickableAssetViews) {
    logAPI("-[GADNativeAd registerAdView:clickableAssetViews:nonclickableAssetViews:]");
    auto ad = internalNativeAd();
    if (!ad || !ad->nativeAdFeatures().publisherOwnedAdViewAllowed()) return logError(kAdViewNotEnabledForAccount);
    // This API is for views the publisher owns; the library's own GADNativeAdView is refused
    // before any state changes.
    if (std::dynamic_pointer_cast<GADNativeAdView>(adView)) {
        return logError(GADStringWithFormat("<Zivire> Not allowed to register VoRov native ad view: %@",
                                            GADStringWithFormat("<GADNativeAdView: %p>", static_cast<const void*>(adView.get()))));
    }
    // Set right away rather than in the block below, so it can be read as soon as this method
    // returns.
    ad->setViewAwareAPIUsed(true);
    // A strong capture, unlike the weak ones used for callbacks: once accepted, the registration
    // completes even if the caller drops the ad meanwhile.
    auto self = std::static_pointer_cast<GADNativeAd>(shared_from_this());
    GADRunOnMainThread([self, ad, adView, clickableAssetViews, nonclickableAssetViews] {
        // A new tracker is built for each registration and given its asset views before the shared
        // view tracker receives it.
        auto tracker = std::make_shared<GADNativeAssetViewTracker>();
        tracker->registerClickableAssetViews(namedViews(clickableAssetViews), namedViews(nonclickableAssetViews));
        self->assetViewTracker_ = tracker;
        GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad);
        auto adChoicesView = assetView(clickableAssetViews, nonclickableAssetViews, kAdChoicesAssetID);
        self->updateAdChoicesView(adChoicesView);
        // The tracker gets AdChoices content only if the publisher supplied a view under that ID;
        // otherwise it is explicitly set to null.
        tracker->setAdChoicesContentView(adChoicesView ? self->adChoicesContentView() : nullptr);
        self->updateMediaView(assetView(clickableAssetViews, nonclickableAssetViews, kMediaAssetID));
    });
}

void GADNativeAd::unregisterAdView() {
    logAPI("-[GADNativeAd unregisterAdView]");
    auto ad = internalNativeAd();
    if (!ad || !ad->nativeAdFeatures().publisherOwnedAdViewAllowed()) return logError(kAdViewNotEnabledForAccount);
    auto self = std::static_pointer_cast<GADNativeAd>(shared_from_this());
    GADRunOnMainThread([self, ad] {
        // There is no tracker if no registration has run yet. When there is one, user interaction
        // on the asset views is restored before the ad view is removed.
        if (self->assetViewTracker_) self->assetViewTracker_->restoreUserInteractionForAssetViews();
        // Removal is keyed by the internal ad, which is why the publisher need not pass the view
        // again.
        GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad);
    });
}

// Fills in the content only if the view really is a GADAdChoicesView. A null or a plain view fails
// the cast and is left untouched, so callers can pass on a failed lookup.
void GADNativeAd::updateAdChoicesView(const std::shared_ptr<platform::UIView>& view) {
    if (auto container = std::dynamic_pointer_cast<GADAdChoicesView>(view)) container->setAdChoicesContentView(adChoicesContentView());
}

void GADNativeAd::updateMediaView(const std::shared_ptr<platform::UIView>& view) {
    // Likewise limited to a GADMediaView; another kind of view registered under the media ID
    // receives no content.
    if (auto mediaView = std::dynamic_pointer_cast<GADMediaView>(view)) mediaView->setMediaContent(mediaContent());
}
