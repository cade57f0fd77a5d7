/*
 * Keeps one player layer as a sublayer of the view. setUpWithPlayer stores the player first,
 * because resetPlayerLayer builds the layer from it, and then listens for the application becoming
 * active. The frame is set from the bounds both when a layer is built and on every layout pass.
 */
#include "ads/video/player/GADVideoPlayerView.h"

#include "ads/core/app/GADActiveStateObservers.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/video/AVPlayerLayer.h"

void GADVideoPlayerView::setUpWithPlayer(const std::shared_ptr<GADVideoPlayer>& player) {
    if (player == player_) return;
    player_ = player;
    resetPlayerLayer();
    // The view owns the observers, so a strong capture would keep it alive for good. The callback
    // reads player_ when it runs and so acts on the player current at that moment.
    std::weak_ptr<GADVideoPlayerView> weak = std::static_pointer_cast<GADVideoPlayerView>(shared_from_this());
    didActivateObservers_ = GADAddDidBecomeActiveObserver(
        std::static_pointer_cast<platform::UIView>(shared_from_this()), [weak](const GADNotification&) {
            auto self = weak.lock();
            if (self && self->player_ && self->player_->hasPlaybackEnded()) self->resetPlayerLayer();
        });
}

void GADVideoPlayerView::resetPlayerLayer() {
    // The new layer is obtained before the old one is removed, so a failure leaves the present
    // layer in place.
    auto layer = player_ ? player_->createPlayerLayer() : nullptr;
    if (!layer) {
        GADLogErrorEventWithFormat(player_ ? player_->context() : nullptr, "%@",
                                   "Couldn't render video. AVPlayer layer can't be created.");
        return;
    }
    if (playerLayer_) playerLayer_->removeFromSuperlayer();
    playerLayer_ = layer;
    setBackgroundColor(platform::UIColor::clear());
    playerLayer_->setVideoGravity(platform::video::AVLayerVideoGravity::ResizeAspect);
    playerLayer_->setFrame(bounds());
    this->layer()->addSublayer(playerLayer_);
}

void GADVideoPlayerView::layoutSubviews() {
    UIView::layoutSubviews();
    if (!playerLayer_) return;
    // The picture follows the view at once, without an implicit animation.
    platform::CATransaction::begin();
    platform::CATransaction::setAnimationDuration(0);
    platform::CATransaction::setDisableActions(true);
    playerLayer_->setFrame(bounds());
    platform::CATransaction::commit();
}
