/*
 * Converts between single orientations, orientation masks and the short texts used for them. Text
 * that cannot be read becomes mask 0 in the parser, and the reader of action notifications turns
 * that into all orientations.
 */
#include "ads/formats/fullscreen/GADOrientationMasks.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/ui/GADInterfaceOrientation.h"
#include "ads/formats/fullscreen/GADFullScreenActionParameters.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"

platform::UIInterfaceOrientationMask GADOrientationMaskFromOrientation(long interfaceOrientation) {
    // Keeps the shift within 32 bits. Orientation 3 gives 1 << 3 = 8, a landscape bit; orientation
    // 0 gives 1, which lies in neither family.
    if (interfaceOrientation < 0 || interfaceOrientation > 31) return 0;
    return platform::UIInterfaceOrientationMask{1} << interfaceOrientation;
}

bool GADOrientationMaskAllowsBoth(platform::UIInterfaceOrientationMask mask) {
    // One bit from each family is enough: 10 (2 and 8) passes, while 6 has no landscape bit and
    // fails.
    return (mask & kGADPortraitFamilyMask) != 0 && (mask & kGADLandscapeFamilyMask) != 0;
}

std::optional<std::string> GADOrientationSignalString(long interfaceOrientation) {
    return GADOrientationMaskSignalString(GADOrientationMaskFromOrientation(interfaceOrientation));
}

platform::UIInterfaceOrientationMask GADInterfaceOrientationMaskFromString(const std::string& text) {
    if (text == "any") return kGADAllOrientationsMask;
    if (!text.empty()) {
        // Only the first character counts, so "portrait" and "p" are equal, but "any" must match
        // in full: "a" is unknown.
        switch (text.front()) {
            case 'p': return kGADPortraitFamilyMask;
            case 'l': return kGADLandscapeFamilyMask;
            case 'c':
                return platform::UIInterfaceOrientationIsLandscape(GADInterfaceOrientationForView(nullptr))
                           ? kGADLandscapeFamilyMask
                           : kGADPortraitFamilyMask;
            default: break;
        }
    }
    GADLogErrorEventWithFormat(nullptr, "Unknown orientation: %@", text);
    return 0;
}

platform::UIInterfaceOrientationMask GADOrientationMaskFromActionNotification(const GADNotification& notification) {
    const platform::Value::Dictionary* parameters = GADFullScreenActionParameters(notification);
    if (!parameters) return kGADAllOrientationsMask;
    auto found = parameters->find("o");
    if (found == parameters->end() || !found->second.isString() || found->second.asString()->empty()) {
        return kGADAllOrientationsMask;
    }
    platform::UIInterfaceOrientationMask mask = GADInterfaceOrientationMaskFromString(*found->second.asString());
    // A mask of 0 would allow no orientation at all.
    return mask ? mask : kGADAllOrientationsMask;
}
