/*
 * Reports an ad's impression and loaded events through the session's publisher once two gates are
 * passed: the configuration must name the native side as impression owner, and the session's event
 * filter must accept the event. That filter belongs to the session, so an event accepted here is
 * spent for the whole session, not just for this object. An impression starts the session first if
 * needed, while a loaded event leaves its state alone.
 */
#include "ads/measure/omid/GADOMIDAdEvents.h"

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDError.h"

platform::Result<std::shared_ptr<GADOMIDAdEvents>> GADOMIDAdEvents::make(std::shared_ptr<GADOMIDAdSession> session) {
    if (!session) return GADOMIDError::make(GADOMIDErrorCode::NilAdSession);
    if (!session->eventFilter().acceptEvent(kGADOMIDEventAdEventsCreated))
        return GADOMIDError::make(GADOMIDErrorCode::EventFilterRefused);
    return std::shared_ptr<GADOMIDAdEvents>(new GADOMIDAdEvents(std::move(session)));
}

bool GADOMIDAdEvents::impressionOccurred(platform::Error* error) {
    // The owner is checked before the filter, so a call refused for its owner does not use up the
    // session's one impression.
    if (adSession_->configuration()->impressionOwner() != GADOMIDOwner::Native) {
        GADOMIDError::set(error, GADOMIDErrorCode::ImpressionOwnerNotNative);
        return false;
    }
    if (!adSession_->eventFilter().acceptEvent(kGADOMIDEventImpression)) {
        GADOMIDError::set(error, GADOMIDErrorCode::EventFilterRefused);
        return false;
    }
    // Must precede the publish: on an unstarted session the scripts then receive the session start
    // first and the impression second.
    startSessionIfNeeded();
    adSession_->adEventsPublisher()->publishImpressionEvent();
    return true;
}

bool GADOMIDAdEvents::acceptLoaded(platform::Error* error) {
    if (adSession_->configuration()->impressionOwner() != GADOMIDOwner::Native) {
        GADOMIDError::set(error, GADOMIDErrorCode::ImpressionOwnerNotNative);
        return false;
    }
    if (!adSession_->eventFilter().acceptEvent(kGADOMIDEventLoaded)) {
        GADOMIDError::set(error, GADOMIDErrorCode::EventFilterRefused);
        return false;
    }
    return true;
}

bool GADOMIDAdEvents::loaded(platform::Error* error) {
    if (!acceptLoaded(error)) return false;
    adSession_->adEventsPublisher()->publishLoadedEvent();
    return true;
}

bool GADOMIDAdEvents::loaded(const GADOMIDVASTProperties& vastProperties, platform::Error* error) {
    if (!acceptLoaded(error)) return false;
    adSession_->adEventsPublisher()->publishLoadedEvent(vastProperties);
    return true;
}

void GADOMIDAdEvents::startSessionIfNeeded() {
    if (!adSession_->eventFilter().acceptAnyEvent(kGADOMIDEventSessionStart)) adSession_->start();
}
