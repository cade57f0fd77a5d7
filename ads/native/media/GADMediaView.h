#pragma once
// The view in which an application shows a native ad's main image or video: it holds one media
// content at a time and shows that content's own view, stretched over its bounds.
// Main thread only.

#include <memory>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/ui/kit/UIView.h"

class GADMediaContent;
class GADMediaContentDisplaying;

class GADMediaView : public platform::UIView {
public:
    explicit GADMediaView(platform::CGRect frame = platform::CGRectZero);

    // Made over the internal content on first read when only that was set.
    std::shared_ptr<GADMediaContent> mediaContent();
    void setMediaContent(const std::shared_ptr<GADMediaContent>& mediaContent);
    const std::shared_ptr<GADMediaContentDisplaying>& internalMediaContent() const { return internalMediaContent_; }
    void setInternalMediaContent(const std::shared_ptr<GADMediaContentDisplaying>& content);
    // The content's view, as shown here.
    const std::shared_ptr<platform::UIView>& contentView() const { return contentView_; }

    platform::CGSize intrinsicContentSize() const override;
    void setContentMode(platform::UIViewContentMode mode) override;

private:
    std::shared_ptr<GADMediaContentDisplaying> internalMediaContent_;
    std::shared_ptr<GADMediaContent> mediaContent_;
    std::shared_ptr<platform::UIView> contentView_;
    std::unique_ptr<GADObserverCollection> observers_;
};
