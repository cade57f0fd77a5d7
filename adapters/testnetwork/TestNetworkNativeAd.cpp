/*
 * Loads one native ad and then counts its impression and clicks. A load gets the creative from the
 * server, fetches the icon and then the main image, and hands out the ad only when both are
 * decoded. After that sdkCountsEvents_ picks who counts: either the ad watches rendering and taps
 * itself and reports them, or it waits for the SDK's calls and only pings. Reports go to the
 * mediated notifications or to the weakly held delegate, depending on which loader made the ad.
 */
#include "adapters/testnetwork/TestNetworkNativeAd.h"

#include "adapters/testnetwork/TestNetworkCreative.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAdNotificationSource.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIView.h"

namespace testnetwork {

namespace {

using ImageCompletion = std::function<void(std::shared_ptr<GADNativeAdImage> image)>;

// The decoded picture at the URL, on the main queue; none when it cannot be had.
void fetchImage(const std::string& url, ImageCompletion completion) {
    // A text that is no URL is answered at once, before this call returns; the other outcomes
    // arrive later, on the main queue.
    auto parsed = platform::URL::fromString(url);
    if (!parsed) {
        completion(nullptr);
        return;
    }
    platform::URLSession::shared()
        ->dataTask(*parsed,
                   [completion](std::optional<std::vector<uint8_t>> data,
                                std::shared_ptr<const platform::HTTPURLResponse> response, std::optional<platform::Error>) {
                       std::shared_ptr<platform::UIImage> picture;
                       // A picture needs a body, status 200 and bytes that decode; a 404 with a
                       // body and a 200 with broken bytes both end as null.
                       if (data && response && response->statusCode() == 200) picture = platform::UIImage::imageWithData(*data);
                       auto image = picture ? std::make_shared<GADNativeAdImage>(picture) : nullptr;
                       platform::DispatchQueue::main()->async([completion, image] { completion(image); });
                   })
        ->resume();
}

// Only a boolean true counts: a missing key, the text "true" and the number 1 are all read as
// false.
bool flagAt(const platform::Value::Dictionary& credentials, const char* key) {
    auto found = credentials.find(key);
    return found != credentials.end() && found->second.isBool() && found->second.boolValue();
}

}  // namespace

bool NativeAd::sdkCountsEvents(const platform::Value::Dictionary& credentials) {
    return flagAt(credentials, "sdk_counts_events");
}

void NativeAd::load(std::shared_ptr<GADMediationNativeAdConfiguration> configuration,
                    GADMediationNativeLoadCompletionHandler completionHandler) {
    const platform::Value::Dictionary credentials =
        configuration && configuration->credentials() ? configuration->credentials()->settings() : platform::Value::Dictionary{};
    fetch(credentials, [completionHandler](std::shared_ptr<NativeAd> ad, std::optional<platform::Error> error) {
        if (!ad) {
            completionHandler(nullptr, error);
            return;
        }
        // The handler's return value is the event delegate, so the ad can report to it only after
        // the handler has returned.
        ad->delegate_ = completionHandler(ad, std::nullopt);
    });
}

void NativeAd::loadReportingThroughNotifications(const platform::Value::Dictionary& credentials, Completion completion) {
    fetch(credentials, [completion](std::shared_ptr<NativeAd> ad, std::optional<platform::Error> error) {
        // Set before the ad is handed over, because an ad loaded this way has no delegate_ and
        // would drop an event that came earlier.
        if (ad) ad->reportsThroughNotifications_ = true;
        completion(std::move(ad), std::move(error));
    });
}

void NativeAd::fetch(const platform::Value::Dictionary& credentials, Completion completion) {
    const bool countedBySDK = sdkCountsEvents(credentials);
    fetchAnswer<NativeCreative>(
        credentials, nativeCreativeFromAnswer,
        [completion, countedBySDK](std::optional<NativeCreative> creative, std::optional<platform::Error> error) {
            if (!creative) {
                completion(nullptr, error);
                return;
            }
            auto ad = std::make_shared<NativeAd>();
            ad->creative_ = *creative;
            ad->sdkCountsEvents_ = countedBySDK;
            auto failed = [completion] {
                completion(nullptr, platform::Error::withDescription(kCreativeErrorDomain, 5,
                                                                     "The ad's images could not be loaded."));
            };
            // The downloads run one after the other, so a failed icon spares the second request
            // and the completion runs once. Until then these captures keep the ad alive.
            fetchImage(ad->creative_.iconURL, [ad, completion, failed](std::shared_ptr<GADNativeAdImage> icon) {
                if (!icon) return failed();
                ad->icon_ = std::move(icon);
                fetchImage(ad->creative_.imageURL, [ad, completion, failed](std::shared_ptr<GADNativeAdImage> image) {
                    if (!image) return failed();
                    ad->image_ = std::move(image);
                    completion(ad, std::nullopt);
                });
            });
        });
}

NativeAd::~NativeAd() { stopWatchingTaps(); }

void NativeAd::didRenderInView(const std::shared_ptr<platform::UIView>& view, const AssetViews& clickable,
                               const AssetViews&, const std::shared_ptr<platform::UIViewController>&) {
    // A second render moves the watching to the new view; without this the old recognizer would
    // stay on the first one.
    stopWatchingTaps();
    // When the SDK counts, the impression comes through didRecordImpression instead, so rendering
    // must not record one.
    if (sdkCountsEvents_ || !view) return;
    adView_ = view;
    for (const auto& [name, assetView] : clickable) clickableViews_.emplace_back(name, assetView);
    // The ad owns the recognizer and the recognizer owns this block, so a strong capture would
    // keep the ad alive in a cycle.
    std::weak_ptr<NativeAd> weakSelf = std::static_pointer_cast<NativeAd>(shared_from_this());
    tapRecognizer_ = std::make_shared<platform::UITapGestureRecognizer>([weakSelf](platform::UIGestureRecognizer& recognizer) {
        if (auto self = weakSelf.lock()) self->tapped(recognizer);
    });
    view->addGestureRecognizer(tapRecognizer_);
    recordImpression();
}

void NativeAd::didUntrackView(const std::shared_ptr<platform::UIView>&) { stopWatchingTaps(); }

void NativeAd::didRecordImpression() { recordImpression(); }

void NativeAd::didRecordClickOnAssetWithName(const std::string&, const std::shared_ptr<platform::UIView>&,
                                             const std::shared_ptr<platform::UIViewController>&) {
    // Only pings: the click came from the SDK, so it is not reported back.
    ping(creative_.clickURL);
}

void NativeAd::recordImpression() {
    if (impressionRecorded_) return;
    // Set before the ping and the report and never cleared, so rendering the ad again records no
    // second impression.
    impressionRecorded_ = true;
    ping(creative_.impressionURL);
    if (!sdkCountsEvents_) reportImpression();
}

void NativeAd::reportImpression() {
    if (reportsThroughNotifications_) {
        GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordImpression(
            std::static_pointer_cast<NativeAd>(shared_from_this()));
    } else if (auto delegate = delegate_.lock()) {
        delegate->reportImpression();
    }
}

void NativeAd::reportClick() {
    if (reportsThroughNotifications_) {
        GADMediatedUnifiedNativeAdNotificationSource::mediatedNativeAdDidRecordClick(
            std::static_pointer_cast<NativeAd>(shared_from_this()));
    } else if (auto delegate = delegate_.lock()) {
        delegate->reportClick();
    }
}

void NativeAd::tapped(platform::UIGestureRecognizer& recognizer) {
    auto adView = adView_.lock();
    if (!adView || recognizer.state() != platform::UIGestureRecognizerStateRecognized) return;
    const platform::CGPoint point = recognizer.locationInView(adView.get());
    // The first visible asset containing the point takes the tap, so overlapping assets yield one
    // click. An asset of 100 by 40 points at (10, 200) in the ad view takes a tap at (50, 220),
    // but not one at (150, 220), past its right edge at 110.
    for (const auto& [name, weakView] : clickableViews_) {
        auto assetView = weakView.lock();
        if (!assetView || assetView->isHidden()) continue;
        if (!platform::CGRectContainsPoint(assetView->convertRectToView(assetView->bounds(), adView.get()), point)) continue;
        ping(creative_.clickURL);
        reportClick();
        return;
    }
}

void NativeAd::stopWatchingTaps() {
    // Does nothing when no view is watched, which the destructor and didRenderInView rely on. The
    // view is held weakly and may be gone already; the recognizer is then just released.
    if (auto view = adView_.lock(); view && tapRecognizer_) view->removeGestureRecognizer(tapRecognizer_);
    tapRecognizer_.reset();
    adView_.reset();
    clickableViews_.clear();
}

}  // namespace testnetwork
