/*
 * Runs the life of a banner ad from request to screen and on to its next refresh. A load goes from
 * loadRequest() or loadWithAdResponseString() through loadWithTargeting() to adSourceDidLoad(),
 * which either hands the ad to loadAd() and setBannerAd() or keeps it for refreshTimerFired().
 * loadAd() must store the response's timing before the swap, because setBannerAd() schedules the
 * next preload from it. requestInProgress_ and the identity of adSource_ decide which loads start
 * and which answers count. Blocks that outlive a call hold the view weakly, so it must already be
 * owned by a shared_ptr when they are made.
 */
#include "ads/formats/banner/GADInternalBannerView.h"

#include <cmath>

#include "ads/core/app/GADApplication.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADLayoutHelpers.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADRefreshTimer.h"
#include "ads/formats/banner/VUZBannerViewOptions.h"
#include "ads/request/load/GADAdStringFields.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/slot/GADAdPlacementSignals.h"
#include "ads/video/controller/GADVideoController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/web/WKWebsiteDataStore.h"

namespace {

constexpr const char* kIntermissionEndWill = "com.zivire.mt.intermission.end.will";
// How long a web process started for a load's creative waits for it: past the render time-out.
constexpr double kCreativeProcessWait = 30;
// attachObservers() listens for the names from here to the intrinsic size change. They are matched
// as text, so each must stay equal to what the posting side uses.
constexpr const char* kAppEventDid = "com.zivire.mt.ad.receive-app-event.did";
constexpr const char* kRevenueDid = "com.zivire.ad.revenue.did";
constexpr const char* kImpressionDid = "com.zivire.ad.impression.did";
constexpr const char* kClickDid = "com.zivire.ad.click.did";
constexpr const char* kAdapterClickDid = "com.zivire.ad.adapter-click.did";
constexpr const char* kIntrinsicSizeChangeDid = "com.zivire.mt.ad-view.intrinsic-content-size-change.did";
// This name and the next are posted by this view with the ad on screen as the source; nothing here
// observes them.
constexpr const char* kPublisherSizeChangeDid = "com.zivire.mt.ad.publisher-size.change.did";
constexpr const char* kAttachedFormatDid = "com.zivire.ad.attached-format.did";

// A missing key and a value that is not a string both give none, so a caller cannot tell the two
// apart.
std::optional<std::string> textOf(const platform::Value::Dictionary& info, const char* key) {
    auto found = info.find(key);
    if (found == info.end() || !found->second.isString()) return std::nullopt;
    return found->second.stringValue();
}

// A number of seconds from the response; none when absent or not a number.
std::optional<double> secondsOf(const std::optional<platform::Value>& value) {
    if (!value || !value->isNumber()) return std::nullopt;
    return value->doubleValue();
}

}  // namespace

// The delegate is held weakly because the owner holds this view strongly; a strong pointer back
// would keep both alive for good. Nothing called from here may use self(), since no shared_ptr
// owns the view until construction has ended.
GADInternalBannerView::GADInternalBannerView(const GADAdSize& adSize, platform::CGPoint origin,
                                             std::weak_ptr<GADInternalBannerViewDelegate> delegate)
    : platform::UIView(platform::CGRect{origin, GADCGSizeFromAdSize(adSize)}),
      videoController_(GADVideoController::make()),
      adObservers_(std::make_unique<GADObserverCollection>()),
      lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.banner-view", platform::QoS::UserInitiated)),
      context_(GADEventContext::make()),
      delegate_(std::move(delegate)) {
    initializeAdSource();
    setBackgroundColor(platform::UIColor::colorWithWhite(0, 0));
    setClipsToBounds(true);
}

GADInternalBannerView::~GADInternalBannerView() {
    // A load still running is cancelled with the view; its answer would find only an expired weak
    // pointer.
    if (adSource_) adSource_->invalidateAndCancel();
}

// Works only once a shared_ptr owns the view, so neither the constructor nor the destructor may
// reach it.
std::shared_ptr<GADInternalBannerView> GADInternalBannerView::self() {
    return std::static_pointer_cast<GADInternalBannerView>(shared_from_this());
}

