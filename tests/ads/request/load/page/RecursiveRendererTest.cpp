// The recursive renderer: a configuration that loads again through a nested ad source, with the
// nested targeting built from the configuration and the outer request.

#include <gtest/gtest.h>

#include "LoadOutcome.h"
#include "PageRoadSupport.h"
#include "StoredAdString.h"
#include "TestRoadClasses.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/request/load/GADExtras.h"
#include "ads/request/load/GADRecursiveAdRenderer.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADResponseInfo.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"

using platform::Value;
using namespace pageroad;
using testroad::SourceScript;

namespace {

// The text must have an object at its top level, as the result of asDictionary is dereferenced
// unchecked. The dictionary is returned by value, so it outlives the parsed temporary it is read
// from.
Value::Dictionary dictionary(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

// A type of its own, so that a dynamic cast can tell these extras from the GADExtras registered
// beside them.
class OtherNetworkExtras : public GADAdNetworkExtras {};

// The outer render's bound covers the whole nested load, which may be the process's first (its page
// still to start) on a loaded machine: the tests here are not about that bound.
const char* kRecursiveConfiguration = R"({"renderers": ["RecursiveRenderer"], "render_timeout_ms": 60000,
    "ad_type": "banner", "data": {"pubid": "nested-unit", "mad_hac": "hac-1"},
    "extras": {"kept": "text", "dropped": 5, "outer_key": "replaced"}})";

// Builds the outer side of each test here. Its values are chosen to be recognisable in the nested
// request: the keywords, the agent and these extras should come through, while the ad unit should
// give way to the configuration's "pubid".
std::shared_ptr<GADTargeting> outerTargeting() {
    auto request = std::make_shared<GADRequest>();
    // The query info it answers was made for the outer unit.
    request->setAdString(storedAdString({{"slotname", Value("outer-unit")}}));
    request->setKeywords(GADRequest::Strings{"radio"});
    request->setRequestAgent(std::string("agent-outer"));
    // "outer_key" is also in the recursive configuration's "extras", so the nested request shows
    // which side wins: "outer" here, "replaced" there, and "replaced" is expected.
    // "_mediationRequestUrl" is expected twice in the nested extras, under its own name and as
    // "_requestUrl".
    auto extras = GADExtras::make();
    extras->setAdditionalParameters(Value::Dictionary{{"outer_key", Value("outer")},
                                                      {"_mediationRequestUrl", Value("https://ads.test/m")}});
    // The two registrations end up in different places: the parameters of the GADExtras are looked
    // for in the nested "extras" signal, the other object in the nested targeting's third-party
    // extras.
    request->registerAdNetworkExtras(extras);
    request->registerAdNetworkExtras(std::make_shared<OtherNetworkExtras>());
    auto targeting = GADTargeting::make(request, std::string("outer-unit"));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    return targeting;
}

// Leaves "TestSourceA" as the one transaction source named in the settings. A test therefore
// decides through its SourceScript what the outer load and the load nested in it are answered
// with.
class RecursiveRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtDevserver();
        testroad::registerTestClasses();
        setSettings({{"server_transaction_sources", Value(R"(["TestSourceA"])")}});
    }
    // The settings are shared by the whole process, so the source list must not stay behind for
    // later tests.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

