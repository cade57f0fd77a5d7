#pragma once
// A native ad's video played in the SDK's native video page: the page gets the ad's "video"
// dictionary once its script has loaded and drives the SDK's player; the content follows the
// video's size from the player's notices. Main thread only.

#include "ads/core/events/GADObserverCollection.h"
#include "ads/video/media/GADWebMediaContent.h"

class GADAdMediaContent : public GADWebMediaContent {
public:
    static std::shared_ptr<GADAdMediaContent> make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                   platform::Value::Dictionary adConfiguration);

    // Without a video dictionary the load ends at once with internal error 18.
    void loadVideoWithCompletionHandler(Completion completion);
    // Hands the video dictionary to the page; a dictionary that cannot be sent ends the load.
    void renderVideoDictionary();

    // The video's size once the player has reported it; zero before.
    platform::CGSize intrinsicContentSize() const override { return intrinsicVideoSize_; }
    // As the page reports it.
    double aspectRatio() const override;

protected:
    GADAdMediaContent(const std::shared_ptr<GADInternalNativeAd>& ad, platform::Value::Dictionary adConfiguration);

private:
    void createAndLoadAdView();
    void addObservers();

    std::optional<platform::Value> videoConfiguration_;
    GADObserverCollection observers_;
    platform::CGSize intrinsicVideoSize_{};
};