// Also the way to abandon a load: the new source is a different object, so adSourceDidLoad() no
// longer recognises an answer that was asked of the old one.
void GADInternalBannerView::initializeAdSource() {
    if (adSource_) adSource_->invalidateAndCancel();
    adSource_ = GADAdSource::make();
}

GADAdSize GADInternalBannerView::adSize() const {
    if (hasAdSize_) return adSize_;
    return GADAdSizeFromCGSize(bounds().size.width, bounds().size.height);
}

void GADInternalBannerView::setAdSize(const GADAdSize& adSize) {
    // Measured before the new size is stored, as the old value cannot be worked out afterwards.
    // While an ad with a view is on screen, the intrinsic size comes from that view, so storing
    // another ad size does not by itself report a change.
    const platform::CGSize previous = intrinsicContentSize();
    adSize_ = adSize;
    hasAdSize_ = true;
    checkIntrinsicContentSize(previous);
}

void GADInternalBannerView::setRootViewController(const std::shared_ptr<platform::UIViewController>& controller) {
    std::weak_ptr<GADInternalBannerView> weakView = self();
    // Kept weakly, so a pending block or this view does not prolong the controller's life. The ad
    // on screen has its own provider and must be told separately; a later ad gets the controller
    // in setBannerAd().
    std::weak_ptr<platform::UIViewController> weakController = controller;
    GADRunOnMainThread([weakView, weakController] {
        auto view = weakView.lock();
        if (!view) return;
        view->rootViewController_ = weakController;
        if (view->bannerAd_ && view->bannerAd_->rootViewControllerProvider()) {
            view->bannerAd_->rootViewControllerProvider()->updateViewController(weakController.lock());
        }
    });
}

// Null entries are dropped and the others copied. After this call adOptions_ is set even when the
// result is empty, which differs from never having been set.
void GADInternalBannerView::setAdOptions(const GADRequest::Options& options) {
    GADRequest::Options copies;
    for (const auto& option : options) {
        if (option) copies.push_back(option->copy());
    }
    adOptions_ = std::move(copies);
}

void GADInternalBannerView::setPaidEventHandler(std::function<void(const platform::Value&)> handler) {
    paidEventHandler_ = std::move(handler);
}

void GADInternalBannerView::loadRequest(std::shared_ptr<GADRequest> request) {
    std::weak_ptr<GADInternalBannerView> weakView = self();
    platform::Error preflightError;
    // A request that fails this check never reaches the ad source. The error is queued on the main
    // queue instead of being reported here, so a caller on the main thread sees loadRequest()
    // return before its delegate is called.
    if (!GADCanLoadAdWithRequest(request ? request->adString() : std::nullopt, &preflightError)) {
        const auto publicError = GADPublicErrorCopyFromError(preflightError);
        platform::DispatchQueue::main()->async([weakView, publicError] {
            if (auto view = weakView.lock()) view->adLoadCompletedWithError(publicError);
        });
        return;
    }
    // A null request stands for a default one. Ad types and options already on the request win
    // over the defaults filled in here; the view's own adOptions_ are used only when the request
    // has none. The banner options go in last, with the manual impression setting as it is at this
    // moment.
    if (!request) request = std::make_shared<GADRequest>();
    if (!request->adTypes()) request->setAdTypes(GADRequest::Strings{"banner"});
    if (!request->adOptions()) request->setAdOptions(adOptions_);
    GADRequest::Options options = request->adOptions().value_or(GADRequest::Options{});
    auto bannerOptions = std::make_shared<VUZBannerViewOptions>();
    bannerOptions->setManualImpressionEnabled(enableManualImpressions_);
    options.push_back(bannerOptions);
    request->setAdOptions(options);
    GADRunOnMainThread([weakView, request] {
        auto view = weakView.lock();
        if (!view) return;
        // A copy is kept so that automatic refreshes repeat the request as it was at this load,
        // whatever the application does to its object later. The size is saved next to it for the
        // inline adaptive signal, while the other size signals use the size current at each load.
        view->refreshRequest_ = request->copy();
        view->refreshAdSize_ = view->adSize();
        auto targeting = GADTargeting::make(view->refreshRequest_, view->adUnitID_, view->rootViewController_.lock(),
                                            view->targetingAdSize(), std::optional<std::string>());
        view->addSignalSources(targeting);
        view->loadWithTargeting(targeting, nullptr);
    });
}

