#pragma once
// The container of a fluid banner: it neither hugs nor resists, so the publisher's constraints
// size it; its creative is centred in it and follows its width. Main thread only.

#include <memory>

#include "ads/render/views/GADView.h"

class GADFluidContainerAdView : public GADView {
public:
    GADFluidContainerAdView(platform::CGRect frame, std::shared_ptr<GADEventContext> context);

    const std::shared_ptr<platform::UIView>& view() const { return view_; }
    void setView(const std::shared_ptr<platform::UIView>& view);
    platform::CGSize intrinsicContentSize() const override;

private:
    std::shared_ptr<platform::UIView> view_;
};
