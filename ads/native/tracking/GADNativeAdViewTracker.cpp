/*
 * A pairing is undone in a fixed order: take the overlay off, post the untrack notice, then drop
 * the pair. A new pair gets its asset tracker and overlay before the track notice goes out, so
 * observers find both in place. A registration may first wait in pending_ for a block on the main
 * queue, and a removal cancels it by erasing its entry there. Both lists hold weak pointers, so an
 * entry can go stale at any time and the lookups have to allow for a dead ad or view.
 */
#include "ads/native/tracking/GADNativeAdViewTracker.h"

#include <algorithm>

#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/tracking/GADAssetViewsObject.h"
#include "ads/native/tracking/GADNativeAdViewOverlayProtocol.h"
#include "ads/render/overlay/GADOverlayView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIView.h"

using namespace platform;

namespace {

void setOverlay(const std::shared_ptr<UIView>& view, const std::shared_ptr<GADOverlayView>& overlay) {
    if (auto adopter = std::dynamic_pointer_cast<GADNativeAdViewOverlayProtocol>(view)) adopter->setOverlayView(overlay);
}

void postUntrack(const std::shared_ptr<GADInternalNativeAd>& ad, const std::shared_ptr<UIView>& view) {
    if (view) {
        GADPostNotification(kGADNativeAdUntrackViewNotification, ad, {}, {{"view", view}});
    } else {
        GADPostNotification(kGADNativeAdUntrackViewNotification, ad, {}, {});
    }
}

}  // namespace

const std::shared_ptr<GADNativeAdViewTracker>& GADNativeAdViewTracker::sharedInstance() {
    // Allocated and never freed, so the registry outlasts static destruction at exit; the
    // shared_ptr is what makes weak_from_this work.
    static const auto* instance = new std::shared_ptr<GADNativeAdViewTracker>(new GADNativeAdViewTracker());
    return *instance;
}

void GADNativeAdViewTracker::registerAdView(const std::shared_ptr<UIView>& adView,
                                            const std::shared_ptr<GADNativeAssetViewTracker>& assetViewTracker,
                                            const std::shared_ptr<GADInternalNativeAd>& nativeAd) {
    if (!GADSettings::sharedInstance()->boolForKey("track_view_next_runloop")) {
        registerAdViewInternal(adView, assetViewTracker, nativeAd);
        return;
    }
    // The id tells apart two waiting registrations of the same ad and view. If 0 is cancelled and
    // 1 is not, the block of 0 finds no entry and returns, while that of 1 goes on.
    const uint64_t id = nextPendingID_++;
    pending_.push_back({nativeAd, adView, id});
    std::weak_ptr<GADNativeAdViewTracker> weakSelf = weak_from_this();
    std::weak_ptr<UIView> weakView = adView;
    std::weak_ptr<GADInternalNativeAd> weakAd = nativeAd;
    DispatchQueue::main()->async([weakSelf, id, weakView, assetViewTracker, weakAd] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto it = std::find_if(self->pending_.begin(), self->pending_.end(),
                               [id](const Pending& p) { return p.id == id; });
        // Removed in the meantime: the ad no longer belongs in this view.
        if (it == self->pending_.end()) return;
        self->pending_.erase(it);
        self->registerAdViewInternal(weakView.lock(), assetViewTracker, weakAd.lock());
    });
}