void GADInternalBannerView::loadWithAdResponseString(const std::string& adResponseString) {
    std::weak_ptr<GADInternalBannerView> weakView = self();
    GADRunOnMainThread([weakView, adResponseString] {
        auto view = weakView.lock();
        if (!view) return;
        // The string is checked before a source is asked. A bad one is reported from a later turn
        // of the main queue, as for a refused request, and leaves a running load untouched.
        if (!GADAdStringFieldsFromAdString(adResponseString)) {
            platform::DispatchQueue::main()->async([weakView] {
                if (auto strong = weakView.lock()) {
                    strong->adLoadCompletedWithError(
                        GADErrorWithCode(21, "The ad string could not be loaded because it was invalid."));
                }
            });
            return;
        }
        auto request = std::make_shared<GADRequest>();
        request->setAdString(adResponseString);
        view->loadWithTargeting(GADTargeting::make(request, std::nullopt), nullptr);
    });
}

// Takes the first usable size: the current one, then the first of validAdSizes_, then the bounds.
// The second step matters when an invalid size was stored with setAdSize(), because adSize() then
// returns it and does not fall back to the bounds.
GADAdSize GADInternalBannerView::targetingAdSize() const {
    const GADAdSize size = adSize();
    if (!GADAdSizeEqualToAdSize(size, GADAdSizeInvalid)) return size;
    if (!validAdSizes_.empty()) {
        const GADAdSize first = GADAdSizeFromNSValue(&validAdSizes_.front());
        if (!GADAdSizeEqualToAdSize(first, GADAdSizeInvalid)) return first;
    }
    return GADAdSizeFromCGSize(bounds().size.width, bounds().size.height);
}

void GADInternalBannerView::addSignalSources(const std::shared_ptr<GADTargeting>& targeting) {
    GADAddCommonSignalSources(targeting);
    targeting->setSignalSource("display_area", GADAdBoundsSignalForCoordinateSpace(self()));
    targeting->setSignalSource("ak", GADViewHierarchySignalSource(self(), targeting->scene()));
    GADAddInlineAdaptiveSlotSignalSource(targeting, refreshAdSize_);
    GADAddAdSizeSignalSource(targeting, targetingAdSize());
    GADAddValidAdSizesSignalSource(targeting, validAdSizes_);
}

void GADInternalBannerView::loadWithTargeting(const std::shared_ptr<GADTargeting>& targeting, Completion completion) {
    // A preload is a refresh whose ad is held back until the timer fires. It needs a delay from
    // the last response, the refresh origin, and setAdAfterLoaded_ unset. It is decided here and
    // carried along with the load, because the members it reads can change before the answer
    // comes.
    const bool preload = refreshLoadDelayInterval_ >= 0 && !setAdAfterLoaded_ &&
                         targeting->requestOrigin() == std::optional<std::string>(kGADRefreshRequestOrigin);
    if (requestInProgress_) {
        // Compares with the size at the start of the running load, not with the previous
        // setAdSize(). Started at 320x50 and asked again at 320x50, the call ends here and its
        // completion is never run; at 300x250 the source is replaced and a new load goes ahead.
        if (GADAdSizeEqualToAdSize(adSize(), lastRequestedAdSize_)) return;
        initializeAdSource();
        requestInProgress_ = false;
    }
    // A preloaded ad that was not shown yet is given up as soon as another load starts.
    loadedRefreshAd_.reset();
    refreshResponseInfo_.reset();
    requestInProgress_ = true;
    // The creative's web view is made at the end of the load: its process starts meanwhile.
    platform::WKWebsiteDataStore::defaultDataStore()->prepareWebProcess(kCreativeProcessWait);
    lastRequestedAdSize_ = adSize();
    std::weak_ptr<GADInternalBannerView> weakView = self();
    // Captured strongly on purpose: while the answer is pending, the old source's address cannot
    // be reused by a new one, so comparing pointers in adSourceDidLoad() is reliable.
    std::shared_ptr<GADAdSource> askedSource = adSource_;
    adSource_->loadAdsWithTargeting(
        targeting, [weakView, askedSource, preload, completion](std::optional<GADAds> ads, GADErrors errors,
                                                                std::shared_ptr<const GADResponseInfo> responseInfo) {
            platform::DispatchQueue::main()->async([weakView, askedSource, preload, completion, ads = std::move(ads),
                                                    errors = std::move(errors), responseInfo] {
                if (auto view = weakView.lock()) {
                    view->adSourceDidLoad(askedSource, ads, errors, responseInfo, preload, completion);
                }
            });
        });
}

