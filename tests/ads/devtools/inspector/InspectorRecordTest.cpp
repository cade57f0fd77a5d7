// The information record and the page's messages that change what the SDK stores.
#include "InspectorTest.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/kit/UIApplication.h"

namespace {

using namespace inspectortest;
using platform::Value;

// Gives a null Value for a missing key, so a comparison with an expected value fails instead of
// dereferencing the end iterator. A missing key and a key holding null look the same here, so
// tests of presence use count() instead. Values of other kinds than dictionaries come back too.
Value object(const Value::Dictionary& record, const char* key) {
    auto found = record.find(key);
    return found == record.end() ? Value() : found->second;
}

TEST_F(InspectorTest, TheRecordWithNothingSetAndEmptyAllowLists) {
    // The inspector is a shared instance, so server data set by another test could still be there;
    // it is cleared before the record is built.
    inspector->setServerData(std::nullopt);
    const Value::Dictionary record = inspector->inspectorInfo();
    EXPECT_EQ(object(record, "platform"), Value("IOS"));
    EXPECT_EQ(object(record, "sdkVersion"), Value("vira-sdk-i-v12.1.0"));
    EXPECT_EQ(object(record, "gesture"), Value("NONE"));
    EXPECT_EQ(object(record, "serverData"), Value("{}"));  // the text, not an object
    // With no key allowed, both storage sections are still in the record as empty dictionaries,
    // whereas the plist section further down is left out altogether.
    EXPECT_EQ(object(record, "ruzDisk"), Value(Value::Dictionary{}));
    EXPECT_EQ(object(record, "userDisk"), Value(Value::Dictionary{}));
    EXPECT_EQ(object(record, "isSimulator"), Value(false));
    EXPECT_EQ(record.count("plist"), 0u);
    EXPECT_EQ(object(record, "appInfo"), Value(Value::Dictionary{
                                             {"name", Value("")},
                                             {"icon", Value("")},
                                             {"packageName", Value("com.sonvale.ads-tests")},
                                             {"voRovAppId", Value("zv-app-pub-0000000000000000~0000000000")},
                                         }));
    const Value privacy = object(record, "privacy");
    EXPECT_EQ(*privacy.find("tfcd"), Value(-1));
    EXPECT_EQ(*privacy.find("tfua"), Value(-1));
    // Only the presence of these keys is checked, so one that holds null passes as well.
    for (const char* key : {"plugin", "osVersion", "adapters", "networkExtras", "adSlots", "cld", "openAction",
                            "isVuzRegisteredTestDevice", "uiStorage"}) {
        EXPECT_EQ(record.count(key), 1u) << key;
    }
}

TEST_F(InspectorTest, TheRecordWithServerDataAllowListsAndThePlist) {
    inspector->setServerData(Value::Dictionary{{"panel", Value("mediation")}});
    // The value comes first and the key second here, the reverse of setObject on the user defaults
    // below.
    GADSQLStorage::sharedInstance()->setSynchronousString("5B1C1E60-0000-4000-8000-00000000D3B6", "debug_device_identifier");
    platform::UserDefaults::standard()->setObject("inspector_test_key", Value(Value::Array{Value(1), Value("two")}));
    // Each allow list is a setting whose text is a JSON array. Each names one key stored above and
    // one that was not: the record must hold just the stored one, with no null entry for the
    // other.
    setSettings({{"inspector_allowlisted_ios_sql_storage_keys", Value(R"(["debug_device_identifier","never_stored_key"])")},
                 {"inspector_allowlisted_ios_user_defaults_keys", Value(R"(["inspector_test_key","never_set_key"])")},
                 {"inspector_should_include_plist", Value(true)}});
    const Value::Dictionary record = inspector->inspectorInfo();
    EXPECT_EQ(object(record, "serverData"), Value(Value::Dictionary{{"panel", Value("mediation")}}));
    EXPECT_EQ(object(record, "ruzDisk"),
              Value(Value::Dictionary{{"debug_device_identifier", Value("5B1C1E60-0000-4000-8000-00000000D3B6")}}));
    // The stored array keeps its element types: the number 1 and the text "two".
    EXPECT_EQ(object(record, "userDisk"), Value(Value::Dictionary{{"inspector_test_key", Value(Value::Array{Value(1), Value("two")})}}));
    const Value plist = object(record, "plist");
    ASSERT_TRUE(plist.isDictionary());
    EXPECT_EQ(*plist.find("CFBundleIdentifier"), Value("com.sonvale.ads-tests"));
    // The inspector and the standard defaults outlive this test, so both values are taken back
    // out.
    inspector->setServerData(std::nullopt);
    platform::UserDefaults::standard()->removeObject("inspector_test_key");
}

TEST_F(InspectorTest, TheRecordTextIsWhatThePageReceives) {
    GADSQLStorage::sharedInstance()->setSynchronousString(R"({"lastAdUnit":"unit-7"})", "inspector_ui_storage");
    auto opening = open(window->rootViewController(), "DEBUG_MENU");
    settle();
    // recordsReceived() is -1 while an earlier opening's page is still loaded, so the first
    // condition keeps lastRecord() from reading that page's records.
    ASSERT_TRUE(adstest::waitUntil(
        [&] { return recordsReceived() > 0 && object(lastRecord(), "openAction") == Value("DEBUG_MENU"); }));
    const Value::Dictionary record = lastRecord();
    const Value text = *Value::fromJSON(inspector->inspectorJSONString());
    // Only the key names are compared, not the values, since the two records are built at
    // different moments. The vectors must match in order as well as content.
    std::vector<std::string> received, built;
    for (const auto& entry : record) received.push_back(entry.first);
    for (const auto& entry : *text.asDictionary()) built.push_back(entry.first);
    EXPECT_EQ(received, built);
    EXPECT_EQ(object(record, "openAction"), Value("DEBUG_MENU"));
    // The storage holds JSON text, but the record carries it parsed, as a dictionary.
    EXPECT_EQ(object(record, "uiStorage"), Value(Value::Dictionary{{"lastAdUnit", Value("unit-7")}}));
}

TEST_F(InspectorTest, ThePageStoresItsDataAndExtrasAndOpensTheBrowser) {
    // Emptied first, so that the checks below can only be met by what the page sends.
    GADSQLStorage::sharedInstance()->setSynchronousString("", "inspector_ui_storage");
    auto opening = open(window->rootViewController(), "API");
    settle();
    // The page must have loaded before send() is used, because the page's own script defines
    // window.send.
    ASSERT_TRUE(waitForRecords(0));
    // Stored UI data comes back at once in a new record.
    send("raru://inspector/inspectorStorage?persistentData=%7B%22tab%22%3A%22units%22%7D");
    EXPECT_TRUE(adstest::waitUntil([&] {
        return object(lastRecord(), "uiStorage") == Value(Value::Dictionary{{"tab", Value("units")}});
    }));
    // The parameter is stored percent-decoded, as text: %7B%22tab%22 becomes {"tab".
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_ui_storage"), R"({"tab":"units"})");

    // Extras need both texts.
    GADSQLStorage::sharedInstance()->setSynchronousString("", "inspector_extras");
    // Only extras is given, without expires, so nothing may be stored. An ignored message gives no
    // change to wait for, hence the single pump() before the check.
    send("raru://inspector/inspectorNetworkExtras?extras=%7B%7D");
    pump();
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_extras"), "");
    send("raru://inspector/inspectorNetworkExtras?expires=4102444800&extras=%7B%22global_extras%22%3A%7B%7D%7D");
    // The wait watches the extras alone and the expiration is read straight after it, so the
    // expiration must be stored by the time the extras can be read.
    ASSERT_TRUE(adstest::waitUntil([] { return !GADSQLStorage::sharedInstance()->stringForKey("inspector_extras").empty(); }));
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_expiration"), "4102444800");
    EXPECT_EQ(GADSQLStorage::sharedInstance()->stringForKey("inspector_extras"), R"({"global_extras":{}})");
    EXPECT_EQ(GADInspectorNetworkExtras(true), std::optional<std::string>(R"({"global_extras":{}})"));

    // The address in u is percent-encoded to travel as one parameter, and it must reach the
    // application decoded.
    send("raru://inspector/open?a=browser&u=https%3A%2F%2Fexample.com%2Fhelp");
    ASSERT_TRUE(adstest::waitUntil([] {
        return !platform::UIApplication::sharedApplication()->openedURLs().empty();
    }));
    EXPECT_EQ(platform::UIApplication::sharedApplication()->openedURLs().back().url, "https://example.com/help");
    // Opening the browser leaves the inspector open, so the opening's completion has not been
    // called.
    EXPECT_TRUE(inspector->isOpen());
    EXPECT_EQ(opening->calls, 0);
}

}  // namespace
