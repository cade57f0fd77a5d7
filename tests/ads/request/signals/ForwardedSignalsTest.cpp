// The forwarded user-defaults source "fwd" and the adapter-version source "adp".

#include <gtest/gtest.h>

#include <algorithm>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADVersionHelpers.h"
#include "ads/request/signals/GADAdapterVersionInfo.h"
#include "ads/request/signals/GADAdapterVersionSignalSource.h"
#include "ads/request/signals/GADForwardedSignalSource.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using platform::Value;

// Runs the source's block here, on the main thread, as the engine would on the main queue.
Value::Dictionary signalOf(GADSignalSource& source) {
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock block;
    // Fills both out parameters. EXPECT is used because gtest's ASSERT macros need a function
    // returning void, and this one returns the dictionary.
    EXPECT_TRUE(source.getSignalUpdateQueue(queue, block));
    EXPECT_EQ(queue, platform::DispatchQueue::main());
    Value::Dictionary dictionary;
    // A block may return no signal. The dictionary then stays empty, and the caller's comparison
    // fails instead of a null pointer being dereferenced.
    if (auto signal = block()) signal->addSignalEntriesToMutableDictionary(dictionary);
    return dictionary;
}

class ForwardedSignals : public ::testing::Test {
protected:
    // User defaults and settings are shared by the whole process. A key or key list left behind
    // would show up in the "fwd_info" of the next test, which expects it to start empty.
    void TearDown() override {
        auto defaults = platform::UserDefaults::standard();
        for (const char* key : {"IABTCF_TCString", "gad_rdp", "MyConsentKey"}) defaults->removeObject(key);
        GADSettings::sharedInstance()->resetToDefaults();
    }
};

TEST_F(ForwardedSignals, ListedUserDefaultsAreForwardedAfterTheyChange) {
    auto source = GADForwardedSignalSource::make();
    // With no listed key set, "fwd_info" is still sent, as an empty dictionary. Reading it before
    // the writes also shows that the same source later picks up changes made after its creation.
    EXPECT_EQ(signalOf(*source), (Value::Dictionary{{"fwd_info", Value::dictionary()}}));

    auto defaults = platform::UserDefaults::standard();
    defaults->setObject("IABTCF_TCString", Value("CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA"));
    defaults->setObject("gad_rdp", Value(1));
    // This key is not in the default list. The exact comparison below would fail if it were
    // forwarded along with the two listed ones.
    defaults->setObject("MyConsentKey", Value("not listed"));
    const Value::Dictionary expected{
        {"fwd_info", Value::dictionary({{"IABTCF_TCString", Value("CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA")},
                                        {"gad_rdp", Value(1)}})},
    };
    // Polled with a new signal each time, so the test does not depend on the source having noticed
    // the writes by the time setObject returns.
    EXPECT_TRUE(adstest::waitUntil([&] { return signalOf(*source) == expected; }));
}

TEST_F(ForwardedSignals, ServerSentKeyListTakesEffectAtTheNextRequest) {
    auto defaults = platform::UserDefaults::standard();
    // The value is stored before the source exists and stays unchanged, so its later appearance
    // can come only from the new key list.
    defaults->setObject("MyConsentKey", Value("yes"));
    auto source = GADForwardedSignalSource::make();
    EXPECT_EQ(signalOf(*source), (Value::Dictionary{{"fwd_info", Value::dictionary()}}));

    // The list is sent as a string holding a JSON array, not as an array value.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:fwd_ud", Value(R"(["MyConsentKey"])")}});
    const Value::Dictionary expected{{"fwd_info", Value::dictionary({{"MyConsentKey", Value("yes")}})}};
    EXPECT_TRUE(adstest::waitUntil([&] { return signalOf(*source) == expected; }));
}

// An empty protocol registers a class that exists but conforms to no adapter protocol, which is a
// different case from a name that was never registered.
void registerAdapter(const std::string& name, const std::string& protocol,
                     std::map<std::string, std::any, std::less<>> classMethods) {
    platform::ClassRegistry::ClassDescription description;
    description.name = name;
    if (!protocol.empty()) description.protocols.insert(protocol);
    description.classMethods = std::move(classMethods);
    platform::ClassRegistry::shared().registerClass(std::move(description));
}

