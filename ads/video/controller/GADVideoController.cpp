/*
 * Passes play, pause, stop and mute commands to an inner ad video controller and turns that
 * controller's notifications into delegate calls. The inner controller and its observer collection
 * are replaced together on a serial queue. Commands are queued there too, so a command reaches
 * whichever controller is set when its turn comes, and is dropped if there is none. Notifications
 * are handled on the main queue, where the delegate is looked up afresh at delivery.
 */
#include "ads/video/controller/GADVideoController.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/video/controller/GADAdVideoController.h"

namespace {

// One row ties a notification to the delegate method it triggers. The member pointers let a single
// handler test `responds` and then invoke `call` for whichever row it was registered with.
struct DelegateCall {
    const char* notification;
    const char* description;
    bool (GADVideoControllerDelegate::*responds)() const;
    void (GADVideoControllerDelegate::*call)(GADVideoController&);
};

// The observer blocks keep a reference to their row, so the table must have static storage and
// outlive the registrations.
const DelegateCall kDelegateCalls[] = {
    {kGADVideoPlayDidNotification, "-[GADVideoController videoControllerDidPlayVideo:]",
     &GADVideoControllerDelegate::respondsToDidPlayVideo, &GADVideoControllerDelegate::videoControllerDidPlayVideo},
    {kGADVideoPauseDidNotification, "-[GADVideoController videoControllerDidPauseVideo:]",
     &GADVideoControllerDelegate::respondsToDidPauseVideo, &GADVideoControllerDelegate::videoControllerDidPauseVideo},
    {kGADVideoEndedDidNotification, "-[GADVideoController videoControllerDidEndVideoPlayback:]",
     &GADVideoControllerDelegate::respondsToDidEndVideoPlayback,
     &GADVideoControllerDelegate::videoControllerDidEndVideoPlayback},
    {kGADVideoMutedDidNotification, "-[GADVideoController videoControllerDidMuteVideo:]",
     &GADVideoControllerDelegate::respondsToDidMuteVideo, &GADVideoControllerDelegate::videoControllerDidMuteVideo},
    {kGADVideoUnmutedDidNotification, "-[GADVideoController videoControllerDidUnmuteVideo:]",
     &GADVideoControllerDelegate::respondsToDidUnmuteVideo, &GADVideoControllerDelegate::videoControllerDidUnmuteVideo},
};

}  // namespace

GADVideoController::GADVideoController()
    : observers_(std::make_unique<GADObserverCollection>()),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.video-controller", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {}

std::shared_ptr<GADVideoController> GADVideoController::make() {
    // The constructor is private, so make_shared cannot be used. Shared ownership is required:
    // commands call shared_from_this() and the observers rely on weak_from_this().
    return std::shared_ptr<GADVideoController>(new GADVideoController());
}

void GADVideoController::setInternalVideoController(const std::shared_ptr<GADAdVideoController>& controller) {
    // Declared outside the block so that the old collection is destroyed after the swap has left
    // the lock queue, not while it runs there.
    std::unique_ptr<GADObserverCollection> previous;
    lockQueue_->sync([&] {
        previous = std::exchange(observers_, std::make_unique<GADObserverCollection>());
        internalVideoController_ = controller;
        // The new collection must already be in place, because registration adds to observers_. A
        // null controller leaves it empty, so no callbacks follow.
        if (controller) startObservingAdVideoController(controller);
    });
}

std::shared_ptr<GADAdVideoController> GADVideoController::internalVideoController() const {
    std::shared_ptr<GADAdVideoController> controller;
    // Copied out on the queue, so the caller owns a reference that stays valid even if the
    // controller is swapped right afterwards.
    lockQueue_->sync([&] { controller = internalVideoController_; });
    return controller;
}

void GADVideoController::startObservingAdVideoController(const std::shared_ptr<GADAdVideoController>& controller) {
    // This object owns the collection that holds the blocks; a strong capture would form a cycle
    // and keep it alive.
    std::weak_ptr<GADVideoController> weakSelf = weak_from_this();
    for (const DelegateCall& entry : kDelegateCalls) {
        observers_->addObserverForName(entry.notification, controller, platform::OperationQueue::mainQueue(),
                                       [weakSelf, &entry](const GADNotification&) {
                                           auto self = weakSelf.lock();
                                           auto delegate = self ? self->delegate() : nullptr;
                                           // Tested before logging, so that the log names only
                                           // callbacks the delegate really receives.
                                           if (!delegate || !((*delegate).*entry.responds)()) return;
                                           GADLogPublicAPICall(entry.description, nullptr);
                                           ((*delegate).*entry.call)(*self);
                                       });
    }
}

void GADVideoController::command(void (*send)(GADAdVideoController&)) {
    // The strong reference keeps this object alive until the queued block has run. `send` is a
    // plain function pointer, so only lambdas without captures fit; setMuted has to carry a value
    // and therefore queues its own block.
    auto self = shared_from_this();
    lockQueue_->async([self, send] {
        if (self->internalVideoController_) send(*self->internalVideoController_);
    });
}

void GADVideoController::play() {
    GADLogPublicAPICall("-[GADVideoController play]", nullptr);
    command([](GADAdVideoController& c) { c.play(); });
}

void GADVideoController::pause() {
    GADLogPublicAPICall("-[GADVideoController pause]", nullptr);
    command([](GADAdVideoController& c) { c.pause(); });
}

void GADVideoController::stop() {
    GADLogPublicAPICall("-[GADVideoController stop]", nullptr);
    command([](GADAdVideoController& c) { c.stop(); });
}

void GADVideoController::setMuted(bool muted) {
    GADLogPublicAPICall("-[GADVideoController setMuted:]", nullptr);
    auto self = shared_from_this();
    lockQueue_->async([self, muted] {
        if (self->internalVideoController_) self->internalVideoController_->mute(muted);
    });
}

bool GADVideoController::isMuted() const {
    bool muted = false;
    // Runs behind the commands already queued: after setMuted(true) on the same thread, mute(true)
    // has been passed on before the state is read. Without an inner controller the answer is
    // false.
    lockQueue_->sync([&] { muted = internalVideoController_ && internalVideoController_->isMuted(); });
    return muted;
}

bool GADVideoController::areCustomControlsEnabled() const {
    GADLogPublicAPICall("-[GADVideoController areCustomControlsEnabled]", nullptr);
    bool enabled = false;
    lockQueue_->sync([&] { enabled = internalVideoController_ && internalVideoController_->customControlsEnabled(); });
    return enabled;
}

bool GADVideoController::isClickToExpandEnabled() const {
    GADLogPublicAPICall("-[GADVideoController isClickToExpandEnabled]", nullptr);
    // The swap of the inner controller happens on the lock queue: take it from there.
    auto controller = internalVideoController();
    return controller && controller->clickToExpandEnabled();
}