void GADInternalBannerView::adSourceDidLoad(const std::shared_ptr<GADAdSource>& askedSource,
                                            const std::optional<GADAds>& ads, const GADErrors& errors,
                                            const std::shared_ptr<const GADResponseInfo>& responseInfo, bool preload,
                                            Completion completion) {
    // The answer of an abandoned load stops here, before it can clear requestInProgress_, which by
    // now belongs to the newer load.
    if (askedSource != adSource_) return;
    std::shared_ptr<GADBannerAd> ad;
    std::optional<platform::Error> error;
    // Only the first error and the first ad count. An ad of another type becomes an error of its
    // own only when the source reported none.
    if (!errors.empty()) error = errors.front();
    if (ads && !ads->empty()) {
        const auto& first = ads->front();
        ad = std::dynamic_pointer_cast<GADBannerAd>(first);
        if (!ad) {
            GADLogErrorEventWithFormat(context_, "Received invalid ad type for banner request. Ad: %@",
                                       first ? first->className() : std::string("(null)"));
            if (!error) error = GADInternalErrorWithCode(11);
        }
    }
    std::weak_ptr<GADInternalBannerView> weakView = self();
    auto finish = [weakView, preload, completion](const std::optional<platform::Error>& loadError) {
        auto view = weakView.lock();
        if (!view) return;
        // Cleared before the delegate is told, so a load the application starts from its callback
        // is not dropped as a duplicate. When the swap has to wait for an intermission, this runs
        // only after the swap, and until then the load still counts as running.
        view->requestInProgress_ = false;
        const auto publicError = GADPublicErrorCopyFromError(loadError);
        if (!preload) view->adLoadCompletedWithError(publicError);
        if (completion) completion(publicError);
    };
    // This is the delay from an earlier response; loadAd() replaces it with the one that came with
    // this ad.
    if (refreshLoadDelayInterval_ < 0) {
        loadAd(ad, responseInfo, error, finish);
    } else if (preload) {
        // Nothing is shown or reported yet. The ad, its response info and its error wait for
        // refreshTimerFired(), and the current timer keeps running because loadAd() is not called.
        loadedRefreshAd_ = ad;
        refreshResponseInfo_ = responseInfo;
        delayRefreshAdLoadError_ = GADPublicErrorCopyFromError(error);
        finish(error);
    } else {
        // A delay is in force but this load is no preload, for example one the application asked
        // for, so its ad goes to the screen without waiting for the timer.
        loadAd(ad, responseInfo, error, [weakView, finish](const std::optional<platform::Error>& loadError) {
            finish(loadError);
            if (auto view = weakView.lock()) {
                view->setAdAfterLoaded_ = false;
                view->refreshResponseInfo_.reset();
            }
        });
    }
}

void GADInternalBannerView::loadAd(const std::shared_ptr<GADBannerAd>& ad,
                                   const std::shared_ptr<const GADResponseInfo>& responseInfo,
                                   const std::optional<platform::Error>& error, Completion completion) {
    // Comes first, and for failed loads too: a failed response can still carry a refresh interval,
    // and setBannerAd() reads the new delay at its end.
    setResponseInfoAndUpdateRefreshTimer(responseInfo, ad);
    if (ad && !error) {
        // Replacing the ad now would remove the view and observers of an ad whose full-screen
        // content is still open. The completion waits with the swap, so success is not reported
        // before the ad is in place.
        if (intermissionInProgress_ && bannerAd_) {
            std::weak_ptr<GADInternalBannerView> weakView = self();
            adObservers_->addObserverForName(kGADIntermissionEndDidNotification, bannerAd_, nullptr,
                                             [weakView, ad, error, completion](const GADNotification&) {
                                                 // The swap replaces the observers that run this block.
                                                 platform::DispatchQueue::main()->async([weakView, ad, error, completion] {
                                                     auto view = weakView.lock();
                                                     if (!view) return;
                                                     view->setBannerAd(ad);
                                                     if (completion) completion(error);
                                                 });
                                             });
            return;
        }
        setBannerAd(ad);
    }
    if (completion) completion(error);
}

