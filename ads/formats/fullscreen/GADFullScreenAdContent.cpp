/*
 * Holds the state of one loaded full-screen ad and hands it out by copy under one mutex, so
 * readers on other threads see whole values. Two references can hold the ad controller:
 * nilOutAdController drops the main one, and the copy taken by startDelayPageClose keeps the
 * object alive until endDelayPageClose. The format and the consent form fields stay outside the
 * lock, since they are set only while the content is being made.
 */
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"

#include "ads/core/app/GADApplication.h"
#include "platform/core/DispatchQueue.h"

GADFullScreenAdContent::GADFullScreenAdContent(std::shared_ptr<GADEventContext> context, int64_t adFormat,
                                               std::shared_ptr<GADAdPresenting> adController)
    : GADAdContent(std::move(context)), adFormat_(adFormat), adController_(std::move(adController)) {}

std::shared_ptr<GADFullScreenAdContent> GADFullScreenAdContent::makeConsentForm(
    int64_t consentIdentifier, std::shared_ptr<GADEventContext> context, std::shared_ptr<GADAdPresenting> adController) {
    auto content = std::make_shared<GADFullScreenAdContent>(std::move(context), GADAdFormatInterstitial,
                                                            std::move(adController));
    content->isConsentForm_ = true;
    content->consentIdentifier_ = consentIdentifier;
    return content;
}

GADFullScreenAdContent::~GADFullScreenAdContent() {
    // The controller owns views, which belong to the main thread.
    auto controller = std::move(adController_);
    auto copy = std::move(adControllerCopy_);
    // Off the main thread both references move into a main-queue block, so their release, and the
    // view teardown it may cause, happens there. On the main thread they go at the end of this
    // scope.
    if ((controller || copy) && !platform::DispatchQueue::isMainThread()) {
        platform::DispatchQueue::main()->async([controller = std::move(controller), copy = std::move(copy)] {});
    }
}

bool GADFullScreenAdContent::isOutdatedConsentForm() const {
    // A form made with identifier 3 is outdated once the application reports 4; content that is
    // not a consent form is never outdated.
    return isConsentForm_ && consentIdentifier_ != GADApplication::sharedInstance()->consentFormActionIdentifier();
}

std::shared_ptr<GADAdPresenting> GADFullScreenAdContent::adController() const {
    std::lock_guard guard(lock_);
    return adController_;
}

void GADFullScreenAdContent::nilOutAdController() {
    nilOutMonitors();
    // Declared before the guard and so destroyed after it: if this was the last reference, the
    // controller's destructor runs with the lock already released.
    std::shared_ptr<GADAdPresenting> dropped;
    std::lock_guard guard(lock_);
    dropped = std::move(adController_);
    adController_.reset();
}

void GADFullScreenAdContent::startDelayPageClose() {
    GADAdContent::startDelayPageClose();
    std::lock_guard guard(lock_);
    // Must run before nilOutAdController, or the copy is null and keeps nothing alive.
    adControllerCopy_ = adController_;
}

void GADFullScreenAdContent::endDelayPageClose() {
    GADAdContent::endDelayPageClose();
    std::lock_guard guard(lock_);
    adControllerCopy_.reset();
}

std::shared_ptr<GADAdReward> GADFullScreenAdContent::reward() const {
    std::lock_guard guard(lock_);
    return reward_;
}

void GADFullScreenAdContent::setReward(std::shared_ptr<GADAdReward> reward) {
    std::lock_guard guard(lock_);
    reward_ = std::move(reward);
}

platform::Value::Dictionary GADFullScreenAdContent::adMetadata() const {
    std::lock_guard guard(lock_);
    return adMetadata_;
}

void GADFullScreenAdContent::setAdMetadata(platform::Value::Dictionary metadata) {
    std::lock_guard guard(lock_);
    adMetadata_ = std::move(metadata);
}

std::optional<GADServerSideVerificationOptions> GADFullScreenAdContent::serverSideVerificationOptions() const {
    std::lock_guard guard(lock_);
    return serverSideVerificationOptions_;
}

void GADFullScreenAdContent::setServerSideVerificationOptions(std::optional<GADServerSideVerificationOptions> options) {
    std::lock_guard guard(lock_);
    serverSideVerificationOptions_ = std::move(options);
}
