/*
 * Switches the shared system audio session between a mixable and a solo category for ad videos,
 * and later puts the application's settings back. State changes go through two stages: a block on
 * the serial lock queue reads or updates the saved state, then queues an operation that makes the
 * slow session calls with copies of what it needs. Since operations are queued from the serial
 * lock queue, they keep the order of the requests. The volume and route readers stand apart from
 * this and fill their caches on first use, refreshing them from change notifications.
 */
#include "ads/video/audio/GADAudioSession.h"

#include "ads/core/dispatch/GADKeyValueObserverController.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/video/audio/GADAudioVideoManager.h"
#include "platform/system/DeviceSignals.h"

using platform::AVAudioSession;

namespace {

const std::shared_ptr<AVAudioSession>& systemSession() { return AVAudioSession::sharedInstance(); }

// The session's volume stands for the hardware's: on this machine the sound server's, when one
// answers.
float systemOutputVolume() { return platform::DeviceSignals::outputVolume().value_or(systemSession()->outputVolume()); }

// Runs the completion, when there is one, asynchronously on the queue (the main queue when none).
void complete(const GADAudioSession::Completion& completion, const std::shared_ptr<platform::DispatchQueue>& queue,
              std::optional<platform::Error> error) {
    // With no completion nothing is queued, so callers may pass an empty one.
    if (!completion) return;
    const auto& target = queue ? queue : platform::DispatchQueue::main();
    target->async([completion, error = std::move(error)] { completion(error); });
}

}  // namespace

const std::shared_ptr<GADAudioSession>& GADAudioSession::sharedInstance() {
    // Never destroyed: its queues may still run while the process exits.
    static auto* instance = new std::shared_ptr<GADAudioSession>(new GADAudioSession());
    return *instance;
}

// Both cache settings are read once here, so a later change to them has no effect on this
// process-long instance.
GADAudioSession::GADAudioSession()
    : lockQueue_(platform::DispatchQueue::makeSerial("com.zivire.vorov.n.audio-session", platform::QoS::UserInitiated)),
      audioSessionQueue_(platform::OperationQueue::make("com.zivire.vorov.n.audio-session-calls")),
      cacheOutputVolumeEnabled_(GADSettings::sharedInstance()->boolForKey("audio_cache_output_volume")),
      cacheCurrentRouteEnabled_(GADSettings::sharedInstance()->boolForKey("audio_cache_current_route")) {
    // Width 1 keeps a restore from overlapping the switch requested before it.
    audioSessionQueue_->setMaxConcurrentOperationCount(1);
}

GADAudioSession::~GADAudioSession() = default;

bool GADAudioSession::applicationManaged() const {
    return GADMobileAds::sharedAudioVideoManager()->audioSessionIsApplicationManaged();
}

void GADAudioSession::addSessionCall(std::function<void()> call) { audioSessionQueue_->addOperation(std::move(call)); }

void GADAudioSession::setMixable(bool mixable, std::shared_ptr<platform::DispatchQueue> queue, Completion completion) {
    if (applicationManaged()) {
        complete(completion, queue, std::nullopt);
        return;
    }
    // The queue and completion are captured by value because they must outlive this call and then
    // pass on to the session operation.
    lockQueue_->async([this, mixable, queue = std::move(queue), completion = std::move(completion)] {
        const auto& session = systemSession();
        // The hint is read before the switch to solo is queued. A mixable request leaves the
        // earlier note as it is.
        if (!mixable) wasOtherAppAudioInterrupted_ = session->secondaryAudioShouldBeSilencedHint();
        // Saves only on the first switch. After setMixable(true) and then setMixable(false), the
        // saved category is still the one found before the first call, not the ambient one set in
        // between.
        if (!audioSessionStateSaved_) {
            savedAudioSessionCategory_ = session->category();
            savedAudioSessionMode_ = session->mode();
            savedAudioSessionCategoryOption_ = session->categoryOptions();
            audioSessionStateSaved_ = true;
        }
        const std::string category =
            mixable ? platform::AVAudioSessionCategoryAmbient : platform::AVAudioSessionCategorySoloAmbient;
        const uint64_t options = mixable ? platform::AVAudioSessionCategoryOptionMixWithOthers : 0;
        addSessionCall([category, options, queue, completion] {
            std::optional<platform::Error> error = systemSession()->setCategory(category, options);
            // The mode is set even if the category failed. A mode error replaces a category error;
            // if only the category failed, its error is the one reported.
            if (auto modeError = systemSession()->setMode(platform::AVAudioSessionModeDefault)) error = modeError;
            complete(completion, queue, std::move(error));
        });
    });
}

