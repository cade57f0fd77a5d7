#pragma once
// A navigation the web view asks its navigation delegate about: the request and what started it.

#include "platform/net/URLRequest.h"

namespace platform {

// The phone's values.
enum class WKNavigationType : int {
    LinkActivated = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = -1,
};

class WKNavigationAction {
public:
    WKNavigationAction(URLRequest request, WKNavigationType navigationType, bool targetsNewWindow, bool userGesture)
        : request_(std::move(request)),
          navigationType_(navigationType),
          targetsNewWindow_(targetsNewWindow),
          userGesture_(userGesture) {}

    const URLRequest& request() const { return request_; }
    WKNavigationType navigationType() const { return navigationType_; }
    // True when the navigation asks for a new window (the phone's nil target frame).
    bool targetsNewWindow() const { return targetsNewWindow_; }
    bool isUserGesture() const { return userGesture_; }

private:
    URLRequest request_;
    WKNavigationType navigationType_;
    bool targetsNewWindow_;
    bool userGesture_;
};

}  // namespace platform
