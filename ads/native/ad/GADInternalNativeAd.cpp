/*
 * Keeps the state of one loaded native ad under three separate regimes: a mutex for attached
 * objects, a concurrent queue with barrier writes for the pending click, and the main thread for
 * registering the view that confirms clicks. Public register and unregister calls hop to the main
 * thread, where the private counterparts swap the view and post notifications. Ads find out
 * through those notifications that another ad has taken over their view, so they hold no
 * references to each other. A reset clears both the view and the pending-click fields.
 */
#include "ads/native/ad/GADInternalNativeAd.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

// Lets code that only knows class names (click protection, the inspector) tell native ads apart.
const bool registered = [] {
    // Runs as part of initialising this file's statics, so the name is registered without an ad
    // having to be created first.
    platform::ClassRegistry::ClassDescription description;
    description.name = "GADInternalNativeAd";
    description.type = std::type_index(typeid(GADInternalNativeAd));
    return platform::ClassRegistry::shared().registerClass(std::move(description));
}();

// An absent type compares unequal to both constants, so it falls through to the empty string just
// as an unknown type does.
std::string publicClassForType(const std::optional<std::string>& adType) {
    if (adType == kGADNativeAdTypeUnified) return kGADNativeAdPublicClassName;
    if (adType == kGADNativeAdTypeCustom) return kGADCustomNativeAdPublicClassName;
    return {};
}

}  // namespace

// The public class is worked out from the member adType_, because the parameter has been moved
// from by then. This relies on adType_ being declared before publicAdClass_ in the class.
GADInternalNativeAd::GADInternalNativeAd(std::shared_ptr<GADEventContext> context, std::optional<std::string> adType,
                                         GADNativeAdFeatures features,
                                         std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider)
    : GADAdContent(std::move(context), std::move(rootViewControllerProvider)),
      concurrentQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.internal-native-ad", GADQueueAttribute::Concurrent,
                                              GADQualityOfService::Default)),
      adType_(std::move(adType)),
      features_(std::move(features)),
      publicAdClass_(publicClassForType(adType_)) {
    (void)registered;
}

// Defined here because the header only forward-declares GADObserverCollection, and destroying the
// unique_ptr to it needs the complete type.
GADInternalNativeAd::~GADInternalNativeAd() = default;

// Turns a numeric template_id into text before comparing, so {"type": "native", "template_id": 6}
// and the same with "6" both give "6". A template_id of 7 gives none.
std::optional<std::string> GADInternalNativeAd::adTypeFromSingleNativeAdConfiguration(const Value::Dictionary& configuration) {
    auto type = configuration.find("type");
    if (type == configuration.end() || !type->second.isString() || *type->second.asString() != "native") {
        return std::nullopt;
    }
    auto templateID = configuration.find("template_id");
    if (templateID == configuration.end()) return std::nullopt;
    if (!templateID->second.isString() && !templateID->second.isNumber()) return std::nullopt;
    const std::string identifier = templateID->second.stringValue();
    if (identifier == kGADNativeAdTypeUnified || identifier == kGADNativeAdTypeCustom) return identifier;
    return std::nullopt;
}

bool GADInternalNativeAd::hasInternalMediaContent() const {
    // Works on one copy of the pointer, so a concurrent setAssets cannot swap the source between
    // the null check and the call.
    auto source = assets();
    return source && source->mediaContent() != nullptr;
}

// Getters return a copy of the shared_ptr, so the caller's object stays alive even if a setter
// replaces the field right afterwards.
#define GAD_ATTACHED_ACCESSORS(Type, getter, setter, field)   \
    std::shared_ptr<Type> GADInternalNativeAd::getter() const { \
        std::lock_guard<std::mutex> guard(attachedLock_);       \
        return field;                                           \
    }                                                           \
    void GADInternalNativeAd::setter(std::shared_ptr<Type> value) { \
        std::lock_guard<std::mutex> guard(attachedLock_);       \
        field = std::move(value);                               \
    }

