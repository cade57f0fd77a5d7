// The test network's server: its bidding tokens, its answers by ad unit, and the mediation
// entries it puts into the application settings.

#include <gtest/gtest.h>

#include "adapters/testnetwork/TestNetworkToken.h"
#include "devserver/testnetwork/TestNetworkServer.h"

using platform::Value;

// Pins the token format to a literal, so that the maker and the checker cannot drift together
// unnoticed. The bad cases each change one thing from the good token: the last digit of the final
// field, the app key, or the leading tag. The same final field under tn-app-2 must fail, so that
// field has to depend on the app key. A short token and an empty one must give valid = false as
// well.
TEST(TestNetworkToken, MadeAndCheckedOnBothSides) {
    EXPECT_EQ(testnetwork::makeToken("tn-app-1", "radio-banner"), "tn1:tn-app-1:radio-banner:19524acc3d042358");
    struct Case {
        const char* token;
        bool valid;
    };
    const Case cases[] = {
        {"tn1:tn-app-1:radio-banner:19524acc3d042358", true},
        {"tn1:tn-app-1:radio-banner:19524acc3d042359", false},
        {"tn1:tn-app-2:radio-banner:19524acc3d042358", false},
        {"tn2:tn-app-1:radio-banner:19524acc3d042358", false},
        {"tn1:tn-app-1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testnetwork::TestNetworkServer::checkToken(c.token).find("valid")->boolValue(), c.valid) << c.token;
    }
    // Compares the whole dictionary, so a missing or an additional key fails too.
    EXPECT_EQ(testnetwork::TestNetworkServer::checkToken("tn1:tn-app-1:radio-banner:19524acc3d042358"),
              Value::dictionary({{"valid", Value(true)}, {"app_key", Value("tn-app-1")}, {"placement", Value("radio-banner")}}));
}

// A unit nobody configured gets an ad with status 200; no_fill gives no ad and 204, and error
// gives no ad and 500. The caller reads the outcome from both the returned value and the status
// argument.
TEST(TestNetworkServer, AnswersEachUnitAsTold) {
    testnetwork::TestNetworkServer server;
    ASSERT_TRUE(server.applyUnitRequest(R"({"unit": "u-empty", "answer": "no_fill"})"));
    ASSERT_TRUE(server.applyUnitRequest(R"({"unit": "u-broken", "answer": "error"})"));
    // Refused in turn for an unknown answer, a missing unit, a body that is not an object, and
    // text that is not JSON.
    for (const char* bad : {R"({"unit": "u", "answer": "maybe"})", R"({"answer": "ad"})", "[]", "not json"}) {
        EXPECT_FALSE(server.applyUnitRequest(bad)) << bad;
    }
    int status = 0;
    auto ad = server.adForUnit("u-1", "http://127.0.0.1:9", status);
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(ad);
    // The tracking URLs are built from the base URL passed in plus the unit, so they lead back to
    // the server that gave the ad.
    EXPECT_EQ(ad->find("impression_url")->stringValue(), "http://127.0.0.1:9/testnetwork/impression?unit=u-1");
    EXPECT_EQ(ad->find("click_url")->stringValue(), "http://127.0.0.1:9/testnetwork/click?unit=u-1");
    EXPECT_FALSE(server.adForUnit("u-empty", "http://127.0.0.1:9", status));
    EXPECT_EQ(status, 204);
    EXPECT_FALSE(server.adForUnit("u-broken", "http://127.0.0.1:9", status));
    EXPECT_EQ(status, 500);
    // Reset forgets the configured answers, so u-empty falls back to the default and gets an ad.
    server.reset();
    EXPECT_TRUE(server.adForUnit("u-empty", "http://127.0.0.1:9", status));
}

// The answer is set through the same applyUnitRequest as for other ads, so one setting governs
// both kinds.
TEST(TestNetworkServer, NativeAdsFollowTheSameUnitAnswers) {
    testnetwork::TestNetworkServer server;
    ASSERT_TRUE(server.applyUnitRequest(R"({"unit": "u-empty", "answer": "no_fill"})"));
    int status = 0;
    auto ad = server.nativeAdForUnit("u-1", "http://127.0.0.1:9", status);
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(ad);
    // Whole-value equality also catches fields that were added or renamed. The unit name appears
    // in the body text and in both tracking URLs, while the image URLs do not depend on it.
    EXPECT_EQ(*ad, *Value::fromJSON(R"({
        "unit": "u-1", "headline": "Test network native ad", "body": "A native ad from the test network for u-1.",
        "call_to_action": "Visit", "advertiser": "Test Network",
        "icon_url": "http://127.0.0.1:9/testnetwork/image/icon.png",
        "image_url": "http://127.0.0.1:9/testnetwork/image/main.png",
        "impression_url": "http://127.0.0.1:9/testnetwork/impression?unit=u-1",
        "click_url": "http://127.0.0.1:9/testnetwork/click?unit=u-1"})"));
    EXPECT_FALSE(server.nativeAdForUnit("u-empty", "http://127.0.0.1:9", status));
    EXPECT_EQ(status, 204);
}

TEST(TestNetworkServer, MediationEntriesReplaceThoseOfTheSettings) {
    testnetwork::TestNetworkServer server;
    // "status" is accepted in the request but must not reach the settings, since it is not a
    // mediation entry.
    ASSERT_TRUE(server.applyMediationRequest(
        R"({"initializer_settings": {"config": {}}, "signal_adapters": [1], "status": 7})"));
    Value::Dictionary settings{{"status", Value(1)}, {"signal_adapters", Value(Value::Array{})}, {"app_id", Value("a")}};
    server.mergeMediationSettings(settings);
    // signal_adapters goes from [] to [1], so it is replaced, and initializer_settings is added.
    // status stays 1 rather than becoming 7, and app_id is untouched.
    EXPECT_EQ(Value(settings), *Value::fromJSON(
                                   R"({"status": 1, "signal_adapters": [1], "app_id": "a", "initializer_settings": {"config": {}}})"));
    EXPECT_FALSE(server.applyMediationRequest("[1]"));
}
