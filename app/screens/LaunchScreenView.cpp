/*
 * Draws the launch image over a background and animates it through three state values. Appearing
 * starts the growth and the spin and schedules one delayed block that fades the image and clears
 * the launch flag.
 */
#include "app/screens/LaunchScreenView.h"

#include "app/screens/LaunchScreenConfig.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/declarative/Animation.h"

namespace app {

namespace ui = platform::declarative;

LaunchScreenView::LaunchScreenView()
    : isPresented_(ui::Binding<bool>::constant(true)), scale_(this, 1.0), opacity_(this, 1.0), rotation_(this, 0) {}

ui::View LaunchScreenView::body() {
    const auto& config = LaunchScreenConfig::shared();
    ui::View background = config.useBackgroundImage
                              ? ui::Image(kLaunchBackgroundImage).resizable().scaledToFill().ignoresSafeArea()
                              : ui::ColorView(config.backgroundColor).ignoresSafeArea();
    ui::View image = ui::Image(kLaunchImage)
                         .resizable()
                         .scaledToFit()
                         .frame(180, 180)
                         .scaleEffect(scale_.get())
                         .opacity(opacity_.get())
                         .rotationEffect(rotation_.get())
                         .accessibilityIdentifier(kLaunchImageIdentifier);
    return ui::ZStack({background, image}).onAppear([this] { startAnimation(); });
}

void LaunchScreenView::startAnimation() {
    ui::withAnimation(ui::Animation::easeInOut(0.7), [this] { scale_.set(1.1); });
    // Repeats without reversing; 360 degrees looks the same as 0, so the restart is not visible.
    ui::withAnimation(ui::Animation::linear(2.0).repeatForever(false), [this] { rotation_.set(360); });
    auto scale = scale_;
    auto opacity = opacity_;
    auto isPresented = isPresented_;
    // The block captures handles and not `this`, because the component may be gone when it runs.
    platform::DispatchQueue::main()->after(kLaunchHoldSeconds, [scale, opacity, isPresented]() mutable {
        ui::withAnimation(ui::Animation::easeOut(kLaunchFadeSeconds), [&] {
            scale.set(1.2);
            opacity.set(0);
            // The flag is cleared as the fade starts, not when it ends, and inside the same
            // animation, so the change it causes is animated over the same time.
            isPresented.set(false);
        });
    });
}

}  // namespace app
