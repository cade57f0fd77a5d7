#pragma once
// Orientation masks as the full-screen controller and the MRAID monitors read them. Masks use the
// platform's bits: 2 portrait, 4 upside down, 8 and 16 the two landscape sides; 6 is the
// portrait family, 24 the landscape family, 30 all four.

#include <optional>
#include <string>

#include "ads/core/events/GADNotificationCenter.h"
#include "platform/ui/kit/UIDevice.h"

inline constexpr platform::UIInterfaceOrientationMask kGADPortraitFamilyMask = 6;
inline constexpr platform::UIInterfaceOrientationMask kGADLandscapeFamilyMask = 24;
inline constexpr platform::UIInterfaceOrientationMask kGADAllOrientationsMask = 30;

platform::UIInterfaceOrientationMask GADOrientationMaskFromOrientation(long interfaceOrientation);
bool GADOrientationMaskAllowsBoth(platform::UIInterfaceOrientationMask mask);
// "any", "l" or "p" for the orientation's own bit; none for an orientation without one.
std::optional<std::string> GADOrientationSignalString(long interfaceOrientation);
// 30 for "any", 6 for text beginning with p, 24 with l, the current family with c; anything else
// 0 after the error event "Unknown orientation: %@".
platform::UIInterfaceOrientationMask GADInterfaceOrientationMaskFromString(const std::string& text);
// The mask of the action's "o" parameter; 30 when missing, empty or unknown.
platform::UIInterfaceOrientationMask GADOrientationMaskFromActionNotification(const GADNotification& notification);
