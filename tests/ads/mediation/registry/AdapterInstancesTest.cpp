// Adapter classes described for the class registry and turned into instances of the adapter
// interfaces, with every throw from adapter code caught.

#include <gtest/gtest.h>

#include <stdexcept>

#include "ads/mediation/protocols/GADCustomEventBanner.h"
#include "ads/mediation/protocols/GADCustomEventInterstitial.h"
#include "ads/mediation/protocols/GADCustomEventNativeAd.h"
#include "ads/mediation/protocols/GADMAdNetworkAdapter.h"
#include "ads/mediation/protocols/GADMAdNetworkConnector.h"
#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADAdapterInstances.h"
#include "ads/mediation/registry/GADMediationServerConfiguration.h"
#include "ads/mediation/registry/GADRTBRequestParameters.h"

namespace {

// A bidding adapter that overrides signal collection alone. Its load methods stay those of the
// interface, which the test on missing load methods depends on, so don't add a native override
// here.
class BiddingAdapter : public platform::Object, public GADRTBAdapter {
public:
    void collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters>,
                                            GADRTBSignalCompletionHandler completionHandler) override {
        // Answers before returning, so a test can look at the result straight after the call.
        completionHandler(std::string("opaque"), std::nullopt);
    }
};

// A registry object with none of the adapter interfaces, for the case where a factory works but
// its product is of the wrong type.
class PlainObject : public platform::Object {};

}  // namespace

TEST(AdapterClasses, DescribedClassConformsAnswersItsClassMethodsAndMakesAnInstanceOfItsInterfaces) {
    // A registry of its own keeps the names described here out of the shared one and out of the
    // other tests.
    platform::ClassRegistry registry;
    // Captured by reference in the set-up block below, so it has to live as long as that block can
    // be called.
    int setUpCalls = 0;
    // The two versions differ in every part, {1, 2, 3} against {4, 5, 6}, so an answer taken from
    // the wrong one would show. The result is asserted because every later check looks this class
    // up.
    ASSERT_TRUE(GADAdapterClassBuilder::forType<BiddingAdapter>("InstancesTestBidder")
                    .conformsTo(kGADRTBAdapterProtocol)
                    .implements(kGADLoadBannerSelector)
                    .setUp([&](std::shared_ptr<const GADMediationServerConfiguration> configuration,
                               GADMediationAdapterSetUpCompletionBlock completion) {
                        ++setUpCalls;
                        EXPECT_EQ(configuration->credentials().size(), 1u);
                        completion(std::nullopt);
                    })
                    .adapterVersion({1, 2, 3})
                    .adSDKVersion({4, 5, 6})
                    .networkExtrasClass("InstancesTestExtras")
                    .registerIn(registry));

    // Only GADRTBAdapter was named in the description; conformance to GADMediationAdapter is
    // expected to follow from it.
    EXPECT_TRUE(registry.conformsToProtocol("InstancesTestBidder", "GADRTBAdapter"));
    EXPECT_TRUE(registry.conformsToProtocol("InstancesTestBidder", "GADMediationAdapter"));
    EXPECT_TRUE(registry.instancesRespondToSelector("InstancesTestBidder",
                                                    "loadBannerForAdConfiguration:completionHandler:"));
    // The C++ type does have a native load method, as the next test calls one. The answer
    // therefore has to come from the selectors listed in the description and not from the type.
    EXPECT_FALSE(registry.instancesRespondToSelector("InstancesTestBidder",
                                                     "loadNativeAdForAdConfiguration:completionHandler:"));

    auto setUp = registry.classMethod<GADMediationAdapterSetUp>("InstancesTestBidder",
                                                                "setUpWithConfiguration:completionHandler:");
    ASSERT_TRUE(setUp);
    bool completed = false;
    // One entry of a known format makes one credential, which is the count the set-up block
    // expects. The entry has no settings, and that does not drop it.
    setUp(std::make_shared<GADMediationServerConfiguration>(platform::Value::Dictionary{
              {"data", platform::Value::array({platform::Value::dictionary({{"format", "banner"}})})}}),
          [&](std::optional<platform::Error> error) { completed = !error; });
    // Checked without waiting: the block and its completion must both have run by the time the
    // set-up call returns.
    EXPECT_EQ(setUpCalls, 1);
    EXPECT_TRUE(completed);
    const GADVersionNumber version = registry.classMethod<GADMediationAdapterVersion>("InstancesTestBidder", "adapterVersion")();
    EXPECT_EQ(version.majorVersion, 1);
    EXPECT_EQ(version.patchVersion, 3);
    EXPECT_EQ(registry.classMethod<GADMediationAdapterNetworkExtrasClass>("InstancesTestBidder", "networkExtrasClass")(),
              "InstancesTestExtras");

    auto bidder = GADCreateAdapterInstance<GADRTBAdapter>("InstancesTestBidder", registry);
    ASSERT_TRUE(bidder);
    std::optional<std::string> signals;
    // Null parameters will do, as this adapter ignores them.
    bidder->collectSignalsForRequestParameters(nullptr, [&](auto s, auto) { signals = s; });
    EXPECT_EQ(signals, "opaque");
    // The same class can be asked for through a base interface, but not through one that its type
    // does not derive from, as the next line shows.
    EXPECT_TRUE(GADCreateAdapterInstance<GADMediationAdapter>("InstancesTestBidder", registry));
    EXPECT_FALSE(GADCreateAdapterInstance<GADMAdNetworkAdapter>("InstancesTestBidder", registry));
}

