#pragma once
// Renders the SDK's own HTML interstitial configurations ("FirstPartyRendererInterstitial"): the
// creative's web ad view in a full-screen view controller configured from the ad configuration,
// presented through an ad presenter, with its monitors attached in a fixed order; it answers
// with the full-screen content once the page and its assets have loaded. One renderer serves one
// render.

#include <memory>

#include "ads/render/renderers/GADInlineAdRenderer.h"

inline constexpr const char* kGADInlineInterstitialAdRendererClassName = "GADInlineInterstitialAdRenderer";

class GADInlineInterstitialAdRenderer : public GADInlineAdRenderer {
public:
    static void registerClass();

    // Returns at once; the views and monitors are made in one block on the main queue.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;
};
