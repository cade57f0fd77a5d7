// The parameters of a creative's MRAID actions. The input is a raru URL; its query is read as the
// action road reads it (names lower-cased), then the resize, expand and orientation readers run
// on it. A resize request gives finite numbers and a close position of 0-6 or nothing; frame
// checks and moves stay finite; every orientation mask lies within the four orientations.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/core/net/GADQueryParameters.h"
#include "ads/formats/fullscreen/GADOrientationMasks.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/render/mraid/GADMRAIDResizeProperties.h"

namespace {

bool finite(const platform::CGRect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<platform::URL> url =
        platform::URL::fromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) return 0;
    platform::Value::Dictionary parameters;
    for (const auto& [name, value] : GADQueryParametersFromURL(url, GADQueryNameCase::LowerCased)) {
        parameters[name] = value;
    }

    if (auto properties = GADMRAIDResizeProperties::fromDictionary(parameters)) {
        const platform::CGRect frame = properties->frame();
        if (!finite(frame)) std::abort();
        if (properties->customClosePosition() < 0 || properties->customClosePosition() > 6) std::abort();
        const platform::CGRect window{{0, 0}, {390, 844}};
        (void)GADMRAIDResizeProperties::isContentFrameValid(frame, window, properties->allowOffscreen(),
                                                            properties->customClosePosition());
        if (!finite(GADMRAIDFrameMovedIntoBounds(frame, window))) std::abort();
        (void)properties->description();
    }

    constexpr platform::UIInterfaceOrientationMask kAll = kGADAllOrientationsMask;
    if (auto forced = GADMRAIDParameterString(&parameters, "forceOrientation")) {
        if (GADInterfaceOrientationMaskFromString(*forced) & ~kAll) std::abort();
    }
    if (std::isnan(GADMRAIDParameterDouble(&parameters, "animationDuration", 0))) std::abort();
    (void)GADMRAIDParameterBool(&parameters, "allowOrientationChange");

    GADNotification notification;
    notification.name = "com.zivire.ad.action.received.open.expand";
    notification.userInfo = platform::Value::Dictionary{{kGADActionParametersKey, platform::Value(parameters)}};
    const platform::UIInterfaceOrientationMask requested = GADOrientationMaskFromActionNotification(notification);
    if (requested == 0 || (requested & ~kAll)) std::abort();
    return 0;
}
