#pragma once
// A native video whose player page runs in a hidden web view only to hand back the video's
// source URL: the native video page gets the ad's "video" dictionary once its script has loaded
// and answers with the "video.src" action. The completion is called once, with the source or an
// error. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADWebAdView;

class GADImmersiveVideoMediaContent : public GADMediaContentDisplaying {
public:
    using Completion = std::function<void(std::optional<std::string> sourceURL, std::optional<platform::Error> error)>;

    GADImmersiveVideoMediaContent(platform::Value::Dictionary adConfiguration, std::shared_ptr<GADEventContext> eventContext);
    ~GADImmersiveVideoMediaContent() override;

    // Loads on the main thread.
    void loadNativeVideoJS(Completion completion);
    // Passes a player event to the page's "onVideoEvent".
    void recordEvent(const platform::Value::Dictionary& event);

    // Nothing to show: the page stays hidden.
    std::shared_ptr<platform::UIView> mediaView() override { return nullptr; }
    std::shared_ptr<GADAdVideoController> videoController() override { return nullptr; }
    platform::CGSize intrinsicContentSize() const override { return platform::CGSizeZero; }
    double aspectRatio() const override { return 0; }
    double duration() const override { return 0; }
    double currentTime() const override { return 0; }
    std::shared_ptr<GADNativeAdImage> mainImage() const override { return nullptr; }
    void setMainImage(std::shared_ptr<GADNativeAdImage>) override {}

private:
    void startLoad();
    void addObservers();
    void renderVideoDictionary();
    void videoSourceRaruObserved(const GADNotification& notification);
    void finishLoadingWithSourceURLString(std::optional<std::string> sourceURL, std::optional<platform::Error> error);

    platform::Value::Dictionary adConfiguration_;
    std::optional<platform::Value> videoConfiguration_;
    std::shared_ptr<GADEventContext> eventContext_;
    GADObserverCollection observers_;
    std::shared_ptr<GADWebAdView> nativeVideoJSAdView_;
    Completion completionHandler_;
};
