/*
 * Passes application commands to the creative's page and keeps the state reported for it. The
 * commands are small dictionaries that all go through sendCommand to the main queue. The playback
 * and muted setters store a value and post a notification only if it changed, while the time and
 * duration setters just store on the serial lock queue. Commands and context both depend on the
 * weakly held message source: once it is gone, commands are dropped and the context is null.
 */
#include "ads/video/controller/GADAdVideoController.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/video/controller/GADVideoMetadataMonitor.h"
#include "ads/video/controller/GADVideoOptions.h"
#include "platform/core/DispatchQueue.h"

using platform::Value;

GADAdVideoController::GADAdVideoController()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.ad-video-controller", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInitiated)) {}

std::shared_ptr<GADAdVideoController> GADAdVideoController::make(const std::shared_ptr<platform::Object>& messageSource) {
    std::shared_ptr<GADAdVideoController> controller(new GADAdVideoController());
    controller->messageSource_ = messageSource;
    // Done here and not in the constructor because the monitor is given a shared_ptr to the
    // controller, which does not exist until construction has finished.
    controller->metadataMonitor_ = GADVideoMetadataMonitor::make(messageSource, controller);
    return controller;
}

void GADAdVideoController::sendCommand(Value::Dictionary command) {
    // The task captures the source and not the controller, so a command already sent still reaches
    // the page if the controller is destroyed first.
    std::weak_ptr<platform::Object> weakSource = messageSource_;
    platform::DispatchQueue::main()->async([weakSource, command = std::move(command)] {
        // Resolved when the task runs; a source that is gone or cannot evaluate scripts gives
        // null, and the command is silently dropped.
        if (auto page = std::dynamic_pointer_cast<GADJavascriptEvaluating>(weakSource.lock())) {
            page->asyncEvaluateFunction("pubVideoCmd", command);
        }
    });
}

void GADAdVideoController::play() { sendCommand({{"action", Value("play")}}); }
void GADAdVideoController::pause() { sendCommand({{"action", Value("pause")}}); }
void GADAdVideoController::stop() { sendCommand({{"action", Value("stop")}}); }
void GADAdVideoController::mute(bool muted) { sendCommand({{"action", Value(muted ? "mute" : "unmute")}}); }

void GADAdVideoController::setInitialStateWithConfigurations(const std::optional<Value::Dictionary>& configurations) {
    if (!configurations) return;
    const GADVideoOptions options(*configurations);
    // The requests are stored before the command is queued, so customControlsEnabled and
    // clickToExpandEnabled take them into account without waiting for the page.
    customControlsRequested_ = options.customControlsRequested();
    clickToExpandRequested_ = options.clickToExpandRequested();
    sendCommand({{"action", Value("initialState")},
                 {"muteStart", Value(options.startMuted())},
                 {"customControlsRequested", Value(customControlsRequested_.load())},
                 {"clickToExpandRequested", Value(clickToExpandRequested_.load())}});
}

std::shared_ptr<GADAdVideoController> GADAdVideoController::self() {
    return std::static_pointer_cast<GADAdVideoController>(shared_from_this());
}

void GADAdVideoController::post(const char* name) { GADPostNotification(name, shared_from_this()); }

void GADAdVideoController::setVideoPlaybackState(int64_t state) {
    // The exchange stores and compares in one atomic step, so a repeated state posts nothing even
    // when two threads report it together. Example: 1 followed by 1 posts play once, while 1
    // followed by 2 posts it twice. States outside 1 to 4 are stored without a notification.
    if (videoPlaybackState_.exchange(state) == state) return;
    switch (state) {
        case 1:
        case 2: post(kGADVideoPlayDidNotification); break;
        case 3: post(kGADVideoPauseDidNotification); break;
        case 4: post(kGADVideoEndedDidNotification); break;
        default: break;
    }
}

void GADAdVideoController::setVideoMuted(bool muted) {
    // The change is decided on the lock queue but posted after leaving it, so an observer that
    // calls isMuted does not wait on a queue held by this method.
    const char* notice = nullptr;
    lockQueue_->sync([&] {
        if (muted == videoMuted_) return;
        videoMuted_ = muted;
        notice = muted ? kGADVideoMutedDidNotification : kGADVideoUnmutedDidNotification;
    });
    if (notice) post(notice);
}

// Unlike setVideoMuted, this posts no notification and returns before the write. isMuted called
// next on the same thread waits for the write, while videoMuted reads the atomic directly and may
// still give the old value.
void GADAdVideoController::setIsMuted(bool muted) {
    auto self = this->self();
    lockQueue_->async([self, muted] { self->videoMuted_ = muted; });
}

bool GADAdVideoController::isMuted() const {
    bool muted = false;
    lockQueue_->sync([&] { muted = videoMuted_; });
    return muted;
}

void GADAdVideoController::setCurrentTime(double seconds) {
    auto self = this->self();
    // The strong capture keeps the controller alive until the write is done. The field is a plain
    // double, so it must be touched only on this queue.
    lockQueue_->async([self, seconds] { self->currentTime_ = seconds; });
}

double GADAdVideoController::currentTime() const {
    double value = 0;
    lockQueue_->sync([&] { value = currentTime_; });
    return value;
}

void GADAdVideoController::setDuration(double seconds) {
    auto self = this->self();
    lockQueue_->async([self, seconds] { self->duration_ = seconds; });
}

double GADAdVideoController::duration() const {
    double value = 0;
    lockQueue_->sync([&] { value = duration_; });
    return value;
}

bool GADAdVideoController::customControlsEnabled() const { return customControlsAllowed_ && customControlsRequested_; }

bool GADAdVideoController::clickToExpandEnabled() const {
    // Custom controls take precedence: if both features are allowed and requested, only custom
    // controls are enabled.
    return !customControlsEnabled() && clickToExpandRequested_ && clickToExpandAllowed_;
}

std::shared_ptr<GADEventContext> GADAdVideoController::context() const {
    // Null when the source is gone or does not provide a context, so callers have to handle null.
    auto source = std::dynamic_pointer_cast<GADEventContextSource>(messageSource_.lock());
    return source ? source->context() : nullptr;
}
