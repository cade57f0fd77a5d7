#pragma once
// An ad view that shows the SDK's overlay web view of the native ad registered in it.

#include <memory>

class GADOverlayView;

class GADNativeAdViewOverlayProtocol {
public:
    virtual ~GADNativeAdViewOverlayProtocol() = default;
    // Null takes the current overlay away.
    virtual void setOverlayView(const std::shared_ptr<GADOverlayView>& overlayView) = 0;
};