void GADInternalBannerView::setBannerAd(const std::shared_ptr<GADBannerAd>& ad) {
    if (!ad) return;
    // Has to be read while the old ad is still in place, since intrinsicContentSize() asks the
    // view of bannerAd_.
    const platform::CGSize previous = intrinsicContentSize();
    if (bannerAd_ && bannerAd_->adView()) bannerAd_->adView()->removeFromSuperview();
    bannerAd_ = ad;
    // Destroying the old collection ends the previous ad's registrations. attachObservers() must
    // come after bannerAd_ is set, because it registers for that object. The intermission flag is
    // cleared as well, since the end notification of the old ad would no longer be heard.
    adObservers_ = std::make_unique<GADObserverCollection>();
    intermissionInProgress_ = false;
    attachObservers();
    if (ad->adView()) {
        addSubview(ad->adView());
        GADFillSuperview(ad->adView());
    }
    videoController_->setInternalVideoController(ad->videoController());
    if (const auto& provider = ad->rootViewControllerProvider()) {
        provider->updateViewController(rootViewController_.lock());
        provider->updateView(self());
    }
    checkIntrinsicContentSize(previous);
    // Starts the preload for the next turn. With a refresh interval of 60 and a delay of 20,
    // refresh() runs 20 seconds after this swap and the timer shows the result when it fires.
    if (refreshLoadDelayInterval_ >= 0) {
        std::weak_ptr<GADInternalBannerView> weakView = self();
        platform::DispatchQueue::main()->after(refreshLoadDelayInterval_, [weakView] {
            if (auto view = weakView.lock()) view->refresh();
        });
    }
}

// Does nothing once the owner is gone.
template <typename Call>
void GADInternalBannerView::tellDelegate(Call call) {
    if (auto delegate = delegate_.lock()) call(*delegate);
}

