#pragma once
// How the out-of-context tester lays out a native ad, read from the "ooct_native_ad_view_*"
// settings each time a view is built. Values from the server are held to what a layout can use:
// a distance that is no finite number counts as 0, a line count below 0 as 0 (no limit), a
// priority is kept within 1...1000, the media maximum is never below its minimum, and a font
// that cannot be made leaves the label's default font.

#include <optional>
#include <string>

#include "platform/ui/kit/UIFont.h"

struct GADOutOfContextNativeAdLayout {
    double borderWidth = 0;
    double cornerRadius = 0;
    double mainStackSpacing = 0;
    double minorStackSpacing = 0;
    double mainStackMargin = 0;
    std::string headlineTitle;
    std::string bodyTitle;
    std::string mediaViewTitle;
    std::optional<platform::UIFont> titleFont;
    std::optional<platform::UIFont> textFont;
    double textMinimumScaleFactor = 0;
    std::string textWhenEmpty;
    long headlineLines = 0;
    long bodyLines = 0;
    float headlineCompressionResistance = 0;
    float bodyCompressionResistance = 0;
    float mediaCompressionResistance = 0;
    double mediaMinimumSize = 0;
    double mediaMaximumSize = 0;
    double closeButtonMargin = 0;
    double screenEdgeMargin = 0;

    static GADOutOfContextNativeAdLayout fromSettings();
};
