#pragma once
// Renders the SDK's own HTML banner configurations ("FirstPartyRendererBanner"): the creative's
// web ad view inside the swappable, sized and container views of a banner, with the monitors
// that make the creative work, attached in a fixed order; it answers once the page and its
// assets have loaded. One renderer serves one render.

#include <memory>

#include "ads/render/renderers/GADInlineAdRenderer.h"

inline constexpr const char* kGADInlineBannerAdRendererClassName = "GADInlineBannerAdRenderer";

class GADInlineBannerAdRenderer : public GADInlineAdRenderer {
public:
    static void registerClass();

    // Returns at once; the views and monitors are made in one block on the main queue.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;
};
