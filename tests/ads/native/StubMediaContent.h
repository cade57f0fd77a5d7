#pragma once
// A media content that shows what a test gives it: a view and a video controller, no image, no
// size and no time.

#include <memory>

#include "ads/native/media/GADMediaContentDisplaying.h"
#include "platform/ui/kit/UIView.h"

struct StubMediaContent : GADMediaContentDisplaying {
    std::shared_ptr<platform::UIView> view;
    std::shared_ptr<GADAdVideoController> controller;

    std::shared_ptr<platform::UIView> mediaView() override { return view; }
    std::shared_ptr<GADAdVideoController> videoController() override { return controller; }
    platform::CGSize intrinsicContentSize() const override { return {}; }
    double aspectRatio() const override { return 0; }
    double duration() const override { return 0; }
    double currentTime() const override { return 0; }
    std::shared_ptr<GADNativeAdImage> mainImage() const override { return nullptr; }
    void setMainImage(std::shared_ptr<GADNativeAdImage>) override {}
};