// Follows one load through both levels: first what comes back to the outer caller, then what the
// nested request was given.
TEST_F(RecursiveRendererTest, TheNestedLoadFillsTheOuterOne) {
    SourceScript script;
    // The configuration is spliced in from the constant rather than written out again, because
    // "parent_ad_config" is compared with that same constant below.
    script.configuration = dictionary((std::string(R"({"common": {"backend_query_id": "bq-outer"}, "ad_configs": [)") +
                                       kRecursiveConfiguration + "]}")
                                          .c_str());
    // Two entries tried in order: the first has no "test_fill" and fails with its "error_string",
    // the second fills. That gives one ad and two network entries, the failed one first.
    script.nestedConfiguration = dictionary(R"({"common": {"backend_query_id": "bq-nested"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000, "error_string": "Nested first failed."},
                       {"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000, "test_fill": true}]})");
    testroad::scriptSource("TestSourceA", script);
    auto outcome = startLoad(GADAdSource::make(), outerTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->ads) << (outcome->errors.empty() ? "" : outcome->errors[0].localizedDescription());
    EXPECT_EQ(outcome->ads->size(), 1u);
    // The nested load's answer stands for the whole answer, its networks for the outer one.
    ASSERT_TRUE(outcome->responseInfo);
    // The two answers carry different identifiers, "bq-outer" and "bq-nested", so this shows which
    // one the response information was made from.
    EXPECT_EQ(outcome->responseInfo->responseIdentifier(), std::optional<std::string>("bq-nested"));
    const auto& networks = outcome->responseInfo->adNetworkInfoArray();
    // The outer configuration names a single renderer, so two entries mean that the nested list
    // replaced the outer one. Had it been appended to an entry for the recursive renderer, there
    // would be three.
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0]->error(), GADErrorWithCode(1, "Nested first failed."));

    EXPECT_EQ(testroad::lastNestedAdUnit("TestSourceA"), std::optional<std::string>("nested-unit"));
    // The signals are those the test source recorded for the nested request, not the outer one's.
    // The outer request's signals appear inside them, under "parent_signals".
    const auto signals = testroad::lastNestedSignals("TestSourceA");
    // A missing key gives an empty Value, so the comparison fails with a readable message where
    // at() would throw.
    auto parent = [&](const char* key) { return signals.count(key) ? signals.at(key) : Value(); };
    EXPECT_EQ(parent("parent_ad_config"), Value::fromJSON(kRecursiveConfiguration).value());
    EXPECT_EQ(parent("parent_common_config"), Value::dictionary({{"backend_query_id", "bq-outer"}}));
    const Value outerSignals = parent("parent_signals");
    ASSERT_TRUE(outerSignals.isDictionary());
    EXPECT_EQ(*outerSignals.find("slotname"), Value("outer-unit"));
    // The nested request's own extras: the outer ones, "gw", the request URL, "mad_hac" and the
    // configuration's texts.
    EXPECT_EQ(signals.count("extras") ? signals.at("extras") : Value(),
              Value::fromJSON(R"({"_mediationRequestUrl": "https://ads.test/m", "_requestUrl": "https://ads.test/m",
                  "gw": "1", "kept": "text", "mad_hac": "hac-1", "outer_key": "replaced"})")
                  .value());
    EXPECT_EQ(signals.count("request_origin") ? signals.at("request_origin") : Value(), Value("recursive"));
    // The outer request's keywords and agent go along.
    EXPECT_EQ(signals.count("kw") ? signals.at("kw") : Value(), Value::array({Value("radio")}));
    EXPECT_EQ(signals.count("request_agent") ? signals.at("request_agent") : Value(), Value("agent-outer"));
    // The configuration's ad type; the outer networks' own extras go along.
    EXPECT_EQ(signals.count("ad_types") ? signals.at("ad_types") : Value(), Value::array({Value("banner")}));
    // The signals cannot show the extras object itself, so the targeting handed to the nested
    // request is examined as well.
    const auto nested = testroad::lastNestedTargeting("TestSourceA");
    ASSERT_TRUE(nested);
    const auto thirdParty = nested->allThirdPartyExtras();
    // Two extras were registered on the outer request, but the GADExtras does not count as
    // third-party, which leaves one.
    ASSERT_EQ(thirdParty.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<OtherNetworkExtras>(thirdParty[0]));
}

