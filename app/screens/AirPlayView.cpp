/*
 * Wraps the system route picker for the declarative view tree. makeUIView builds the picker and
 * stores it in the coordinator, and updateUIView finds it there to tint it again.
 */
#include "app/screens/AirPlayView.h"

namespace app {

namespace {

AirPlayView::Coordinator& coordinatorOf(std::shared_ptr<void>& coordinator) {
    // The slot is type-erased and the cast below is unchecked, so nothing but a Coordinator may
    // ever be stored in it.
    if (!coordinator) coordinator = std::make_shared<AirPlayView::Coordinator>();
    return *std::static_pointer_cast<AirPlayView::Coordinator>(coordinator);
}

}  // namespace

std::shared_ptr<platform::UIView> AirPlayView::makeUIView(std::shared_ptr<void>& coordinator) {
    auto picker = std::make_shared<platform::AVRoutePickerView>();
    coordinatorOf(coordinator).routePickerView = picker;
    const auto color = accentColor.value_or(platform::UIColor::systemBlue());
    picker->setActiveTintColor(color);
    picker->setTintColor(color);
    picker->setTransform(platform::CGAffineTransformMakeScale(kRoutePickerScale, kRoutePickerScale));
    return picker;
}

void AirPlayView::updateUIView(platform::UIView&, std::shared_ptr<void>& coordinator) {
    const auto color = accentColor.value_or(platform::UIColor::systemBlue());
    // If no picker was made yet, the coordinator is new, its pointer is null and no tint is
    // applied.
    if (auto& picker = coordinatorOf(coordinator).routePickerView) {
        picker->setActiveTintColor(color);
        picker->setTintColor(color);
    }
}

platform::declarative::View AirPlayView::view() const {
    return platform::declarative::RepresentableView<platform::UIView>(*this);
}

}  // namespace app
