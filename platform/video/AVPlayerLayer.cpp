/*
 * Shows video frames through two nested sublayers: a clip layer that masks to the bounds and,
 * inside it, a picture layer whose contents are the current frame. Setting a player registers the
 * layer with it, and frames enter through showFrame. New frame sizes, gravity changes and layout
 * passes all end in placePicture, which works out the geometry afresh from the bounds.
 */
#include "platform/video/AVPlayerLayer.h"

#include <algorithm>

#include "platform/video/AVPlayer.h"

namespace platform::video {

std::string AVLayerVideoGravityName(AVLayerVideoGravity gravity) {
    switch (gravity) {
        case AVLayerVideoGravity::ResizeAspect: return "AVLayerVideoGravityResizeAspect";
        case AVLayerVideoGravity::ResizeAspectFill: return "AVLayerVideoGravityResizeAspectFill";
        case AVLayerVideoGravity::Resize: return "AVLayerVideoGravityResize";
    }
    return {};
}

// Places the picture again when the layer's size changes (the transaction's layout pass).
class AVPlayerLayer::Layout : public CALayerDelegate {
public:
    explicit Layout(AVPlayerLayer& layer) : layer_(layer) {}
    void layoutSublayersOfLayer(CALayer&) override { layer_.placePicture(); }

private:
    AVPlayerLayer& layer_;
};

AVPlayerLayer::AVPlayerLayer() : clip_(CALayer::layer()), picture_(CALayer::layer()) {
    clip_->setMasksToBounds(true);
    clip_->addSublayer(picture_);
    addSublayer(clip_);
}

std::shared_ptr<AVPlayerLayer> AVPlayerLayer::make(std::shared_ptr<AVPlayer> player) {
    auto layer = std::make_shared<AVPlayerLayer>();
    // Done here and not in the constructor because setPlayer calls shared_from_this, which needs a
    // shared_ptr to own the layer already.
    layer->layout_ = std::make_shared<Layout>(*layer);
    layer->setDelegate(layer->layout_);
    layer->setPlayer(std::move(player));
    return layer;
}

AVPlayerLayer::~AVPlayerLayer() {
    if (player_) player_->removeLayer(this);
}

void AVPlayerLayer::setPlayer(std::shared_ptr<AVPlayer> player) {
    if (player == player_) return;
    if (player_) player_->removeLayer(this);
    player_ = std::move(player);
    if (player_) player_->addLayer(std::static_pointer_cast<AVPlayerLayer>(shared_from_this()));
    else showFrame(nullptr);
}

void AVPlayerLayer::setVideoGravity(AVLayerVideoGravity gravity) {
    gravity_ = gravity;
    placePicture();
}

CGRect AVPlayerLayer::videoRect() const { return frame_ ? picture_->frame() : CGRect{}; }

void AVPlayerLayer::showFrame(std::shared_ptr<const CGImage> frame) {
    // The first frame and a clearing to null count as a size change; frames of equal size skip the
    // layout.
    const bool sizeChanged = !frame_ || !frame || frame_->width() != frame->width() || frame_->height() != frame->height();
    frame_ = std::move(frame);
    picture_->setContents(frame_);
    if (sizeChanged) placePicture();
}

void AVPlayerLayer::placePicture() {
    const CGRect box{{0, 0}, bounds().size};
    clip_->setFrame(box);
    if (!frame_ || box.size.width <= 0 || box.size.height <= 0) {
        picture_->setFrame(CGRect{});
        return;
    }
    const double width = double(frame_->width()), height = double(frame_->height());
    CGRect place = box;
    if (gravity_ != AVLayerVideoGravity::Resize) {
        const double sx = box.size.width / width, sy = box.size.height / height;
        // A 1600x900 frame in a 400x400 box gives sx 0.25 and sy 0.444. Fit takes 0.25: 400x225 at
        // y 87.5. Fill takes 0.444: about 711x400 at x -155.6, and the clip layer cuts the
        // overhang.
        const double scale = gravity_ == AVLayerVideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        place.size = CGSize{width * scale, height * scale};
        place.origin = CGPoint{(box.size.width - place.size.width) / 2, (box.size.height - place.size.height) / 2};
    }
    picture_->setFrame(place);
}

}  // namespace platform::video
