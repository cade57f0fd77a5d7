/*
 * Loads a full-screen ad, wraps its content for the application and carries it through
 * presentation, dismissal or failure. loadWithTargeting() gathers signals and ends in make(),
 * which subscribes the new ad to notifications posted for its content. Presenting runs the checks,
 * attaches a reward observer and starts the content's controller. From there the ad is driven by
 * notifications, even for its own failures, which it posts and then receives in
 * presentationDidFail(). lock_ guards the delegates, handler, options and reward observer as they
 * are set, and delegates are called outside it.
 */
#include "ads/formats/fullscreen/GADFullScreenAd.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/formats/fullscreen/GADEarnRewardObserver.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/analytics/GADAnalytics.h"
#include "ads/request/load/GADAdSource.h"
#include "ads/request/render/GADAdValue.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/slot/GADAdPlacementSignals.h"
#include "platform/core/DispatchQueue.h"

namespace {

constexpr int64_t kBannerAdFormat = 0;

bool setting(std::string_view key) { return GADSettings::sharedInstance()->boolForKey(key); }

// A set of 1 and 5 gives "{(1, 5)}", an empty set "{()}".
std::string formatsDescription(const std::set<int64_t>& formats) {
    std::string text = "{(";
    for (auto it = formats.begin(); it != formats.end(); ++it) {
        text += (it == formats.begin() ? "" : ", ") + std::to_string(*it);
    }
    return text + ")}";
}

}  // namespace

void GADPostPresentationFailure(const std::shared_ptr<GADFullScreenAdContent>& content, const platform::Error& error,
                                bool failedBeforeAttempt) {
    platform::Value::Dictionary userInfo;
    // The key is present only when true; presentationDidFail() takes its absence to mean that
    // presenting was attempted.
    if (failedBeforeAttempt) userInfo["failed_before_attempt"] = platform::Value(true);
    GADPostNotification(kGADAdPresentFailDidNotification, content, userInfo,
                        {{"error", std::make_shared<GADErrorObject>(error)}});
}

void GADFullScreenAd::loadWithTargeting(const std::shared_ptr<GADTargeting>& targeting,
                                        LoadCompletion completionHandler) {
    // The result can only be delivered through the handler, so without one nothing is loaded.
    if (!completionHandler) {
        GADLogger::sharedInstance().logFeature("", "error", "<Zivire> Must provide a nonnull completion handler.");
        return;
    }
    GADAddCommonSignalSources(targeting);
    // The scene and its windows are read on the main thread only.
    GADRunOnMainThread([targeting, completionHandler] {
        targeting->setSignalSource("display_area", GADAdBoundsSignalForView(targeting->scene()));
        asyncLoadWithTargeting(targeting, completionHandler);
    });
}

void GADFullScreenAd::asyncLoadWithTargeting(const std::shared_ptr<GADTargeting>& targeting,
                                             LoadCompletion completionHandler) {
    auto adSource = GADAdSource::make();
    // The callback captures adSource so that the source is not destroyed when this function
    // returns and its local reference goes.
    adSource->loadAdsWithTargeting(targeting, [targeting, completionHandler, adSource](
                                                  std::optional<GADAds> ads, GADErrors errors,
                                                  std::shared_ptr<const GADResponseInfo> responseInfo) {
        GADRunOnMainThread([targeting, completionHandler, ads = std::move(ads), errors = std::move(errors),
                            responseInfo] {
            // Only the first ad is used. An error outweighs an ad: if both arrive, the handler
            // gets null and the first error.
            std::shared_ptr<platform::Object> ad = ads && !ads->empty() ? ads->front() : nullptr;
            std::optional<platform::Error> error;
            if (!errors.empty()) error = errors.front();
            auto content = std::dynamic_pointer_cast<GADFullScreenAdContent>(ad);
            if (content && !error) {
                completionHandler(make(content, targeting->adUnitID(), responseInfo), std::nullopt);
                // Posted after the handler has returned, so the application has had the chance to
                // set its delegates by then.
                GADPostNotification(kGADAdAttachedFormatDid, content);
                return;
            }
            // An ad arrived without an error but is not full-screen content. The handler would get
            // null with no reason, so error 11 names the requested type and the class received.
            if (ad && !content && !error) {
                const auto& adTypes = targeting->adTypes();
                const std::string adType = adTypes && !adTypes->empty() ? adTypes->front() : "";
                error = GADErrorWithCode(11, GADStringWithFormat("Received invalid ad type for the %@ ad request. Ad: %@",
                                                                 adType, ad->className()));
            }
            completionHandler(nullptr, error);
        });
    });
}