void GADNativeAdViewTracker::registerAdViewInternal(const std::shared_ptr<UIView>& adView,
                                                    const std::shared_ptr<GADNativeAssetViewTracker>& assetViewTracker,
                                                    const std::shared_ptr<GADInternalNativeAd>& nativeAd) {
    if (!adView || !nativeAd) return;
    // A pair whose ad has died but whose view lives would make adForView answer null, and would
    // then stay in front of the new pair for that view.
    prune();
    auto currentAd = adForView(adView.get());
    if (currentAd == nativeAd) return;
    if (currentAd) {
        setOverlay(adView, nullptr);
        // Observers are told while the old pair is still in place, so adViewForNativeAd still
        // answers with this view during the notice.
        postUntrack(currentAd, adView);
        unpair(nullptr, currentAd.get());
        currentAd->setAssetViewTracker(nullptr);
    }
    if (auto currentView = adViewForNativeAd(nativeAd)) {
        setOverlay(currentView, nullptr);
        postUntrack(nativeAd, currentView);
        // The asset tracker isn't cleared here as it is above, since this ad stays and gets the
        // new one below.
        unpair(currentView.get(), nullptr);
    }
    pairs_.push_back({adView, nativeAd});
    nativeAd->setAssetViewTracker(assetViewTracker);
    setOverlay(adView, nativeAd->overlayView());
    GADNativeAssetViewTracker::NamedViews clickable, nonclickable;
    if (assetViewTracker) {
        clickable = assetViewTracker->clickableAssetViews();
        nonclickable = assetViewTracker->nonclickableAssetViews();
    }
    GADPostNotification(kGADNativeAdTrackViewNotification, nativeAd, {},
                        {{"view", adView},
                         {kGADNativeAdClickableAssetViewsKey, std::make_shared<GADAssetViewsObject>(std::move(clickable))},
                         {kGADNativeAdNonclickableAssetViewsKey,
                          std::make_shared<GADAssetViewsObject>(std::move(nonclickable))}});
}

void GADNativeAdViewTracker::removeAdViewForNativeAd(const std::shared_ptr<GADInternalNativeAd>& nativeAd) {
    if (!nativeAd) return;
    std::erase_if(pending_, [&](const Pending& p) {
        auto ad = p.ad.lock();
        return !ad || ad == nativeAd;
    });
    unpairAndAnnounce(nativeAd);
}

void GADNativeAdViewTracker::removeAdView(const std::shared_ptr<UIView>& adView,
                                          const std::shared_ptr<GADInternalNativeAd>& nativeAd) {
    if (!nativeAd) return;
    std::erase_if(pending_, [&](const Pending& p) {
        auto ad = p.ad.lock();
        // A null adView matches entries whose view has died, as lock() gives null for them.
        return !ad || (ad == nativeAd && p.view.lock() == adView);
    });
    auto current = adViewForNativeAd(nativeAd);
    if (current && current != adView) return;
    unpairAndAnnounce(nativeAd);
}

// Posts the notice even if the ad had no pair; it then carries no view, and GADNativeAdViewMonitor
// ignores it.
void GADNativeAdViewTracker::unpairAndAnnounce(const std::shared_ptr<GADInternalNativeAd>& nativeAd) {
    auto view = adViewForNativeAd(nativeAd);
    setOverlay(view, nullptr);
    postUntrack(nativeAd, view);
    unpair(view.get(), nativeAd.get());
    nativeAd->setAssetViewTracker(nullptr);
}

std::shared_ptr<UIView> GADNativeAdViewTracker::adViewForNativeAd(const std::shared_ptr<GADInternalNativeAd>& nativeAd) const {
    // Without this check a null ad would match the first pair whose ad has died.
    if (!nativeAd) return nullptr;
    for (const auto& pair : pairs_) {
        if (pair.ad.lock() == nativeAd) return pair.view.lock();
    }
    return nullptr;
}

std::shared_ptr<GADInternalNativeAd> GADNativeAdViewTracker::adForView(const UIView* view) const {
    for (const auto& pair : pairs_) {
        if (pair.view.lock().get() == view) return pair.ad.lock();
    }
    return nullptr;
}

void GADNativeAdViewTracker::unpair(const UIView* view, const GADInternalNativeAd* ad) {
    std::erase_if(pairs_, [&](const Pair& pair) {
        // A null argument means no condition; the checks also keep it from matching expired pairs,
        // whose lock() gives null too.
        return (view && pair.view.lock().get() == view) || (ad && pair.ad.lock().get() == ad);
    });
}

void GADNativeAdViewTracker::prune() {
    std::erase_if(pairs_, [](const Pair& pair) { return pair.view.expired() || pair.ad.expired(); });
}
