#include "app/screens/AirPlayView.h"

namespace app {

namespace {

AirPlayView::Coordinator& coordinatorOf(std::shared_ptr<void>& coordinator) {
    if (!coordinator) coordinator = std::make_shared<AirPlayView::Coordinator>();
    return *std::static_pointer_cast<AirPlayView::Coordinator>(coordinator);
}

// The layout sets the frame, alpha and transform of the view it is given; the picker sits
// inside this host, filling it, so that its own 1.3 scale stays as set.
class RoutePickerHost : public platform::UIView {
public:
    explicit RoutePickerHost(std::shared_ptr<platform::AVRoutePickerView> picker) : picker_(std::move(picker)) {}
    void layoutSubviews() override {
        const auto size = bounds().size;
        picker_->setBounds(platform::CGRectMake(0, 0, size.width, size.height));
        picker_->setCenter({size.width / 2, size.height / 2});
    }

private:
    std::shared_ptr<platform::AVRoutePickerView> picker_;
};

}  // namespace

std::shared_ptr<platform::UIView> AirPlayView::makeUIView(std::shared_ptr<void>& coordinator) {
    auto picker = std::make_shared<platform::AVRoutePickerView>();
    coordinatorOf(coordinator).routePickerView = picker;
    const auto color = accentColor.value_or(platform::UIColor::systemBlue());
    picker->setActiveTintColor(color);
    picker->setTintColor(color);
    picker->setTransform(platform::CGAffineTransformMakeScale(kRoutePickerScale, kRoutePickerScale));
    auto host = std::make_shared<RoutePickerHost>(picker);
    host->addSubview(picker);
    return host;
}

void AirPlayView::updateUIView(platform::UIView&, std::shared_ptr<void>& coordinator) {
    const auto color = accentColor.value_or(platform::UIColor::systemBlue());
    if (auto& picker = coordinatorOf(coordinator).routePickerView) {
        picker->setActiveTintColor(color);
        picker->setTintColor(color);
    }
}

platform::declarative::View AirPlayView::view() const {
    return platform::declarative::RepresentableView<platform::UIView>(*this);
}

}  // namespace app
