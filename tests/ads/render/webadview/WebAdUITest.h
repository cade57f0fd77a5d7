#pragma once
// The fixture of the tests with real creatives: the headless phone, and networking allowed before
// the SDK's start, so that a creative loads without it.

#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"

namespace adstest {

class WebAdUITest : public AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"allow_early_networking_before_init", platform::Value(true)}});
    }
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
};

}  // namespace adstest
