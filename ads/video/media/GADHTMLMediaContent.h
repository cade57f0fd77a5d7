#pragma once
// A native ad's main media given as a piece of HTML ("html", "width", "height", "base_url"),
// shown in a web ad view of its own with the monitors of a full creative. Main thread only.

#include "ads/video/media/GADWebMediaContent.h"

class GADHTMLMediaContent : public GADWebMediaContent {
public:
    static std::shared_ptr<GADHTMLMediaContent> make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                     platform::Value::Dictionary adConfiguration,
                                                     platform::Value::Dictionary mediaConfiguration);

    // The ad configuration has a "video" dictionary.
    bool isVideo() const;
    // Loads on the main queue; the handler gets the outcome once (see GADWebMediaContent).
    void loadMediaContentWithCompletionHandler(Completion completion);

    platform::CGSize intrinsicContentSize() const override;
    double aspectRatio() const override;

protected:
    GADHTMLMediaContent(const std::shared_ptr<GADInternalNativeAd>& ad, platform::Value::Dictionary adConfiguration,
                        platform::Value::Dictionary mediaConfiguration);

private:
    void createAndLoadAdView();

    platform::Value::Dictionary mediaConfiguration_;
};
