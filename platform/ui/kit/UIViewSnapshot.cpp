#include "platform/ui/animation/CALayerRenderer.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool afterUpdates) {
    if (afterUpdates) layoutIfNeeded();
    const double scale = UIScreen::mainScreen()->scale();
    auto pixels = CALayerRenderInImage(*layer(), scale);
    if (!pixels) return nullptr;
    auto snapshot = std::make_shared<UIView>(CGRect{{0, 0}, bounds().size});
    snapshot->layer()->setContents(std::move(pixels));
    snapshot->layer()->setContentsScale(scale);
    return snapshot;
}

}  // namespace platform
