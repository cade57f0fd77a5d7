#pragma once
// A layer that shows a player's video: each decoded frame becomes the contents of a picture
// sublayer placed by the video gravity inside the layer's bounds (aspect fit, aspect fill,
// clipped to the bounds, or stretched), so the window paints it in place, and a new frame
// changes that sublayer alone. Until a frame arrives it shows nothing (isReadyForDisplay false).
//
// Main thread only.

#include <memory>
#include <string>

#include "platform/ui/animation/CALayer.h"

namespace platform::video {

class AVPlayer;

enum class AVLayerVideoGravity { ResizeAspect, ResizeAspectFill, Resize };
// "AVLayerVideoGravityResizeAspect", "AVLayerVideoGravityResizeAspectFill", "AVLayerVideoGravityResize".
std::string AVLayerVideoGravityName(AVLayerVideoGravity gravity);

class AVPlayerLayer : public CALayer {
public:
    static std::shared_ptr<AVPlayerLayer> make(std::shared_ptr<AVPlayer> player = nullptr);
    ~AVPlayerLayer() override;

    const std::shared_ptr<AVPlayer>& player() const { return player_; }
    void setPlayer(std::shared_ptr<AVPlayer> player);
    AVLayerVideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(AVLayerVideoGravity gravity);
    bool isReadyForDisplay() const { return static_cast<bool>(frame_); }
    // Where the picture lies in the layer's bounds (empty before the first frame).
    CGRect videoRect() const;

    AVPlayerLayer();

private:
    friend class AVPlayer;
    class Layout;
    void showFrame(std::shared_ptr<const CGImage> frame);
    void placePicture();

    std::shared_ptr<AVPlayer> player_;
    AVLayerVideoGravity gravity_ = AVLayerVideoGravity::ResizeAspect;
    std::shared_ptr<const CGImage> frame_;
    std::shared_ptr<CALayer> clip_;
    std::shared_ptr<CALayer> picture_;
    std::shared_ptr<Layout> layout_;
};

}  // namespace platform::video
