// When a mediated full-screen ad's impression is recorded, on the virtual clock.

#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "TestMediationClasses.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/mediation/render/GADRTBFullScreenImpressionMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

using platform::Value;

namespace {

// The first three are posted by the steps: the tell starts the grace time, a failure can cancel
// it, and an adapter impression ends it early. The last is the outcome that gets recorded.
constexpr const char* kTell = "com.zivire.ad.adapter-present-tell.did";
constexpr const char* kFail = "com.zivire.ad.adapter.present.fail.did";
constexpr const char* kAdapterImpression = "com.zivire.ad.mediation-adapter.impression.did";
constexpr const char* kImpression = "com.zivire.ad.one-pixel-impression.did";

// Steps must be listed in ascending time, since the clock is advanced by the difference from the
// previous one. Equal times are allowed and run in list order.
struct Step {
    double at;  // seconds after the start
    const char* post;
};

// Runs the steps on a content with a monitor of the given grace time and returns the times at
// which the impression was recorded.
std::vector<double> impressionTimes(double timeout, const std::vector<Step>& steps, double until) {
    // Installed before the ad and its monitor exist, so that the whole run takes place on virtual
    // time.
    platform::VirtualClock::Scope clock;
    auto ad = std::make_shared<GADAdContent>(GADEventContext::make(GADEventContext::rootContext(), "ad"));
    GADRTBFullScreenImpressionMonitor::addMonitorToAd(ad, timeout);
    mediationtest::Notifications notifications({kImpression});
    std::vector<double> times;
    double now = 0;
    // Lets queued work finish, then books new impressions at the current virtual time. It runs
    // after each advance and each post, so an impression is never credited to a later step.
    auto settle = [&] {
        EXPECT_TRUE(platform::DispatchQueue::waitForWorkersIdle(5));
        adstest::waitUntil([] { return platform::DispatchQueue::allIdle(); }, 1);
        while (times.size() < notifications.count(kImpression)) times.push_back(now);
    };
    for (const Step& step : steps) {
        clock->advance(step.at - now);
        now = step.at;
        settle();
        GADPostNotification(step.post, ad);
        settle();
    }
    while (now < until) {
        // Quarter seconds are exact in binary, so the times can be compared with ==. A tell at 1
        // with a grace time of 2 is reached after eight of them, at exactly 3.
        clock->advance(0.25);
        now += 0.25;
        settle();
    }
    return times;
}

}  // namespace

TEST(FullScreenImpressionMonitor, GraceTimeDecidesTheImpression) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_adapter_invalidation", Value("1")}});
    GADSettings::sharedInstance()->flush();
    struct Case {
        const char* name;
        double timeout;
        std::vector<Step> steps;
        std::vector<double> expected;
    };
    // With a grace time of 2, a tell at 1 is due at 3. A failure at 1.5 cancels it, unless an
    // adapter impression at 1.25 has already settled it. A second tell at 2 does not restart the
    // wait, which would give 4.
    const Case cases[] = {
        {"no grace time: at the tell", 0, {{1, kTell}}, {1}},
        {"grace time, no events: when it ends", 2, {{1, kTell}}, {3}},
        {"failure inside the grace time: never", 2, {{1, kTell}, {1.5, kFail}}, {}},
        {"adapter impression first: it stands", 2, {{1, kTell}, {1.25, kAdapterImpression}, {1.5, kFail}}, {1.25}},
        {"adapter impression before the tell: at the tell", 2, {{0.5, kAdapterImpression}, {1, kTell}}, {1}},
        {"negative grace time: at once, failures cannot cancel", -0.5, {{1, kTell}, {1, kFail}}, {1}},
        {"a second tell changes nothing", 2, {{1, kTell}, {2, kTell}}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Running on to 5 leaves room for a late or repeated impression to show up.
        EXPECT_EQ(impressionTimes(c.timeout, c.steps, 5), c.expected);
    }
}

TEST(FullScreenImpressionMonitor, WithoutAdapterInvalidationTheGraceTimeIsIgnored) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_adapter_invalidation", Value("0")}});
    GADSettings::sharedInstance()->flush();
    // The grace time of 2 counts as none: the impression comes with the tell at 1, and the failure
    // at 1.5 is too late to cancel it.
    EXPECT_EQ(impressionTimes(2, {{1, kTell}, {1.5, kFail}}, 5), std::vector<double>{1});
    // The settings are shared by the process, so the value is turned back on for whatever runs
    // next.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"enable_adapter_invalidation", Value("1")}});
    GADSettings::sharedInstance()->flush();
}
