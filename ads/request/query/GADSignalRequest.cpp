#include "ads/request/query/GADSignalRequest.h"

using platform::Value;

GADSignalRequest::GADSignalRequest(std::optional<std::string> signalType)
    : fields_(GADRequest::request()), signalType_(std::move(signalType)) {}

GADSignalRequest::GADSignalRequest(const GADSignalRequest& other)
    : fields_(other.fields_->copy()), adUnitID_(other.adUnitID_), signalType_(other.signalType_) {}

std::shared_ptr<GADSignalRequest> GADSignalRequest::copy() const {
    return std::shared_ptr<GADSignalRequest>(new GADSignalRequest(*this));
}

std::optional<Value::Dictionary> GADBannerSignalRequest::adOptionParameters() const {
    Value::Dictionary parameters;
    if (manualImpressionEnabled) parameters["d_imp_hdr"] = Value("1");
    return parameters;
}

void GADNativeSignalRequest::enableSwipeGestureDirection(uint64_t direction, bool taps) {
    enableSwipeGestureDirectionSignalCollection = true;
    swipeGestureDirection = direction;
    tapsAllowed = taps;
}

std::optional<Value::Dictionary> GADNativeSignalRequest::adOptionParameters() const {
    Value::Dictionary parameters;
    if (numberOfAds >= 1) parameters["max_num_ads"] = Value(numberOfAds);
    if (shouldRequestMultipleImages) parameters["multiple_images"] = Value("1");
    if (disableImageLoading) parameters["disable_image_loading"] = Value("1");
    static const char* const kOrientations[] = {"any", "landscape", "portrait", "square"};
    if (mediaAspectRatio >= 1 && mediaAspectRatio <= 4) {
        parameters["native_media_orientation"] = Value(kOrientations[mediaAspectRatio - 1]);
    }
    if (preferredAdChoicesPosition >= 0) parameters["preferred_ad_choices_position"] = Value(preferredAdChoicesPosition);
    if (customMuteThisAdRequested) parameters["use_custom_mute"] = Value(true);
    if (enableManualImpressions) parameters["d_imp_hdr"] = Value("1");
    if (enableSwipeGestureDirectionSignalCollection) {
        parameters["sccg_dir"] = Value(static_cast<int64_t>(swipeGestureDirection));
        if (tapsAllowed) parameters["sccg_tap"] = Value("1");
    }
    return parameters;
}
