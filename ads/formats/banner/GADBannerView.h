#pragma once
// The view an application places in its layout to show banner ads. A thin shell over its
// GADInternalBannerView: it keeps the public size, resizes itself when the ad asks for another
// size, and relays the engine's callbacks to the application's delegates with itself.
//
// Contract:
//  - Made with make() and used on the main thread.
//  - setAdSize() refuses invalid sizes (console line) and keeps the old one; a size the engine
//    must know about reloads the last request with origin "resize" (not for ad strings).
//  - An application that sizes the banner through its frame or bounds sets its ad size: a new
//    bounds size always becomes adSizeForSize() of it, a new frame size only when it is not the
//    current ad size's own size. The frame that setAdSize() gives the view is not read back.

#include <functional>
#include <memory>
#include <string>

#include "ads/formats/banner/GADAdSize.h"
#include "ads/formats/banner/GADBannerViewDelegate.h"
#include "ads/request/load/GADRequest.h"
#include "platform/ui/kit/UIView.h"

namespace platform {
class UIViewController;
}
class GADInternalBannerView;
class GADResponseInfo;

class GADBannerView : public platform::UIView, public GADInternalBannerViewDelegate {
public:
    static std::shared_ptr<GADBannerView> make(const GADAdSize& adSize, platform::CGPoint origin = {0, 0});
    // The size read from the frame's size.
    static std::shared_ptr<GADBannerView> makeWithFrame(platform::CGRect frame);

    const GADAdSize& adSize() const { return adSize_; }
    void setAdSize(GADAdSize adSize);
    void setAdUnitID(std::string adUnitID);
    void setRootViewController(const std::shared_ptr<platform::UIViewController>& controller);
    void setDelegate(const std::shared_ptr<GADBannerViewDelegate>& delegate) { delegate_ = delegate; }
    void setAdSizeDelegate(const std::shared_ptr<GADAdSizeDelegate>& delegate) { adSizeDelegate_ = delegate; }
    void setAppEventDelegate(const std::shared_ptr<GADAppEventDelegate>& delegate) { appEventDelegate_ = delegate; }
    void setPaidEventHandler(std::function<void(const platform::Value&)> handler);
    bool isAutoloadEnabled() const { return autoloadEnabled_; }
    void setAutoloadEnabled(bool enabled);
    bool isCollapsible() const;
    std::shared_ptr<const GADResponseInfo> responseInfo() const;
    const std::shared_ptr<GADInternalBannerView>& bannerView() const { return bannerView_; }

    void loadRequest(const std::shared_ptr<GADRequest>& request);
    void loadWithAdResponseString(const std::string& adResponseString);
    virtual void resize(const GADAdSize& adSize);
    platform::CGSize sizeForAdSize(const GADAdSize& adSize) const;
    GADAdSize adSizeForSize(platform::CGSize size) const;
    virtual platform::CGSize effectiveContentSize() const;

    platform::CGSize intrinsicContentSize() const override;

    void bannerViewDidReceiveAd() override;
    void bannerViewDidFailToReceiveAdWithError(const platform::Error& error) override;
    void bannerViewDidRecordImpression() override;
    void bannerViewDidRecordClick() override;
    void bannerViewWillPresentScreen() override;
    void bannerViewWillDismissScreen() override;
    void bannerViewDidDismissScreen() override;
    void adViewDidReceiveAppEvent(const std::string& name, const std::optional<std::string>& info) override;
    void adViewIntrinsicContentSizeDidChange() override;

protected:
    GADBannerView(const GADAdSize& adSize, platform::CGPoint origin);
    // Adds the engine; runs once, right after construction.
    static void commonInit(const std::shared_ptr<GADBannerView>& view);

private:
    void updateReceivedAdSize(bool publicUpdate);
    void frameDidChange();
    void boundsDidChange();
    template <typename Call>
    void tellDelegate(Call call);

    std::shared_ptr<GADRequest> lastRequest_;
    bool hasInitialized_ = false;
    bool autoloadEnabled_ = false;
    std::weak_ptr<GADBannerViewDelegate> delegate_;
    std::weak_ptr<GADAdSizeDelegate> adSizeDelegate_;
    std::weak_ptr<GADAppEventDelegate> appEventDelegate_;
    std::shared_ptr<GADInternalBannerView> bannerView_;
    GADAdSize adSize_;
    // The view's own frame and bounds, observed in place of overriding their setters.
    platform::KeyValueObservation frameObservation_;
    platform::KeyValueObservation boundsObservation_;
    bool settingFrameForAdSize_ = false;
};