TEST(AdapterClasses, LoadMethodsAnAdapterDoesNotImplementAnswerAnError) {
    BiddingAdapter adapter;
    std::optional<platform::Error> error;
    // The handler returns null because there is no ad whose events anyone could receive. The null
    // configuration shows that the default answer does not depend on one.
    adapter.loadNativeAdForAdConfiguration(nullptr, [&](auto ad, auto e) {
        EXPECT_FALSE(ad);
        error = e;
        return nullptr;
    });
    // Also proves that the handler was called, and before the load method returned.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedDescription(),
              "Adapter does not implement loadNativeAdForAdConfiguration:completionHandler:");
}

TEST(AdapterClasses, InstancesAreMadeOnlyOfClassesThatExistHaveAFactoryAndAreOfTheInterface) {
    platform::ClassRegistry registry;
    // Described by name only, so the class is known to the registry but there is nothing to make
    // an instance with.
    GADAdapterClassBuilder("InstancesTestNoFactory").conformsTo(kGADMediationAdapterProtocol).registerIn(registry);
    // The description claims conformance that the type lacks. The claim must not be enough, since
    // the caller would get an object it cannot use as an adapter.
    GADAdapterClassBuilder::forType<PlainObject>("InstancesTestPlain").conformsTo(kGADMediationAdapterProtocol).registerIn(registry);
    GADAdapterClassBuilder("InstancesTestThrowing")
        .factory([]() -> std::shared_ptr<platform::Object> { throw std::runtime_error("factory broke"); })
        .registerIn(registry);
    // An int is no std::exception, so this one gets through unless the creating code catches
    // everything.
    GADAdapterClassBuilder("InstancesTestThrowingOther")
        .factory([]() -> std::shared_ptr<platform::Object> { throw 7; })
        .registerIn(registry);

    // The first name is never registered. All five end in the same null answer, so callers have
    // one failure to check for.
    for (const char* name : {"InstancesTestMissing", "InstancesTestNoFactory", "InstancesTestPlain",
                             "InstancesTestThrowing", "InstancesTestThrowingOther"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(GADCreateAdapterInstance<GADMediationAdapter>(name, registry));
    }
}

TEST(AdapterClasses, CallsIntoAdapterCodeReportWhatTheyThrew) {
    struct Case {
        std::function<void()> call;
        std::optional<std::string> expected;
    };
    // No value means that nothing was thrown. A standard exception is reported with its what()
    // text, also for derived types such as out_of_range; anything else gets a fixed text because
    // it carries no message that could be read.
    const Case cases[] = {
        {[] {}, std::nullopt},
        {[] { throw std::runtime_error("set-up exploded"); }, "set-up exploded"},
        {[] { throw std::out_of_range("index 9"); }, "index 9"},
        {[] { throw 42; }, "unknown exception"},
    };
    for (const Case& c : cases) EXPECT_EQ(GADCallAdapter(c.call), c.expected);
}
