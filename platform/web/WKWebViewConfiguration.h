#pragma once
// The configuration a web view is made with. A value: copying it shares the user content
// controller, the process pool and the website data store, as the phone's copies do.
//
// Settings without a counterpart in the engine here (data detectors, AirPlay, inline playback,
// incremental rendering, content mode, inactive scheduling) are stored and read back unchanged;
// they do not change how pages run. mediaTypesRequiringUserActionForPlayback maps to the engine's
// "media playback requires a user gesture" (any bit set) and its autoplay policy: none set, media
// may start on its own; audio alone, silent media may; a video bit, no media may (the engine does
// not tell video from audio there).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/web/WKPreferences.h"
#include "platform/web/WKProcessPool.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKWebsiteDataStore.h"
#include "platform/web/WKWebpagePreferences.h"

namespace platform {

// Bit masks as the phone defines them.
enum WKAudiovisualMediaTypes : uint64_t {
    WKAudiovisualMediaTypeNone = 0,
    WKAudiovisualMediaTypeAudio = 1 << 0,
    WKAudiovisualMediaTypeVideo = 1 << 1,
    WKAudiovisualMediaTypeAll = UINT64_MAX,
};
enum WKDataDetectorTypes : uint64_t {
    WKDataDetectorTypeNone = 0,
    WKDataDetectorTypeAll = UINT64_MAX,
};

class WKWebViewConfiguration {
public:
    // A fresh user content controller and the shared process pool.
    WKWebViewConfiguration();

    const std::shared_ptr<WKUserContentController>& userContentController() const { return userContentController_; }
    void setUserContentController(std::shared_ptr<WKUserContentController> controller);
    const std::shared_ptr<WKProcessPool>& processPool() const { return processPool_; }
    void setProcessPool(std::shared_ptr<WKProcessPool> pool);

    // The default store unless another is set (nullptr: the default again).
    std::shared_ptr<WKWebsiteDataStore> websiteDataStore() const;
    void setWebsiteDataStore(std::shared_ptr<WKWebsiteDataStore> store) { websiteDataStore_ = std::move(store); }

    WKPreferences& preferences() { return preferences_; }
    const WKPreferences& preferences() const { return preferences_; }
    WKWebpagePreferences& defaultWebpagePreferences() { return webpagePreferences_; }
    const WKWebpagePreferences& defaultWebpagePreferences() const { return webpagePreferences_; }

    bool suppressesIncrementalRendering = false;
    bool allowsInlineMediaPlayback = false;
    bool allowsAirPlayForMediaPlayback = true;
    uint64_t mediaTypesRequiringUserActionForPlayback = WKAudiovisualMediaTypeAll;
    uint64_t dataDetectorTypes = WKDataDetectorTypeNone;
    // Views whose configurations name the same group share one web process: pages that need not
    // be isolated from each other then cost one process, not one each, and end together. Empty: a
    // process of the view's own.
    std::string webProcessGroup;

    // The pool shared by default, made once for the process.
    static const std::shared_ptr<WKProcessPool>& sharedProcessPool();

private:
    std::shared_ptr<WKUserContentController> userContentController_;
    std::shared_ptr<WKProcessPool> processPool_;
    std::shared_ptr<WKWebsiteDataStore> websiteDataStore_;
    WKPreferences preferences_;
    WKWebpagePreferences webpagePreferences_;
};

}  // namespace platform