void GADInternalBannerView::attachObservers() {
    // The view owns these observers through adObservers_, so a strong capture would form a cycle
    // and the view would never be released.
    std::weak_ptr<GADInternalBannerView> weakView = self();
    const std::shared_ptr<platform::Object> ad = bannerAd_;
    auto observe = [&](const char* name, std::shared_ptr<platform::OperationQueue> queue,
                       std::function<void(GADInternalBannerView&, const GADNotification&)> effect) {
        adObservers_->addObserverForName(name, ad, std::move(queue), [weakView, effect](const GADNotification& n) {
            if (auto view = weakView.lock()) effect(*view, n);
        });
    };
    observe(kIntrinsicSizeChangeDid, nullptr, [](GADInternalBannerView& view, const GADNotification& n) {
        // The ad supplies its former size because it can no longer be measured here. A missing
        // width or height counts as 0, so an ad now 320x50 that sent no former size is reported as
        // changed.
        platform::CGSize previous{};
        auto found = n.userInfo.find("GADNotificationAdPreviousIntrinsicContentSizeUserInfoKey");
        if (found != n.userInfo.end()) {
            if (const auto* width = found->second.find("width")) previous.width = width->doubleValue();
            if (const auto* height = found->second.find("height")) previous.height = height->doubleValue();
        }
        view.checkIntrinsicContentSize(previous);
    });
    observe(kGADIntermissionBeginWillNotification, nullptr, [](GADInternalBannerView& view, const GADNotification&) {
        view.intermissionInProgress_ = true;
        view.tellDelegate([](GADInternalBannerViewDelegate& d) { d.bannerViewWillPresentScreen(); });
    });
    observe(kIntermissionEndWill, nullptr, [](GADInternalBannerView& view, const GADNotification&) {
        view.tellDelegate([](GADInternalBannerViewDelegate& d) { d.bannerViewWillDismissScreen(); });
    });
    observe(kGADIntermissionEndDidNotification, nullptr, [](GADInternalBannerView& view, const GADNotification&) {
        view.tellDelegate([](GADInternalBannerViewDelegate& d) { d.bannerViewDidDismissScreen(); });
        view.intermissionInProgress_ = false;
    });
    observe(kAppEventDid, nullptr, [](GADInternalBannerView& view, const GADNotification& n) {
        // A missing name is passed on as an empty string, while missing info stays none, so the
        // owner can tell absent info from empty info.
        const auto name = textOf(n.userInfo, "name").value_or("");
        const auto info = textOf(n.userInfo, "info");
        view.tellDelegate([&](GADInternalBannerViewDelegate& d) { d.adViewDidReceiveAppEvent(name, info); });
    });
    const auto main = platform::OperationQueue::mainQueue();
    observe(kRevenueDid, main, [](GADInternalBannerView& view, const GADNotification& n) {
        // Without a value there is nothing to hand to the application, so the event is logged and
        // the handler is not called.
        auto value = n.userInfo.find("ad_value");
        if (value == n.userInfo.end()) {
            GADLogErrorEventWithFormat(view.context_, "Estimated revenue events must have an estimated value.\nEvent: %@",
                                       GADNotificationDescription(n));
            return;
        }
        if (view.paidEventHandler_) view.paidEventHandler_(value->second);
    });
    observe(kImpressionDid, main, [](GADInternalBannerView& view, const GADNotification&) {
        view.tellDelegate([](GADInternalBannerViewDelegate& d) { d.bannerViewDidRecordImpression(); });
    });
    // Shared by both click notifications. One that carries a true "sc" is not reported to the
    // owner; a missing "sc" counts as false.
    auto click = [](GADInternalBannerView& view, const GADNotification& n) {
        auto silent = n.userInfo.find("sc");
        if (silent != n.userInfo.end() && silent->second.boolValue()) return;
        view.tellDelegate([](GADInternalBannerViewDelegate& d) { d.bannerViewDidRecordClick(); });
    };
    observe(kClickDid, main, click);
    observe(kAdapterClickDid, main, click);
}

void GADInternalBannerView::adLoadCompletedWithError(const std::optional<platform::Error>& error) {
    if (error) {
        tellDelegate([&](GADInternalBannerViewDelegate& d) { d.bannerViewDidFailToReceiveAdWithError(*error); });
        return;
    }
    // The owner hears of the ad before the notification goes out. On failure only the owner is
    // told and nothing is posted.
    tellDelegate([](GADInternalBannerViewDelegate& d) { d.bannerViewDidReceiveAd(); });
    GADPostNotification(kAttachedFormatDid, bannerAd_);
}

// Expects the size measured before a change. An exact comparison keeps layout and owner
// undisturbed when, say, one 320x50 ad replaces another.
void GADInternalBannerView::checkIntrinsicContentSize(const platform::CGSize& previous) {
    const platform::CGSize current = intrinsicContentSize();
    if (current.width == previous.width && current.height == previous.height) return;
    invalidateIntrinsicContentSize();
    tellDelegate([](GADInternalBannerViewDelegate& d) { d.adViewIntrinsicContentSizeDidChange(); });
}

platform::CGSize GADInternalBannerView::intrinsicContentSize() const {
    // The view of a shown ad decides; the ad size counts only while there is no ad or the ad has
    // no view.
    if (bannerAd_ && bannerAd_->adView()) return bannerAd_->adView()->intrinsicContentSize();
    return GADAdSizeIntrinsicContentSize(adSize());
}

void GADInternalBannerView::resize(const GADAdSize& adSize) {
    // Without an ad there is nobody to tell. The view's stored ad size is not touched here, and a
    // size that has no dictionary form is sent as an empty dictionary.
    if (!bannerAd_) return;
    GADPostNotification(kPublisherSizeChangeDid, bannerAd_,
                        platform::Value::Dictionary{{"size", platform::Value(GADAdSizeDictionary(adSize).value_or(
                                                                 platform::Value::Dictionary{}))}});
}

