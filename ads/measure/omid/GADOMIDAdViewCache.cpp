/*
 * Sorts the sessions into visible and not visible, then answers the walk's questions about single
 * views. The constructor does all the sorting; the walk afterwards takes entries out and calls
 * onAdViewProcessed once it has met an ad, which changes what typeForView answers. Views in the
 * lookup tables are keyed by raw pointer and compared by identity only.
 */
#include "ads/measure/omid/GADOMIDAdViewCache.h"

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDPictureInPictureFinder.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

const char* GADOMIDHiddenReasonString(GADOMIDHiddenReason reason) {
    switch (reason) {
        case GADOMIDHiddenReason::NotAttached: return "notAttached";
        case GADOMIDHiddenReason::ViewHidden: return "viewHidden";
        case GADOMIDHiddenReason::ViewAlphaZero: return "viewAlphaZero";
        case GADOMIDHiddenReason::NoAdView: return "noAdView";
        case GADOMIDHiddenReason::Visible: return nullptr;
    }
    return nullptr;
}

GADOMIDAdViewCache::GADOMIDAdViewCache(const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions) {
    const auto& finder = GADOMIDPictureInPictureFinder::sharedInstance();
    // Read once, so that all sessions are judged against the same answer. An empty optional equals
    // no identifier, so without picture-in-picture each session is measured at its main ad view.
    pipActiveSessionId_ = finder.activePipAdSessionIdentifier();
    for (const auto& session : sessions) {
        const std::string& identifier = session->identifier();
        // The session playing in picture-in-picture is measured where the system shows it.
        auto adView = identifier == pipActiveSessionId_ ? finder.getPipView() : session->mainAdView();
        if (!adView) {
            notVisibleSessionIds_.push_back(identifier);
            // No entry goes into notVisibleAdViews_ here, so notVisibleAdView answers null for
            // this session.
            notVisibleReasons_[identifier] = GADOMIDHiddenReason::NoAdView;
            continue;
        }
        const GADOMIDHiddenReason reason = buildRootViewsFromAdView(adView);
        if (reason != GADOMIDHiddenReason::Visible) {
            notVisibleSessionIds_.push_back(identifier);
            notVisibleAdViews_[identifier] = adView;
            notVisibleReasons_[identifier] = reason;
            continue;
        }
        visibleSessionIds_.push_back(identifier);
        visibleAdViews_[adView.get()] = identifier;
        for (const auto& obstruction : session->friendlyObstructions()) {
            auto view = obstruction->obstructionView();
            if (!view) continue;
            // Sessions may register the same view. If "a" and then "b" do, one entry remains with
            // the obstruction of "a" and the identifiers of both. Sessions that are not visible
            // never get this far, so their obstructions are left out.
            auto [entry, added] = friendlyObstructionInfo_.try_emplace(view.get());
            if (added) entry->second.friendlyObstruction = obstruction;
            entry->second.sessionIds.insert(identifier);
        }
    }
}

GADOMIDHiddenReason GADOMIDAdViewCache::buildRootViewsFromAdView(const std::shared_ptr<platform::UIView>& adView) {
    if (!adView->window()) return GADOMIDHiddenReason::NotAttached;
    std::vector<const platform::UIView*> climbed;
    // The climb starts at the ad view itself and the nearest obstacle decides: a transparent
    // parent under a hidden grandparent gives ViewAlphaZero. On one view, hidden is tested before
    // alpha. Only an alpha of exactly 0 counts, so 0.01 is still visible.
    for (auto view = adView; view; view = view->superview()) {
        if (view->isHidden()) return GADOMIDHiddenReason::ViewHidden;
        if (view->alpha() == 0) return GADOMIDHiddenReason::ViewAlphaZero;
        climbed.push_back(view.get());
    }
    // Stored only after the whole chain has passed, so a hidden ad leaves none of its ancestors
    // marked as root.
    rootViews_.insert(climbed.begin(), climbed.end());
    return GADOMIDHiddenReason::Visible;
}

std::optional<std::string> GADOMIDAdViewCache::takeSessionIdForView(const platform::UIView* view) {
    auto found = visibleAdViews_.find(view);
    if (found == visibleAdViews_.end()) return std::nullopt;
    std::string identifier = std::move(found->second);
    visibleAdViews_.erase(found);
    return identifier;
}

std::optional<GADOMIDObstructionInfo> GADOMIDAdViewCache::takeObstructionInfoForView(const platform::UIView* view) {
    auto found = friendlyObstructionInfo_.find(view);
    if (found == friendlyObstructionInfo_.end()) return std::nullopt;
    GADOMIDObstructionInfo info = std::move(found->second);
    friendlyObstructionInfo_.erase(found);
    return info;
}

std::shared_ptr<platform::UIView> GADOMIDAdViewCache::notVisibleAdView(const std::string& adSessionId) const {
    auto found = notVisibleAdViews_.find(adSessionId);
    return found == notVisibleAdViews_.end() ? nullptr : found->second.lock();
}

GADOMIDHiddenReason GADOMIDAdViewCache::hiddenReason(const std::string& adSessionId) const {
    auto found = notVisibleReasons_.find(adSessionId);
    // Only failures are recorded, so an identifier the constructor never saw also answers Visible.
    return found == notVisibleReasons_.end() ? GADOMIDHiddenReason::Visible : found->second;
}

GADOMIDViewType GADOMIDAdViewCache::typeForView(const platform::UIView* view) const {
    // Tested before the flag, so a view above an ad stays Root even after another ad was
    // processed. For siblings x, ad, y in walk order, x is BeforeAdViews and y is AfterAdView.
    if (rootViews_.count(view)) return GADOMIDViewType::Root;
    return isAdViewProcessed_ ? GADOMIDViewType::AfterAdView : GADOMIDViewType::BeforeAdViews;
}
