#pragma once
// Follows the content height of a fluid creative: the creative reports it ("contentSize" with a
// "height"), and whenever its ad view changes size the monitor asks the page
// (VIRA_GetContentHeight()). Each new height is posted as "com.zivire.ad.size-change.did" on the
// ad; a failed question counts as the height -1. Main thread.

#include <functional>
#include <memory>

#include "ads/core/events/GADObserverCollection.h"

class GADAdContent;
class GADWebAdView;
class GADWebViewController;

inline constexpr const char* kGADContentSizeAction = "com.zivire.ad.action.received.contentSize";

class GADContentSizeMonitor : public std::enable_shared_from_this<GADContentSizeMonitor> {
public:
    static std::shared_ptr<GADContentSizeMonitor> make(const std::shared_ptr<GADWebAdView>& webAdView,
                                                       const std::shared_ptr<GADAdContent>& ad);

    // Answers the page's height, or -1 when the page gave none.
    void updateContentHeightWithCompletionHandler(std::function<void(double height)> completion);
    void updateContentHeight(double height);
    double lastObservedContentHeight() const { return lastObservedContentHeight_; }

private:
    GADContentSizeMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADAdContent> ad_;
    std::weak_ptr<GADWebViewController> webViewController_;
    double lastObservedContentHeight_ = -1;
};
