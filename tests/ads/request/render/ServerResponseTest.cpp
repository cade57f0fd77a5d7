/*
 * Follows a server answer from its raw value to its effects: it is split into a first response and
 * a list of actions, the response gives out its common block and ad configurations with certain
 * numbers limited to ranges, and the actions change settings, test mode and consent preferences.
 * The parsing tests run over tables of JSON, where a wrong shape has to read as empty and not
 * fail. The action tests write to shared instances whose state outlasts a single test, so they use
 * keys of their own and leave test mode switched off.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ads/core/app/GADApplication.h"
#include "ads/core/prefs/GADUserPreferences.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/render/GADNormalizedAnswer.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerResponseActions.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;
using Dictionary = Value::Dictionary;

Value json(const char* text) { return Value::fromJSON(text).value(); }

Dictionary dictionary(const char* text) { return *json(text).asDictionary(); }

// One input and what is read from it, all as JSON text: the common block is written as an object
// and the ad configurations as an array.
struct ResponseCase {
    const char* configuration;
    const char* common;
    const char* adConfigurations;
};

// Each key has limits of its own: a render time-out of 1 is raised to 1000, an animation of 600 is
// cut to 5 and a background time of 1e12 to 86400. Values already in range, such as 45 and 5000,
// come back as they were. The limits apply to every ad configuration separately.
TEST(ServerResponse, IntervalsAndTimeOutsAreHeldToTheirRanges) {
    const ResponseCase cases[] = {
        // A refresh every millisecond becomes one every 30 s; an hour is the longest.
        {R"({"common": {"refresh_interval": 0.001, "refresh_load_delay_time_interval": 1e9}})",
         R"({"refresh_interval": 30.0, "refresh_load_delay_time_interval": 3600.0})", R"([])"},
        {R"({"common": {"refresh_interval": 45, "refresh_load_delay_time_interval": 1.5}})",
         R"({"refresh_interval": 45, "refresh_load_delay_time_interval": 1.5})", R"([])"},
        // Zero or less keeps its meaning: no refresh, no delay, an invalid render time-out.
        {R"({"common": {"refresh_interval": 0, "refresh_load_delay_time_interval": -1},
             "ad_configs": [{"render_timeout_ms": -1}]})",
         R"({"refresh_interval": 0, "refresh_load_delay_time_interval": -1})", R"([{"render_timeout_ms": -1}])"},
        {R"({"ad_configs": [{"render_timeout_ms": 1, "close_button_animation_duration": 600,
                             "max_background_time_without_dismissing": 1e12}, {"render_timeout_ms": 5000}]})",
         R"({})",
         R"([{"render_timeout_ms": 1000.0, "close_button_animation_duration": 5.0,
              "max_background_time_without_dismissing": 86400.0}, {"render_timeout_ms": 5000}])"},
        // Texts are not numbers to their readers and pass untouched.
        {R"({"common": {"refresh_interval": "0.001"}})", R"({"refresh_interval": "0.001"})", R"([])"},
    };
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.configuration);
        GADServerResponse response(dictionary(c.configuration), nullptr, {});
        EXPECT_EQ(Value(response.common()), json(c.common));
        // Gathered into one array so that a single comparison covers the number, order and content
        // of the configurations.
        Value::Array configurations;
        for (const Dictionary& configuration : response.adConfigurations()) configurations.push_back(Value(configuration));
        EXPECT_EQ(Value(configurations), json(c.adConfigurations));
    }
    // A value that is no finite number is removed, as if the server had sent none.
    Dictionary configuration{{"common", Value(Dictionary{{"refresh_interval", Value(std::numeric_limits<double>::infinity())}})},
                             {"ad_configs", Value(Value::Array{Value(Dictionary{
                                                {"render_timeout_ms", Value(std::numeric_limits<double>::quiet_NaN())}})})}};
    // The input above is built from doubles because JSON text has no way to write infinity or NaN.
    GADServerResponse response(configuration, nullptr, {});
    EXPECT_EQ(Value(response.common()), json("{}"));
    // Only the bad key goes; the configuration that held it keeps its place as an empty one.
    ASSERT_EQ(response.adConfigurations().size(), 1u);
    EXPECT_EQ(Value(response.adConfigurations()[0]), json("{}"));
}

// What the console says of a refresh interval the server turns refresh off with, or sends as
// null (how a number too large for a double reaches the SDK through the page's JSON).
TEST(ServerResponse, ARefreshIntervalThatTurnsRefreshOffOrIsNoNumberIsSaidOnTheConsole) {
    struct Case {
        const char* configuration;
        const char* common;
        const char* line;  // nullptr: no line about refresh_interval
    };
    // Zero and negative intervals are kept and still get a line, with the number printed to six
    // decimals. Null is removed and gets a different line. An ordinary 45 is silent, and so is a
    // load delay of 0, which shows that the "refresh is off" message belongs to refresh_interval
    // alone.
    const Case cases[] = {
        {R"({"common": {"refresh_interval": 0}})", R"({"refresh_interval": 0})",
         "<Zivire> Server value of refresh_interval is 0.000000: refresh is off."},
        {R"({"common": {"refresh_interval": -5}})", R"({"refresh_interval": -5})",
         "<Zivire> Server value of refresh_interval is -5.000000: refresh is off."},
        {R"({"common": {"refresh_interval": null}})", R"({})",
         "<Zivire> Ignoring server value of refresh_interval: null is not a finite number."},
        {R"({"common": {"refresh_interval": 45}})", R"({"refresh_interval": 45})", nullptr},
        {R"({"common": {"refresh_load_delay_time_interval": 0}})", R"({"refresh_load_delay_time_interval": 0})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        // Made before the response and anew for each case, so the lines found below are those of
        // this case.
        adstest::SDKConsole console;
        GADServerResponse response(dictionary(c.configuration), nullptr, {});
        EXPECT_EQ(Value(response.common()), json(c.common));
        std::vector<std::string> lines;
        for (const auto& entry : console.entries()) {
            // The word also occurs in the load delay's key, so an unwanted line about the delay
            // would be caught too, while unrelated console output is passed over.
            if (entry.message.find("refresh") != std::string::npos) lines.push_back(entry.message);
        }
        if (c.line) {
            // Comparing the whole list also fails when the line is written twice.
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
        } else {
            // The first line is read only if the check fails, when the list cannot be empty; a
            // passing check does not evaluate the streamed text.
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

// A block of the wrong type counts as a missing one: a text or an array for common reads as {},
// and a dictionary or a text for ad_configs reads as [].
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
        // The four bytes have nothing to do with the configuration beside them. They have to come
        // back unchanged, which shows that the raw data is stored as given and not rebuilt from
        // the dictionary.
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

// Only the element at index 0 counts as the first response: when it is a text, the valid
// dictionary after it is not used instead. An action needs a name that is a text, so 5, the
// nameless entry and the name 3 are dropped. An action whose info is missing or mistyped is kept
// with an empty one.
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
            // Stops the test before the empty optional would be dereferenced on the next line.
            ASSERT_TRUE(answer.firstResponse.has_value());
            EXPECT_EQ(Value(*answer.firstResponse), json(c.firstResponse));
        } else {
            EXPECT_FALSE(answer.firstResponse.has_value());
        }
        // Compares names, infos and order at once. Order matters, because a later action can
        // override an earlier one.
        EXPECT_EQ(answer.actions, c.actions);
    }
}

// The actions are applied in list order, so the third replaces "first" with "second". The 42 has
// to come back as a number, not a text, and the action without a key must not disturb the stored
// values.
TEST(ServerResponseActions, LaterStoreSettingForAKeyWinsAndValuesArriveAsSent) {
    GADApplyServerResponseActions({{"storeSetting", dictionary(R"({"key": "render_test_key", "value": "first"})")},
                                   {"storeSetting", dictionary(R"({"key": "render_test_number", "value": 42})")},
                                   {"storeSetting", dictionary(R"({"key": "render_test_key", "value": "second"})")},
                                   {"storeSetting", dictionary(R"({"value": "no key"})")}},
                                  0);
    // Flushed before reading, so that the checks do not depend on a write still pending.
    GADSettings::sharedInstance()->flush();
    EXPECT_EQ(GADSettings::sharedInstance()->stringForKey("render_test_key"), "second");
    EXPECT_EQ(GADSettings::sharedInstance()->objectForKey("render_test_number"), Value(42));
}

// Action names have to match exactly, including case: storeSettings and StoreSetting each differ
// from storeSetting by one letter and store nothing.
TEST(ServerResponseActions, SetTestModeSwitchesAppLevelTestModeAndUnknownNamesChangeNothing) {
    GADApplyServerResponseActions({{"setTestMode", dictionary(R"({"test_mode_enabled": true})")}}, 0);
    EXPECT_TRUE(GADApplication::sharedInstance()->testMode().testModeEnabled);
    // Switching test mode off in the same list as the unknown names shows that they do not keep a
    // valid action from taking effect, and it leaves the shared application in normal mode.
    GADApplyServerResponseActions({{"setTestMode", dictionary(R"({"test_mode_enabled": false})")},
                                   {"storeSettings", dictionary(R"({"key": "render_unknown_key", "value": "v"})")},
                                   {"StoreSetting", dictionary(R"({"key": "render_unknown_key", "value": "v"})")}},
                                  0);
    GADSettings::sharedInstance()->flush();
    EXPECT_FALSE(GADApplication::sharedInstance()->testMode().testModeEnabled);
    // This means something only while no other test stores a value under this key.
    EXPECT_FALSE(GADSettings::sharedInstance()->objectForKey("render_unknown_key").has_value());
}

// The consent configuration carries the time its request's signals were collected: a configuration
// from a request older than the one already applied is dropped.
TEST(ServerResponseActions, AConsentConfigurationFromAnOlderRequestIsDropped) {
    const Dictionary newer{{"render_test_consent", Value("newer")}};
    const Dictionary older{{"render_test_consent", Value("older")}};
    // The newer configuration is applied first on purpose. If the last one to arrive simply won,
    // the result would be "older"; since 1.5e9 is less than 2e9, the second call has to leave the
    // first configuration in place.
    GADApplyServerResponseActions({{"setAppMeasurementConsentConfig", newer}}, 2e9);
    GADApplyServerResponseActions({{"setAppMeasurementConsentConfig", older}}, 1.5e9);
    // The read waits for both changes, which run one after the other.
    EXPECT_EQ(GADUserPreferences::sharedInstance()->preferencesConfiguration(), newer);
}

}  // namespace
