#pragma once
// The "Ad" badge of a native ad: its icons, text, font and colours, as the server styles it.
// Colours the server leaves out (or gives without all of "r", "g" and "b") come from the
// settings native_attribution_text_color_rgb and native_attribution_background_color_rgb.

#include <string>

#include "ads/native/ad/GADNativeAdImage.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIFont.h"

class GADNativeAdAttribution {
public:
    // "text", "text_size" (default 12), "text_color" and "bg_color" ({"r", "g", "b" 0-255, "a" 0-1}).
    GADNativeAdAttribution(const platform::Value::Dictionary& dictionary, GADNativeAdImages icons);

    const GADNativeAdImages& icons() const { return icons_; }
    const std::string& text() const { return text_; }
    const platform::UIFont& font() const { return font_; }
    const platform::UIColor& textColor() const { return textColor_; }
    const platform::UIColor& backgroundColor() const { return backgroundColor_; }

private:
    GADNativeAdImages icons_;
    std::string text_;
    platform::UIFont font_;
    platform::UIColor textColor_;
    platform::UIColor backgroundColor_;
};
