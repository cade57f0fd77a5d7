/*
 * Builds one native ad from its configuration, collecting assets first and wiring up the ad
 * afterwards. The render steps store plain assets at once and start downloads and web pages for
 * the rest, each of which holds the asset loading group open until it answers. When the group
 * empties, loadNativeAdContext loads the native ad page on the main queue, and finish checks the
 * required assets, fills the ad, attaches its monitors and reports it. Assets sit in a map of
 * type-erased values behind a lock, since downloads can answer on other threads. A required asset
 * that fails reports its error early, and the later stages then stop.
 */
#include "ads/native/render/GADInlineSingleNativeAdRenderer.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/util/GADJSON.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "ads/measure/activeview/GADActiveViewMonitor.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/safebrowsing/GADSafeBrowsingMonitor.h"
#include "ads/measure/verification/GADAdVerificationNativeMonitor.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/media/GADImageMediaContent.h"
#include "ads/native/media/GADImmersiveVideoMediaContent.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/tracking/GADNativeAdViewMonitor.h"
#include "ads/native/tracking/GADNativeClickConfirmingViewMonitor.h"
#include "ads/video/media/GADAdMediaContent.h"
#include "ads/video/media/GADHTMLMediaContent.h"
#include "ads/native/render/GADNativeWatermarkView.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/overlay/GADOverlayView.h"
#include "ads/render/web/GADJSContext.h"
#include "ads/render/web/GADWebViewConfiguration.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADConfigurationValues.h"
#include "ads/request/render/GADDecimalNumber.h"
#include "ads/request/render/GADFetchURLData.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/ui/kit/UIImage.h"

using platform::Value;

namespace {

constexpr const char* kRequiredAssetFailure = "Failed to load required asset due to error: %@";
constexpr const char* kRequiredAssetMissing = "Failed to load required asset.";

std::shared_ptr<GADURLSession> makeImageSession() {
    auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
    // Limits how long a whole image transfer may take, and with it how long a slow image can hold
    // back the rest of the render.
    configuration.timeoutIntervalForResource =
        GADSettings::sharedInstance()->doubleForKey("native_image_asset_load_timeout_interval");
    return GADURLSession::make(configuration);
}

// Null for a missing key, so callers need one test before they use the dictionary.
const Value::Dictionary* dictionaryAt(const Value::Dictionary& dictionary, std::string_view key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : it->second.asDictionary();
}

// Also takes a null dictionary, which lets callers chain it after a lookup that may have failed.
const Value::Array* arrayAt(const Value::Dictionary* dictionary, std::string_view key) {
    if (!dictionary) return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : it->second.asArray();
}

}  // namespace

void GADInlineSingleNativeAdRenderer::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<GADInlineSingleNativeAdRenderer>(
            kGADInlineSingleNativeAdRendererClassName);
    });
}

// Every renderer has its own session, so cancelling one render leaves the image downloads of
// others running.
GADInlineSingleNativeAdRenderer::GADInlineSingleNativeAdRenderer() : session_(makeImageSession()) {}

GADInlineSingleNativeAdRenderer::~GADInlineSingleNativeAdRenderer() {
    // Web views end on the main thread.
    if (mediaContentWebViewController_ || adVerificationWebViewController_ || adVerificationContext_) {
        // The empty block does no work itself: moving the members into it makes their release
        // happen on the main queue, wherever this destructor runs.
        platform::DispatchQueue::main()->async([media = std::move(mediaContentWebViewController_),
                                                verification = std::move(adVerificationWebViewController_),
                                                context = std::move(adVerificationContext_)] {});
    }
    if (session_) session_->invalidateAndCancel();
}

void GADInlineSingleNativeAdRenderer::invalidateAndCancel() {
    // Stops image transfers only; media and verification pages are not touched here.
    if (session_) session_->invalidateAndCancel();
}

// The presence of the dictionary decides, so an empty "video": {} also makes this a video ad.
bool GADInlineSingleNativeAdRenderer::isVideo() const { return dictionaryAt(adConfiguration_, "video") != nullptr; }

GADAdRenderingMetadata GADInlineSingleNativeAdRenderer::metadata() const {
    return GADAdRenderingMetadata{kGADNativeRendererAdNetworkClassName, nullptr};
}

