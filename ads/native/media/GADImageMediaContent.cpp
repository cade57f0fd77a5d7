/*
 * Shows a native ad's main image in an image view that is made once and reused, and answers size
 * and ratio from the same image. A replacement reaches the stored image and the view in one
 * main-queue block, so the two stay in step.
 */
#include "ads/native/media/GADImageMediaContent.h"

#include "ads/native/ad/GADNativeAdImage.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"

using namespace platform;

GADImageMediaContent::GADImageMediaContent(std::shared_ptr<GADNativeAdImage> mainImage) : mainImage_(std::move(mainImage)) {}

std::shared_ptr<UIView> GADImageMediaContent::mediaView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>(mainImage_ ? mainImage_->image() : nullptr);
        imageView_->setContentMode(UIViewContentMode::ScaleAspectFit);
    }
    return imageView_;
}

CGSize GADImageMediaContent::intrinsicContentSize() const {
    auto image = mainImage_ ? mainImage_->image() : nullptr;
    return image ? image->size() : CGSizeZero;
}

double GADImageMediaContent::aspectRatio() const { return mainImage_ ? mainImage_->aspectRatio() : 0; }

void GADImageMediaContent::setMainImage(std::shared_ptr<GADNativeAdImage> image) {
    // The block runs later even for a caller on the main thread, so mainImage() returns the old
    // image until then. If the content goes first, the new image is dropped.
    std::weak_ptr<GADImageMediaContent> weakSelf = std::static_pointer_cast<GADImageMediaContent>(shared_from_this());
    DispatchQueue::main()->async([weakSelf, image = std::move(image)] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->mainImage_ = image;
        // A null image empties the view. With no view made yet, mediaView() starts from the stored
        // image.
        if (self->imageView_) self->imageView_->setImage(image ? image->image() : nullptr);
    });
}
