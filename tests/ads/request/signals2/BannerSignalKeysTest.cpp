// Every key a banner request's signal dictionary carries, from the SDK's own global sources and
// the sources a banner attaches to its targeting.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "BannerSignalStandIn.h"
#include "SignalSourcesForTesting.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADRequestConfiguration.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/signals/GADSignals.h"
#include "ads/request/slot/GADAdPlacementSignals.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::Value;

// The stand-in's sound server answers, so the audio hint is known and sent.
class BannerSignalKeys : public adstest::BannerSignalStandIn {};

TEST_F(BannerSignalKeys, TheDictionaryHoldsExactlyTheseKeys) {
    auto scene = makeScene();
    auto window = makeWindow(scene);
    auto bannerView = std::make_shared<platform::UIView>(platform::CGRect{{0, 0}, {320, 50}});
    window->rootViewController()->view()->addSubview(bannerView);

    auto request = GADRequest::request();
    request->setAdTypes(GADRequest::Strings{"banner"});
    request->setScene(scene);
    auto targeting = GADTargeting::make(request, std::string("zv-app-pub-1/banner"));
    adstest::attachBannerSources(targeting, bannerView, scene);

    adstest::CollectedDictionary collected;
    GADSignals::sharedInstance()->createSignalDictionaryWithTargeting(targeting, collected.completion());
    ASSERT_TRUE(adstest::waitUntil([&] { return collected.done(); }));
    std::set<std::string> keys;
    for (const auto& [key, value] : collected.dictionary()) keys.insert(key);

    // Conditional keys stay out here: "ios_ipadc", "ios_jb", "local_ios_info_plist" and
    // "ios_metadata" on this device stand-in; battery ("enable_bty_stats") and payments
    // ("gads:store:cmp") are off by default; test mode is off; "n" has no reading before the
    // start has made the network object; the test analytics framework has no id origin.
    const std::set<std::string> expected{
        // "t": the request
        "ad_types", "extra_caps", "extras", "is_nonagon", "js", "omid_v", "ppt_p13n", "slotname", "fwd_cld",
        "ad_unit_quality_signals",
        // "up"
        "auth_status", "client_purpose_one", "eco", "pauid", "pauid_tm", "pauid_tm_v2", "pauid_user_enabled",
        "pauid_v2", "pii",
        // "d"
        "app_build_number", "app_distrib", "app_switched", "binary_arch", "hl_list", "interface_idiom",
        "ios_info_plist", "is_ios_on_mac", "os_version", "platform", "pn", "submodel", "sys_name", "u_nsd", "u_sd",
        "vc",
        // "da"
        "ios_app_muted", "ios_app_volume", "ios_audio_ports", "ios_output_volume", "is_other_audio_playing",
        "should_silence_audio",
        // "do"
        "ios_key_window_h", "ios_key_window_w", "u_h", "u_so", "u_sso", "u_w",
        // "fwd", "np", "adp"
        "fwd_info", "last_net_path_types", "net_path_status", "net_path_types", "adapters_raising_exceptions",
        "installed_adapter_data",
        // "interface_style", "analytics", "multi_scene", "c_form", "loop", "time"
        "interface_style", "zbs_aeid", "zbs_aiid", "zmp_app_id", "multi_scene", "consent_form_action_identifier",
        "crashes_without_flags", "did_reset", "sessions_without_flags", "start_signals_timestamp",
        // the banner's own sources: "rs", "gesture", "scene_size", "safe_area", "ri", "display_area",
        // "ak", "as"
        "quality_signals", "tsig", "scene_size", "sa_h", "sa_w", "sam_b", "sam_l", "sam_r", "sam_t", "request_id",
        "ad_bounds", "view_hierarchy", "rq_sz",
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(BannerSignalKeys, ThePublishersSwitchForTheFirstPartyIdentifierGoesWithTheRequest) {
    auto collect = [] {
        auto targeting = GADTargeting::make(GADRequest::request(), std::string("zv-app-pub-1/banner"));
        adstest::CollectedDictionary collected;
        GADSignals::sharedInstance()->createSignalDictionaryWithTargeting(targeting, collected.completion());
        EXPECT_TRUE(adstest::waitUntil([&] { return collected.done(); }));
        return collected.dictionary();
    };
    struct Case {
        bool enabled;
        bool identifierSent;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        GADRequestConfiguration::sharedInstance()->setPublisherFirstPartyIDEnabled(c.enabled);
        const Value::Dictionary sent = collect();
        EXPECT_EQ(sent.count("pauid_pub_enabled") ? sent.at("pauid_pub_enabled") : Value(), Value(c.enabled));
        EXPECT_EQ(sent.contains("pauid_v2"), c.identifierSent);
    }
    GADSQLStorage::sharedInstance()->setString("", "pauid_v2_pub_enabled");
}

}  // namespace
