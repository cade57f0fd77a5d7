/*
 * Reads the layout settings into one plain struct, passing numbers through small helpers that
 * force them into a usable range while titles are taken as they are. Nothing is cached, so each
 * call to fromSettings sees the current settings. The order of the fields matters only for the
 * media sizes, where the maximum is derived from the minimum.
 */
#include "ads/devtools/ooct/GADOutOfContextNativeAdLayout.h"

#include <algorithm>
#include <cmath>

#include "ads/core/settings/GADSettings.h"

namespace {

// Negative values pass through, so a caller that can't use them has to clamp the result.
double distance(const char* key) {
    const double value = GADSettings::sharedInstance()->doubleForKey(key);
    return std::isfinite(value) ? value : 0;
}

// Going through distance first matters because std::clamp would hand a NaN back unchanged. A
// setting of 0 gives 1, 750 stays 750 and 5000 gives 1000; an infinite one counts as 0 and so
// gives 1.
float priority(const char* key) { return static_cast<float>(std::clamp(distance(key), 1.0, 1000.0)); }

long lineCount(const char* key) { return std::max<long>(0, GADSettings::sharedInstance()->integerForKey(key)); }

std::optional<platform::UIFont> font(const char* nameKey, const char* sizeKey) {
    return platform::UIFont::fontWithName(GADSettings::sharedInstance()->stringForKey(nameKey), distance(sizeKey));
}

}  // namespace

GADOutOfContextNativeAdLayout GADOutOfContextNativeAdLayout::fromSettings() {
    const auto& settings = GADSettings::sharedInstance();
    GADOutOfContextNativeAdLayout layout;
    layout.borderWidth = distance("ooct_native_ad_view_border_width");
    layout.cornerRadius = distance("ooct_native_ad_view_corner_radius");
    layout.mainStackSpacing = distance("ooct_native_ad_view_spacing_for_main_stack_view");
    layout.minorStackSpacing = distance("ooct_native_ad_view_spacing_for_minor_stack_views");
    layout.mainStackMargin = distance("ooct_native_ad_view_to_main_stack_view_margin");
    layout.headlineTitle = settings->stringForKey("ooct_native_ad_view_title_for_headline");
    layout.bodyTitle = settings->stringForKey("ooct_native_ad_view_title_for_body");
    layout.mediaViewTitle = settings->stringForKey("ooct_native_ad_view_title_for_media_view");
    layout.titleFont = font("ooct_native_ad_view_title_font_name", "ooct_native_ad_view_title_font_size");
    layout.textFont = font("ooct_native_ad_view_text_font_name", "ooct_native_ad_view_text_font_size");
    // A setting of 1.5 becomes 1, which means no shrinking, and a negative one becomes 0.
    layout.textMinimumScaleFactor = std::clamp(distance("ooct_native_ad_view_text_minimum_scale_factor"), 0.0, 1.0);
    layout.textWhenEmpty = settings->stringForKey("ooct_native_ad_view_text_when_empty");
    layout.headlineLines = lineCount("ooct_native_ad_view_number_of_lines_for_headline_text");
    layout.bodyLines = lineCount("ooct_native_ad_view_number_of_lines_for_body_text");
    layout.headlineCompressionResistance =
        priority("ooct_native_ad_view_compression_resistance_priority_for_headline_text");
    layout.bodyCompressionResistance = priority("ooct_native_ad_view_compression_resistance_priority_for_body_text");
    layout.mediaCompressionResistance = priority("ooct_native_ad_view_compression_resistance_priority_for_media_view");
    // Must be set before the maximum, which reads it. With a minimum of 120 and a maximum of 50
    // both end up as 120, so the view's lower and upper size bounds can be met together.
    layout.mediaMinimumSize = std::max(0.0, distance("ooct_native_ad_view_media_view_minimum_size"));
    layout.mediaMaximumSize = std::max(layout.mediaMinimumSize, distance("ooct_native_ad_view_media_view_maximum_size"));
    layout.closeButtonMargin = distance("ooct_native_ad_view_to_close_button_margin");
    layout.screenEdgeMargin = distance("ooct_native_ad_view_to_screen_edge_margin");
    return layout;
}