void GADAudioSession::restoreState() {
    if (applicationManaged()) return;
    lockQueue_->async([this] {
        if (!audioSessionStateSaved_) return;
        // Clearing the flag first makes a second restore do nothing and lets the next setMixable
        // save afresh.
        audioSessionStateSaved_ = false;
        wasOtherAppAudioInterrupted_ = false;
        // The saved values are copied because the operation runs off the lock queue, where a later
        // setMixable may already be overwriting the members.
        addSessionCall([category = savedAudioSessionCategory_, mode = savedAudioSessionMode_,
                        options = savedAudioSessionCategoryOption_] {
            const auto& session = systemSession();
            if (GADSettings::sharedInstance()->boolForKey("audio_session_deactivation_enabled"))
                session->setActive(false, platform::AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation);
            session->setCategory(category, options);
            session->setMode(mode);
        });
    });
}

void GADAudioSession::resumeBackgroundAppAudioIfInterrupted(Completion completion) {
    if (applicationManaged()) {
        complete(completion, nullptr, std::nullopt);
        return;
    }
    lockQueue_->async([this, completion = std::move(completion)] {
        if (!wasOtherAppAudioInterrupted_) {
            complete(completion, nullptr, std::nullopt);
            return;
        }
        // The note is used up here, so a repeated call completes without deactivating the session
        // again.
        wasOtherAppAudioInterrupted_ = false;
        addSessionCall([completion] {
            complete(completion, nullptr,
                     systemSession()->setActive(false, platform::AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation));
        });
    });
}

void GADAudioSession::clearCachedState() {
    // Takes its turn behind earlier requests on the lock queue, but session operations already
    // queued still run.
    lockQueue_->async([this] {
        audioSessionStateSaved_ = false;
        wasOtherAppAudioInterrupted_ = false;
    });
}

bool GADAudioSession::wasOtherAppAudioInterrupted() const {
    bool interrupted = false;
    // Waits for the blocks queued earlier, so the answer reflects a setMixable already requested
    // by the same thread. Calling this from the lock queue itself would deadlock.
    lockQueue_->sync([&] { interrupted = wasOtherAppAudioInterrupted_; });
    return interrupted;
}

float GADAudioSession::outputVolume() {
    if (!cacheOutputVolumeEnabled_) return systemOutputVolume();
    // test_and_set returns the previous value, so just one caller installs the observer, even when
    // several threads arrive together.
    if (!initializedCachedOutputVolume_.test_and_set()) {
        std::weak_ptr<GADAudioSession> weak = weak_from_this();
        outputKeyValueObserverController_ =
            std::make_unique<GADKeyValueObserverController>(systemSession(), "outputVolume", [weak] {
                // The volume is read again through systemOutputVolume, so that the sound server's
                // value keeps its precedence over the session's own.
                platform::runOnMainThread([weak] {
                    if (auto self = weak.lock()) self->cachedOutputVolume_ = systemOutputVolume();
                });
            });
        // Read after the observer is in place, so a change during setup isn't missed.
        cachedOutputVolume_ = systemOutputVolume();
    }
    return cachedOutputVolume_;
}

platform::AVAudioSessionRouteDescription GADAudioSession::currentRoute() {
    if (!cacheCurrentRouteEnabled_) return systemSession()->currentRoute();
    // The lock covers both the setup and the copy returned, as the notification handler replaces
    // the cached route on the main queue.
    std::lock_guard lock(routeLock_);
    if (!cachedCurrentRoute_) {
        std::weak_ptr<GADAudioSession> weak = weak_from_this();
        // Registered once, while the cache is still empty, and before the first read so that no
        // route change falls between the two.
        observers_.addObserverForName(platform::AVAudioSessionRouteChangeNotification,
                                      GADObserverCollection::allObjects(), platform::OperationQueue::mainQueue(),
                                      [weak](const GADNotification&) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          std::lock_guard lock(self->routeLock_);
                                          self->cachedCurrentRoute_ = systemSession()->currentRoute();
                                      });
        cachedCurrentRoute_ = systemSession()->currentRoute();
    }
    return *cachedCurrentRoute_;
}
