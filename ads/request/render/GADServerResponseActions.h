#pragma once
// Applies the actions that came with an ad response, in order. "storeSetting" pairs are
// collected (a later pair for a key replaces an earlier one) and handed to the settings in one
// batch after the walk, an empty batch when there were none; "setTestMode" switches the
// application-level test mode; "setAppMeasurementConsentConfig" hands its info to the user
// preferences; "setInspectorGesture" and "setInspectorServerData" reach the ad inspector while
// its gate is open. Names the SDK does not know, and actions whose info has the wrong kind, are
// ignored.

#include <vector>

#include "ads/request/render/GADNormalizedAnswer.h"

inline constexpr const char* kGADStoreSettingAction = "storeSetting";
inline constexpr const char* kGADSetTestModeAction = "setTestMode";
inline constexpr const char* kGADSetAppMeasurementConsentConfigAction = "setAppMeasurementConsentConfig";
inline constexpr const char* kGADSetInspectorGestureAction = "setInspectorGesture";
inline constexpr const char* kGADSetInspectorServerDataAction = "setInspectorServerData";

// `startSignalsTimestamp` (seconds since boot) is the time stamp of the request's signals.
void GADApplyServerResponseActions(const std::vector<GADServerResponseAction>& actions, double startSignalsTimestamp);