void GADInlineSingleNativeAdRenderer::reportError(platform::Error error) { completion_->reportError(std::move(error), metadata()); }

bool GADInlineSingleNativeAdRenderer::isRequired(const std::string& assetName) const {
    // Without a "required_assets" list nothing is required, and asset failures then do not fail
    // the render through this check.
    return requiredAssets_ && requiredAssets_->count(assetName);
}

// The last write for a key wins, which renderTextAssets uses to replace the headline. The value
// keeps its exact type, so a reader must cast to that same type: finish, for one, asks for
// GADNativeAdImages.
void GADInlineSingleNativeAdRenderer::storeAsset(const std::string& key, std::any value) {
    std::lock_guard<std::mutex> guard(assetsLock_);
    assets_[key] = std::move(value);
}

void GADInlineSingleNativeAdRenderer::renderWithServerTransaction(
    const std::shared_ptr<const GADServerTransaction>& transaction, const Value::Dictionary& adConfiguration,
    GADRenderCompletion completionHandler) {
    // Set before any step below, since those steps can report an error through it.
    completion_ = std::make_unique<GADNativeRenderCompletion>(std::move(completionHandler));
    adConfiguration_ = adConfiguration;
    transaction_ = transaction;
    auto request = transaction ? transaction->renderingRequest() : nullptr;
    // Work for this ad is recorded under its own child context, below the request's context or,
    // without a request, below the root.
    adContext_ = GADEventContext::make(request ? request->context() : GADEventContext::rootContext(), "ad");

    const Value::Dictionary nativeOptions = GADConfigurationDictionary(GADConfigurationDictionary(adConfiguration_, "options"), "native");
    auto serverRequest = transaction ? transaction->serverRequest() : nullptr;
    auto provider = serverRequest && serverRequest->targeting() ? serverRequest->targeting()->rootViewControllerProvider() : nullptr;
    // Made before its assets, because the media content and the verification notifications below
    // already need the ad object. It is filled in later, by finish.
    internalNativeAd_ = std::make_shared<GADInternalNativeAd>(
        adContext_, GADInternalNativeAd::adTypeFromSingleNativeAdConfiguration(adConfiguration_),
        GADNativeAdFeatures(adConfiguration_, nativeOptions), provider);

    disableImageLoading_ = GADConfigurationBool(nativeOptions, "disable_image_loading");
    // Read before the render steps, whose download callbacks look up names in this set.
    if (auto required = GADConfigurationStrings(adConfiguration_, "required_assets")) {
        requiredAssets_ = std::set<std::string>(required->begin(), required->end());
    }
    if (transaction) {
        safeBrowsingMonitor_ =
            GADSafeBrowsingMonitor::make(*transaction, GADURLWithString(GADConfigurationString(adConfiguration_, "ad_base_url")),
                                         adContext_, GADConfigurationDictionary(adConfiguration_, "safe_browsing"));
    }

    renderTextAssets();
    renderIcon();
    renderCustomAssets();
    renderMuteAdInfo();
    // Must come before renderMediaContent, which uses the first entry of images_ as the fallback
    // when the media fails to load.
    renderImages();
    renderMediaContent();
    loadAdVerificationWebView();
    renderAttribution();

    // The renderer stays alive until its page has loaded and it has answered.
    auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(shared_from_this());
    // Registered after the steps above have entered the group for their downloads, so an early
    // answer does not start the page load while later steps are still being set up.
    assetLoadingGroup_.notify(platform::DispatchQueue::main(), [self] { self->loadNativeAdContext(); });
}

