#pragma once
// The creative's web ad view, somewhere inside an ad's views: end-to-end tests reach the creative
// page through it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/web/WKWebView.h"

namespace adstest {

inline std::shared_ptr<GADWebAdView> webAdViewIn(const std::shared_ptr<platform::UIView>& view) {
    if (auto webAdView = std::dynamic_pointer_cast<GADWebAdView>(view)) return webAdView;
    for (const auto& subview : view ? view->subviews() : std::vector<std::shared_ptr<platform::UIView>>{}) {
        if (auto found = webAdViewIn(subview)) return found;
    }
    return nullptr;
}

// The value of `expression` in the creative's page, read again until `until` holds or the wait
// ends; the last reading (null for a failed script).
inline platform::Value pageValueUntil(const std::shared_ptr<GADWebAdView>& view, const std::string& expression,
                                      const std::function<bool(const platform::Value&)>& until) {
    platform::Value last;
    if (!view) return last;
    waitUntil([&] {
        // Shared with the completion, which may come after a wait that ended.
        auto answer = std::make_shared<std::optional<platform::Value>>();
        view->webViewController()->webView()->evaluateJavaScript(
            expression, [answer](platform::Result<platform::Value> result) {
                *answer = result ? result.value() : platform::Value();
            });
        waitUntil([&] { return answer->has_value(); });
        last = answer->value_or(platform::Value());
        return until(last);
    });
    return last;
}

}  // namespace adstest
