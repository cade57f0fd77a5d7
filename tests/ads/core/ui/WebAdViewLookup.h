#pragma once
// The creative's web ad view, somewhere inside an ad's views: end-to-end tests reach the creative
// page through it.

#include <memory>
#include <vector>

#include "ads/render/web/GADWebAdView.h"

namespace adstest {

inline std::shared_ptr<GADWebAdView> webAdViewIn(const std::shared_ptr<platform::UIView>& view) {
    if (auto webAdView = std::dynamic_pointer_cast<GADWebAdView>(view)) return webAdView;
    for (const auto& subview : view ? view->subviews() : std::vector<std::shared_ptr<platform::UIView>>{}) {
        if (auto found = webAdViewIn(subview)) return found;
    }
    return nullptr;
}

}  // namespace adstest