void GADInlineSingleNativeAdRenderer::renderTextAssets() {
    for (const char* key : {kGADNativeAssetHeadline, kGADNativeAssetCallToAction, kGADNativeAssetBody,
                            kGADNativeAssetStore, kGADNativeAssetPrice, kGADNativeAssetAdvertiser}) {
        if (auto text = GADConfigurationString(adConfiguration_, key)) storeAsset(key, *text);
    }
    // A rating of another kind, such as the text "4.5", is skipped; the number 4.5 is stored as a
    // decimal number.
    if (auto rating = adConfiguration_.find("rating"); rating != adConfiguration_.end() && rating->second.isNumber()) {
        storeAsset(kGADNativeAssetStarRating, GADDecimalNumber::fromDouble(rating->second.doubleValue()));
    }
    auto headline = GADConfigurationString(adConfiguration_, kGADNativeAssetHeadline);
    if (headline && GADConfigurationBool(adConfiguration_, "render_test_label") &&
        GADSettings::sharedInstance()->boolForKey("gads:nativeTestAdLabel:enabled")) {
        const std::string label = GADConfigurationString(adConfiguration_, "test_label_text").value_or("Test mode");
        // Replaces the plain headline stored above. With the default label, "Blue shoes" becomes
        // "Test mode: Blue shoes"; an ad without a headline gets no label.
        storeAsset(kGADNativeAssetHeadline, GADStringWithFormat("%@: %@", label, *headline));
    }
}

void GADInlineSingleNativeAdRenderer::renderIcon() {
    const Value::Dictionary* icon = dictionaryAt(adConfiguration_, kGADNativeAssetIcon);
    auto image = icon ? GADNativeAdImage::fromDictionary(*icon) : nullptr;
    if (!image) return;
    // The stored pointer and the download share one image object, so the picture appears in the
    // asset once it is set, with no second store.
    storeAsset(kGADNativeAssetIcon, image);
    loadSingleImage(image, kGADNativeAssetIcon);
}

void GADInlineSingleNativeAdRenderer::renderCustomAssets() {
    GADNativeCustomAssets customAssets;
    std::vector<std::pair<std::shared_ptr<GADNativeAdImage>, std::string>> toLoad;
    if (const Value::Array* entries = arrayAt(&adConfiguration_, "custom_assets")) {
        for (const Value& entry : *entries) {
            const Value::Dictionary* asset = entry.asDictionary();
            if (!asset) continue;
            const auto name = GADConfigurationString(*asset, "name");
            const auto type = GADConfigurationString(*asset, "type");
            // An entry needs both a name and a type; a faulty one is skipped and the rest of the
            // list still counts.
            if (!name || name->empty() || !type || type->empty()) continue;
            if (*type == "string") {
                if (auto text = GADConfigurationString(*asset, "string_value")) customAssets[*name] = *text;
            } else if (*type == "image") {
                const Value::Dictionary* imageValue = dictionaryAt(*asset, "image_value");
                auto image = imageValue ? GADNativeAdImage::fromDictionary(*imageValue) : nullptr;
                if (!image) continue;
                // With two usable entries of the same name the map keeps the later one.
                customAssets[*name] = image;
                toLoad.emplace_back(image, *name);
            }
        }
    }
    // Stored even when empty, and before the downloads start; the map holds the same image objects
    // that the downloads fill in.
    storeAsset(kGADNativeAssetCustomAssets, std::move(customAssets));
    // The custom name doubles as the asset name, so "required_assets" can list a custom image by
    // its own name.
    for (const auto& [image, name] : toLoad) loadSingleImage(image, name);
}

void GADInlineSingleNativeAdRenderer::renderMuteAdInfo() {
    const Value::Dictionary* mute = dictionaryAt(adConfiguration_, "mute");
    if (!mute) return;
    const Value::Array* reasonsArray = arrayAt(mute, "reasons");
    auto reasons = reasonsArray ? GADMuteThisAdReasonsFromArray(*reasonsArray) : std::nullopt;
    const Value::Dictionary* defaultReason = dictionaryAt(*mute, "default_reason");
    auto url = defaultReason ? GADURLWithString(GADConfigurationString(*defaultReason, "ping_url")) : std::nullopt;
    // Reasons and ping URL are stored together or not at all, so a reader that finds one can count
    // on the other.
    if (!reasons || !url) return;
    storeAsset(kGADNativeAssetMuteReasons, std::move(*reasons));
    storeAsset(kGADNativeAssetMuteURL, std::move(*url));
}

