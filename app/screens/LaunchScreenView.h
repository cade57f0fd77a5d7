#pragma once
// The animated launch overlay: a full-screen background and the launch image, which grows a
// little and spins; 1.8 s after it appears it fades out over 0.6 s and clears the App's launch
// flag through its binding. The fade-out holds copies of the state handles and the binding, so
// it runs even when the view value has been made again in between.
// Main thread only.

#include "platform/ui/declarative/State.h"
#include "platform/ui/declarative/View.h"

namespace app {

inline constexpr double kLaunchHoldSeconds = 1.8;
inline constexpr double kLaunchFadeSeconds = 0.6;
inline constexpr const char* kLaunchBackgroundImage = "LaunchBackground";
inline constexpr const char* kLaunchImage = "LaunchImage";
inline constexpr const char* kLaunchImageIdentifier = "LaunchImage";

class LaunchScreenView : public platform::declarative::Component {
public:
    LaunchScreenView();

    void setIsPresented(platform::declarative::Binding<bool> isPresented) { isPresented_ = std::move(isPresented); }
    platform::declarative::View body() override;
    void startAnimation();

    double scale() const { return scale_.get(); }
    double opacity() const { return opacity_.get(); }
    double rotation() const { return rotation_.get(); }

private:
    platform::declarative::Binding<bool> isPresented_;
    platform::declarative::State<double> scale_;
    platform::declarative::State<double> opacity_;
    platform::declarative::State<double> rotation_;
};

}  // namespace app
