#pragma once
// The wrapper of a fluid banner's creative: full width, and as high as the creative says its
// content is ("com.zivire.ad.size-change.did" from the message source, the ad), centred
// vertically. Until the creative has said, the creative's own intrinsic height counts. Every
// height change is announced from the message source with the previous size. Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIView.h"

inline constexpr const char* kGADAdSizeChangeNotification = "com.zivire.ad.size-change.did";

class GADFluidSizedAdView : public platform::UIView {
public:
    static std::shared_ptr<GADFluidSizedAdView> make(std::shared_ptr<platform::UIView> view,
                                                     const std::shared_ptr<platform::Object>& messageSource);
    GADFluidSizedAdView();

    // UIViewNoIntrinsicMetric until the creative has told its height.
    double contentHeight() const { return contentHeight_; }
    void setContentHeight(double height);
    void updateContentHeightValueFromNotification(const GADNotification& notification);

    const std::shared_ptr<platform::UIView>& view() const { return view_; }
    platform::CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::UIView> view_;
    GADObserverCollection observers_;
    std::weak_ptr<platform::Object> messageSource_;
    double contentHeight_ = platform::UIViewNoIntrinsicMetric;
};
