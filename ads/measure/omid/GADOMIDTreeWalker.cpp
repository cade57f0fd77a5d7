/*
 * Builds view-state trees from the live views on a repeating timer and hands them to the state
 * publisher. Each walk groups the active sessions by container, with the picture-in-picture
 * session treated apart, and then handles one group at a time. Within a group, sessions whose ad
 * is not visible get a small tree of their own, while the visible ones share a tree built by
 * descending from the container's windows. The two counters belong to a whole walk and run on
 * across its containers.
 */
#include "ads/measure/omid/GADOMIDTreeWalker.h"

#include <algorithm>
#include <map>
#include <set>

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDAdViewCache.h"
#include "ads/measure/omid/GADOMIDDictionaryUtil.h"
#include "ads/measure/omid/GADOMIDObjectKey.h"
#include "ads/measure/omid/GADOMIDPictureInPictureFinder.h"
#include "ads/measure/omid/GADOMIDScreenProcessor.h"
#include "ads/measure/omid/GADOMIDStatePublisher.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

GADOMIDTreeWalker::GADOMIDTreeWalker(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                                     std::shared_ptr<GADOMIDStatePublisher> statePublisher)
    : registry_(std::move(registry)), screenProcessor_(GADOMIDScreenProcessor::make()), statePublisher_(std::move(statePublisher)) {}

GADOMIDTreeWalker::~GADOMIDTreeWalker() {
    if (timer_) timer_->invalidate();
}

void GADOMIDTreeWalker::start() {
    // Comes before the timer check so that a call while running still walks at once.
    updateTreeState();
    if (timer_) return;
    timer_ = platform::Timer::scheduled(kWalkInterval, true, [weakSelf = weak_from_this()](platform::Timer&) {
        if (auto self = weakSelf.lock()) self->updateTreeState();
    });
}

void GADOMIDTreeWalker::pause() {
    if (!timer_) return;
    timer_->invalidate();
    // isRunning() and start() read this pointer, so an invalidated timer must not stay in it. The
    // publisher's records are kept, so after a pause an unchanged tree is not sent again.
    timer_ = nullptr;
}

void GADOMIDTreeWalker::stop() {
    pause();
    statePublisher_->cleanupCaches();
}

void GADOMIDTreeWalker::updateTreeState() {
    // Reset here and not in doWalkWithAdSessions(), which can run several times in one walk. The
    // allowance of two nearly transparent views is thus shared by all containers.
    count_ = 0;
    nonZeroAlphaObstructionCount_ = 0;
    doWalk();
}

void GADOMIDTreeWalker::doWalk() {
    const auto sessions = registry_->activeAdSessions();
    auto application = platform::UIApplication::sharedApplication();
    auto& finder = GADOMIDPictureInPictureFinder::sharedInstance();
    const auto pipSessions = findPipSessions(sessions);
    // Can be null even when a picture-in-picture session was found, so the code below tests the
    // container as well as the list.
    const auto pipContainer = pipSessions.empty() ? nullptr : finder.pipWindowContainer();
    if (!application->supportsMultipleScenes()) {
        if (pipSessions.empty()) {
            doWalkWithAdSessions(sessions, application);
            return;
        }
        doWalkWithAdSessions(pipSessions, pipContainer);
        std::vector<std::shared_ptr<GADOMIDAdSession>> rest;
        // Without a picture-in-picture container the session stays in this list and is walked with
        // the application too.
        for (const auto& session : sessions)
            if (!pipContainer || std::find(pipSessions.begin(), pipSessions.end(), session) == pipSessions.end())
                rest.push_back(session);
        doWalkWithAdSessions(rest, application);
        return;
    }
    // Each scene's sessions, in registry order, the picture-in-picture session under the scene
    // that shows it. Sessions whose scene cannot be told are walked together without one, so
    // that their scripts learn their ads left the screen.
    std::map<GADOMIDObjectKey<platform::Object>, std::vector<std::shared_ptr<GADOMIDAdSession>>> sceneSessions;
    if (pipContainer) sceneSessions[{pipContainer}] = pipSessions;
    for (const auto& session : sessions) {
        // Already placed under the scene that shows it; adding it under its own scene as well
        // would walk it twice.
        if (pipContainer && std::find(pipSessions.begin(), pipSessions.end(), session) != pipSessions.end()) continue;
        sceneSessions[{session->windowContainer()}].push_back(session);
    }
    for (const auto& [container, inScene] : sceneSessions) doWalkWithAdSessions(inScene, container.object);
}