std::shared_ptr<GADFullScreenAd> GADFullScreenAd::make(std::shared_ptr<GADFullScreenAdContent> content,
                                                       std::optional<std::string> adUnitID,
                                                       std::shared_ptr<const GADResponseInfo> responseInfo) {
    // The observers are attached here and not in the constructor, because observe() uses
    // weak_from_this(), which is empty until a shared_ptr owns the object.
    std::shared_ptr<GADFullScreenAd> ad(
        new GADFullScreenAd(std::move(content), std::move(adUnitID), std::move(responseInfo)));
    ad->attachCallbackObservers();
    ad->attachIntermissionEventObservers();
    return ad;
}

GADFullScreenAd::GADFullScreenAd(std::shared_ptr<GADFullScreenAdContent> content, std::optional<std::string> adUnitID,
                                 std::shared_ptr<const GADResponseInfo> responseInfo)
    : content_(std::move(content)), adUnitID_(std::move(adUnitID)), responseInfo_(std::move(responseInfo)) {}

// Subscribes to one notification of this ad's content. The block runs on the main queue or,
// without a queue, on the posting thread. The weak reference means that a subscription does not
// keep the ad alive, and that a notification arriving after the ad is gone does nothing.
void GADFullScreenAd::observe(GADObserverCollection& collection, const char* name, bool onMainQueue,
                              std::function<void(GADFullScreenAd&, const GADNotification&)> block) {
    std::weak_ptr<GADFullScreenAd> weakSelf = weak_from_this();
    collection.addObserverForName(name, content_, onMainQueue ? platform::OperationQueue::mainQueue() : nullptr,
                                  [weakSelf, block](const GADNotification& notification) {
                                      if (auto self = weakSelf.lock()) block(*self, notification);
                                  });
}

void GADFullScreenAd::attachCallbackObservers() {
    observe(observers_, "com.zivire.mt.ad.metadata.change.did", false, [](GADFullScreenAd& self, const GADNotification&) {
        if (auto delegate = self.adMetadataDelegate_.lock()) delegate->adMetadataDidChange(self);
    });
    observe(observers_, "com.zivire.ad.revenue.did", true, [](GADFullScreenAd& self, const GADNotification& notification) {
        auto it = notification.userInfo.find("ad_value");
        const auto* entries = it == notification.userInfo.end() ? nullptr : it->second.asDictionary();
        auto value = entries ? GADAdValue::fromDictionary(*entries) : nullptr;
        // Covers a missing key, a value that is no dictionary and a dictionary that yields no
        // GADAdValue. The paid event handler is not called in these cases.
        if (!value) {
            GADLogErrorEventWithFormat(self.context(), "Estimated revenue events must have an estimated value.\nEvent: %@",
                                       GADNotificationDescription(notification));
            return;
        }
        if (auto handler = self.paidEventHandler()) handler(*value);
    });
    observe(observers_, "com.zivire.mt.ad.receive-app-event.did", false,
            [](GADFullScreenAd& self, const GADNotification& notification) {
                auto delegate = self.fullScreenAppEventDelegate_.lock();
                if (!delegate) return;
                // A missing or non-string value becomes nullopt, and the delegate is still called
                // with it.
                auto text = [&](const char* key) -> std::optional<std::string> {
                    auto it = notification.userInfo.find(key);
                    if (it == notification.userInfo.end() || !it->second.isString()) return std::nullopt;
                    return *it->second.asString();
                };
                delegate->didReceiveAppEvent(self, text("name"), text("info"));
            });
    // Only recorded here; canPresentFromRootViewController() acts on it later, and only while its
    // setting is on.
    observe(observers_, "com.zivire.ad.mraid.unload.did", true,
            [](GADFullScreenAd& self, const GADNotification&) { self.didUnloadMRAID_.store(true); });
    observe(observers_, "com.zivire.ad.impression.did", true, [](GADFullScreenAd& self, const GADNotification&) {
        if (auto delegate = self.fullScreenContentDelegate()) delegate->adDidRecordImpression(self);
    });
    for (const char* name : {"com.zivire.ad.click.did", "com.zivire.ad.adapter-click.did"}) {
        observe(observers_, name, true, [](GADFullScreenAd& self, const GADNotification& notification) {
            // A click whose "sc" is true is not reported to the delegate.
            if (GADBoolForKey(&notification.userInfo.dictionary(), "sc")) return;
            if (auto delegate = self.fullScreenContentDelegate()) delegate->adDidRecordClick(self);
        });
    }
}

