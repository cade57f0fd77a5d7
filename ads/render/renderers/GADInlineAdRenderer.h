#pragma once
// The common part of the first-party renderers: the ad-load monitor, a renderer's only field,
// and the loading of the creative's HTML that ends in it.

#include <functional>
#include <memory>
#include <optional>

#include "ads/render/renderers/GADInlineRendererSupport.h"
#include "ads/request/render/GADAdRendering.h"

class GADAdLoadMonitor;

class GADInlineAdRenderer : public GADAdRendering {
protected:
    // A creative without HTML text (absent, or a number, a list, …) cannot be shown: the render
    // fails at once, on the main queue, instead of showing an empty page as a loaded ad. Returns
    // whether it failed.
    static bool failWithoutHTML(const GADInlineCreative& creative, const GADRenderCompletion& completion);
    // Loads the creative into the web ad view; `loaded` is called once with nothing when the page,
    // its assets and every delayed page load of the creative are done, else with the first error
    // (which then reaches `completion` with no ads). Main thread.
    void loadCreative(const std::shared_ptr<GADWebAdView>& webAdView, const GADInlineCreative& creative,
                      const GADRenderCompletion& completion, std::function<void()> loaded);

private:
    std::shared_ptr<GADAdLoadMonitor> adLoadMonitor_;
};
