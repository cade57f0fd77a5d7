// The scripts that deliver SDK events and page-function calls into a page.

#include <gtest/gtest.h>

#include <cmath>

#include "ads/render/actions/GADEventScript.h"

using platform::Value;

// Checks the script text built for a page call: the quoted event name, then the parameters as
// JSON. Missing parameters leave the second argument out, whereas an empty dictionary is written
// as {}. GADSDKEventParameters fills in entries that SDK events carry.
TEST(EventScript, NameAndJSONParametersOrTheNameAlone) {
    EXPECT_EQ(GADJSReceiveMessageScript("onStateChanged", Value::Dictionary{{"state", Value("expanded")}}),
              "VIRA_ReceiveMessage('onStateChanged', {\"state\":\"expanded\"});");
    EXPECT_EQ(GADJSReceiveMessageScript("expanding", std::nullopt), "VIRA_ReceiveMessage('expanding');");
    EXPECT_EQ(GADJSReceiveMessageScript("empty", Value::Dictionary{}), "VIRA_ReceiveMessage('empty', {});");
}

// NaN has no JSON form. The comma is still written, so the result differs from the call without
// parameters.
TEST(EventScript, ParametersThatMakeNoJSONLeaveTheSecondArgumentEmpty) {
    EXPECT_EQ(GADJSReceiveMessageScript("volume", Value::Dictionary{{"level", Value(std::nan(""))}}),
              "VIRA_ReceiveMessage('volume', );");
}

TEST(EventScript, SDKEventParametersCarryVersionAndDeviceUnderTheGivenEntries) {
    Value::Dictionary plain = GADSDKEventParameters(Value::Dictionary{{"visible", Value("1")}});
    EXPECT_EQ(plain.at("version"), Value("vira-sdk-i-v12.1.0"));
    EXPECT_TRUE(plain.at("device").isString());
    EXPECT_FALSE(plain.at("device").asString()->empty());
    EXPECT_EQ(plain.at("visible"), Value("1"));
    EXPECT_EQ(plain.size(), 3u);

    // Given entries win over the built-in ones: version "mine" replaces the SDK's own, and the
    // result has two entries, not four.
    Value::Dictionary overridden =
        GADSDKEventParameters(Value::Dictionary{{"version", Value("mine")}, {"device", Value("test-device")}});
    EXPECT_EQ(overridden, (Value::Dictionary{{"version", Value("mine")}, {"device", Value("test-device")}}));
    // Without any entries the result still holds version and device.
    EXPECT_EQ(GADSDKEventParameters(std::nullopt).size(), 2u);
}
