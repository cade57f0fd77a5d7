/*
 * Implements copying for signal requests and turns the options of the banner and native formats
 * into request parameters. Each adOptionParameters() override merges small dictionaries, one per
 * option, into a single one that the targeting later receives.
 */
#include "ads/request/query/GADSignalRequest.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/options/GADDisableImpressionHeaderParameter.h"
#include "ads/native/options/GADNativeAdCustomClickGestureOptions.h"
#include "ads/native/options/GADNativeAdImageAdLoaderOptions.h"
#include "ads/native/options/GADNativeAdMediaAdLoaderOptions.h"
#include "ads/native/options/GADNativeAdViewAdOptions.h"
#include "ads/native/options/GADNativeMuteThisAdLoaderOptions.h"
#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"

using platform::Value;

GADSignalRequest::GADSignalRequest(std::optional<std::string> signalType)
    : fields_(GADRequest::request()), signalType_(std::move(signalType)) {}

// Clones the request fields, since copying the pointer would let later changes to the original
// reach the copy. Subclass copies come through here for their base part.
GADSignalRequest::GADSignalRequest(const GADSignalRequest& other)
    : fields_(other.fields_->copy()), adUnitID_(other.adUnitID_), signalType_(other.signalType_) {}

// The constructor is protected, out of reach of make_shared, hence the plain new. A subclass must
// override this, or its copy is cut down to the base and answers "unknown".
std::shared_ptr<GADSignalRequest> GADSignalRequest::copy() const {
    return std::shared_ptr<GADSignalRequest>(new GADSignalRequest(*this));
}

namespace {

// Merges each dictionary in turn; a missing one adds nothing.
class OptionParameters {
public:
    void add(const std::optional<Value::Dictionary>& more) {
        if (more) GADDictionaryDeepMerge(parameters_, *more);
    }
    void addVideoOptions(const std::optional<GADVideoOptions>& options) {
        if (options) add(options->requestParameters());
    }
    // Empties the accumulator, so it comes last.
    Value::Dictionary take() { return std::move(parameters_); }

private:
    Value::Dictionary parameters_;
};

}  // namespace

// Returns a dictionary even when nothing was added, unlike the base class, which returns none.
std::optional<Value::Dictionary> GADBannerSignalRequest::adOptionParameters() const {
    OptionParameters parameters;
    parameters.add(GADDisableImpressionHeaderParameter(manualImpressionEnabled));
    parameters.addVideoOptions(videoOptions);
    return parameters.take();
}

// The flag, not the direction, decides whether the gesture is sent, so a direction of 0 is still
// passed on.
void GADNativeSignalRequest::enableSwipeGestureDirection(uint64_t direction, bool taps) {
    enableSwipeGestureDirectionSignalCollection = true;
    swipeGestureDirection = direction;
    tapsAllowed = taps;
}

std::optional<Value::Dictionary> GADNativeSignalRequest::adOptionParameters() const {
    OptionParameters parameters;
    // The default of 0 ads adds no key; 1 already does.
    if (numberOfAds >= 1) parameters.add(GADMaxNumberOfAdsParameter(numberOfAds));
    parameters.add(GADImageLoaderOptionsParameters(shouldRequestMultipleImages, disableImageLoading));
    parameters.add(GADNativeMediaOrientationParameter(mediaAspectRatio));
    // 0 is a real position and is sent; only negative values, such as the default -1, are left
    // out.
    if (preferredAdChoicesPosition >= 0) parameters.add(GADAdChoicesPositionParameter(preferredAdChoicesPosition));
    parameters.add(GADCustomMuteParameter(customMuteThisAdRequested));
    parameters.add(GADDisableImpressionHeaderParameter(enableManualImpressions));
    if (enableSwipeGestureDirectionSignalCollection) {
        parameters.add(GADSwipeGestureClickParameters(swipeGestureDirection, tapsAllowed));
    }
    parameters.addVideoOptions(videoOptions);
    return parameters.take();
}
