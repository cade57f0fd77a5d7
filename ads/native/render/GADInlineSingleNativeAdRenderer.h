#pragma once
// The SDK's own renderer of one native ad: builds the internal native ad from the ad's native
// JSON, loads its icon, images, custom images, attribution icons and media (immersive video, HTML,
// or the native video page, falling back to the first image) in parallel, then its native ad page
// (shared under the ad's "ad_mid", else its own), attaches the ad's monitors and answers.
// One renderer renders one ad.
//
// Contract:
//  - The completion is called once: with the ad, or with the first error (a required asset that
//    failed, the page that did not load). A render that has failed goes no further.
//  - Downloads complete on the session's threads; the asset dictionary and the loaded-image
//    lists they write are guarded by one lock. The finish runs on the main thread.
//  - Completions of asynchronous steps hold the renderer weakly, and the renderer's owner keeps
//    it until it has answered.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/render/GADNativeRenderCompletion.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"

class GADAdMediaContent;
class GADEventContext;
class GADHTMLMediaContent;
class GADImmersiveVideoMediaContent;
class GADJSContext;
class GADMediaContentDisplaying;
class GADWebViewController;
class GADInternalNativeAd;
class GADNativeAdContext;
class GADSafeBrowsingMonitor;
class GADURLSession;

inline constexpr const char* kGADInlineSingleNativeAdRendererClassName = "GADInlineSingleNativeAdRenderer";

class GADInlineSingleNativeAdRenderer : public GADAdRendering {
public:
    static void registerClass();

    GADInlineSingleNativeAdRenderer();
    ~GADInlineSingleNativeAdRenderer() override;

    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;
    bool respondsToInvalidateAndCancel() const override { return true; }
    void invalidateAndCancel() override;

    bool isVideo() const;

private:
    void renderTextAssets();
    void renderIcon();
    void renderCustomAssets();
    void renderMuteAdInfo();
    void renderImages();
    void renderAttribution();
    void renderMediaContent();
    void renderImmersiveVideoMediaContent();
    void renderHTMLMediaContent(const platform::Value::Dictionary& HTMLConfiguration);
    void renderStandardMediaContent();
    void loadAdVerificationWebView();
    // Enters the asset group at once; the returned handler stores what the ad finally shows.
    std::function<void(std::optional<platform::Error>, std::shared_ptr<GADWebViewController>)>
    mediaContentLoadCompletionFallingBackToImage(std::shared_ptr<GADMediaContentDisplaying> content);
    void loadSingleImage(const std::shared_ptr<GADNativeAdImage>& image, const std::string& assetName);
    void loadImageArray(const GADNativeAdImages& images, GADNativeAdImages GADInlineSingleNativeAdRenderer::*loaded);
    void loadNativeAdContext();
    void finish(std::shared_ptr<GADNativeAdContext> context, std::optional<platform::Error> error);
    void attachMonitors(const std::shared_ptr<GADNativeAdContext>& context);
    void storeAsset(const std::string& key, std::any value);
    bool isRequired(const std::string& assetName) const;
    void reportError(platform::Error error);
    GADAdRenderingMetadata metadata() const;

    std::shared_ptr<GADURLSession> session_;
    platform::Value::Dictionary adConfiguration_;
    std::shared_ptr<GADEventContext> adContext_;
    std::shared_ptr<const GADServerTransaction> transaction_;
    std::unique_ptr<GADNativeRenderCompletion> completion_;
    bool disableImageLoading_ = false;
    GADNativeAdImages images_;
    std::shared_ptr<GADInternalNativeAd> internalNativeAd_;
    std::optional<std::set<std::string>> requiredAssets_;
    std::optional<platform::Value::Dictionary> attributionDictionary_;
    std::shared_ptr<GADSafeBrowsingMonitor> safeBrowsingMonitor_;
    // Main thread.
    std::shared_ptr<GADAdMediaContent> mediaContent_;
    std::shared_ptr<GADHTMLMediaContent> HTMLMediaContent_;
    std::shared_ptr<GADImmersiveVideoMediaContent> immersiveMediaContent_;
    std::shared_ptr<GADMediaContentDisplaying> renderedMediaContent_;
    std::shared_ptr<GADWebViewController> mediaContentWebViewController_;
    std::shared_ptr<GADWebViewController> adVerificationWebViewController_;
    std::shared_ptr<GADJSContext> adVerificationContext_;
    platform::DispatchGroup assetLoadingGroup_;

    // Written by download completions on the session's threads.
    std::mutex assetsLock_;
    GADNativeAdAssetDictionary assets_;
    GADNativeAdImages loadedImages_;      // in the order the downloads finished
    GADNativeAdImages attributionIcons_;  // likewise
};
