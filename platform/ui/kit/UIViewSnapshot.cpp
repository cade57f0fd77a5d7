#include <map>

#include "platform/ui/animation/CALayerRenderer.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/window/EmbeddedWidget.h"

namespace platform {

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool afterUpdates) {
    if (afterUpdates) layoutIfNeeded();
    const double scale = UIScreen::mainScreen()->scale();
    // A web page never reaches its view's layer: the pixels its widget last drew stand in for the
    // layer's contents, so the snapshot holds the page at once, without waiting for it to draw.
    std::map<const CALayer*, std::shared_ptr<EmbeddedWidget>> widgets;
    for (auto& widget : EmbeddedWidget::all())
        if (auto view = widget->embeddedView()) widgets.emplace(view->layer().get(), std::move(widget));
    auto pixels = CALayerRenderInImage(*layer(), scale, [&widgets](const CALayer& layer) -> std::shared_ptr<const CGImage> {
        auto found = widgets.find(&layer);
        return found != widgets.end() ? found->second->drawnPixels() : nullptr;
    });
    if (!pixels) return nullptr;
    auto snapshot = std::make_shared<UIView>(CGRect{{0, 0}, bounds().size});
    snapshot->layer()->setContents(std::move(pixels));
    snapshot->layer()->setContentsScale(scale);
    return snapshot;
}

}  // namespace platform
