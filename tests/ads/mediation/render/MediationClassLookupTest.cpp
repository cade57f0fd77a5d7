// Finding adapter and custom-event classes by the names a configuration gives.

#include <gtest/gtest.h>

#include "TestMediationClasses.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/mediation/protocols/GADCustomEventBanner.h"
#include "ads/mediation/render/GADMediationClassLookup.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

// Begins with the full stop that closes the list of names, so the expected messages below end
// right after the last name. For an empty list the whole text reads "name(s): . Remember to link
// ...".
const std::string kCannotFindTail =
    ". Remember to link all required ad network adapters and SDKs, and set -ObjC in the 'Other Linker Flags' setting "
    "of your build target.";

// Keeps the names in the order given, which decides the lookup. An empty vector still makes an
// "adapters" key, holding an empty array; a configuration without the key is written {} instead.
Value::Dictionary adapters(std::vector<std::string> names) {
    Value::Array list;
    for (auto& name : names) list.push_back(Value(name));
    return {{"adapters", Value(list)}};
}

}  // namespace

TEST(MediationClassLookup, AdapterClassForConfiguration) {
    mediationtest::registerTestClasses();
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> found;
        std::string message;
    };
    // A missing name is passed over for the next one, so MissingAdapter does not stop
    // TestLegacyAdapter from being found. A class that is there but lacks the wanted API gets the
    // "old API" message, not "Cannot find". The redirecting row shows that the class found can
    // have another name than the one configured.
    const Case cases[] = {
        {{"MissingAdapter", "TestLegacyAdapter"}, "TestLegacyAdapter", ""},
        {{"MissingOne", "MissingTwo"}, std::nullopt, "Cannot find an ad network adapter with the name(s): MissingOne,MissingTwo" + kCannotFindTail},
        {{}, std::nullopt, "Cannot find an ad network adapter with the name(s): " + kCannotFindTail},
        {{"TestOldLegacyAdapter"}, std::nullopt,
         "Ad network adapter TestOldLegacyAdapter implements an old API. Please update the adapter."},
        {{"TestRedirectingAdapter"}, "TestLegacyAdapter", ""},
        {{"TestBiddingAdapter"}, std::nullopt,
         "Ad network adapter TestBiddingAdapter implements an old API. Please update the adapter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::optional<platform::Error> error;
        // Made anew for each case and before the lookup, so its lines are those of this lookup
        // alone.
        adstest::SDKConsole console;
        EXPECT_EQ(GADAdapterClassForConfiguration(adapters(c.names), &error, {"GADMAdNetworkAdapter", "getBannerWithSize:"}),
                  c.found);
        if (c.found) {
            EXPECT_FALSE(error.has_value());
            EXPECT_TRUE(console.lines().empty());
            continue;
        }
        // The developer reads the message once, as an error.
        EXPECT_EQ(console.lines(), std::vector<std::string>{"error <Zivire> " + c.message});
        // Stops the test here, because the checks below reach into the optional.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), "com.zivire.vorov");
        EXPECT_EQ(error->code(), 8);
        EXPECT_EQ(error->localizedDescription(), c.message);
    }
}

TEST(MediationClassLookup, AdapterClassNameFallsBackToTheFirstListedName) {
    EXPECT_EQ(GADAdapterClassNameForConfiguration(std::string("Found"), adapters({"A", "B"})), "Found");
    // Falls back to the first name, A, without trying B. With no "adapters" key there is nothing
    // to fall back on, so the last call gives no name.
    EXPECT_EQ(GADAdapterClassNameForConfiguration(std::nullopt, adapters({"A", "B"})), "A");
    EXPECT_EQ(GADAdapterClassNameForConfiguration(std::nullopt, {}), std::nullopt);
}

TEST(MediationClassLookup, CustomEventClassFromDictionary) {
    mediationtest::registerTestClasses();
    // An absent message marks the case that must be found. The empty configuration has no class
    // name to print, hence "named ." with nothing before the full stop.
    const std::pair<Value::Dictionary, std::optional<std::string>> cases[] = {
        {{{"data", Value::dictionary({{"class_name", "TestCustomEventBanner"}})}}, std::nullopt},
        {{{"data", Value::dictionary({{"class_name", "NoSuchEvent"}})}}, "Cannot find Custom Event class named NoSuchEvent."},
        {{}, "Cannot find Custom Event class named ."},
        {{{"data", Value::dictionary({{"class_name", "TestNotAnEvent"}})}},
         "Custom Event class TestNotAnEvent does not conform to the GADCustomEventBanner protocol."},
    };
    for (const auto& [configuration, message] : cases) {
        SCOPED_TRACE(message.value_or("found"));
        std::optional<platform::Error> error;
        adstest::SDKConsole console;
        std::optional<std::string> found = GADCustomEventClassFromDictionary(configuration, kGADCustomEventBannerProtocol, &error);
        if (!message) {
            EXPECT_EQ(found, "TestCustomEventBanner");
            EXPECT_FALSE(error.has_value());
            // The found case leaves here, so the call with a null error further down runs just for
            // the failing configurations.
            continue;
        }
        EXPECT_EQ(found, std::nullopt);
        EXPECT_EQ(console.lines(), std::vector<std::string>{"error <Zivire> " + *message});
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), 8);
        EXPECT_EQ(error->localizedDescription(), *message);
        // Without an error wanted the lookup is silent and still finds nothing.
        adstest::SDKConsole silent;
        EXPECT_EQ(GADCustomEventClassFromDictionary(configuration, kGADCustomEventBannerProtocol, nullptr), std::nullopt);
        EXPECT_TRUE(silent.lines().empty());
    }
}
