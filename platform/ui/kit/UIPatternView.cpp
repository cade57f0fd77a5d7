/*
 * Holds the pattern image, which may be null, and asks for a redraw whenever it is replaced.
 */
#include "platform/ui/kit/UIPatternView.h"

namespace platform {

UIPatternView::UIPatternView(std::shared_ptr<UIImage> patternImage) : patternImage_(std::move(patternImage)) {}

void UIPatternView::setPatternImage(std::shared_ptr<UIImage> image) {
    patternImage_ = std::move(image);
    setNeedsDisplay();
}

}  // namespace platform