void GADInlineSingleNativeAdRenderer::renderImages() {
    const Value::Array* entries = arrayAt(&adConfiguration_, kGADNativeAssetImages);
    images_ = entries ? GADNativeAdImagesFromDictionaries(*entries).value_or(GADNativeAdImages{}) : GADNativeAdImages{};
    // With loading off, the listed images become the asset as they are, without downloaded
    // pictures. Otherwise finish stores the asset, since loadedImages_ is complete only when the
    // group has emptied.
    if (disableImageLoading_) {
        storeAsset(kGADNativeAssetImages, images_);
        return;
    }
    loadImageArray(images_, &GADInlineSingleNativeAdRenderer::loadedImages_);
}

void GADInlineSingleNativeAdRenderer::renderAttribution() {
    const Value::Dictionary* attribution = dictionaryAt(adConfiguration_, kGADNativeAssetAttribution);
    if (!attribution) return;
    // Kept for finish, which builds the attribution object once the icons are in. Without this
    // dictionary the ad gets no attribution at all.
    attributionDictionary_ = *attribution;
    const Value::Array* entries = arrayAt(attribution, "images");
    // Attribution icons load even when the publisher turned image loading off.
    if (entries) loadImageArray(GADNativeAdImagesFromDictionaries(*entries).value_or(GADNativeAdImages{}),
                                &GADInlineSingleNativeAdRenderer::attributionIcons_);
}

void GADInlineSingleNativeAdRenderer::renderMediaContent() {
    // Video pages and web ad views are made and loaded on the main thread.
    assetLoadingGroup_.enter();
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf, group = assetLoadingGroup_]() mutable {
        if (auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(weakSelf.lock())) {
            // The first match wins: an immersive video ignores "html_config", and without either
            // the standard media content is used.
            if (GADConfigurationBool(self->adConfiguration_, "is_immersive_video")) {
                self->renderImmersiveVideoMediaContent();
            } else if (const Value::Dictionary* html = dictionaryAt(self->adConfiguration_, "html_config")) {
                self->renderHTMLMediaContent(*html);
            } else {
                self->renderStandardMediaContent();
            }
        }
        // Runs even when the renderer is gone, as every enter needs its leave.
        group.leave();
    });
}

void GADInlineSingleNativeAdRenderer::renderImmersiveVideoMediaContent() {
    assetLoadingGroup_.enter();
    auto content = std::make_shared<GADImmersiveVideoMediaContent>(adConfiguration_, adContext_);
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    std::weak_ptr<GADImmersiveVideoMediaContent> weakContent = content;
    // Both references are weak, so a pending load does not by itself keep the renderer or the
    // content alive.
    content->loadNativeVideoJS([weakSelf, weakContent, group = assetLoadingGroup_](
                                   std::optional<std::string> mediaURL, std::optional<platform::Error> error) mutable {
        auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(weakSelf.lock());
        auto loaded = weakContent.lock();
        if (!self || !loaded) return group.leave();
        if (error) {
            // Immersive video has no image fallback: a load error fails the ad whether or not
            // media content is listed as required.
            self->reportError(std::move(*error));
            return group.leave();
        }
        // Starts from the configuration's extra assets and adds "mediaUrl", replacing a configured
        // value under that key.
        Value::Dictionary extraAssets = GADConfigurationDictionary(self->adConfiguration_, kGADNativeAssetExtraAssets);
        extraAssets["mediaUrl"] = Value(mediaURL.value_or(""));
        self->storeAsset(kGADNativeAssetExtraAssets, std::move(extraAssets));
        self->renderedMediaContent_ = loaded;
        // Converted to the common interface pointer before it is stored, because the map remembers
        // the exact type and the other media paths store this one.
        self->storeAsset(kGADNativeAssetMediaContent, std::shared_ptr<GADMediaContentDisplaying>(loaded));
        group.leave();
    });
    // The content's page answers through the content, which the renderer keeps until then.
    immersiveMediaContent_ = std::move(content);
}

void GADInlineSingleNativeAdRenderer::renderHTMLMediaContent(const Value::Dictionary& HTMLConfiguration) {
    HTMLMediaContent_ = GADHTMLMediaContent::make(internalNativeAd_, adConfiguration_, HTMLConfiguration);
    // The content must be in its member before loading starts, since the completion holds only a
    // weak reference to it.
    HTMLMediaContent_->loadMediaContentWithCompletionHandler(mediaContentLoadCompletionFallingBackToImage(HTMLMediaContent_));
}