// Returns std::function, not the lambda's own type, because the result is stored in a std::any.
// The numbers are captured by copy, so the closure stays valid after this call returns.
std::function<GADVersionNumber()> version(int64_t major, int64_t minor, int64_t patch) {
    return [=] { return GADVersionNumber{major, minor, patch}; };
}

class AdapterVersions : public ::testing::Test {
protected:
    // The classes are registered once for the suite and stay registered between tests; TearDown
    // restores only the settings.
    static void SetUpTestSuite() {
        // The two version methods differ on purpose: a result of 1.2.3 and not 9.9.9 shows that
        // "adapterVersion" wins over "version". The next adapter has only "version" and so reports
        // 7.0.1.
        registerAdapter("SigTestModernAdapter", "GADMediationAdapter",
                        {{"adapterVersion", version(1, 2, 3)}, {"version", version(9, 9, 9)},
                         {"adSDKVersion", version(10, 4, 0)}});
        registerAdapter("SigTestVersionOnlyAdapter", "GADMediationAdapter", {{"version", version(7, 0, 1)}});
        registerAdapter("SigTestSilentAdapter", "GADMediationAdapter", {});
        // An adapter of this protocol returns its version as a string, and the text "3.1b" is
        // passed on as it is.
        registerAdapter("SigTestOldAdapter", "GADMAdNetworkAdapter",
                        {{"adapterVersion", std::function<std::string()>([] { return std::string("3.1b"); })}});
        // Has a version method but no adapter protocol, so its empty result shows that the
        // protocol is required.
        registerAdapter("SigTestPlainClass", "", {{"adapterVersion", version(1, 0, 0)}});
    }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

TEST_F(AdapterVersions, VersionInfoByClass) {
    struct Case {
        const char* name;
        Value::Dictionary expected;
    };
    const Case cases[] = {
        {"SigTestModernAdapter", {{"adapter_version", Value("1.2.3")}, {"sdk_version", Value("10.4.0")}}},
        {"SigTestVersionOnlyAdapter", {{"adapter_version", Value("7.0.1")}}},
        {"SigTestSilentAdapter", {}},
        {"SigTestOldAdapter", {{"adapter_version", Value("3.1b")}}},
        {"SigTestPlainClass", {}},
        {"SigTestAbsentAdapter", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact equality also checks what is left out: "sdk_version" is missing where the class
        // has no "adSDKVersion", and a silent, plain or unregistered class gives an empty
        // dictionary.
        EXPECT_EQ(GADAdapterVersionInfo(c.name), c.expected);
    }
}

TEST_F(AdapterVersions, SignalListsEveryConfiguredClassOnceAndTheAdaptersThatRaised) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"adapter_class_names", Value(R"(["SigTestModernAdapter","SigTestPlainClass","SigTestAbsentAdapter"])")}});
    auto source = GADAdapterVersionSignalSource::make();
    source->registerAdapterClassNameRaisingException("SigTestPlainClass");
    source->registerAdapterClassNameRaisingException("SigTestAbsentAdapter");
    // The second report of the same class must not add a second entry to the list checked below.
    source->registerAdapterClassNameRaisingException("SigTestPlainClass");
    EXPECT_TRUE(source->doesAdapterClassRaiseExceptions("SigTestPlainClass"));
    EXPECT_FALSE(source->doesAdapterClassRaiseExceptions("SigTestModernAdapter"));

    Value::Dictionary signal = signalOf(*source);
    // Each configured name gets a key, even a plain or unregistered class. A key therefore says
    // that the class was listed, and a non-empty value that it reported something.
    const Value installed = Value::dictionary({
        {"SigTestModernAdapter", Value::dictionary({{"adapter_version", Value("1.2.3")}, {"sdk_version", Value("10.4.0")}})},
        {"SigTestPlainClass", Value::dictionary()},
        {"SigTestAbsentAdapter", Value::dictionary()},
    });
    EXPECT_EQ(signal["installed_adapter_data"], installed);
    ASSERT_NE(signal["adapters_raising_exceptions"].asArray(), nullptr);
    // Copied and sorted because the test does not fix the order in which the names are listed.
    Value::Array raising = *signal["adapters_raising_exceptions"].asArray();
    std::sort(raising.begin(), raising.end(),
              [](const Value& a, const Value& b) { return a.stringValue() < b.stringValue(); });
    EXPECT_EQ(raising, (Value::Array{Value("SigTestAbsentAdapter"), Value("SigTestPlainClass")}));

    // The table is built once: a later list changes nothing.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"adapter_class_names", Value(R"(["SigTestOldAdapter"])")}});
    // An adapter that raises after a request is listed from the next request on.
    source->registerAdapterClassNameRaisingException("SigTestOldAdapter");
    signal = signalOf(*source);
    // SigTestOldAdapter is now configured and has a version to report, so a rebuilt table would
    // differ from the first one and fail here.
    EXPECT_EQ(signal["installed_adapter_data"], installed);
    ASSERT_NE(signal["adapters_raising_exceptions"].asArray(), nullptr);
    raising = *signal["adapters_raising_exceptions"].asArray();
    std::sort(raising.begin(), raising.end(),
              [](const Value& a, const Value& b) { return a.stringValue() < b.stringValue(); });
    EXPECT_EQ(raising, (Value::Array{Value("SigTestAbsentAdapter"), Value("SigTestOldAdapter"), Value("SigTestPlainClass")}));
}

