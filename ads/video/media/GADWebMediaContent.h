#pragma once
// What the native ad's web media contents share: a web ad view of their own that is the media
// view, the monitors of a full creative on it (signals, video, expand, volume, visibility,
// active view, clicks, MRAID), the creative's video controller, a load time-out and a completion
// handler called once with the load's outcome and the view's web view controller.
// Main thread only.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ads/core/events/GADEventContext.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class GADAdLoadMonitor;
class GADInternalNativeAd;
class GADViewVisibilityMonitor;
class GADWebAdView;
class GADWebViewConfiguration;
class GADWebViewController;

class GADWebMediaContent : public GADMediaContentDisplaying, public GADMonitorOwner, public GADEventContextSource {
public:
    using Completion = std::function<void(std::optional<platform::Error> error,
                                          std::shared_ptr<GADWebViewController> webViewController)>;

    ~GADWebMediaContent() override;

    // The first call only hands the outcome to the stored handler.
    void finishLoadingWithError(const std::optional<platform::Error>& error);
    // Sets the video controller's initial state and tells the page it is loaded.
    void performPostLoadActions();
    void registerOverlayViewObservers(const std::shared_ptr<platform::Object>& source);
    std::shared_ptr<GADEventContext> context() const override { return context_; }
    std::shared_ptr<GADInternalNativeAd> internalNativeAd() const { return internalNativeAd_.lock(); }
    const platform::Value::Dictionary& adConfiguration() const { return adConfiguration_; }
    size_t monitorCount() const { return monitors_.size(); }

    // GADMediaContentDisplaying.
    std::shared_ptr<platform::UIView> mediaView() override;
    std::shared_ptr<GADAdVideoController> videoController() override { return videoController_; }
    double duration() const override;
    double currentTime() const override;
    std::shared_ptr<GADNativeAdImage> mainImage() const override { return mainImage_; }
    void setMainImage(std::shared_ptr<GADNativeAdImage> image) override { mainImage_ = std::move(image); }

protected:
    GADWebMediaContent(const std::shared_ptr<GADInternalNativeAd>& ad, platform::Value::Dictionary adConfiguration);

    // The handler is stored and the time-out armed.
    void beginLoad(Completion completion);
    // From native_media_wv_config, with the MRAID script and without content sizing or scrolling.
    static GADWebViewConfiguration webViewConfiguration();
    // Makes the web ad view and attaches the monitors. False, with the load finished, when the
    // native ad has gone.
    bool createAdView(platform::CGRect frame, std::optional<platform::Value::Dictionary> activeViewConfiguration,
                      bool callNativeClickDelegate);
    // The page's load outcome, for the load monitor.
    void pageDidLoadWithError(const std::optional<platform::Error>& error);
    const std::shared_ptr<GADWebAdView>& adView() const { return adView_; }

    void keepMonitor(std::shared_ptr<void> monitor, const std::type_info& kind) override;

private:
    void attachMonitors(const std::shared_ptr<GADInternalNativeAd>& ad,
                        std::optional<platform::Value::Dictionary> activeViewConfiguration,
                        bool callNativeClickDelegate);

    platform::Value::Dictionary adConfiguration_;
    std::weak_ptr<GADInternalNativeAd> internalNativeAd_;
    std::shared_ptr<GADWebAdView> adView_;
    std::vector<std::shared_ptr<void>> monitors_;
    std::shared_ptr<GADAdLoadMonitor> adLoadMonitor_;
    std::shared_ptr<GADViewVisibilityMonitor> viewVisibilityMonitor_;
    std::shared_ptr<GADEventContext> context_;
    std::shared_ptr<GADAdVideoController> videoController_;
    std::optional<platform::Value::Dictionary> videoOptions_;
    Completion completionHandler_;
    std::atomic<bool> completionHandlerExecuted_{false};
    std::shared_ptr<GADNativeAdImage> mainImage_;
};
