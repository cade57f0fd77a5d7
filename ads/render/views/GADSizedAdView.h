#pragma once
// The wrapper that gives a banner's creative its fixed ad size: the creative sits centred in it,
// and a size the publisher sets later (a "com.zivire.mt.ad.publisher-size.change.did" from the
// message source, the banner ad) resizes the creative and the content size. Every content-size
// change is announced from the message source with the previous size. Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/views/GADView.h"

inline constexpr const char* kGADAdViewIntrinsicContentSizeChangeNotification =
    "com.zivire.mt.ad-view.intrinsic-content-size-change.did";
inline constexpr const char* kGADPreviousIntrinsicContentSizeKey =
    "GADNotificationAdPreviousIntrinsicContentSizeUserInfoKey";
inline constexpr const char* kGADAdPublisherSizeChangeNotification = "com.zivire.mt.ad.publisher-size.change.did";

// Announces a changed intrinsic content size from the message source, when it still exists.
void GADPostIntrinsicContentSizeChange(const std::weak_ptr<platform::Object>& messageSource, platform::CGSize previous);

class GADSizedAdView : public GADView {
public:
    static std::shared_ptr<GADSizedAdView> make(std::shared_ptr<platform::UIView> view, platform::CGSize size,
                                                std::shared_ptr<GADEventContext> context,
                                                const std::shared_ptr<platform::Object>& messageSource);
    GADSizedAdView(platform::CGRect frame, std::shared_ptr<GADEventContext> context);

    void setUpSubview(const std::shared_ptr<platform::UIView>& view);
    // A new view from a mediated banner's refresh replaces the current one.
    void mediationBannerInnerRefreshWithView(const std::shared_ptr<platform::UIView>& view);

    platform::CGSize contentSize() const { return contentSize_; }
    // Announces even an unchanged size.
    void setContentSize(platform::CGSize size);
    void updateAdSizeFromNotification(const GADNotification& notification);

    const std::shared_ptr<platform::UIView>& view() const { return view_; }
    void layoutSubviews() override;
    platform::CGSize intrinsicContentSize() const override { return contentSize_; }

private:
    std::shared_ptr<platform::UIView> view_;
    std::weak_ptr<platform::Object> messageSource_;
    GADObserverCollection observers_;
    platform::CGSize contentSize_;
};
