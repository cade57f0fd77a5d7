#pragma once
// The engine inside a banner view: loads through its own ad source, swaps each loaded banner ad
// in (after a running full-screen intermission of the ad on screen has ended), turns the ad's
// notifications into callbacks to its owner, and refreshes on the server's interval, optionally
// preloading the next ad a fixed delay after the current one was shown.
//
// Contract:
//  - Made, used and released on the main thread; ad-source answers are moved there.
//  - A load while another runs at the same size is dropped without a callback; a load at a new
//    size abandons the running one, whose answer is then ignored.
//  - Each ad gets its own observers; the previous ad's registrations and view go at the swap.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/formats/banner/GADBannerViewDelegate.h"
#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADRequest.h"
#include "platform/ui/kit/UIView.h"

namespace platform {
class DispatchQueue;
class UIViewController;
}  // namespace platform
class GADBannerAd;
class GADEventContext;
class GADRefreshTimer;
class GADResponseInfo;
class GADTargeting;
class GADVideoController;

inline constexpr const char* kGADRefreshRequestOrigin = "arr";

class GADInternalBannerView : public platform::UIView {
public:
    using Completion = std::function<void(const std::optional<platform::Error>&)>;

    GADInternalBannerView(const GADAdSize& adSize, platform::CGPoint origin,
                          std::weak_ptr<GADInternalBannerViewDelegate> delegate);
    ~GADInternalBannerView() override;

    // The stored size once set, else the size of the bounds.
    GADAdSize adSize() const;
    void setAdSize(const GADAdSize& adSize);
    void setAdUnitID(std::string adUnitID) { adUnitID_ = std::move(adUnitID); }
    const std::string& adUnitID() const { return adUnitID_; }
    void setRootViewController(const std::shared_ptr<platform::UIViewController>& controller);
    void setAdOptions(const GADRequest::Options& options);
    const std::optional<GADRequest::Options>& adOptions() const { return adOptions_; }
    void setEnableManualImpressions(bool enable) { enableManualImpressions_ = enable; }
    bool enableManualImpressions() const { return enableManualImpressions_; }
    // Follows the video of the ad on screen.
    const std::shared_ptr<GADVideoController>& videoController() const { return videoController_; }
    void setPaidEventHandler(std::function<void(const platform::Value&)> handler);
    void setValidAdSizes(platform::Value::Array sizes) { validAdSizes_ = std::move(sizes); }

    void loadRequest(std::shared_ptr<GADRequest> request);
    void loadWithAdResponseString(const std::string& adResponseString);
    void loadWithTargeting(const std::shared_ptr<GADTargeting>& targeting, Completion completion);
    void loadAd(const std::shared_ptr<GADBannerAd>& ad, const std::shared_ptr<const GADResponseInfo>& responseInfo,
                const std::optional<platform::Error>& error, Completion completion);
    void setBannerAd(const std::shared_ptr<GADBannerAd>& ad);
    // Posts the size the application asked for to the ad on screen.
    void resize(const GADAdSize& adSize);
    // A refresh load, unless the application is in the background or a load is running.
    void refresh();

    const std::shared_ptr<GADBannerAd>& bannerAd() const { return bannerAd_; }
    std::shared_ptr<const GADResponseInfo> responseInfo() const;
    bool requestInProgress() const { return requestInProgress_; }
    bool intermissionInProgress() const { return intermissionInProgress_; }
    double refreshLoadDelayInterval() const { return refreshLoadDelayInterval_; }
    const std::shared_ptr<GADRefreshTimer>& refreshTimer() const { return refreshTimer_; }
    platform::CGSize intrinsicContentSize() const override;

private:
    std::shared_ptr<GADInternalBannerView> self();
    void initializeAdSource();
    void addSignalSources(const std::shared_ptr<GADTargeting>& targeting);
    GADAdSize targetingAdSize() const;
    void adSourceDidLoad(const std::shared_ptr<GADAdSource>& askedSource, const std::optional<GADAds>& ads,
                         const GADErrors& errors, const std::shared_ptr<const GADResponseInfo>& responseInfo,
                         bool preload, Completion completion);
    void adLoadCompletedWithError(const std::optional<platform::Error>& error);
    void attachObservers();
    void checkIntrinsicContentSize(const platform::CGSize& previous);
    void setResponseInfoAndUpdateRefreshTimer(const std::shared_ptr<const GADResponseInfo>& responseInfo,
                                              const std::shared_ptr<GADBannerAd>& ad);
    void refreshTimerFired();
    template <typename Call>
    void tellDelegate(Call call);

    std::shared_ptr<GADBannerAd> bannerAd_;
    std::shared_ptr<GADVideoController> videoController_;
    std::shared_ptr<GADAdSource> adSource_;
    bool requestInProgress_ = false;
    GADAdSize lastRequestedAdSize_ = GADAdSizeInvalid;
    std::unique_ptr<GADObserverCollection> adObservers_;
    std::shared_ptr<GADRefreshTimer> refreshTimer_;
    std::shared_ptr<GADRequest> refreshRequest_;
    GADAdSize adSize_ = GADAdSizeInvalid;
    GADAdSize refreshAdSize_ = GADAdSizeInvalid;
    bool hasAdSize_ = false;
    std::optional<GADRequest::Options> adOptions_;
    bool intermissionInProgress_ = false;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::shared_ptr<const GADResponseInfo> responseInfo_;  // only on the lock queue
    double refreshLoadDelayInterval_ = -1;
    std::shared_ptr<GADBannerAd> loadedRefreshAd_;
    std::shared_ptr<const GADResponseInfo> refreshResponseInfo_;
    std::optional<platform::Error> delayRefreshAdLoadError_;
    bool setAdAfterLoaded_ = false;
    bool enableManualImpressions_ = false;
    std::shared_ptr<GADEventContext> context_;
    std::string adUnitID_;
    std::weak_ptr<platform::UIViewController> rootViewController_;
    std::weak_ptr<GADInternalBannerViewDelegate> delegate_;
    std::function<void(const platform::Value&)> paidEventHandler_;
    platform::Value::Array validAdSizes_;
};