void GADInlineSingleNativeAdRenderer::renderStandardMediaContent() {
    mediaContent_ = GADAdMediaContent::make(internalNativeAd_, adConfiguration_);
    mediaContent_->loadVideoWithCompletionHandler(mediaContentLoadCompletionFallingBackToImage(mediaContent_));
}

// Makes the handler shared by HTML and standard media. Making it already enters the group, so the
// handler must be called exactly once; if it is dropped, the group stays open and the native ad
// page is not loaded.
std::function<void(std::optional<platform::Error>, std::shared_ptr<GADWebViewController>)>
GADInlineSingleNativeAdRenderer::mediaContentLoadCompletionFallingBackToImage(std::shared_ptr<GADMediaContentDisplaying> content) {
    assetLoadingGroup_.enter();
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    std::weak_ptr<GADMediaContentDisplaying> weakContent = content;
    // Taken from the configured list, not from the finished downloads, so its picture may still be
    // on the way when the fallback is chosen.
    auto fallbackImage = images_.empty() ? nullptr : images_.front();
    return [weakSelf, weakContent, fallbackImage, group = assetLoadingGroup_](
               std::optional<platform::Error> error, std::shared_ptr<GADWebViewController> webViewController) mutable {
        auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(weakSelf.lock());
        if (!self) return group.leave();
        std::shared_ptr<GADMediaContentDisplaying> rendered;
        if (error) {
            // A media error fails the ad only when media content is required and there is no image
            // to show instead. With one listed image, the same error gives image content.
            if (!fallbackImage && self->isRequired(kGADNativeAssetMediaContent)) {
                self->reportError(GADInternalErrorWithCode(16, GADStringWithFormat(kRequiredAssetFailure, error->localizedDescription())));
                return group.leave();
            }
            // The image pointer may be null here, when the configuration lists no images and media
            // content is not required.
            rendered = std::make_shared<GADImageMediaContent>(fallbackImage);
        } else {
            rendered = weakContent.lock();
            // Kept for video only: attachMonitors prefers this controller over the separate
            // verification page when it sets up measurement.
            if (self->isVideo()) self->mediaContentWebViewController_ = std::move(webViewController);
        }
        self->renderedMediaContent_ = rendered;
        self->storeAsset(kGADNativeAssetMediaContent, rendered);
        group.leave();
    };
}

