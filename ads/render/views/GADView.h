#pragma once
// The base of the SDK's ad views: a view with an event context that announces on the SDK's bus
// when it moves to a window and when its size changes by a whole point or more.

#include <memory>

#include "ads/core/events/GADEventContext.h"
#include "platform/ui/kit/UIView.h"

inline constexpr const char* kGADAdViewWindowMoveNotification = "com.zivire.mt.ad-view.window-move.did";
inline constexpr const char* kGADAdViewSizeChangeNotification = "com.zivire.mt.ad-view.size-change.did";

class GADView : public platform::UIView, public GADEventContextSource {
public:
    GADView(platform::CGRect frame, std::shared_ptr<GADEventContext> context);

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    platform::CGSize lastSize() const { return lastSize_; }

    void didMoveToWindow() override;
    void layoutSubviews() override;

private:
    platform::CGSize lastSize_;
    std::shared_ptr<GADEventContext> context_;
};

// A view that touches pass through; its subviews still receive theirs.
class GADUnclickableView : public GADView {
public:
    using GADView::GADView;
    std::shared_ptr<platform::UIView> hitTest(platform::CGPoint point, const platform::UIEvent* event) override;
};
