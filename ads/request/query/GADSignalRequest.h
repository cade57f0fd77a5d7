#pragma once
// What an application asks a server-to-server signal for: one class per ad format. The request
// fields an ordinary ad request has (keywords, content URLs, agent, identifier, exclusions,
// custom targeting, extras, scene) live in `fields()`, the ad unit and the signal type beside
// them. Copies share nothing mutable; a generation works on its own copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/formats/banner/GADAdSize.h"
#include "ads/request/load/GADRequest.h"
#include "ads/video/controller/GADVideoOptions.h"
#include "platform/foundation/Value.h"

class GADSignalRequest {
public:
    virtual ~GADSignalRequest() = default;

    GADRequest& fields() { return *fields_; }
    const GADRequest& fields() const { return *fields_; }
    const std::optional<std::string>& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::optional<std::string> adUnitID) { adUnitID_ = std::move(adUnitID); }
    const std::optional<std::string>& signalType() const { return signalType_; }

    // "unknown" for a class that names no format: such a request is refused.
    virtual std::string adType() const { return "unknown"; }
    // The request keys of the format's own options; none without any.
    virtual std::optional<platform::Value::Dictionary> adOptionParameters() const { return std::nullopt; }
    virtual std::shared_ptr<GADSignalRequest> copy() const;

protected:
    explicit GADSignalRequest(std::optional<std::string> signalType);
    GADSignalRequest(const GADSignalRequest& other);

private:
    std::shared_ptr<GADRequest> fields_;
    std::optional<std::string> adUnitID_;
    std::optional<std::string> signalType_;
};

// A format with nothing of its own beyond its ad type.
template <const char* AdType>
class GADPlainSignalRequest : public GADSignalRequest {
public:
    explicit GADPlainSignalRequest(std::optional<std::string> signalType) : GADSignalRequest(std::move(signalType)) {}
    std::string adType() const override { return AdType; }
    std::shared_ptr<GADSignalRequest> copy() const override { return std::make_shared<GADPlainSignalRequest>(*this); }
};
inline constexpr char kGADInterstitialAdType[] = "interstitial";
inline constexpr char kGADRewardedAdType[] = "rewarded";
inline constexpr char kGADRewardedInterstitialAdType[] = "rewarded_interstitial";
inline constexpr char kGADAppOpenAdType[] = "app_open_ad";
using GADInterstitialSignalRequest = GADPlainSignalRequest<kGADInterstitialAdType>;
using GADRewardedSignalRequest = GADPlainSignalRequest<kGADRewardedAdType>;
using GADRewardedInterstitialSignalRequest = GADPlainSignalRequest<kGADRewardedInterstitialAdType>;
using GADAppOpenSignalRequest = GADPlainSignalRequest<kGADAppOpenAdType>;

class GADBannerSignalRequest : public GADSignalRequest {
public:
    explicit GADBannerSignalRequest(std::optional<std::string> signalType) : GADSignalRequest(std::move(signalType)) {}
    std::string adType() const override { return "banner"; }
    // {"d_imp_hdr": "1"} with manual impressions, then the video options' keys.
    std::optional<platform::Value::Dictionary> adOptionParameters() const override;
    std::shared_ptr<GADSignalRequest> copy() const override { return std::make_shared<GADBannerSignalRequest>(*this); }

    bool manualImpressionEnabled = false;
    platform::Value::Array adSizes;
    std::optional<GADVideoOptions> videoOptions;
    GADAdSize adSize{{-1, -1}, 0};
};

class GADNativeSignalRequest : public GADSignalRequest {
public:
    explicit GADNativeSignalRequest(std::optional<std::string> signalType) : GADSignalRequest(std::move(signalType)) {}
    std::string adType() const override { return "native"; }
    std::optional<platform::Value::Dictionary> adOptionParameters() const override;
    std::shared_ptr<GADSignalRequest> copy() const override { return std::make_shared<GADNativeSignalRequest>(*this); }
    void enableSwipeGestureDirection(uint64_t direction, bool tapsAllowed);

    bool disableImageLoading = false;
    bool shouldRequestMultipleImages = false;
    bool customMuteThisAdRequested = false;
    bool enableManualImpressions = false;
    bool tapsAllowed = false;
    bool enableSwipeGestureDirectionSignalCollection = false;
    int64_t numberOfAds = 0;
    // 1 any, 2 landscape, 3 portrait, 4 square; anything else asks nothing.
    int64_t mediaAspectRatio = 0;
    // -1: not set.
    int64_t preferredAdChoicesPosition = -1;
    std::optional<GADVideoOptions> videoOptions;
    platform::Value::Array adSizes;
    std::set<std::string> adLoaderAdTypes;
    platform::Value::Array customNativeAdFormatIDs;
    uint64_t swipeGestureDirection = 0;
};