std::shared_ptr<const GADResponseInfo> GADInternalBannerView::responseInfo() const {
    std::shared_ptr<const GADResponseInfo> info;
    // Writes are queued on the same serial queue, so a read made after loadAd() sees that load's
    // info even if the write had not run yet. Calling this from the lock queue itself would
    // deadlock.
    lockQueue_->sync([&] { info = responseInfo_; });
    return info;
}

void GADInternalBannerView::setResponseInfoAndUpdateRefreshTimer(
    const std::shared_ptr<const GADResponseInfo>& responseInfo, const std::shared_ptr<GADBannerAd>& ad) {
    std::optional<double> interval = responseInfo ? secondsOf(responseInfo->refreshInterval()) : std::nullopt;
    // The settings' interval is only for the first timer. Later, a response without an interval
    // keeps the existing timer and its interval.
    if (!interval && !refreshTimer_) interval = GADSettings::sharedInstance()->doubleForKey("refresh_interval");
    double delay = -1;
    if (responseInfo) delay = secondsOf(responseInfo->refreshLoadDelayInterval()).value_or(-1);
    // A delay is usable only if it ends before the refresh is due. For an interval of 60, a delay
    // of 20 stays 20, while 60 or more becomes -1, meaning no preload; without an interval in the
    // response every delay becomes -1.
    if (delay < 0 || delay >= interval.value_or(0)) delay = -1;
    refreshLoadDelayInterval_ = delay;
    if (interval) {
        std::weak_ptr<GADInternalBannerView> weakView = self();
        // A failed load has no ad of its own, so its timer is tied to the ad still on screen.
        const std::shared_ptr<platform::Object> source = ad ? ad : bannerAd_;
        auto timer = GADRefreshTimer::make(*interval, source, [weakView] {
            if (auto view = weakView.lock()) view->refreshTimerFired();
        });
        refreshTimer_ = timer;
        // The new ad's timer counts only once its refresh monitor says the ad can be seen.
        if (ad) refreshTimer_->pause();
    }
    if (refreshTimer_) refreshTimer_->start();
    std::weak_ptr<GADInternalBannerView> weakView = self();
    lockQueue_->async([weakView, responseInfo] {
        if (auto view = weakView.lock()) view->responseInfo_ = responseInfo;
    });
}

void GADInternalBannerView::refreshTimerFired() {
    if (refreshLoadDelayInterval_ < 0) {
        refresh();
        return;
    }
    // Taken out of the members first, so the same result cannot be used again by a later firing.
    auto ad = loadedRefreshAd_;
    auto info = refreshResponseInfo_;
    auto error = delayRefreshAdLoadError_;
    loadedRefreshAd_.reset();
    refreshResponseInfo_.reset();
    delayRefreshAdLoadError_.reset();
    std::weak_ptr<GADInternalBannerView> weakView = self();
    // The delegate heard nothing when the preload was answered, so it is told now, of success or
    // failure. If no answer has come, there is nothing to report.
    const bool report = ad || error;
    loadAd(ad, info, error, [weakView, report, error](const std::optional<platform::Error>&) {
        if (!report) return;
        if (auto view = weakView.lock()) view->adLoadCompletedWithError(error);
    });
    if (!ad) {
        // Set before refresh(), because loadWithTargeting() reads it to decide about preloading:
        // this refresh is already due, so its ad must not be held for another firing. A load that
        // is still running is left to finish.
        setAdAfterLoaded_ = true;
        if (!requestInProgress_) refresh();
    }
}

void GADInternalBannerView::refresh() {
    if (GADApplicationStateEvents::sharedInstance()->applicationInBackground() || requestInProgress_) return;
    // Built anew for each refresh: the request is the saved copy, but ad unit, controller and size
    // are the current ones. The origin is what lets loadWithTargeting() recognise a refresh. As a
    // running load ends the method above, a refresh never abandons one, even when the size has
    // changed.
    auto targeting = GADTargeting::make(refreshRequest_, adUnitID_, rootViewController_.lock(), targetingAdSize(),
                                        std::optional<std::string>(kGADRefreshRequestOrigin));
    addSignalSources(targeting);
    loadWithTargeting(targeting, [](const std::optional<platform::Error>&) {});
}