// These blocks run on the posting thread with no queue in between, so the ad handles begin, end
// and failure in the order in which they are posted. presentationDidFail() relies on that when it
// asks whether the begin event has come.
void GADFullScreenAd::attachIntermissionEventObservers() {
    observe(intermissionObservers_, kGADIntermissionBeginWillNotification, false,
            [](GADFullScreenAd& self, const GADNotification&) { self.adWillPresentFullScreenContent(); });
    observe(intermissionObservers_, kGADIntermissionEndWillNotification, false,
            [](GADFullScreenAd& self, const GADNotification&) { self.adWillDismissFullScreenContent(); });
    observe(intermissionObservers_, kGADIntermissionEndDidNotification, false,
            [](GADFullScreenAd& self, const GADNotification&) { self.adDidDismissFullScreenContent(); });
    observe(intermissionObservers_, kGADAdPresentFailDidNotification, false,
            [](GADFullScreenAd& self, const GADNotification& notification) { self.presentationDidFail(notification); });
}

// Runs the checks in order and stops at the first refusal. error may be null. It can also be left
// untouched on a refusal, as when the content has no ad controller, so the caller needs a default.
bool GADFullScreenAd::canPresentFromRootViewController(
    const std::shared_ptr<platform::UIViewController>& rootViewController, platform::Error* error) {
    auto refuse = [error](int64_t code, std::optional<std::string> message) {
        if (error) *error = GADPresentationErrorWithCode(code, std::move(message));
        return false;
    };
    if (!platform::DispatchQueue::isMainThread()) return refuse(21, std::nullopt);
    if (hasBeenUsed_) return refuse(18, std::nullopt);
    if (content_->isOutdatedConsentForm()) return refuse(17, "This is a consent form, but one has already been shown.");
    const auto& intermission = GADIntermission::sharedInstance();
    // Applies only to ads that block stacking. With active formats {0} and "allow_stack_bn" on,
    // the ad may go on top; with {0, 3} it is refused whatever the setting, because a format other
    // than the banner is active.
    if (blockStackedPresentation() && intermission->active()) {
        const auto& formats = intermission->activeAdFormats();
        const bool onlyBanner = formats.size() == 1 && *formats.begin() == kBannerAdFormat;
        if (!(onlyBanner && setting("allow_stack_bn"))) {
            return refuse(17, GADStringWithFormat("There is already another full screen ad being presented. GADAdFormats: %@",
                                                  formatsDescription(formats)));
        }
    }
    if (setting("gads:mraid_unload_before_presentation:enabled") && didUnloadMRAID_.load()) {
        return refuse(17, "mraid.unload() has been called.");
    }
    // The caller's controller wins; the provider's top controller is only a fallback for null.
    auto presenting = rootViewController;
    if (!presenting && content_->rootViewControllerProvider()) {
        presenting = content_->rootViewControllerProvider()->topViewController();
    }
    if (!presenting) return refuse(17, "Could not find a view controller to present from.");
    // Without a controller there is nothing that could present.
    auto controller = content_->adController();
    if (!controller || !controller->canPresentFromViewController(presenting, error)) return false;
    if (setting("enable_present_errors") && !GADCanPresentFromViewController(presenting, error)) return false;
    return true;
}

