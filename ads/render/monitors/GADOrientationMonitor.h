#pragma once
// Tells the creative the interface orientation its controller reports: redefines the page's
// `window.orientation` and, with the first orientation only, dispatches 'orientationchange'.
// The same orientation twice is evaluated once. Runs on the posting thread; the first orientation
// counts as told once its script has run in the page (the answer comes on the main thread).

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"

class GADJavascriptEvaluating;

class GADOrientationMonitor : public std::enable_shared_from_this<GADOrientationMonitor> {
public:
    // `viewController` is the object of the orientation notices.
    static std::shared_ptr<GADOrientationMonitor> make(const std::shared_ptr<GADJavascriptEvaluating>& JSContext,
                                                       const std::shared_ptr<platform::Object>& viewController);
    void handleOrientationDidChange(int64_t orientation);
    bool orientationNotifiedToTheAdViewAtLeastOnce() const { return notifiedAtLeastOnce_.load(); }

private:
    GADOrientationMonitor() = default;

    GADObserverCollection observers_;
    std::weak_ptr<GADJavascriptEvaluating> JSContext_;
    std::atomic<bool> notifiedAtLeastOnce_{false};
    int64_t lastOrientation_ = 0;
};

// The script for interface orientations 1-4 (angles 0, 180, 90, -90), with the
// 'orientationchange' event appended when asked; none for other orientations.
std::optional<std::string> GADJavaScriptForInterfaceOrientation(int64_t orientation, bool dispatchEvent);
