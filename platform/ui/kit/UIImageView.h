#pragma once
// A view showing an image; its intrinsic size is the image's size in points. Symbols and
// template images are drawn in the view's tint colour.

#include <memory>

#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

class UIImageView : public UIView {
public:
    explicit UIImageView(std::shared_ptr<UIImage> image = nullptr);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize) const override { return intrinsicContentSize(); }
    void tintColorDidChange() override { setNeedsDisplay(); }

private:
    std::shared_ptr<UIImage> image_;
};

}  // namespace platform