// Presents the ad, or reports why it cannot. Failures are not returned to the caller: they are
// posted for the content and come back through presentationDidFail(). A refusal does not mark the
// ad as used, so a call refused for want of a view controller can be repeated later.
void GADFullScreenAd::presentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController,
                                                    std::function<void()> userDidEarnRewardHandler) {
    platform::Error error;
    if (!canPresentFromRootViewController(rootViewController, &error)) {
        // Fills in code 17 when the refusal gave no error of its own, so that the posted failure
        // carries a presentation error.
        if (error.domain().empty()) error = GADPresentationErrorWithCode(17);
        GADPostPresentationFailure(content_, error, true);
        return;
    }
    // Must come before present(), because a grant posted before the observer exists would be lost.
    attachRewardObserversWithEarnRewardHandler(std::move(userDidEarnRewardHandler));
    content_->setServerSideVerificationOptions(serverSideVerificationOptions());
    if (content_->rootViewControllerProvider()) content_->rootViewControllerProvider()->updateViewController(rootViewController);
    GADPostNotification(kGADInterstitialPresentWillNotification, content_);
    try {
        if (auto controller = content_->adController()) controller->present();
        // The ad otherwise holds its delegate weakly. Under this setting it holds it strongly
        // until dismissal or failure, so that an application that drops its own reference still
        // gets the closing calls. The weak pointer is read directly because
        // fullScreenContentDelegate() takes lock_ itself.
        if (setting("gads:strong_while_presenting_delegate:enabled")) {
            std::lock_guard guard(lock_);
            strongWhilePresentingDelegate_ = fullScreenContentDelegate_.lock();
        }
    } catch (const std::exception& exception) {
        // A C++ exception carries no call stack, so the trace stays empty.
        const auto thrown = GADPresentationErrorWithCode(
            17, GADStringWithFormat("Presenting the ad threw exception: %@ with trace: %@", exception.what(), ""));
        // Presenting was attempted, hence false: presentationDidFail() then drops the reward
        // observer and, if the begin event has come, answers with the dismissal calls.
        GADPostPresentationFailure(content_, thrown, false);
    }
    // Set after an exception too, so an ad that passed the checks gets one attempt and the next
    // call on the main thread is refused with code 18.
    hasBeenUsed_ = true;
}

// The application's handler is passed through and runs on the first grant whatever the setting
// says; the block here only logs the analytics event. It captures the ad unit ID by value, so it
// needs no reference to the ad.
void GADFullScreenAd::attachRewardObserversWithEarnRewardHandler(std::function<void()> handler) {
    auto observer = GADEarnRewardObserver::make(content_, std::move(handler), [adUnitID = adUnitID_](const GADRewardInfo& info) {
        if (!GADSettings::sharedInstance()->boolForKey("gads:sai:enable_ad_reward_event")) return;
        std::shared_ptr<GADAnalytics> analytics = GADAnalytics::sharedInstance();
        if (!analytics || !info.reward) return;
        // The analytics framework takes the amount as a 32-bit integer.
        platform::Value::Dictionary parameters{
            {"_ai", platform::Value(adUnitID.value_or(""))},
            {"reward_type", platform::Value(info.reward->type())},
            {"reward_value", platform::Value(static_cast<int>(static_cast<int32_t>(info.reward->amount().integerValue())))}};
        analytics->logEventWithName("_ar", std::nullopt, parameters);
    });
    std::lock_guard guard(lock_);
    rewardObserver_ = std::move(observer);
}

void GADFullScreenAd::adWillPresentFullScreenContent() {
    // Stored before the delegate is looked up, so that a later failure is treated as a dismissal
    // even if no delegate was set at this point.
    willPresentCalled_.store(true);
    auto delegate = fullScreenContentDelegate();
    if (!delegate) return;
    delegate->adWillPresentFullScreenContent(*this);
    // For a delegate with the unsupported method this only writes the log line; the method itself
    // is not called here.
    if (delegate->implementsAdDidPresentFullScreenContent()) {
        GADLogger::sharedInstance().logFeature(
            "", "error",
            "<Zivire> GADFullScreenContentDelegate -adDidPresentFullScreenContent: is unsupported. Delegtes should "
            "update to use -adWillPresentFullScreenContent:.");
    }
}

void GADFullScreenAd::adWillDismissFullScreenContent() {
    // Raised by one for a consent form, for example from 4 to 5, before the delegate is told and
    // whether or not there is one.
    if (content_->isConsentForm()) {
        const auto& application = GADApplication::sharedInstance();
        application->setConsentFormActionIdentifier(application->consentFormActionIdentifier() + 1);
    }
    if (auto delegate = fullScreenContentDelegate()) delegate->adWillDismissFullScreenContent(*this);
}

void GADFullScreenAd::adDidDismissFullScreenContent() {
    // The delegate is told before the strong reference is given up below, as that may be the last
    // one keeping it alive.
    if (auto delegate = fullScreenContentDelegate()) delegate->adDidDismissFullScreenContent(*this);
    // The references are moved into these locals, declared outside the locked block, so that their
    // destructors run after lock_ is released. A delegate whose destructor calls a setter of this
    // ad would otherwise wait for a lock its own thread holds.
    std::shared_ptr<GADFullScreenContentDelegate> released;
    std::shared_ptr<GADEarnRewardObserver> droppedReward;
    {
        std::lock_guard guard(lock_);
        released = std::move(strongWhilePresentingDelegate_);
        // Without the setting the reward observer stays, so a first grant that arrives after the
        // dismissal still counts.
        if (setting("nil_rewarded_observer_on_dismiss")) droppedReward = std::move(rewardObserver_);
    }
    if (setting("nil_fullscreen_view_controller_on_dismiss")) content_->nilOutAdController();
}

