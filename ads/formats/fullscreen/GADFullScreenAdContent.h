#pragma once
// A loaded full-screen ad: its format, the object that really presents it (the first-party
// presenter or a mediation renderer), its reward, its metadata and the verification data the
// application attached. A consent form is an interstitial that goes stale once a later consent
// form has been dismissed.

#include <memory>
#include <mutex>
#include <optional>

#include "ads/request/load/GADAdContent.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADPresenting.h"

// Ad-format numbers of the full-screen formats.
inline constexpr long GADAdFormatInterstitial = 1;
inline constexpr long GADAdFormatRewarded = 2;
inline constexpr long GADAdFormatRewardedInterstitial = 4;
inline constexpr long GADAdFormatAppOpen = 6;

class GADFullScreenAdContent : public GADAdContent {
public:
    GADFullScreenAdContent(std::shared_ptr<GADEventContext> context, int64_t adFormat,
                           std::shared_ptr<GADAdPresenting> adController);
    // An interstitial-format consent form.
    static std::shared_ptr<GADFullScreenAdContent> makeConsentForm(int64_t consentIdentifier,
                                                                   std::shared_ptr<GADEventContext> context,
                                                                   std::shared_ptr<GADAdPresenting> adController);
    ~GADFullScreenAdContent() override;

    long adFormat() const override { return adFormat_; }
    bool isConsentForm() const { return isConsentForm_; }
    int64_t consentIdentifier() const { return consentIdentifier_; }
    bool isOutdatedConsentForm() const;

    std::shared_ptr<GADAdPresenting> adController() const;
    void nilOutAdController();
    // Also keep the ad controller through a nil-out while the page close is delayed.
    void startDelayPageClose();
    void endDelayPageClose();

    std::shared_ptr<GADAdReward> reward() const;
    void setReward(std::shared_ptr<GADAdReward> reward);
    platform::Value::Dictionary adMetadata() const;
    void setAdMetadata(platform::Value::Dictionary metadata);
    std::optional<GADServerSideVerificationOptions> serverSideVerificationOptions() const;
    void setServerSideVerificationOptions(std::optional<GADServerSideVerificationOptions> options);

private:
    long adFormat_;
    bool isConsentForm_ = false;
    int64_t consentIdentifier_ = -1;
    mutable std::mutex lock_;
    std::shared_ptr<GADAdPresenting> adControllerCopy_;
    std::shared_ptr<GADAdPresenting> adController_;
    std::shared_ptr<GADAdReward> reward_;
    platform::Value::Dictionary adMetadata_;
    std::optional<GADServerSideVerificationOptions> serverSideVerificationOptions_;
};
