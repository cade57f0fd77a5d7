/*
 * Reports the playback of a media ad to its measurement session. The event methods check their
 * arguments where they have any, then go through publishEvent, which asks the session's event
 * filter and passes name and parameters to the session's publisher. From start until complete or
 * skipped, an observer of the device's output volume also sends volumeChange by itself, using the
 * player volume remembered from the last accepted call.
 */
#include "ads/measure/omid/GADOMIDMediaEvents.h"

#include <cmath>

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDError.h"
#include "platform/audio/AVAudioSession.h"

namespace {

bool isVolume(double volume) { return volume >= 0 && volume <= 1; }  // NaN fails both

}  // namespace

platform::Result<std::shared_ptr<GADOMIDMediaEvents>> GADOMIDMediaEvents::make(std::shared_ptr<GADOMIDAdSession> session) {
    // A null session and a refusal by the filter give the same error, so a caller cannot tell them
    // apart. The null test must come first, since the filter belongs to the session.
    if (!session || !session->eventFilter().acceptEvent(kGADOMIDEventMediaEventsCreated, kGADOMIDEventSessionStart))
        return GADOMIDError::make(GADOMIDErrorCode::EventFilterRefused);
    if (session->configuration()->mediaEventsOwner() != GADOMIDOwner::Native)
        return GADOMIDError::make(GADOMIDErrorCode::MediaEventsOwnerNotNative);
    return std::shared_ptr<GADOMIDMediaEvents>(new GADOMIDMediaEvents(std::move(session)));
}

GADOMIDMediaEvents::~GADOMIDMediaEvents() { stopListeningForDeviceVolumeChanges(); }

// A value outside the enumeration, possible through a cast, falls past the switch and gives null;
// playerStateChange then publishes nothing.
const char* GADOMIDMediaEvents::stringFromPlayerState(GADOMIDPlayerState state) {
    switch (state) {
        case GADOMIDPlayerState::Minimized: return "minimized";
        case GADOMIDPlayerState::Collapsed: return "collapsed";
        case GADOMIDPlayerState::Normal: return "normal";
        case GADOMIDPlayerState::Expanded: return "expanded";
        case GADOMIDPlayerState::Fullscreen: return "fullscreen";
    }
    return nullptr;
}

const char* GADOMIDMediaEvents::stringFromInteractionType(GADOMIDInteractionType type) {
    switch (type) {
        case GADOMIDInteractionType::Click: return "click";
        case GADOMIDInteractionType::InvitationAccept: return "invitationAccept";
    }
    return nullptr;
}

double GADOMIDMediaEvents::deviceVolume() { return platform::AVAudioSession::sharedInstance()->outputVolume(); }

void GADOMIDMediaEvents::publishEvent(const std::string& name, const std::optional<platform::Value>& parameters,
                                      bool requireStart) {
    // With requireStart set, the filter is asked about the session start event, otherwise it is
    // given 0. A refused event is dropped, not kept for later.
    if (!adSession_->eventFilter().acceptAnyEvent(requireStart ? kGADOMIDEventSessionStart : 0)) return;
    adSession_->mediaEventsPublisher()->publishMediaEvent(name, parameters);
}

void GADOMIDMediaEvents::start(double duration, double mediaPlayerVolume) {
    // Written as a negated comparison so that a NaN duration is rejected too; duration <= 0 would
    // be false for NaN and let it through.
    if (!(duration > 0) || !isVolume(mediaPlayerVolume)) return;
    playerVolume_ = mediaPlayerVolume;
    publishEvent("start", platform::Value::dictionary({{"duration", duration},
                                                       {"mediaPlayerVolume", mediaPlayerVolume},
                                                       {"deviceVolume", deviceVolume()}}));
    // A start with invalid arguments has returned by now, so it neither begins the observation nor
    // changes the remembered volume.
    startListeningForDeviceVolumeChanges();
}

// These events carry no parameters, and nothing here checks their sequence: they are published in
// the order in which the player calls them.
void GADOMIDMediaEvents::firstQuartile() { publishEvent("firstQuartile", std::nullopt); }
void GADOMIDMediaEvents::midpoint() { publishEvent("midpoint", std::nullopt); }
void GADOMIDMediaEvents::thirdQuartile() { publishEvent("thirdQuartile", std::nullopt); }
void GADOMIDMediaEvents::pause() { publishEvent("pause", std::nullopt); }
void GADOMIDMediaEvents::resume() { publishEvent("resume", std::nullopt); }
void GADOMIDMediaEvents::bufferStart() { publishEvent("bufferStart", std::nullopt); }
void GADOMIDMediaEvents::bufferFinish() { publishEvent("bufferFinish", std::nullopt); }

void GADOMIDMediaEvents::complete() {
    publishEvent("complete", std::nullopt);
    // Ends the observation, so that turning the device's volume after playback sends no more
    // events for this ad.
    stopListeningForDeviceVolumeChanges();
}

void GADOMIDMediaEvents::skipped() {
    publishEvent("skipped", std::nullopt);
    stopListeningForDeviceVolumeChanges();
}

// Called by the player and by the device volume observer. If the player is at 0.5 and only the
// device volume moves, the event repeats 0.5 together with the newly read device volume.
void GADOMIDMediaEvents::volumeChange(double mediaPlayerVolume) {
    if (!isVolume(mediaPlayerVolume)) return;
    playerVolume_ = mediaPlayerVolume;
    publishEvent("volumeChange",
                 platform::Value::dictionary({{"mediaPlayerVolume", mediaPlayerVolume}, {"deviceVolume", deviceVolume()}}));
}

void GADOMIDMediaEvents::playerStateChange(GADOMIDPlayerState state) {
    const char* text = stringFromPlayerState(state);
    if (!text) return;
    publishEvent("playerStateChange", platform::Value::dictionary({{"state", text}}));
}

void GADOMIDMediaEvents::adUserInteraction(GADOMIDInteractionType type) {
    const char* text = stringFromInteractionType(type);
    if (!text) return;
    publishEvent("adUserInteraction", platform::Value::dictionary({{"interactionType", text}}));
}

void GADOMIDMediaEvents::startListeningForDeviceVolumeChanges() {
    // A repeated start keeps the running observation instead of registering another.
    if (volumeObservation_.isValid()) return;
    volumeObservation_ = platform::AVAudioSession::sharedInstance()->observe(
        "outputVolume", {}, [weakSelf = weak_from_this()](const platform::KeyValueChange&) {
            // The object owns the observation, so a strong capture here would keep the object
            // alive through its own member, and the destructor would not run.
            if (auto self = weakSelf.lock()) self->volumeChange(self->playerVolume_);
        });
}

// Reached from complete, skipped and the destructor, so it also runs when the observation has
// already ended or was not begun.
void GADOMIDMediaEvents::stopListeningForDeviceVolumeChanges() { volumeObservation_.invalidate(); }