GAD_ATTACHED_ACCESSORS(GADOverlayView, overlayView, setOverlayView, overlayView_)
GAD_ATTACHED_ACCESSORS(GADNativeAssetViewTracker, assetViewTracker, setAssetViewTracker, assetViewTracker_)
GAD_ATTACHED_ACCESSORS(GADNativeAdContext, nativeAdContext, setNativeAdContext, nativeAdContext_)
GAD_ATTACHED_ACCESSORS(GADNativeAdImage, adChoicesIcon, setAdChoicesIcon, adChoicesIcon_)
GAD_ATTACHED_ACCESSORS(platform::UIView, watermarkView, setWatermarkView, watermarkView_)
GAD_ATTACHED_ACCESSORS(GADNativeAdAssetsDataSource, assets, setAssets, assets_)
#undef GAD_ATTACHED_ACCESSORS

std::shared_ptr<platform::UIView> GADInternalNativeAd::clickConfirmingView() const {
    std::lock_guard<std::mutex> guard(attachedLock_);
    // The ad holds the view weakly, so this gives null once the view is gone, even if nobody
    // unregistered it.
    return clickConfirmingView_.lock();
}

bool GADInternalNativeAd::clickConfirmationRequired() const {
    bool required = false;
    // Capturing a local by reference is fine because sync does not return until the block has run.
    concurrentQueue_->sync([&] { required = clickConfirmationRequired_; });
    return required;
}

void GADInternalNativeAd::setClickConfirmationRequired(bool required) {
    // The keep capture holds the ad alive until the barrier has run, since the block writes
    // through this. shared_from_this needs the ad to be owned by a shared_ptr already.
    concurrentQueue_->asyncBarrier([this, keep = shared_from_this(), required] { clickConfirmationRequired_ = required; });
}

double GADInternalNativeAd::unconfirmedClickTimestamp() const {
    double timestamp = 0;
    concurrentQueue_->sync([&] { timestamp = unconfirmedClickTimestamp_; });
    return timestamp;
}

void GADInternalNativeAd::setUnconfirmedClickTimestamp(double secondsSince1970) {
    concurrentQueue_->asyncBarrier(
        [this, keep = shared_from_this(), secondsSince1970] { unconfirmedClickTimestamp_ = secondsSince1970; });
}

std::optional<std::string> GADInternalNativeAd::unconfirmedClickIdentifier() const {
    std::optional<std::string> identifier;
    concurrentQueue_->sync([&] { identifier = unconfirmedClickIdentifier_; });
    return identifier;
}

void GADInternalNativeAd::setUnconfirmedClickIdentifier(std::optional<std::string> identifier) {
    concurrentQueue_->asyncBarrier([this, keep = shared_from_this(), identifier = std::move(identifier)] {
        unconfirmedClickIdentifier_ = identifier;
    });
}

// Requiring the default URL too means GADNativeAd::muteThisAdWithReason has something to ping when
// it is given no reason.
bool GADInternalNativeAd::customMuteThisAdAvailable() const {
    auto source = assets();
    return source && source->muteThisAdReasons() && source->muteThisAdDefaultMuteURL();
}

// Needs both sides: the allowlisting in the features, and the flag GADNativeAd sets when the
// publisher installs an unconfirmed-click delegate.
bool GADInternalNativeAd::isCustomOnePointFiveClickEnabled() const {
    return features_.customOnePointFiveClickAllowlisted() && customOnePointFiveClickImplementedByPublisher();
}

bool GADInternalNativeAd::isCustomClickGestureEnabled() const {
    return features_.customClickGestureAllowed() && customClickGestureEnabledByPublisher();
}

void GADInternalNativeAd::registerClickConfirmingView(const std::shared_ptr<platform::UIView>& view) {
    // The ad is captured weakly and the view strongly: a queued registration does not prolong the
    // ad's life, but the view survives until the block runs.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf, view] {
        if (auto self = std::static_pointer_cast<GADInternalNativeAd>(weakSelf.lock())) {
            self->registerClickConfirmingViewOnMainThread(view);
        }
    });
}

