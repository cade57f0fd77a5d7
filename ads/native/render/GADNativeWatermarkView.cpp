/*
 * Turns text into bytes, bytes into an image and the image into a tiled view, returning null at
 * the first step that fails.
 */
#include "ads/native/render/GADNativeWatermarkView.h"

#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIPatternView.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/util/Base64.h"

std::shared_ptr<platform::UIView> GADNativeWatermarkView::make(std::string_view base64PNG) {
    if (base64PNG.empty()) return nullptr;
    platform::Base64DecodingOptions options;
    // Text wrapped with line breaks still decodes this way.
    options.ignoreUnknownCharacters = true;
    auto bytes = platform::base64Decode(base64PNG, options);
    if (!bytes) return nullptr;
    auto image = platform::UIImage::imageWithData(*bytes, platform::UIScreen::mainScreen()->scale());
    if (!image) return nullptr;
    auto view = std::make_shared<platform::UIPatternView>(image);
    view->setUserInteractionEnabled(false);
    return view;
}
