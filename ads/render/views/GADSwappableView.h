#pragma once
// The innermost wrapper of a banner's creative: expand and resize lift the creative out of it and
// leave a snapshot of it behind, then put it back. It holds nothing but the creative and that
// snapshot. Main thread only.

#include <memory>

#include "ads/render/views/GADView.h"

class GADSwappableView : public GADView {
public:
    static std::shared_ptr<GADSwappableView> make(std::shared_ptr<platform::UIView> viewToSwap,
                                                  std::shared_ptr<GADEventContext> context);
    GADSwappableView(platform::CGRect frame, std::shared_ptr<GADEventContext> context);

    // Only the creative and its snapshot may be added; anything else is refused with an error
    // event. Accepted views fill the bounds and follow them.
    void addSubview(const std::shared_ptr<platform::UIView>& view);

    // Leaves a snapshot in place of the creative; nothing when one is already there.
    void swapViewForImage();
    void restoreSwappedView();

    const std::shared_ptr<platform::UIView>& viewToSwap() const { return viewToSwap_; }
    const std::shared_ptr<platform::UIView>& snapshotView() const { return snapshotView_; }
    platform::CGSize intrinsicContentSize() const override;

private:
    std::shared_ptr<platform::UIView> viewToSwap_;
    std::shared_ptr<platform::UIView> snapshotView_;
};
