/*
 * Builds the launch screen's settings once and hands out the same instance afterwards.
 */
#include "app/screens/LaunchScreenConfig.h"

#include "app/screens/HexColor.h"

namespace app {

LaunchScreenConfig::LaunchScreenConfig() : backgroundColor(colorFromText(kLaunchBackgroundColorText)) {}

LaunchScreenConfig& LaunchScreenConfig::shared() {
    // Never deleted, so it stays valid even during static destruction.
    static LaunchScreenConfig* config = new LaunchScreenConfig();
    return *config;
}

platform::UIColor LaunchScreenConfig::colorFromText(const char* text) {
    return colorFromHexText(text).value_or(platform::UIColor::black());
}

}  // namespace app
