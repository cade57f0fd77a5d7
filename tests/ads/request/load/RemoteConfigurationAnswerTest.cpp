// The application configuration's validation ladder and what an accepted answer stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRemoteConfigurationAnswer.h"
#include "platform/core/Clock.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

// Wraps the settings text in a dictionary that passes the checks before parsing, so a test using
// it exercises what happens to the settings themselves.
Value answer(const char* appSettingsJson) {
    return Value::dictionary({{"isSuccessful", true}, {"appSettingsJson", appSettingsJson}});
}

// Storage is a process-wide singleton, so values outlive a test. The keys are overwritten with
// empty strings, which the checks below read as nothing stored.
void clearCache() {
    const auto& storage = GADSQLStorage::sharedInstance();
    for (const char* key : {"cld_cache_creation", "cld_cache_ttl", "vorov_application_id", "ad_unit_id_settings"}) {
        storage->setString(std::string(), key);
    }
}

}  // namespace

TEST(RemoteConfigurationAnswer, RefusedAnswersTable) {
    struct Case {
        const char* name;
        std::optional<Value> answer;
        std::optional<platform::Error> error;
        const char* domain;
        int64_t code;
        // A null description leaves the wording unchecked, as for the JSON parser's own error,
        // where the domain and code are compared alone.
        const char* description;
        std::vector<std::string> console = {};  // the developer's console lines
        const char* reportPrefix = nullptr;     // the error event's opening
    };
    // The rows climb the ladder from the outside in. A page error is handed back unchanged, and an
    // errorMessage wins even beside isSuccessful true. Then isSuccessful must be a boolean true
    // (the text "true" gives code 20), the settings must be text that parses to an object, the
    // status must be the number 1, and a numeric time to live must be present. A missing status or
    // the text "1" is reported as status code 0.
    const std::vector<Case> cases = {
        {"page error passes", std::nullopt, platform::Error::withDescription("page", 3, "JS failed"), "page", 3,
         "JS failed"},
        {"error message", Value::dictionary({{"errorMessage", "quota"}, {"isSuccessful", true}}), std::nullopt,
         kGADInternalErrorDomain, 19, "Error while fetching remote configuration. errorMessage:quota",
         {"error <Zivire> Error while fetching remote configuration. errorMessage:quota"}},
        {"not successful", Value::dictionary({{"isSuccessful", false}, {"appSettingsJson", "{}"}}), std::nullopt,
         kGADInternalErrorDomain, 20, "Remote configuration could not be loaded."},
        {"successful missing", Value::dictionary({{"appSettingsJson", "{}"}}), std::nullopt, kGADInternalErrorDomain,
         20, "Remote configuration could not be loaded."},
        {"successful as text", Value::dictionary({{"isSuccessful", "true"}, {"appSettingsJson", "{}"}}), std::nullopt,
         kGADInternalErrorDomain, 20, "Remote configuration could not be loaded."},
        {"settings not text", Value::dictionary({{"isSuccessful", true}, {"appSettingsJson", 7}}), std::nullopt,
         kGADInternalErrorDomain, 21, "Unexpected type in appSettingsJson key."},
        {"settings missing", Value::dictionary({{"isSuccessful", true}}), std::nullopt, kGADInternalErrorDomain, 21,
         "Unexpected type in appSettingsJson key."},
        {"answer not a dictionary", Value::array({1}), std::nullopt, kGADInternalErrorDomain, 20,
         "Remote configuration could not be loaded."},
        {"unparsable text", answer("{\"status\":"), std::nullopt, "NSCocoaErrorDomain", 3840, nullptr, {},
         "Remote configuration JSON could not be decoded. error: "},
        {"top level array", answer("[1,2]"), std::nullopt, kGADInternalErrorDomain, 22, "Invalid JSON object.", {},
         "Remote configuration JSON could not be decoded. error: Invalid JSON object., appSettingsJSON: [1,2]"},
        {"status 2", answer(R"({"status":2,"cache_ttl_sec":60})"), std::nullopt, kGADInternalErrorDomain, 21,
         "Remote configuration JSON had unsuccessful status code. statusCode: 2."},
        {"status missing", answer(R"({"cache_ttl_sec":60})"), std::nullopt, kGADInternalErrorDomain, 21,
         "Remote configuration JSON had unsuccessful status code. statusCode: 0."},
        {"status as text", answer(R"({"status":"1","cache_ttl_sec":60})"), std::nullopt, kGADInternalErrorDomain, 21,
         "Remote configuration JSON had unsuccessful status code. statusCode: 0."},
        {"ttl missing", answer(R"({"status":1})"), std::nullopt, kGADInternalErrorDomain, 21,
         "Remote configuration JSON did not contain a cache TTL value."},
        {"ttl as text", answer(R"({"status":1,"cache_ttl_sec":"60"})"), std::nullopt, kGADInternalErrorDomain, 21,
         "Remote configuration JSON did not contain a cache TTL value."},
    };
    clearCache();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both recorders are made anew for each row and before the call, so what they hold belongs
        // to this row's answer.
        adstest::SDKConsole console;
        adstest::ErrorReports reports;
        const auto outcome = GADProcessRemoteConfigurationAnswer(c.answer, c.error);
        // The whole list is compared, so a row that names no console line also demands that
        // nothing was written there.
        EXPECT_EQ(console.lines(), c.console);
        if (c.reportPrefix) EXPECT_TRUE(reports.containsPrefix(c.reportPrefix)) << c.reportPrefix;
        ASSERT_TRUE(outcome.error);
        EXPECT_FALSE(outcome.configuration);
        EXPECT_EQ(outcome.error->domain(), c.domain);
        EXPECT_EQ(outcome.error->code(), c.code);
        if (c.description) EXPECT_EQ(outcome.error->localizedDescription(), c.description);
        // A refusal must not touch the cache: the row with status 2 carries a usable cache_ttl_sec
        // of 60, and still the key stays as clearCache left it.
        EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("cld_cache_ttl"), "");
    }
}