// Loads a separate page for ad verification, for ads whose own media page will not serve that
// purpose. The load runs as an operation with a time limit, and its failure costs the ad this page
// but does not fail the render.
void GADInlineSingleNativeAdRenderer::loadAdVerificationWebView() {
    // Posted before the checks below, so observers hear it whether or not verification is on for
    // this ad.
    GADPostNotification("com.zivire.ad.load.omid.will", internalNativeAd_);
    if (!GADConfigurationBool(adConfiguration_, "enable_omid")) return;
    const Value::Dictionary omid = GADConfigurationDictionary(adConfiguration_, "omid_settings");
    auto settings = GADSettings::sharedInstance();
    if (settings->boolForKey("gads:omid_use_media_type_for_native:enabled")) {
        // With the setting on, the declared media type decides and the "video" dictionary is
        // ignored: 1 stops here, while a missing type or another number goes on.
        if (auto type = omid.find("media_type"); type != omid.end() && type->second.isNumber() && type->second.integerValue() == 1) return;
    } else if (isVideo()) {
        return;
    }
    const auto html = GADConfigurationString(omid, "omid_html");
    if (!html) return;
    const auto baseURL = GADURLWithString(GADConfigurationString(omid, "omid_base_url"));
    // Settings text that does not parse as a JSON dictionary gives a configuration built from an
    // empty one.
    const GADWebViewConfiguration configuration(
        GADJSONDictionaryFromString(settings->stringForKey("omid_wv_config")).value_or(Value::Dictionary{}));
    const bool attachToHierarchy = settings->boolForKey("gads:omid:attach_to_hierarchy:enabled");

    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    auto group = assetLoadingGroup_;
    auto operation = GADOperation::make(
        "com.zivire.vorov.n.load-omid-web-view", settings->doubleForKey("gads:omid:native_timeout"),
        [weakSelf, group, html = *html, baseURL, configuration, attachToHierarchy](GADOperation::Finish finish) mutable {
            // Paired with the leave in the completion block below, which runs on success and on
            // error.
            group.enter();
            platform::DispatchQueue::main()->async([weakSelf, html, baseURL, configuration, attachToHierarchy, finish] {
                auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(weakSelf.lock());
                // With the renderer gone the operation still has to finish, so that its completion
                // block leaves the group.
                if (!self) return finish({}, std::nullopt);
                auto done = [finish](std::optional<platform::Error> error) { finish({}, std::move(error)); };
                if (attachToHierarchy) {
                    // Here the script context owns the page and the controller is taken from it;
                    // in the other branch the controller stands alone with a 1 by 1 frame.
                    self->adVerificationContext_ = GADJSContext::make(configuration, self->adContext_);
                    self->adVerificationWebViewController_ = self->adVerificationContext_->webViewController();
                    self->adVerificationContext_->loadWithHTMLString(html, baseURL, done);
                } else {
                    self->adVerificationWebViewController_ = GADWebViewController::make(
                        platform::CGRectMake(0, 0, 1, 1), self->adContext_, configuration, {});
                    self->adVerificationWebViewController_->loadHTMLString(html, baseURL, done);
                }
            });
        },
        [weakSelf, group, ad = internalNativeAd_](std::any, std::optional<platform::Error> error) mutable {
            if (error) {
                // Queued before the group is left, and the page load is also delivered on the main
                // queue. The controller is therefore gone before attachMonitors looks for one, and
                // a failed page is not used for measurement.
                platform::DispatchQueue::main()->async([weakSelf] {
                    auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(weakSelf.lock());
                    if (self) self->adVerificationWebViewController_.reset();
                });
            }
            // Posted for success and failure alike; the ad is captured directly, so this does not
            // depend on the renderer.
            GADPostNotification("com.zivire.ad.load.omid.did", ad);
            group.leave();
        });
    operation->start();
}

// Downloads one picture into an image that is already stored as an asset, and reports an error if
// the asset is required and the download fails.
void GADInlineSingleNativeAdRenderer::loadSingleImage(const std::shared_ptr<GADNativeAdImage>& image,
                                                      const std::string& assetName) {
    // Returns before entering the group, so images without a URL, or with loading turned off, do
    // not delay the ad.
    if (!image || disableImageLoading_ || !image->imageURL()) return;
    assetLoadingGroup_.enter();
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    GADFetchURLData(
        *image->imageURL(), session_, adContext_,
        [weakSelf, image, assetName, group = assetLoadingGroup_](std::shared_ptr<platform::UIImage> loaded,
                                                                 std::optional<platform::Error> error) mutable {
            auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(weakSelf.lock());
            // A failed picture for an asset that is not required is passed over; the asset stays
            // stored, without a downloaded picture.
            if (self && !loaded && self->isRequired(assetName)) {
                const std::string description = error ? error->localizedDescription() : "";
                self->reportError(GADInternalErrorWithCode(16, GADStringWithFormat(kRequiredAssetFailure, description)));
            }
            // Set before the group is left, so the picture is in place when finish runs.
            if (loaded) image->setImage(std::move(loaded));
            group.leave();
        },
        image->scale());
}

// Downloads a list and adds each image that succeeds to the member `loaded` points to, which lets
// ad images and attribution icons share this code. Unlike loadSingleImage it reports no errors:
// finish judges the collected list. Three listed images with one failure leave two.
void GADInlineSingleNativeAdRenderer::loadImageArray(const GADNativeAdImages& images,
                                                     GADNativeAdImages GADInlineSingleNativeAdRenderer::*loaded) {
    for (const auto& image : images) {
        if (!image->imageURL()) continue;
        assetLoadingGroup_.enter();
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        GADFetchURLData(
            *image->imageURL(), session_, adContext_,
            [weakSelf, image, loaded, group = assetLoadingGroup_](std::shared_ptr<platform::UIImage> picture,
                                                                  std::optional<platform::Error>) mutable {
                auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(weakSelf.lock());
                if (self && picture) {
                    image->setImage(std::move(picture));
                    // Several downloads can end at the same moment and append to the same vector;
                    // the lock ends with this block, before the group is left.
                    std::lock_guard<std::mutex> guard(self->assetsLock_);
                    ((*self).*loaded).push_back(image);
                }
                group.leave();
            },
            image->scale());
    }
}

