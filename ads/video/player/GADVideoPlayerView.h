#pragma once
// Shows a video player's picture inside a creative: a player layer that fills the view's bounds
// (aspect fit, clear background) and follows its size without animation. After a video has
// ended, coming back to the foreground rebuilds the layer. Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIView.h"

class GADVideoPlayer;
namespace platform::video {
class AVPlayerLayer;
}

class GADVideoPlayerView : public platform::UIView {
public:
    using UIView::UIView;

    // Nothing when `player` is the current one.
    void setUpWithPlayer(const std::shared_ptr<GADVideoPlayer>& player);
    void resetPlayerLayer();

    const std::shared_ptr<GADVideoPlayer>& player() const { return player_; }
    const std::shared_ptr<platform::video::AVPlayerLayer>& playerLayer() const { return playerLayer_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<GADVideoPlayer> player_;
    std::shared_ptr<platform::video::AVPlayerLayer> playerLayer_;
    std::shared_ptr<GADObserverCollection> didActivateObservers_;
};
