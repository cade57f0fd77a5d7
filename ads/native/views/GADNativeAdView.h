#pragma once
// The view in which an application lays out one native ad. The application connects its asset
// views to the outlets and then sets the ad: from then on the view is the ad's registered view,
// its asset views are known by name so that taps can be attributed, the media view shows the
// ad's media, the AdChoices content view is placed, and the SDK's overlay and watermark lie
// above the application's views. Setting no ad gives the view up.
// Main thread only (setters called elsewhere hop there).

#include <memory>
#include <optional>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/native/tracking/GADNativeAdViewOverlayProtocol.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIView.h"

class GADAdChoicesView;
class GADMediaView;
class GADNativeAdViewContent;
class GADNativeAssetViewTracker;

class GADNativeAdView : public platform::UIView,
                        public GADNativeAdViewOverlayProtocol,
                        public GADEventContextSource {
public:
    explicit GADNativeAdView(platform::CGRect frame = platform::CGRectZero);
    ~GADNativeAdView() override;

    std::shared_ptr<GADNativeAdViewContent> nativeAd() const { return nativeAd_; }
    void setNativeAd(const std::shared_ptr<GADNativeAdViewContent>& nativeAd);

    // The outlets, each a weak reference to an application view registered as a clickable asset.
    std::shared_ptr<platform::UIView> headlineView() const { return headlineView_.lock(); }
    void setHeadlineView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> callToActionView() const { return callToActionView_.lock(); }
    void setCallToActionView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> iconView() const { return iconView_.lock(); }
    void setIconView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> bodyView() const { return bodyView_.lock(); }
    void setBodyView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> advertiserView() const { return advertiserView_.lock(); }
    void setAdvertiserView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> storeView() const { return storeView_.lock(); }
    void setStoreView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> priceView() const { return priceView_.lock(); }
    void setPriceView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> imageView() const { return imageView_.lock(); }
    void setImageView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> starRatingView() const { return starRatingView_.lock(); }
    void setStarRatingView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<GADMediaView> mediaView() const;
    void setMediaView(const std::shared_ptr<GADMediaView>& view);
    std::shared_ptr<GADAdChoicesView> adChoicesView() const;
    void setAdChoicesView(const std::shared_ptr<GADAdChoicesView>& view);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    const std::shared_ptr<GADNativeAssetViewTracker>& assetViewTracker() const { return assetViewTracker_; }
    const std::shared_ptr<platform::UIView>& overlayView() const { return overlayView_; }
    const std::shared_ptr<platform::UIView>& watermarkView() const { return watermarkView_; }
    const platform::NSLayoutConstraint::Array& adChoicesConstraints() const { return constraints_; }
    // The policy-validator overlay, a subview of the window, once the ad's page asked for it.
    const std::shared_ptr<GADOverlayView>& nativeValidatorView() const { return nativeValidatorView_; }

    // GADNativeAdViewOverlayProtocol.
    void setOverlayView(const std::shared_ptr<GADOverlayView>& overlayView) override;

    void layoutSubviews() override;
    void didMoveToSuperview() override;
    void didMoveToWindow() override;

private:
    void setOutlet(std::weak_ptr<platform::UIView>& outlet, const std::shared_ptr<platform::UIView>& view,
                   const char* assetName, void (GADNativeAdView::*then)() = nullptr);
    void updateMediaView();
    void updateAdChoicesView();
    void orderViews();
    void setConstraints(const platform::NSLayoutConstraint::Array& constraints);
    void setOverlayViewFillConstraints();
    void removeOverlayConstraints();
    void updateWatermarkView();
    bool adChoicesOwnedByApplication() const;
    void observeValidatorActions();
    void handleLoadPolicyValidatorWithUserInfo(const platform::Value::Dictionary& userInfo);
    void handleShowValidator();
    void handleHideValidator();
    void updateNativeValidatorConstraints();
    std::shared_ptr<GADNativeAdView> self();

    std::shared_ptr<GADNativeAdViewContent> nativeAd_;
    std::shared_ptr<platform::UIView> overlayView_;
    std::shared_ptr<platform::UIView> watermarkView_;
    std::shared_ptr<GADNativeAssetViewTracker> assetViewTracker_;
    platform::NSLayoutConstraint::Array constraints_;
    std::shared_ptr<GADOverlayView> nativeValidatorView_;
    platform::NSLayoutConstraint::Array validatorConstraints_;
    std::optional<platform::Value::Dictionary> nativeValidatorParameters_;
    std::unique_ptr<GADObserverCollection> nativeValidatorObservers_;
    std::unique_ptr<GADObserverCollection> nativeAdViewObservers_;
    std::shared_ptr<GADEventContext> context_;
    std::weak_ptr<platform::UIView> headlineView_, callToActionView_, iconView_, bodyView_, advertiserView_,
        storeView_, priceView_, imageView_, starRatingView_, mediaView_, adChoicesView_;
};