// With neither an answer nor an error, both parts of the outcome stay empty, so a missing error
// alone does not prove that there is a configuration.
TEST(RemoteConfigurationAnswer, NothingAtAllIsNoError) {
    clearCache();
    const auto outcome = GADProcessRemoteConfigurationAnswer(std::nullopt, std::nullopt);
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(outcome.configuration);
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("cld_cache_ttl"), "");
}

TEST(RemoteConfigurationAnswer, AcceptedAnswerIsStored) {
    platform::VirtualClock::Scope clock;
    clearCache();
    const auto outcome = GADProcessRemoteConfigurationAnswer(
        answer(R"({"status":1,"cache_ttl_sec":3600,"app_id":"ca-app-pub-1~2",)"
               R"("ad_unit_id_settings":[{"ad_unit_id":"u1","format":"banner"}]})"),
        std::nullopt);
    ASSERT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.configuration);
    // The outcome carries the whole parsed object, including status, which is not written to
    // storage under its own key.
    EXPECT_EQ(Value(*outcome.configuration),
              Value::fromJSON(R"({"status":1,"cache_ttl_sec":3600,"app_id":"ca-app-pub-1~2",)"
                              R"("ad_unit_id_settings":[{"ad_unit_id":"u1","format":"banner"}]})")
                  .value());
    const auto& storage = GADSQLStorage::sharedInstance();
    EXPECT_EQ(storage->stringForKey("cld_cache_ttl"), "3600");
    EXPECT_EQ(storage->stringForKey("vorov_application_id"), "ca-app-pub-1~2");
    // The two times are read at different moments, hence a tolerance of 1 instead of equality.
    EXPECT_NEAR(storage->doubleForKey("cld_cache_creation"), GADCLDCacheCurrentTime(), 1);
    // Validity rests on the creation time and the time to live together, and this call has just
    // written both.
    EXPECT_TRUE(GADCLDCacheIsValid());
    EXPECT_EQ(Value(GADCLDCachedAdUnitIDSettings()), Value::fromJSON(R"([{"ad_unit_id":"u1","format":"banner"}])").value());
    // The bookkeeping keys are not configuration entries.
    EXPECT_EQ(storage->stringForKey("status"), "");
    // An accepted answer leaves a valid cache behind, which would change what later code in the
    // same process does, so it is blanked again.
    clearCache();
}

// Small and large positive values are pulled into the range 300 to 2592000: 5 becomes 300 and
// 99999999 becomes 2592000, while 3600 passes through. Zero and -1 are not clamped; they are
// accepted and stored as they came.
TEST(RemoteConfigurationAnswer, TheTimeToLiveIsHeldToARange) {
    struct Case {
        const char* ttl;
        // The comparison is on exact text, and the form tells the two roads apart: a clamped value
        // is stored with six decimals, an untouched one without them.
        const char* stored;
        bool clamped;
    };
    for (const Case& c : {Case{"0.001", "300.000000", true}, Case{"5", "300.000000", true}, Case{"3600", "3600", false},
                          Case{"99999999", "2592000.000000", true}, Case{"0", "0", false}, Case{"-1", "-1", false}}) {
        platform::VirtualClock::Scope clock;
        clearCache();
        adstest::SDKConsole log;
        const std::string json = std::string(R"({"status":1,"cache_ttl_sec":)") + c.ttl + "}";
        const auto outcome = GADProcessRemoteConfigurationAnswer(answer(json.c_str()), std::nullopt);
        ASSERT_FALSE(outcome.error) << c.ttl;
        EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("cld_cache_ttl"), c.stored) << c.ttl;
        // Checked in both directions, so a value that was left alone must not claim to have been
        // clamped.
        EXPECT_EQ(log.contains("<Zivire> Server value of cache_ttl_sec clamped from"), c.clamped) << c.ttl;
    }
    // A time to live beyond every finite number is no time to live.
    clearCache();
    // 1e999 is beyond the range of a double, which ends near 1.8e308. It is refused like a missing
    // time to live and not pulled down to the upper limit, and nothing is stored.
    const auto outcome = GADProcessRemoteConfigurationAnswer(answer(R"({"status":1,"cache_ttl_sec":1e999})"), std::nullopt);
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("cld_cache_ttl"), "");
    clearCache();
}
