#pragma once
// A render completion that answers once: renders of native ads report from several threads
// (asset downloads, the page's load), and the first report is the render's answer. Later
// reports are dropped. Safe from any thread.

#include <atomic>
#include <memory>

#include "ads/request/render/GADAdRendering.h"

class GADNativeRenderCompletion {
public:
    explicit GADNativeRenderCompletion(GADRenderCompletion completion) : completion_(std::move(completion)) {}

    // The first call passes its answer on and returns true; later calls do nothing.
    bool report(std::optional<GADAds> ads, std::optional<GADErrors> errors, GADAdRenderingMetadata metadata);
    bool reportError(platform::Error error, GADAdRenderingMetadata metadata);
    bool hasReported() const { return reported_.load(); }

private:
    std::atomic<bool> reported_{false};
    GADRenderCompletion completion_;
};

// The network class the SDK's own native renderers report.
inline constexpr const char* kGADNativeRendererAdNetworkClassName = "GADMAdapterZivireVoRovAds";