void GADInlineSingleNativeAdRenderer::loadNativeAdContext() {
    // A render that has already answered (a required asset failed) goes no further.
    if (completion_->hasReported()) return;
    // The page may answer after this call returns, so the callback keeps the renderer alive until
    // finish has run.
    auto self = std::static_pointer_cast<GADInlineSingleNativeAdRenderer>(shared_from_this());
    auto done = [self](std::shared_ptr<GADNativeAdContext> context, std::optional<platform::Error> error) {
        self->finish(std::move(context), std::move(error));
    };
    const auto adMid = GADConfigurationString(adConfiguration_, "ad_mid");
    // With an "ad_mid" the ad asks for a shared page and passes the value along; a missing or
    // empty one gets a page loaded without it.
    if (adMid && !adMid->empty()) {
        GADNativeAdContext::loadSharedInstanceWithEventContext(adContext_, adMid, done);
    } else {
        GADNativeAdContext::loadWithEventContext(adContext_, done);
    }
}

// Runs once the page has answered. It checks required assets before touching the ad, so a failed
// render leaves the ad without assets, page or monitors.
void GADInlineSingleNativeAdRenderer::finish(std::shared_ptr<GADNativeAdContext> context,
                                             std::optional<platform::Error> error) {
    if (!context || error) {
        reportError(GADInternalErrorWithCode(5, error ? std::optional<std::string>(error->localizedDescription())
                                                      : std::nullopt));
        return;
    }
    std::shared_ptr<GADNativeAdAttribution> attribution;
    GADNativeAdAssetDictionary assets;
    {
        // The lock covers completing the map and copying it; everything after works on the copy.
        std::lock_guard<std::mutex> guard(assetsLock_);
        // With loading turned off this is skipped, or the empty loadedImages_ would replace the
        // image list that renderImages stored.
        if (!disableImageLoading_) assets_[kGADNativeAssetImages] = loadedImages_;
        if (attributionDictionary_) {
            // Built only now, since the icons that downloaded are known only after the group has
            // emptied.
            attribution = std::make_shared<GADNativeAdAttribution>(*attributionDictionary_, attributionIcons_);
            assets_[kGADNativeAssetAttribution] = attribution;
        }
        assets = assets_;
    }
    // Looking up a missing key adds an empty value, for which the cast gives null, so an absent
    // list and an empty one fail the same check.
    const auto* images = std::any_cast<GADNativeAdImages>(&assets[kGADNativeAssetImages]);
    // Counts downloaded images, so a required list whose downloads all failed ends with error 16.
    // With loading turned off, the configured images count instead.
    if (isRequired(kGADNativeAssetImages) && (!images || images->empty())) {
        reportError(GADInternalErrorWithCode(16, kRequiredAssetMissing));
        return;
    }
    // An attribution dictionary alone is not enough when attribution is required: at least one
    // icon must have downloaded.
    if (isRequired(kGADNativeAssetAttribution) && (!attribution || attribution->icons().empty())) {
        reportError(GADInternalErrorWithCode(16, kRequiredAssetMissing));
        return;
    }

    auto overlay = GADOverlayView::make(adContext_, context);
    // The HTML and standard paths each set one of these two pointers. Immersive content has
    // neither, so it registers no overlay observers here.
    if (mediaContent_) mediaContent_->registerOverlayViewObservers(overlay);
    if (HTMLMediaContent_) HTMLMediaContent_->registerOverlayViewObservers(overlay);
    internalNativeAd_->setWatermarkView(
        GADNativeWatermarkView::make(GADConfigurationString(adConfiguration_, "watermark_overlay_png_base64").value_or("")));
    internalNativeAd_->setAssets(std::make_shared<GADNativeAdAssets>(std::move(assets)));
    internalNativeAd_->setOverlayView(overlay);
    internalNativeAd_->setNativeAdContext(context);
    if (attribution && !attribution->icons().empty()) internalNativeAd_->setAdChoicesIcon(attribution->icons().front());
    // Comes after the ad has its assets, overlay and page, and before the report, so the receiver
    // gets an ad whose monitors are already attached.
    attachMonitors(context);
    completion_->report(GADAds{internalNativeAd_}, std::nullopt, metadata());
}

