#include <gtest/gtest.h>

#include "ads/core/app/GADApplication.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/render/GADNormalizedAnswer.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerResponseActions.h"

namespace {

using platform::Value;
using Dictionary = Value::Dictionary;

Value json(const char* text) { return Value::fromJSON(text).value(); }

Dictionary dictionary(const char* text) { return *json(text).asDictionary(); }

struct ResponseCase {
    const char* configuration;
    const char* common;
    const char* adConfigurations;
};

TEST(ServerResponse, CommonAndAdConfigurationsReadEmptyWhenMissingOrMistyped) {
    const ResponseCase cases[] = {
        {R"({"common": {"backend_query_id": "q1"}, "ad_configs": [{"renderers": ["A"]}, {"renderers": ["B"]}]})",
         R"({"backend_query_id": "q1"})", R"([{"renderers": ["A"]}, {"renderers": ["B"]}])"},
        {R"({})", R"({})", R"([])"},
        {R"({"common": "text", "ad_configs": {"renderers": []}})", R"({})", R"([])"},
        {R"({"common": [1], "ad_configs": "x"})", R"({})", R"([])"},
        // An entry that is not a dictionary keeps its place as an empty configuration.
        {R"({"ad_configs": [{"a": 1}, 5, "x", {"b": 2}]})", R"({})", R"([{"a": 1}, {}, {}, {"b": 2}])"},
    };
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.configuration);
        GADServerResponse response(dictionary(c.configuration), nullptr, {'b', 'o', 'd', 'y'});
        EXPECT_EQ(Value(response.common()), json(c.common));
        Value::Array configurations;
        for (const Dictionary& configuration : response.adConfigurations()) configurations.push_back(Value(configuration));
        EXPECT_EQ(Value(configurations), json(c.adConfigurations));
        EXPECT_EQ(response.rawResponseData(), (Value::Data{'b', 'o', 'd', 'y'}));
    }
}

struct AnswerCase {
    const char* answer;
    const char* firstResponse;  // nullptr: none
    std::vector<GADServerResponseAction> actions;
};

TEST(NormalizedAnswer, TakesTheFirstResponseAndWellFormedActionsOnly) {
    const AnswerCase cases[] = {
        {R"({"responses": [{"common": {"a": 1}}, {"common": {"b": 2}}], "actions": []})", R"({"common": {"a": 1}})", {}},
        {R"({"responses": [], "actions": [{"name": "storeSetting", "info": {"key": "k", "value": "v"}}]})", nullptr,
         {{"storeSetting", dictionary(R"({"key": "k", "value": "v"})")}}},
        {R"({"responses": ["text", {"common": {}}]})", nullptr, {}},
        {R"({"responses": {"common": {}}})", nullptr, {}},
        {R"([1, 2])", nullptr, {}},
        {R"({"actions": [5, {"info": {}}, {"name": 3}, {"name": "setTestMode"}, {"name": "x", "info": [1]}]})", nullptr,
         {{"setTestMode", {}}, {"x", {}}}},
        {R"({"actions": {"name": "setTestMode"}})", nullptr, {}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.answer);
        GADNormalizedAnswer answer = GADNormalizedAnswerFromValue(json(c.answer));
        if (c.firstResponse) {
            ASSERT_TRUE(answer.firstResponse.has_value());
            EXPECT_EQ(Value(*answer.firstResponse), json(c.firstResponse));
        } else {
            EXPECT_FALSE(answer.firstResponse.has_value());
        }
        EXPECT_EQ(answer.actions, c.actions);
    }
}

TEST(ServerResponseActions, LaterStoreSettingForAKeyWinsAndValuesArriveAsSent) {
    GADApplyServerResponseActions({{"storeSetting", dictionary(R"({"key": "render_test_key", "value": "first"})")},
                                   {"storeSetting", dictionary(R"({"key": "render_test_number", "value": 42})")},
                                   {"storeSetting", dictionary(R"({"key": "render_test_key", "value": "second"})")},
                                   {"storeSetting", dictionary(R"({"value": "no key"})")}},
                                  0);
    GADSettings::sharedInstance()->flush();
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("render_test_key"), "second");
    EXPECT_EQ(GADSettings::sharedInstance()->objectForKey("render_test_number"), Value(42));
}

TEST(ServerResponseActions, SetTestModeSwitchesAppLevelTestModeAndUnknownNamesChangeNothing) {
    GADApplyServerResponseActions({{"setTestMode", dictionary(R"({"test_mode_enabled": true})")}}, 0);
    EXPECT_TRUE(GADApplication::sharedInstance()->testMode().testModeEnabled);
    GADApplyServerResponseActions({{"setTestMode", dictionary(R"({"test_mode_enabled": false})")},
                                   {"storeSettings", dictionary(R"({"key": "render_unknown_key", "value": "v"})")},
                                   {"StoreSetting", dictionary(R"({"key": "render_unknown_key", "value": "v"})")}},
                                  0);
    GADSettings::sharedInstance()->flush();
    EXPECT_FALSE(GADApplication::sharedInstance()->testMode().testModeEnabled);
    EXPECT_FALSE(GADSettings::sharedInstance()->objectForKey("render_unknown_key").has_value());
}

}  // namespace
