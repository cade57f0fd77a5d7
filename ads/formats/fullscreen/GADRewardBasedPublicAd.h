#pragma once
// What rewarded and rewarded interstitial ads add to a full-screen ad: the reward, the
// server-side verification data, the ad's metadata and its change notices, and a present that
// takes the application's reward handler.

#include "ads/formats/fullscreen/GADFullScreenPublicAd.h"

class GADRewardBasedPublicAd : public GADFullScreenPublicAd {
public:
    // The handler is called once, at the presentation's first grant.
    void presentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController,
                                       std::function<void()> userDidEarnRewardHandler);
    std::shared_ptr<GADAdReward> adReward() const { return fullScreenAd_->adReward(); }
    virtual std::optional<GADServerSideVerificationOptions> serverSideVerificationOptions() const {
        return fullScreenAd_->serverSideVerificationOptions();
    }
    void setServerSideVerificationOptions(std::optional<GADServerSideVerificationOptions> options) {
        fullScreenAd_->setServerSideVerificationOptions(std::move(options));
    }
    platform::Value::Dictionary adMetadata() const;
    std::shared_ptr<GADFullScreenAdMetadataDelegate> adMetadataDelegate() const { return metadataDelegate_.lock(); }
    void setAdMetadataDelegate(const std::shared_ptr<GADFullScreenAdMetadataDelegate>& delegate) {
        metadataDelegate_ = delegate;
    }
    void adMetadataDidChange(GADFullScreenPresentingAd&) override;

protected:
    using GADFullScreenPublicAd::GADFullScreenPublicAd;
    template <typename Wrapper>
    static std::shared_ptr<Wrapper> wrapRewarded(std::shared_ptr<Wrapper> wrapper) {
        wrapper->fullScreenAd_->setAdMetadataDelegate(wrapper);
        return wrap(std::move(wrapper));
    }

private:
    std::weak_ptr<GADFullScreenAdMetadataDelegate> metadataDelegate_;
};
