#include "ads/request/render/GADServerResponseActions.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/settings/GADSettings.h"

void GADApplyServerResponseActions(const std::vector<GADServerResponseAction>& actions,
                                   double /*startSignalsTimestamp*/) {
    platform::Value::Dictionary settings;
    for (const GADServerResponseAction& action : actions) {
        if (action.name == kGADStoreSettingAction) {
            auto key = action.info.find("key");
            auto value = action.info.find("value");
            if (key == action.info.end() || !key->second.isString() || value == action.info.end()) continue;
            settings[*key->second.asString()] = value->second;
        } else if (action.name == kGADSetTestModeAction) {
            auto enabled = action.info.find("test_mode_enabled");
            if (enabled == action.info.end() || !(enabled->second.isBool() || enabled->second.isNumber())) continue;
            GADApplication::sharedInstance()->setAppLevelTestMode(enabled->second.boolValue());
        }
    }
    GADSettings::sharedInstance()->addEntriesFromDictionary(settings);
}
