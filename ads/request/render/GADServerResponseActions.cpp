/*
 * Carries out the server's actions in list order, choosing by name. Settings are gathered during
 * the loop and stored together at the end; the other kinds are passed on as they are met, so they
 * run before any setting of the same list is stored. A malformed or unknown action is skipped and
 * the rest go on.
 */
#include "ads/request/render/GADServerResponseActions.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/devtools/debug/GADDebugSignals.h"

void GADApplyServerResponseActions(const std::vector<GADServerResponseAction>& actions, double startSignalsTimestamp) {
    platform::Value::Dictionary settings;
    for (const GADServerResponseAction& action : actions) {
        if (action.name == kGADStoreSettingAction) {
            auto key = action.info.find("key");
            auto value = action.info.find("value");
            if (key == action.info.end() || !key->second.isString() || value == action.info.end()) continue;
            // A repeated key keeps its last value: "a" set to 1 and then to 2 is stored as 2.
            settings[*key->second.asString()] = value->second;
        } else if (action.name == kGADSetTestModeAction) {
            auto enabled = action.info.find("test_mode_enabled");
            // Accepts a bool or a number; a string such as "true" is skipped and leaves the test
            // mode as it was.
            if (enabled == action.info.end() || !(enabled->second.isBool() || enabled->second.isNumber())) continue;
            GADApplication::sharedInstance()->setAppLevelTestMode(enabled->second.boolValue());
        } else if (action.name == kGADSetAppMeasurementConsentConfigAction) {
            GADUserPreferences::sharedInstance()->setPreferencesConfiguration(action.info, startSignalsTimestamp);
        } else if (action.name == kGADSetInspectorGestureAction) {
            auto gesture = action.info.find("gesture");
            if (gesture == action.info.end() || !gesture->second.isString()) continue;
            GADSetInspectorGestureIfAllowed(*gesture->second.asString());
        } else if (action.name == kGADSetInspectorServerDataAction) {
            GADSetInspectorServerDataIfAllowed(action.info);
        }
    }
    GADSettings::sharedInstance()->addEntriesFromDictionary(settings);
}
