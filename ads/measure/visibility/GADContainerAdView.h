#pragma once
// The view that holds a first-party banner's content at a fixed size: the content sits centred
// with width and height constraints, and a size the publisher sets later
// ("com.zivire.mt.ad.publisher-size.change.did" from the resize message source, userInfo "size")
// replaces them when it is a valid ad size. The container neither hugs nor resists, so the
// publisher's constraints size it. Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/views/GADView.h"
#include "platform/ui/kit/layout/NSLayoutConstraint.h"

class GADContainerAdView : public GADView {
public:
    // initWithFrame:context:
    GADContainerAdView(platform::CGRect frame, std::shared_ptr<GADEventContext> context);

    const std::shared_ptr<platform::UIView>& view() const { return view_; }
    // The previous content leaves; the new one is centred and held at its current frame size.
    void setView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::Object> resizeMessageSource() const { return resizeMessageSource_.lock(); }
    // Null drops the observation.
    void setResizeMessageSource(const std::shared_ptr<platform::Object>& source);
    void constrainSubviewToSize(platform::CGSize size);
    platform::CGSize intrinsicContentSize() const override;

private:
    std::shared_ptr<platform::UIView> view_;
    std::weak_ptr<platform::Object> resizeMessageSource_;
    std::unique_ptr<GADObserverCollection> observer_;
    platform::NSLayoutConstraint::Array fixedSizeConstraints_;
};
