#pragma once
// A view whose background is an image repeated as a pattern from its top-left corner, each copy
// at the image's size in points: what a view whose background colour is made from a pattern
// image shows on the phone. It draws nothing without an image.

#include <memory>

#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

class UIPatternView : public UIView {
public:
    explicit UIPatternView(std::shared_ptr<UIImage> patternImage = nullptr);
    const std::shared_ptr<UIImage>& patternImage() const { return patternImage_; }
    void setPatternImage(std::shared_ptr<UIImage> image);

private:
    std::shared_ptr<UIImage> patternImage_;
};

}  // namespace platform