// The size served with the outer configuration, 300 by 250 with flags 0, has to reach the nested
// request as "rq_sz". The configuration has a single size, so the test says nothing about how one
// of several would be chosen.
TEST_F(RecursiveRendererTest, TheNestedRequestCarriesTheServedSizeAndTheCommonSignals) {
    SourceScript script;
    script.configuration = dictionary(R"({"common": {"backend_query_id": "bq-outer-size"}, "ad_configs": [
        {"renderers": ["RecursiveRenderer"], "render_timeout_ms": 60000, "ad_type": "banner",
         "data": {"pubid": "nested-sized"}, "ad_sizes": [{"width": 300, "height": 250, "flags": 0}]}]})");
    script.nestedConfiguration = dictionary(R"({"common": {"backend_query_id": "bq-nested-size"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000, "test_fill": true}]})");
    testroad::scriptSource("TestSourceA", script);
    auto outcome = startLoad(GADAdSource::make(), outerTargeting());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->ads) << (outcome->errors.empty() ? "" : outcome->errors[0].localizedDescription());
    const auto signals = testroad::lastNestedSignals("TestSourceA");
    // Asserted before the at() below, which throws on a missing key.
    ASSERT_TRUE(signals.count("rq_sz"));
    const Value& size = signals.at("rq_sz");
    ASSERT_TRUE(size.isDictionary());
    EXPECT_EQ(size.find("width")->doubleValue(), 300);
    EXPECT_EQ(size.find("height")->doubleValue(), 250);
    EXPECT_EQ(size.find("flags")->doubleValue(), 0);
    // The sources every request carries: request statistics and a request identifier.
    EXPECT_TRUE(signals.count("quality_signals"));
    ASSERT_TRUE(signals.count("request_id"));
    EXPECT_TRUE(signals.at("request_id").isString());
}

// Calls the renderer directly instead of through an outer load, so that its completion can be
// examined as it is, before an outer load has turned it into an outcome.
TEST_F(RecursiveRendererTest, NestedErrorsComeBackWithoutTheNestedResponseInformation) {
    SourceScript script;
    // With no "test_fill" the only entry fails, and with no "error_string" the error is the test
    // renderer's default one, domain "test.renderer" and code 7. No separate nested configuration
    // is scripted: the load started by the renderer is answered with this one, as its identifier
    // coming back below shows.
    script.configuration = dictionary(R"({"common": {"backend_query_id": "bq-nested-fail"},
        "ad_configs": [{"renderers": ["FirstPartyRendererBanner"], "render_timeout_ms": 5000}]})");
    testroad::scriptSource("TestSourceA", script);

    // The outer transaction the renderer is handed: its request only needs its targeting.
    auto outer = GADServerRequest::make(outerTargeting());
    auto transaction = std::make_shared<const GADServerTransaction>(
        outer, std::make_shared<const GADServerResponse>(dictionary(R"({"common": {}})"), nullptr, Value::Data{}));
    GADRecursiveAdRenderer::registerClass();
    auto renderer = std::make_shared<GADRecursiveAdRenderer>();
    bool done = false;
    std::optional<GADAds> ads;
    std::optional<GADErrors> errors;
    GADAdRenderingMetadata metadata;
    renderer->renderWithServerTransaction(
        transaction, dictionary(kRecursiveConfiguration),
        [&](std::optional<GADAds> a, std::optional<GADErrors> e, GADAdRenderingMetadata m) {
            // The results are stored on the main queue with `done` last, so the other three are in
            // place once the wait sees it.
            platform::DispatchQueue::main()->async([&, a, e, m] {
                ads = a;
                errors = e;
                metadata = m;
                done = true;
            });
        });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(ads);
    ASSERT_TRUE(errors);
    // One nested entry failed, so there is one error, passed on with its own domain and code
    // instead of being wrapped in a new one.
    ASSERT_EQ(errors->size(), 1u);
    EXPECT_EQ((*errors)[0].domain(), "test.renderer");
    EXPECT_EQ((*errors)[0].code(), 7);
    // The nested response information travels once, in the metadata's override below. The error's
    // user info must not carry a second copy.
    EXPECT_FALSE((*errors)[0].userInfo().count("gad_response_info"));
    EXPECT_FALSE(metadata.adNetworkClassName);
    ASSERT_TRUE(metadata.responseInfoOverride);
    EXPECT_EQ(metadata.responseInfoOverride->responseIdentifier(), std::optional<std::string>("bq-nested-fail"));
}
