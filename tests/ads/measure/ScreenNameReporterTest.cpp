// The analytics screen name while a full-screen ad is shown; the tests' framework answers
// "Player" as the current screen.
#include <gtest/gtest.h>

#include "TestAnalyticsProvider.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/analytics/GADScreenNameReporter.h"

namespace {

using platform::Value;

class ScreenNameReporter : public ::testing::Test {
protected:
    void SetUp() override { measuretest::clearAnalyticsRecord(); }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
    // The order matters: the reporter notes the current screen at the "will" notice and names the
    // new one at the "did" notice. Without the first it has no previous screen to build the name
    // from.
    void present() {
        GADPostNotification(kGADPresenterPresentWillNotification, presenter_, Value::Dictionary{});
        GADPostNotification(kGADPresenterPresentDidNotification, presenter_, Value::Dictionary{});
    }
    std::shared_ptr<platform::Object> presenter_ = std::make_shared<platform::Object>();
};

TEST_F(ScreenNameReporter, ThePresentationNamesTheScreenOnce) {
    auto reporter = GADScreenNameReporter::make(presenter_, "Interstitial");
    present();
    // The framework's current screen stays "Player" after the first naming, so a second naming
    // would add another "Player/Interstitial" to the list.
    present();
    EXPECT_EQ(measuretest::analyticsRecord().screenNames, (std::vector<std::string>{"Player/Interstitial"}));
}

TEST_F(ScreenNameReporter, ThePreviousScreensNameWinsOverItsClass) {
    struct Case {
        measuretest::CurrentScreen previous;
        std::vector<std::string> named;
    };
    // The previous screen's name comes first, then its class, and with neither of them no screen
    // is named.
    const Case cases[] = {
        {{"Player", "PlayerController"}, {"Player/Rewarded"}},
        {{std::nullopt, "PlayerController"}, {"PlayerController/Rewarded"}},
        {{std::nullopt, std::nullopt}, {}},
    };
    for (const Case& c : cases) {
        measuretest::clearAnalyticsRecord();
        // Has to follow the clearing, which puts the current screen back to "Player".
        measuretest::setCurrentScreen(c.previous);
        // The cases share one presenter, so the reporter lives inside the loop body; one left over
        // from an earlier case would hear this presentation too.
        auto reporter = GADScreenNameReporter::make(presenter_, "Rewarded");
        present();
        EXPECT_EQ(measuretest::analyticsRecord().screenNames, c.named) << c.previous.screenClass.value_or("(no class)");
    }
}

TEST_F(ScreenNameReporter, TheSettingTurnsItOff) {
    // Set before the reporter is made, so the setting is already off when the reporter starts.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:sai:interstitial_screen_enabled", Value(false)}});
    auto reporter = GADScreenNameReporter::make(presenter_, "Interstitial");
    present();
    EXPECT_TRUE(measuretest::analyticsRecord().screenNames.empty());
}

TEST_F(ScreenNameReporter, WithoutAPreviousScreenNothingIsNamed) {
    auto reporter = GADScreenNameReporter::make(presenter_, "Rewarded");
    // Posts just the "did" notice. The framework would answer "Player" here, but the reporter must
    // not ask for it this late, when the ad itself is already on screen.
    GADPostNotification(kGADPresenterPresentDidNotification, presenter_, Value::Dictionary{});
    EXPECT_TRUE(measuretest::analyticsRecord().screenNames.empty());
}

}  // namespace
