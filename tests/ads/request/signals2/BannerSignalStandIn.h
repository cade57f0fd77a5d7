#pragma once
// A device stand-in with fixed values for the banner signal tests, what a banner view attaches to
// its targeting, and the values the stand-in gives.

#include <memory>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/video/audio/GADAudioSession.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/slot/GADAdPlacementSignals.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/AppDistributor.h"
#include "platform/system/DeviceSignals.h"
#include "platform/ui/kit/UIView.h"

namespace adstest {

class BannerSignalStandIn : public AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        overrides_.machine = "x86_64";
        overrides_.outputVolume = 0.5f;
        overrides_.otherAudioPlaying = false;
        overrides_.interfaceStyle = platform::InterfaceStyle::Dark;
        overrides_.battery = platform::Battery{0.75f, platform::BatteryState::Charging};
        platform::DeviceSignals::setOverridesForTesting(overrides_);
        // The SDK's audio session may answer from what an earlier test made it read: the route and
        // the volume change as it sees them, so that it reads them again.
        const std::vector<platform::AVAudioSessionPortDescription> speaker{{"Speaker", "Speaker", "built-in"}};
        platform::AVAudioSession::sharedInstance()->changeRoute({speaker}, platform::AVAudioSessionRouteChangeReason::Unknown);
        platform::AVAudioSession::sharedInstance()->setOutputVolume(0.5f);
        EXPECT_TRUE(waitUntil([&] {
            return GADAudioSession::sharedInstance()->outputVolume() == 0.5f &&
                   GADAudioSession::sharedInstance()->currentRoute() == platform::AVAudioSessionRouteDescription{speaker};
        }));
        platform::AppDistributorQuery::setAnswerForTesting(platform::AppDistributor{platform::AppDistributorKind::Other, {}});
        platform::Bundle::setPreferredLanguages({"en", "fr"});
    }
    void TearDown() override {
        platform::Bundle::setPreferredLanguages({"en"});
        platform::DeviceSignals::resetForTesting();
        platform::AVAudioSession::sharedInstance()->resetForTesting();
        platform::AppDistributorQuery::resetForTesting();
        AdsUITest::TearDown();
    }

    platform::DeviceSignalOverrides overrides_;
};

// What a banner view of 320 x 50 attaches to its targeting, in its order.
inline void attachBannerSources(const std::shared_ptr<GADTargeting>& targeting,
                                const std::shared_ptr<platform::UIView>& bannerView,
                                const std::shared_ptr<platform::UIWindowScene>& scene) {
    GADAddCommonSignalSources(targeting);
    targeting->setSignalSource("display_area", GADAdBoundsSignalForCoordinateSpace(bannerView));
    targeting->setSignalSource("ak", GADViewHierarchySignalSource(bannerView, scene));
    const GADAdSize size{{320, 50}, 0};
    GADAddInlineAdaptiveSlotSignalSource(targeting, size);
    GADAddAdSizeSignalSource(targeting, size);
    GADAddValidAdSizesSignalSource(targeting, platform::Value::Array{});
}

// The device, audio, orientation, scene and safe-area values of the stand-in on the test's phone
// screen.
inline platform::Value::Dictionary standInDeviceValues() {
    using platform::Value;
    return {
        // "d"
        {"interface_idiom", Value(0)},
        {"pn", Value("com.sonvale.ads-tests")},
        {"vc", Value("5.0.0")},
        {"app_build_number", Value("1.2.3")},
        {"app_distrib", Value("other")},
        {"hl_list", Value::array({Value("en"), Value("fr")})},
        {"is_ios_on_mac", Value(false)},
        {"platform", Value("iPhone")},
        {"sys_name", Value("iOS")},
        {"submodel", Value("x86_64")},
        {"os_version", Value("17.0.0")},
        {"app_switched", Value(false)},
        {"binary_arch", Value("arm64")},
        {"u_sd", Value(3.0)},
        {"u_nsd", Value(3.0)},
        // "da"
        {"ios_audio_ports", Value::array({Value("ruz_bis")})},
        {"ios_output_volume", Value(0.5f)},
        {"is_other_audio_playing", Value(0)},
        {"ios_app_volume", Value(1.0f)},
        {"ios_app_muted", Value(0)},
        {"should_silence_audio", Value(0)},
        // "do"
        {"u_so", Value("p")},
        {"ios_key_window_w", Value(390.0)},
        {"ios_key_window_h", Value(844.0)},
        {"u_sso", Value("any")},
        {"u_w", Value(390.0)},
        {"u_h", Value(844.0)},
        // the banner's "scene_size" and "safe_area"
        {"scene_size", Value::dictionary({{"x", Value(0.0)}, {"y", Value(0.0)}, {"width", Value(390.0)}, {"height", Value(844.0)}})},
        {"sa_w", Value(390.0)},
        {"sa_h", Value(763.0)},
        {"sam_t", Value(47.0)},
        {"sam_b", Value(34.0)},
        {"sam_l", Value(0.0)},
        {"sam_r", Value(0.0)},
    };
}

}  // namespace adstest