// Gives the ad the monitors for visibility, impressions, clicks and verification. They are created
// for this ad and handed to it, so the ad keeps them after the renderer has gone.
void GADInlineSingleNativeAdRenderer::attachMonitors(const std::shared_ptr<GADNativeAdContext>& context) {
    const auto& ad = internalNativeAd_;
    ad->addMonitor(safeBrowsingMonitor_);
    const Value::Dictionary tracking = GADConfigurationDictionary(adConfiguration_, "tracking_urls_and_actions");
    std::optional<Value::Dictionary> activeView;
    // A missing section stays none and is passed on as such, which differs from an empty
    // dictionary.
    if (const Value::Dictionary* configuration = dictionaryAt(tracking, "active_view")) activeView = *configuration;
    ad->addMonitor(GADActiveViewMonitor::make(ad, ad, nullptr, nullptr, nullptr, "native_advanced",
                                              GADConfigurationBool(adConfiguration_, "is_analytics_logging_enabled"),
                                              activeView));
    // The media page is measured when a video left one behind, otherwise the separate verification
    // page. With neither, the ad gets no verification monitor even if "enable_omid" is set.
    auto measuredController = mediaContentWebViewController_ ? mediaContentWebViewController_ : adVerificationWebViewController_;
    if (GADConfigurationBool(adConfiguration_, "enable_omid") && measuredController) {
        const Value::Dictionary omid = GADConfigurationDictionary(adConfiguration_, "omid_settings");
        GADAdVerificationNativeParameters parameters;
        parameters.partnerName = GADConfigurationString(omid, "omid_partner_name");
        parameters.contentURL = GADConfigurationString(adConfiguration_, "content_url");
        // A missing impression type is passed as 0.
        parameters.impressionType = GADSaturatingInteger(GADConfigurationNumber(adConfiguration_, "impression_type").value_or(0));
        parameters.useJavaScriptSessionService = GADConfigurationBool(omid, "javascript_session_service_enabled");
        parameters.nativeMediaType = ad->nativeAdFeatures().mediaType();
        ad->addMonitor(GADAdVerificationNativeMonitor::make(ad, measuredController, parameters));
    }
    // Made ahead of the native view monitor, which takes this same object as an argument, so both
    // work from one visibility source.
    auto viewVisibilityMonitor = GADViewVisibilityMonitor::make(nullptr, ad);
    ad->addMonitor(viewVisibilityMonitor);
    ad->addMonitor(GADAdVisibilityMonitor::make(ad, ad));
    // Gets the content that was actually rendered, which after a media error is the image fallback
    // and not the content that failed.
    ad->addMonitor(GADNativeAdViewMonitor::make(ad, true, renderedMediaContent_, viewVisibilityMonitor, adConfiguration_));
    ad->addMonitor(GADOnePixelImpressionMonitor::make(ad));
    GADAddStandardAdMonitors(ad, nullptr, "native", adConfiguration_, context);
    // Receives the loaded page, to which it forwards the ad's clicks and impressions.
    ad->addMonitor(GADNativeAdClickAndImpressionMonitor::make(ad, context, adConfiguration_));
    // One click protection object and one set of store parameters serve both the click monitors
    // and the expand monitor; separate objects would not share click state.
    auto clickProtection = std::make_shared<GADClickProtection>();
    const Value::Dictionary storeParameters = GADConfigurationDictionary(adConfiguration_, "app_store_parameters");
    GADAddClickMonitors(*ad, ad, nullptr, context, context, clickProtection, storeParameters, false);
    ad->addMonitor(GADExpandActionMonitor::make(
        ad, nullptr, context,
        GADExpandActionMonitorConfiguration::makeWithSwappableView(
            nullptr, nullptr, GADConfigurationBool(adConfiguration_, "is_custom_close_blocked"), clickProtection,
            storeParameters)));
    ad->addMonitor(GADNativeClickConfirmingViewMonitor::make(ad));
}
