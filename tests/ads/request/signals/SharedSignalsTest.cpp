// One collection through the process's own registry, with a banner request's targeting: every
// global source this system has answers, so the collection completes with their keys.

#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "SignalSourcesForTesting.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADTargeting.h"

namespace {

using platform::Value;

class SharedSignals : public adstest::AdsUITest {};

TEST_F(SharedSignals, CollectionThroughTheRegistryHoldsEveryGlobalSourcesKeys) {
    // The scene and window stay in locals until the test ends, so they outlive the whole
    // collection.
    auto scene = makeScene();
    auto window = makeWindow(scene);
    pump();
    auto request = GADRequest::request();
    request->setAdTypes(GADRequest::Strings{"banner"});
    auto targeting = GADTargeting::make(request, "zv-app-pub-1/banner");
    adstest::CollectedDictionary collected;
    GADSignals::sharedInstance()->createSignalDictionaryWithTargeting(targeting, collected.completion());
    // The completion writes into `collected` by pointer, so the wait has to end before the results
    // are read and before the local goes away.
    ASSERT_TRUE(adstest::waitUntil([&] { return collected.done(); }));
    Value::Dictionary dictionary = collected.dictionary();
    // Only the presence of these keys is checked, because most values depend on the machine; the
    // two taken from the targeting are compared exactly below.
    for (const char* key : {"fwd_info", "installed_adapter_data", "adapters_raising_exceptions", "u_w", "u_h",
                            "u_sso", "start_signals_timestamp", "is_nonagon", "js", "slotname", "ad_types"}) {
        EXPECT_EQ(dictionary.count(key), 1u) << key;
    }
    EXPECT_EQ(dictionary["slotname"], Value("zv-app-pub-1/banner"));
    EXPECT_EQ(dictionary["ad_types"], Value::array({Value("banner")}));
    // done() is already true after the first call and can't show a second one, so the count is
    // checked separately.
    EXPECT_EQ(collected.calls(), 1);
}

}  // namespace