void GADInternalNativeAd::registerClickConfirmingViewOnMainThread(const std::shared_ptr<platform::UIView>& view) {
    // Registering the current view again does nothing, which avoids a spurious untrack and track
    // pair.
    if (view == clickConfirmingView()) return;
    if (clickConfirmingView()) unregisterClickConfirmingViewOnMainThread();
    {
        // The lock covers just the assignment. Observers of the notifications below may call
        // clickConfirmingView(), which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(attachedLock_);
        clickConfirmingView_ = view;
    }
    auto self = shared_from_this();
    GADPostNotification(kGADNativeAdTrackClickConfirmingViewDid, self, Value::Dictionary{},
                        GADUserInfoObjects{{kGADClickConfirmingViewKey, view}});
    // Posted on the view rather than the ad, so an ad that registered this view earlier hears it.
    // If ad A holds the view and ad B registers it, A receives B here and lets go.
    GADPostNotification(kGADClickConfirmingViewAssociateNativeAdDid, view, Value::Dictionary{},
                        GADUserInfoObjects{{kGADNativeAdKey, self}});
    // Observing starts after this ad's own post, so that post reaches earlier holders of the view
    // only.
    clickConfirmingViewObservers_ = std::make_unique<GADObserverCollection>();
    // The ad owns this collection, so a strong capture in the callback would form a cycle and the
    // ad would never be freed.
    std::weak_ptr<platform::Object> weakSelf = self;
    clickConfirmingViewObservers_->addObserverForName(
        kGADClickConfirmingViewAssociateNativeAdDid, view, nullptr, [weakSelf](const GADNotification& notification) {
            auto ad = std::static_pointer_cast<GADInternalNativeAd>(weakSelf.lock());
            if (!ad) return;
            ad->handleAssociatedNativeAd(notification.object,
                                         notification.userInfoObject<GADInternalNativeAd>(kGADNativeAdKey));
        });
}

void GADInternalNativeAd::handleAssociatedNativeAd(const std::shared_ptr<platform::Object>& view,
                                                   const std::shared_ptr<GADInternalNativeAd>& otherAd) {
    if (!otherAd || otherAd.get() == this) return;
    auto current = clickConfirmingView();
    // Lets go only if the view is still the current one; a notice about a view this ad has since
    // replaced is ignored.
    if (current && current.get() == view.get()) unregisterClickConfirmingViewOnMainThread();
}

void GADInternalNativeAd::unregisterClickConfirmingView() {
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf] {
        if (auto self = std::static_pointer_cast<GADInternalNativeAd>(weakSelf.lock())) {
            self->unregisterClickConfirmingViewOnMainThread();
        }
    });
}

void GADInternalNativeAd::unregisterClickConfirmingViewOnMainThread() {
    std::shared_ptr<platform::UIView> view;
    {
        std::lock_guard<std::mutex> guard(attachedLock_);
        // Takes the view out and clears the field under one lock, so observers of the notification
        // below already see no registered view.
        view = clickConfirmingView_.lock();
        clickConfirmingView_.reset();
    }
    GADUserInfoObjects objects;
    // The key is left out when the view has already been destroyed or none was registered; the
    // notification is posted all the same.
    if (view) objects[kGADClickConfirmingViewKey] = view;
    GADPostNotification(kGADNativeAdUntrackClickConfirmingViewDid, shared_from_this(), Value::Dictionary{}, objects);
    clickConfirmingViewObservers_.reset();
}

void GADInternalNativeAd::resetUnconfirmedClick() {
    unregisterClickConfirmingView();
    // One barrier clears the three fields together, so no read on the queue falls between the
    // writes. The view is released separately, on the main thread.
    concurrentQueue_->asyncBarrier([this, keep = shared_from_this()] {
        clickConfirmationRequired_ = false;
        unconfirmedClickTimestamp_ = 0;
        unconfirmedClickIdentifier_.reset();
    });
}

double GADInternalNativeAd::confirmationClickTimeInterval() const {
    const double timestamp = unconfirmedClickTimestamp();
    // Zero is the reset value and means no pending click. With a timestamp of 1000 and a clock at
    // 1000.5 the result is 0.5.
    if (timestamp <= 0) return 0;
    return platform::Clock::current().now() - timestamp;
}