std::vector<std::shared_ptr<GADOMIDAdSession>> GADOMIDTreeWalker::findPipSessions(
    const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions) {
    auto& finder = GADOMIDPictureInPictureFinder::sharedInstance();
    finder.findPipView();
    if (!finder.search(sessions)) return {};
    auto session = finder.getLastPipActiveAdSession();
    return session ? std::vector<std::shared_ptr<GADOMIDAdSession>>{session} : std::vector<std::shared_ptr<GADOMIDAdSession>>{};
}

void GADOMIDTreeWalker::doWalkWithAdSessions(const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions,
                                             const std::shared_ptr<platform::Object>& container) {
    GADOMIDAdViewCache cache(sessions);
    // Taken before any view is read, and shared by everything published for this container. The
    // publisher passes it to each session, which can then turn down a state older than its current
    // ad view.
    const platform::TimeInterval timestamp = platform::Clock::current().now();
    for (const std::string& identifier : cache.notVisibleSessionIds()) {
        platform::Value screen = screenProcessor_->stateForContainer();
        const GADOMIDHiddenReason reason = cache.hiddenReason(identifier);
        // A session listed as not visible but without a reason gets a bare screen tree with no ad
        // node.
        if (reason != GADOMIDHiddenReason::Visible) {
            auto adView = cache.notVisibleAdView(identifier);
            // A null ad view is allowed here: stateForView() then gives an empty frame without
            // clipping.
            platform::Value node = viewProcessor_.stateForView(adView.get());
            GADOMIDDictionaryUtil::addSessionId(node, identifier);
            GADOMIDDictionaryUtil::addNotVisibleReason(node, GADOMIDHiddenReasonString(reason));
            GADOMIDDictionaryUtil::addOutputDeviceStatus(node, 0);
            GADOMIDDictionaryUtil::addChildState(screen, std::move(node));
        }
        statePublisher_->publishState(std::move(screen), {identifier}, timestamp, container);
    }
    if (cache.visibleSessionIds().empty()) {
        // With no visible ad the windows are not walked, and the container's last text is
        // forgotten so that it cannot hold back a later tree.
        statePublisher_->cleanupCacheForContainer(container);
        return;
    }
    platform::Value screen = screenProcessor_->stateForContainer();
    for (const auto& window : GADOMIDScreenProcessor::windowsForContainer(container))
        walkView(window, windowProcessor_, screen, cache);
    statePublisher_->publishState(std::move(screen),
                                  std::set<std::string>(cache.visibleSessionIds().begin(), cache.visibleSessionIds().end()),
                                  timestamp, container);
}

void GADOMIDTreeWalker::walkView(const std::shared_ptr<platform::UIView>& view, const GADOMIDViewProcessor& processor,
                                 platform::Value& parentState, GADOMIDAdViewCache& cache) {
    if (view->isHidden()) return;
    const double alpha = view->alpha();
    if (alpha == 0) return;
    // The counter moves only for views at or below the limit, since the comparison comes first.
    // With three views of alpha 0.01, the first two are skipped with their subtrees and the third
    // is walked like an ordinary view.
    if (alpha <= kNearlyTransparentAlpha && ++nonZeroAlphaObstructionCount_ <= 2) return;
    const GADOMIDViewType type = cache.typeForView(view.get());
    if (type == GADOMIDViewType::BeforeAdViews) return;
    // Placed after the pruning checks, so hidden, transparent and early views are left out of
    // processedViewCount().
    ++count_;
    platform::Value state = processor.stateForView(view.get());
    if (auto identifier = cache.takeSessionIdForView(view.get())) {
        // The flag is the text "true", not a boolean. The state must be a dictionary, as its
        // pointer is used unchecked.
        if (identifier == cache.pipActiveSessionId()) state.asDictionary()->insert_or_assign("isPipActive", platform::Value("true"));
        GADOMIDDictionaryUtil::addSessionId(state, *identifier);
        cache.onAdViewProcessed();
        GADOMIDDictionaryUtil::addChildState(parentState, std::move(state));
        // An ad view ends the descent, so its own subviews never appear in the tree.
        return;
    }
    if (auto info = cache.takeObstructionInfoForView(view.get()))
        GADOMIDDictionaryUtil::addObstructionInfo(state, *info->friendlyObstruction, info->sessionIds);
    // Root views list their children by z position, other views in plain subview order.
    const auto children =
        type == GADOMIDViewType::Root ? GADOMIDViewProcessor::orderedChildrenForView(*view) : view->subviews();
    // The children must be added before the state is moved into its parent, because a moved-from
    // state can no longer collect them.
    for (const auto& child : children) walkView(child, processor.processorForChildren(), state, cache);
    GADOMIDDictionaryUtil::addChildState(parentState, std::move(state));
}
