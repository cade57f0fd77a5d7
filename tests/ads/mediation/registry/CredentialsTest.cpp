// Format names and the credential value types read from the configuration.

#include <gtest/gtest.h>

#include "ErrorReports.h"
#include "ads/mediation/registry/GADAdFormat.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "ads/mediation/registry/GADMediationServerConfiguration.h"

using platform::Value;

// Matching is exact: "app_open_ad" reads as 6, while "app_open", a capital letter or a leading
// space gives -1. A missing name is treated like an unknown one.
TEST(AdFormat, NamesReadExactlyAndAnythingElseIsUnknown) {
    const std::pair<std::optional<std::string_view>, int64_t> cases[] = {
        {"banner", 0},   {"interstitial", 1},          {"rewarded", 2},      {"native", 3},
        {"rewarded_interstitial", 4}, {"app_open_ad", 6}, {"app_open", -1}, {"Banner", -1},
        {"", -1},        {" banner", -1},              {std::nullopt, -1},
    };
    for (const auto& [name, number] : cases) {
        SCOPED_TRACE(name.value_or("(none)"));
        EXPECT_EQ(GADAdFormatFromString(name), number);
    }
}

// Missing settings are ordinary and stay silent; settings of the wrong type end up just as empty
// but leave a report.
TEST(MediationCredentials, SettingsThatAreNoDictionaryAreEmptyAndReported) {
    adstest::ErrorReports events;
    EXPECT_EQ(GADMediationCredentials(1, std::optional<Value>()).settings(), Value::Dictionary{});
    EXPECT_EQ(GADMediationCredentials(1, std::optional<Value>(Value::dictionary({{"app_id", "A1"}}))).settings(),
              (Value::Dictionary{{"app_id", Value("A1")}}));
    // Checked before the wrong value is built, so that a report from either of the two valid cases
    // above would be noticed.
    EXPECT_TRUE(events.messages().empty());
    GADMediationCredentials wrong(2, std::optional<Value>(Value("text")));
    EXPECT_EQ(wrong.settings(), Value::Dictionary{});
    // The format survives even though the settings were rejected.
    EXPECT_EQ(wrong.format(), 2);
    EXPECT_EQ(events.messages(), std::vector<std::string>{"Invalid value for credentials. Credentials: text"});
}

// Each unequal pair differs in one part only, so a comparison that skipped format or settings
// would fail here.
TEST(MediationCredentials, EqualWhenFormatAndSettingsAreEqual) {
    const Value::Dictionary a{{"k", Value("v")}};
    EXPECT_TRUE(GADMediationCredentials(0, a) == GADMediationCredentials(0, a));
    EXPECT_FALSE(GADMediationCredentials(0, a) == GADMediationCredentials(1, a));
    EXPECT_FALSE(GADMediationCredentials(0, a) == GADMediationCredentials(0, Value::Dictionary{}));
}

// Of the five entries three remain: interstitial (1), banner (0) and native (3), in the order they
// were listed and not by number. The string and the unknown format are dropped, while a banner
// whose data is a list is kept with empty settings.
TEST(MediationServerConfiguration, KeepsTheEntriesOfKnownFormatsInOrder) {
    adstest::ErrorReports events;
    auto parsed = Value::fromJSON(R"({"data": [
        {"format": "interstitial", "data": {"unit": "i"}},
        "not a dictionary",
        {"format": "app_open", "data": {"unit": "x"}},
        {"format": "banner", "data": ["not", "a", "dictionary"]},
        {"format": "native"}
    ]})");
    ASSERT_TRUE(parsed);
    GADMediationServerConfiguration configuration(*parsed->asDictionary());
    ASSERT_EQ(configuration.credentials().size(), 3u);
    EXPECT_EQ(configuration.credentials()[0]->format(), 1);
    EXPECT_EQ(configuration.credentials()[0]->settings(), (Value::Dictionary{{"unit", Value("i")}}));
    EXPECT_EQ(configuration.credentials()[1]->format(), 0);
    EXPECT_EQ(configuration.credentials()[1]->settings(), Value::Dictionary{});
    EXPECT_EQ(configuration.credentials()[2]->format(), 3);
    // The single report belongs to the unknown format, so the string entry and the banner's list
    // pass without one.
    ASSERT_EQ(events.messages().size(), 1u);
    // A search from position 0 that answers 0 is a prefix check; the rest of the message is left
    // open.
    EXPECT_EQ(events.messages()[0].rfind("Unknown or unsupported ad format in mediation configuration: ", 0), 0u);

    // Data that is no list, or is absent, means no credentials.
    EXPECT_TRUE(GADMediationServerConfiguration(Value::Dictionary{{"data", Value("x")}}).credentials().empty());
    EXPECT_TRUE(GADMediationServerConfiguration(Value::Dictionary{}).credentials().empty());
}
