#pragma once
// The audio route button: the system route picker, drawn 1.3 times its natural size and tinted
// with the station's accent colour (system blue without one) in its normal and active states.
// The coordinator keeps the picker so that a later colour re-tints the same picker.
// Main thread only.

#include <memory>
#include <optional>

#include "platform/ui/declarative/View.h"
#include "platform/ui/kit/AVRoutePickerView.h"

namespace app {

inline constexpr double kRoutePickerScale = 1.3;

struct AirPlayView {
    std::optional<platform::UIColor> accentColor;

    struct Coordinator {
        std::shared_ptr<platform::AVRoutePickerView> routePickerView;
    };

    std::shared_ptr<platform::UIView> makeUIView(std::shared_ptr<void>& coordinator);
    void updateUIView(platform::UIView& view, std::shared_ptr<void>& coordinator);

    platform::declarative::View view() const;
};

}  // namespace app