// A refusal before the attempt goes straight to the failure call and leaves the reward observer
// alone, since that may belong to a presentation still on screen. A failure after the attempt
// drops the observer. If the begin event had come, the application was told that the ad would
// show, so it gets the will and did dismiss calls and no failure call; otherwise it gets the
// failure.
void GADFullScreenAd::presentationDidFail(const GADNotification& notification) {
    auto carried = notification.userInfoObject<GADErrorObject>("error");
    const auto error = carried ? carried->error : GADPresentationErrorWithCode(17, "Ad failed to present.");
    if (!GADBoolForKey(&notification.userInfo.dictionary(), "failed_before_attempt")) {
        std::shared_ptr<GADEarnRewardObserver> droppedReward;
        {
            std::lock_guard guard(lock_);
            droppedReward = std::move(rewardObserver_);
        }
        if (willPresentCalled_.load()) {
            adWillDismissFullScreenContent();
            adDidDismissFullScreenContent();
            return;
        }
    }
    adPresentationDidFailWithError(error);
}

void GADFullScreenAd::adPresentationDidFailWithError(const platform::Error& incoming) {
    auto error = incoming;
    // An error of another domain goes through GADMediationPresentationError() first; one already
    // in the presentation domain is passed on as it is.
    if (error.domain() != GADPresentationErrorWithCode(17).domain()) error = *GADMediationPresentationError(incoming);
    std::weak_ptr<GADFullScreenAd> weakSelf = weak_from_this();
    // Queued even when already on the main thread, so an application that presents from there
    // hears of the failure after presentFromRootViewController() has returned.
    platform::DispatchQueue::main()->async([weakSelf, error] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->fullScreenContentDelegate()) delegate->didFailToPresentFullScreenContentWithError(*self, error);
        // Code 18 refuses a second call on a used ad. The first presentation may still be running
        // and needs the strong delegate until its dismissal.
        if (error.code() == 18) return;
        std::lock_guard guard(self->lock_);
        self->strongWhilePresentingDelegate_.reset();
    });
}

// The reference is weak: the application must keep its delegate alive itself, except while the
// strong reference taken at presenting lasts.
void GADFullScreenAd::setFullScreenContentDelegate(const std::shared_ptr<GADFullScreenContentDelegate>& delegate) {
    std::lock_guard guard(lock_);
    fullScreenContentDelegate_ = delegate;
}

// Returns a strong pointer and lets go of lock_, so callers use the delegate unlocked and it may
// call this ad's setters from its callbacks. The result is null when no delegate was set or it has
// been destroyed.
std::shared_ptr<GADFullScreenContentDelegate> GADFullScreenAd::fullScreenContentDelegate() const {
    std::lock_guard guard(lock_);
    return fullScreenContentDelegate_.lock();
}

void GADFullScreenAd::setFullScreenAppEventDelegate(const std::shared_ptr<GADFullScreenAppEventDelegate>& delegate) {
    std::lock_guard guard(lock_);
    fullScreenAppEventDelegate_ = delegate;
}

void GADFullScreenAd::setAdMetadataDelegate(const std::shared_ptr<GADFullScreenAdMetadataDelegate>& delegate) {
    std::lock_guard guard(lock_);
    adMetadataDelegate_ = delegate;
}

void GADFullScreenAd::setPaidEventHandler(PaidEventHandler handler) {
    std::lock_guard guard(lock_);
    paidEventHandler_ = std::move(handler);
}

// Returns a copy, so a running handler is not affected by setPaidEventHandler() and may even call
// it.
GADFullScreenAd::PaidEventHandler GADFullScreenAd::paidEventHandler() const {
    std::lock_guard guard(lock_);
    return paidEventHandler_;
}

std::optional<GADServerSideVerificationOptions> GADFullScreenAd::serverSideVerificationOptions() const {
    std::lock_guard guard(lock_);
    return serverSideVerificationOptions_;
}

// Only stored here; presentFromRootViewController() hands the value to the content, so it must be
// set before presenting.
void GADFullScreenAd::setServerSideVerificationOptions(std::optional<GADServerSideVerificationOptions> options) {
    std::lock_guard guard(lock_);
    serverSideVerificationOptions_ = std::move(options);
}
