#pragma once
// A navigation the web view asks its navigation delegate about: the request and what started it.

#include <optional>

#include "platform/net/URLRequest.h"
#include "platform/web/WKFrameInfo.h"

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

    // The frame that started the navigation and the frame it loads into (none for a new window),
    // and the URL of the main document the navigation belongs to. The engine does not say which
    // frame a page's navigation loads into: it is taken to be the main frame (so the main document
    // URL is the request's), which is right for the application's own loads, for clicks and
    // script navigations of the main page, and wrong only for inner frames that navigate.
    const std::optional<WKFrameInfo>& sourceFrame() const { return sourceFrame_; }
    const std::optional<WKFrameInfo>& targetFrame() const { return targetFrame_; }
    const std::optional<URL>& mainDocumentURL() const { return mainDocumentURL_; }
    void setFrames(std::optional<WKFrameInfo> source, std::optional<WKFrameInfo> target,
                   std::optional<URL> mainDocumentURL) {
        sourceFrame_ = std::move(source);
        targetFrame_ = std::move(target);
        mainDocumentURL_ = std::move(mainDocumentURL);
    }

private:
    URLRequest request_;
    WKNavigationType navigationType_;
    bool targetsNewWindow_;
    bool userGesture_;
    std::optional<WKFrameInfo> sourceFrame_;
    std::optional<WKFrameInfo> targetFrame_;
    std::optional<URL> mainDocumentURL_;
};

}  // namespace platform