TEST_F(AdapterVersions, DefaultListGivesOneEmptyEntryPerClassWithoutAdapters) {
    // Uses the built-in list, since no test leaves its own setting behind. The temporary source
    // lives until the end of this full expression, which covers the block's run inside signalOf.
    Value::Dictionary signal = signalOf(*GADAdapterVersionSignalSource::make());
    const Value::Dictionary* installed = signal["installed_adapter_data"].asDictionary();
    ASSERT_NE(installed, nullptr);
    const std::vector<std::string> names{
        "GADMediationAdapterAlcove", "GADMediationAdapterAmberly", "GADMediationAdapterCobalt",
        "GADMediationAdapterFennic", "GADMediationAdapterFiora",   "GADMediationAdapterIbex",
        "GADMediationAdapterInlet",  "GADMediationAdapterIronwood", "GADMediationAdapterLumen",
        "GADMediationAdapterMarlo",  "GADMediationAdapterMistral", "GADMediationAdapterNimbus",
        "GADMediationAdapterMyrtle", "GADMediationAdapterVantage", "GADMediationAdapterUmbra",
    };
    // The equal count and the lookup of each distinct name together show that the two sets match,
    // with no extra class in the table.
    EXPECT_EQ(installed->size(), names.size());
    for (const std::string& name : names) EXPECT_EQ(installed->at(name), Value::dictionary()) << name;
    // With no reports the key is still sent, holding an empty array.
    EXPECT_EQ(signal["adapters_raising_exceptions"], Value::array());
}

}  // namespace

namespace {

TEST_F(AdapterVersions, MalformedClassListsGiveOnlyTheirNames) {
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    // Elements that are not strings are skipped one by one, so the first list of four yields one
    // name. Text that is not JSON, or whose top level is an object, yields none: neither the
    // object's key nor the default list is used.
    const Case cases[] = {
        {R"([1, "SigTestOldAdapter", null, {"a": 2}])", {"SigTestOldAdapter"}},
        {"not json", {}},
        {R"({"SigTestOldAdapter": 1})", {}},
        {"[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"adapter_class_names", Value(c.list)}});
        // A new source for each case is needed because a source builds its table once and would
        // keep the names of the first list.
        Value::Dictionary signal = signalOf(*GADAdapterVersionSignalSource::make());
        const Value::Dictionary* installed = signal["installed_adapter_data"].asDictionary();
        ASSERT_NE(installed, nullptr);
        std::vector<std::string> names;
        // Names come in the dictionary's own order, which does not matter here as no case expects
        // more than one.
        for (const auto& [name, info] : *installed) names.push_back(name);
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
