/*
 * Carries view-state trees from the walk to the ad sessions in two steps: the tree is turned into
 * text on the queue, then compared and sent on the main thread. Two records decide who receives
 * it, the last text of each container and the last container of each session. A session that does
 * not accept a state loses its container record, which makes it a receiver again at the next
 * publication that names it.
 */
#include "ads/measure/omid/GADOMIDStatePublisher.h"

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDDictionaryUtil.h"
#include "ads/measure/omid/GADOMIDMethodInvoker.h"
#include "ads/measure/omid/GADOMIDPictureInPictureFinder.h"

GADOMIDStatePublisher::GADOMIDStatePublisher(std::shared_ptr<GADOMIDAdSessionRegistry> registry,
                                             std::shared_ptr<platform::DispatchQueue> queue)
    : registry_(std::move(registry)), queue_(std::move(queue)) {}

void GADOMIDStatePublisher::publishState(platform::Value state, std::set<std::string> adSessionIds,
                                         platform::TimeInterval timestamp, std::shared_ptr<platform::Object> container) {
    // The block owns the state and the identifiers but holds the publisher weakly, so queued work
    // does not prolong its life.
    queue_->async([weakSelf = weak_from_this(), state = std::move(state), adSessionIds = std::move(adSessionIds), timestamp,
                   container = std::move(container)] {
        const auto text = GADOMIDDictionaryUtil::stringFromJSON(state);
        if (!text) return;
        // This block borrows the text and the captured values by reference, so performOnMain must
        // not return before it has run.
        GADOMIDMethodInvoker::performOnMain([&] {
            if (auto self = weakSelf.lock()) self->publishOnMainThread(*text, adSessionIds, timestamp, container);
        });
    });
}

void GADOMIDStatePublisher::publishOnMainThread(const std::string& text, const std::set<std::string>& adSessionIds,
                                                platform::TimeInterval timestamp,
                                                const std::shared_ptr<platform::Object>& container) {
    std::set<std::string> receivers;
    // A container seen for the first time gets an empty text here, so its first serialised tree
    // counts as changed.
    auto& lastText = adStateCache_[{container}];
    if (lastText != text) {
        lastText = text;
        receivers = adSessionIds;
    }
    // Runs even when the text changed, because the container records must be brought up to date as
    // well. With an unchanged text for container 1, session A recorded there and session B last
    // recorded in container 2, B alone becomes a receiver.
    for (const std::string& identifier : adSessionIds) {
        auto& recorded = adContainerCache_[identifier];
        if (recorded.lock() == container) continue;
        recorded = container;
        receivers.insert(identifier);
    }
    if (receivers.empty()) return;
    const auto& finder = GADOMIDPictureInPictureFinder::sharedInstance();
    const auto pipContainer = finder.pipWindowContainer();
    const bool isPipContainer = pipContainer && pipContainer == container;
    const auto sessions = registry_->activeAdSessions();
    for (const auto& session : sessions) {
        const std::string& identifier = session->identifier();
        // Outside the picture-in-picture container a session must sit in this container and be a
        // receiver or have just left picture-in-picture. In the picture-in-picture container the
        // finder's enteredPip() decides instead.
        const bool inThisContainer = !isPipContainer && session->windowContainer() == container &&
                                     (receivers.count(identifier) || finder.exittedPip(identifier));
        if (!inThisContainer && !(isPipContainer && finder.enteredPip(identifier))) continue;
        session->setLastPublishedViewStateWasPopulated(true);
        // A state of a walk that began before the ad view changed (or in the same instant) is not
        // sent: the next walk sends its tree to the session even when nothing else changed, or the
        // session would wait for its ad's first state until the ad moves.
        if (!session->statePublisher()->publishNativeViewState(text, timestamp)) adContainerCache_.erase(identifier);
    }
}

void GADOMIDStatePublisher::cleanupCaches() { adStateCache_.clear(); }

void GADOMIDStatePublisher::cleanupCacheForContainer(const std::shared_ptr<platform::Object>& container) {
    adStateCache_.erase({container});
}
