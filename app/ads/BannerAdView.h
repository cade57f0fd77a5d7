#pragma once
// The banner slot of the main screen. With ads disabled (this build) it is an empty view of the
// standard 320 x 50 size: no ad unit, no delegate, no request.
// Main thread only.

#include <memory>
#include <string>

#include "platform/ui/declarative/View.h"

namespace app {

struct BannerAdView {
    std::string adUnitID;

    std::shared_ptr<platform::UIView> makeUIView(std::shared_ptr<void>& coordinator);
    // A new ad unit does not reload the banner.
    void updateUIView(platform::UIView& view, std::shared_ptr<void>& coordinator);

    // The representable as a declarative view.
    platform::declarative::View view() const;
};

inline constexpr const char* kBannerIdentifier = "Banner";

}  // namespace app
