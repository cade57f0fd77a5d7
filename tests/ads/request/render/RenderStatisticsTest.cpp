/*
 * Pins down how the render of one ad configuration is timed, given a status and reported: in a
 * statistics string, a network entry, an event context, a notification and pinged URLs. Most tests
 * build the statistics from JSON, call startTiming, advance a virtual clock, call
 * endTimingWithExitStatus and read the results. The string has the form
 * allocation.status.milliseconds.rule line, with an adapter's error code behind it in some cases;
 * the strings of several networks are joined by underscores when they fill a URL macro. Settings
 * and registered classes are shared by the whole process, so tests that switch a setting off end
 * by setting it to "1".
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>

#include "ErrorReports.h"
#include "PingSink.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADVersionHelpers.h"
#include "ads/request/render/GADAdConfigurationRenderStatistics.h"
#include "ads/request/render/GADAdNetworkResponseInfo.h"
#include "ads/request/render/GADRendererTable.h"
#include "platform/core/Clock.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

using platform::Value;
using Dictionary = Value::Dictionary;
using Statistics = GADAdConfigurationRenderStatistics;

// The result is unwrapped without a check, so the text must be valid JSON. dictionary() also
// dereferences asDictionary(), so its text needs an object at the top level.
Value json(const char* text) { return Value::fromJSON(text).value(); }
Dictionary dictionary(const char* text) { return *json(text).asDictionary(); }

// Makes a new "request" context for each call, so labels set through one statistics object can be
// checked apart from those of another in the same test.
std::shared_ptr<Statistics> statisticsFor(const char* configuration) {
    return Statistics::make(dictionary(configuration), GADEventContext::make(GADEventContext::rootContext(), "request"));
}

// Values go in as strings, even for on/off switches such as "1" and "0".
void setSetting(const char* key, const char* value) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{key, Value(value)}});
    GADSettings::sharedInstance()->flush();
}

// An error from a domain that is not the SDK's own. It puts ".3" at the end of a statistics
// string, while GADErrorWithCode(3), with the same code, does not.
const platform::Error kAdapterError3("com.adapter.test", 3);

// Compares the whole table, so adding, renaming or moving a row fails here. The left names are
// what a configuration lists under "renderers", the right ones are looked up in the class
// registry. The two rows ThirdPartyRendererRewardedAd and ThirdPartyRendererRewarded share one
// class.
TEST(RendererTable, HasTheTwentyOneRowsInOrder) {
    const std::vector<std::pair<std::string_view, std::string_view>> expected = {
        {"FirstPartyRendererBanner", "GADInlineBannerAdRenderer"},
        {"CustomEventRendererBanner", "GADCustomEventBannerAdRenderer"},
        {"ThirdPartyRendererBanner", "GADMediationBannerAdRenderer"},
        {"ThirdPartyUnifiedRendererBanner", "GADUnifiedMediationBannerAdRenderer"},
        {"RtbRendererBanner", "GADRTBMediationBannerAdRenderer"},
        {"FirstPartyRendererInterstitial", "GADInlineInterstitialAdRenderer"},
        {"CustomEventRendererInterstitial", "GADCustomEventInterstitialAdRenderer"},
        {"ThirdPartyRendererInterstitial", "GADMediationInterstitialAdRenderer"},
        {"ThirdPartyUnifiedRendererInterstitial", "GADUnifiedMediationInterstitialAdRenderer"},
        {"RtbRendererInterstitial", "GADRTBMediationInterstitialAdRenderer"},
        {"FirstPartyRendererSingleNative", "GADInlineSingleNativeAdRenderer"},
        {"FirstPartyRendererMultipleNative", "GADInlineMultipleNativeAdsRenderer"},
        {"CustomEventRendererNative", "GADCustomEventNativeAdRenderer"},
        {"ThirdPartyRendererNative", "GADMediationNativeAdRenderer"},
        {"ThirdPartyUnifiedRendererNative", "GADUnifiedMediationNativeAdRenderer"},
        {"RtbRendererNative", "GADRTBMediationNativeAdRenderer"},
        {"ThirdPartyRendererRewardedAd", "GADMediationRewardedAdRenderer"},
        {"ThirdPartyRendererRewarded", "GADMediationRewardedAdRenderer"},
        {"RtbRendererRewarded", "GADRTBMediationRewardBasedVideoAdRenderer"},
        {"RecursiveRenderer", "GADRecursiveAdRenderer"},
        {"ThirdPartyRendererAppOpen", "GADMediationAppOpenAdRenderer"},
    };
    EXPECT_EQ(GADRendererTable(), expected);
}

TEST(RendererTable, TakesTheFirstNameWhoseClassExists) {
    auto& registry = platform::ClassRegistry::shared();
    // Only these two renderer classes are registered here; the cases below rely on that to tell a
    // name with a class from a name that is merely in the table.
    registry.registerClass({.name = "GADRTBMediationBannerAdRenderer"});
    registry.registerClass({.name = "GADMediationRewardedAdRenderer"});
    // A renderer this process does not have counts as a name outside the table.
    ASSERT_FALSE(registry.classExists("GADRTBMediationNativeAdRenderer"));
    // The list is read in order and entries that cannot be used are passed over: unknown names,
    // names whose class is not registered, numbers and objects. Names match by exact case, and a
    // class name does not work as a renderer name, so the fifth case finds nothing. A bare string
    // instead of a list finds nothing either.
    struct Case {
        const char* configuration;
        std::optional<std::string> className;
    } cases[] = {
        {R"({"renderers": ["NoSuchRenderer", "RtbRendererBanner"]})", "GADRTBMediationBannerAdRenderer"},
        {R"({"renderers": ["RtbRendererNative", "RtbRendererBanner"]})", "GADRTBMediationBannerAdRenderer"},
        {R"({"renderers": [5, {"a": 1}, "ThirdPartyRendererRewarded"]})", "GADMediationRewardedAdRenderer"},
        {R"({"renderers": ["ThirdPartyRendererRewardedAd", "RtbRendererBanner"]})", "GADMediationRewardedAdRenderer"},
        {R"({"renderers": ["rtbrendererbanner", "GADRTBMediationBannerAdRenderer"]})", std::nullopt},
        {R"({"renderers": []})", std::nullopt},
        {R"({"renderers": "RtbRendererBanner"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        adstest::ErrorReports reports;
        EXPECT_EQ(GADRendererClassForAdConfiguration(dictionary(c.configuration)), c.className) << c.configuration;
        // The report is expected exactly when no class was found. An unusable name ahead of a
        // usable one is passed over without it.
        EXPECT_EQ(reports.containsPrefix("No renderer available for keys: "), !c.className) << c.configuration;
    }
}

// Dots stay in place when a part is missing: an empty configuration that ends with 6 after 40 ms
// gives ".6.40.". The error code is added only when the setting is "1", the error is from outside
// the SDK and the configuration has a rule line; the fifth case has no rule line and so ends in a
// bare dot.
TEST(RenderStatistics, StatisticsStringCarriesTheAdaptersOwnErrorCode) {
    struct Case {
        const char* configuration;
        // Time is reported in whole milliseconds and is at least 1: 0 s gives 1 and a latency of
        // 0.001, while 0.0404 s gives 40 and a latency of 0.040.
        double seconds;
        int64_t status;
        std::optional<platform::Error> error;
        const char* includeCodeSetting;
        const char* text;
        double latency;
    } cases[] = {
        {R"({"allocation_id": "a1", "rule_line_external_id": "r1"})", 1.234, 1, kAdapterError3, "1", "a1.1.1234.r1.3", 1.234},
        {R"({"allocation_id": "a1", "rule_line_external_id": "r1"})", 1.234, 1, GADErrorWithCode(3), "1", "a1.1.1234.r1", 1.234},
        {R"({"allocation_id": "a1", "rule_line_external_id": "r1"})", 1.234, 2, GADInternalErrorWithCode(17), "1",
         "a1.2.1234.r1", 1.234},
        {R"({"allocation_id": "a1", "rule_line_external_id": "r1"})", 1.234, 1, kAdapterError3, "0", "a1.1.1234.r1", 1.234},
        {R"({"allocation_id": "a1"})", 1.234, 1, kAdapterError3, "1", "a1.1.1234.", 1.234},
        {R"({"allocation_id": "a1", "rule_line_external_id": "r1"})", 0, 0, std::nullopt, "1", "a1.0.1.r1", 0.001},
        {R"({})", 0.0404, 6, std::nullopt, "1", ".6.40.", 0.040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setSetting("gads:include_adapter_error_code_in_statistics", c.includeCodeSetting);
        // With a virtual clock the measured time is just what advance() adds, so the milliseconds
        // in the string can be compared exactly.
        platform::VirtualClock::Scope clock;
        auto statistics = statisticsFor(c.configuration);
        // -1 is the status until an end is recorded, and until then there is no statistics string.
        EXPECT_EQ(statistics->exitStatus(), -1);
        EXPECT_FALSE(statistics->fillURLStatisticsString());
        statistics->startTiming();
        clock->advance(c.seconds);
        statistics->endTimingWithExitStatus(c.status, c.error);
        EXPECT_EQ(statistics->fillURLStatisticsString(), std::optional<std::string>(c.text));
        EXPECT_EQ(statistics->exitStatus(), c.status);
        EXPECT_NEAR(statistics->networkResponseInfo()->latency(), c.latency, 1e-9);
    }
    setSetting("gads:include_adapter_error_code_in_statistics", "1");
}

TEST(RenderStatistics, OnlyTheFirstEndCountsUnlessItWasStillRenderingWhenDecided) {
    platform::VirtualClock::Scope clock;
    auto ended = statisticsFor(R"({"allocation_id": "a1", "rule_line_external_id": "r1"})");
    ended->startTiming();
    clock->advance(0.5);
    ended->endTimingWithExitStatus(1, kAdapterError3);
    clock->advance(0.5);
    ended->endTimingWithExitStatus(0, std::nullopt);
    // The second end came at 1.0 s with status 0, yet the string still shows 500 ms, status 1 and
    // the first error's code.
    EXPECT_EQ(ended->fillURLStatisticsString(), std::optional<std::string>("a1.1.500.r1.3"));
    EXPECT_EQ(ended->error(), kAdapterError3);

    auto cutOff = statisticsFor(R"({"allocation_id": "a2", "rule_line_external_id": "r2"})");
    cutOff->startTiming();
    clock->advance(0.5);
    // Status 9 marks a render that was still running when the winner was decided. It is the one
    // status that a later end may replace.
    cutOff->endTimingWithExitStatus(9, std::nullopt);
    EXPECT_EQ(cutOff->fillURLStatisticsString(), std::optional<std::string>("a2.9.500.r2"));
    clock->advance(0.25);
    cutOff->endTimingWithExitStatus(1, kAdapterError3);
    // The replacing end brings its own status, error and time. The time still counts from
    // startTiming: 0.5 + 0.25 = 0.75 s, so 500 becomes 750.
    EXPECT_EQ(cutOff->fillURLStatisticsString(), std::optional<std::string>("a2.1.750.r2.3"));
    EXPECT_EQ(cutOff->error(), kAdapterError3);
    // The entry keeps the error of the first end.
    EXPECT_FALSE(cutOff->networkResponseInfo()->error());
    EXPECT_DOUBLE_EQ(cutOff->networkResponseInfo()->latency(), 0.75);
    // Only 9 is replaced: a third end changes nothing.
    clock->advance(0.25);
    cutOff->endTimingWithExitStatus(0, std::nullopt);
    EXPECT_EQ(cutOff->fillURLStatisticsString(), std::optional<std::string>("a2.1.750.r2.3"));
}

// Only status 0, a loaded ad, turns into 8. A network that failed, found nothing or was still
// rendering did not lose a loaded ad, so 1, 6 and 9 stay as they are.
TEST(RenderStatistics, LoadedButLostChangesOnlyALoadedStatus) {
    struct Case {
        int64_t status;
        int64_t after;
    } cases[] = {{0, 8}, {1, 1}, {6, 6}, {9, 9}};
    for (const Case& c : cases) {
        auto statistics = statisticsFor(R"({"allocation_id": "a1"})");
        statistics->startTiming();
        statistics->endTimingWithExitStatus(c.status, std::nullopt);
        statistics->updateExitStatusToLoadedButLostIfNecessary();
        EXPECT_EQ(statistics->exitStatus(), c.after) << c.status;
    }
    // Without an end the update must not invent one: the status stays -1.
    auto notEnded = statisticsFor(R"({})");
    notEnded->updateExitStatusToLoadedButLostIfNecessary();
    EXPECT_EQ(notEnded->exitStatus(), -1);
}

// The setting governs just the two instance fields. Source name and ID, the mapping taken from
// "data" and the class name must come out the same with it on or off.
TEST(RenderStatistics, NetworkEntryAndAdapterContextComeFromTheConfiguration) {
    const char* configuration =
        R"({"ad_source_name": "Source", "ad_source_id": "11", "ad_source_instance_name": "Instance",
            "ad_source_instance_id": "22", "data": {"pubid": "unit"}, "ad_network_class_name": "GADNetworkAdapter",
            "allocation_id": "a1"})";
    for (const char* setting : {"1", "0"}) {
        setSetting("should_contain_ad_source_instance_name_and_id", setting);
        auto statistics = statisticsFor(configuration);
        auto entry = statistics->networkResponseInfo();
        EXPECT_EQ(entry->adSourceName(), std::optional<std::string>("Source"));
        EXPECT_EQ(entry->adSourceID(), std::optional<std::string>("11"));
        EXPECT_EQ(entry->adSourceInstanceName(),
                  std::string(setting) == "1" ? std::optional<std::string>("Instance") : std::nullopt);
        EXPECT_EQ(entry->adSourceInstanceID(), std::string(setting) == "1" ? std::optional<std::string>("22") : std::nullopt);
        EXPECT_EQ(Value(entry->adUnitMapping()), json(R"({"pubid": "unit"})"));
        EXPECT_EQ(entry->adNetworkClassName(), std::optional<std::string>("GADNetworkAdapter"));
        // The statistics do not label the "request" context they were given; they have one of
        // their own named "adapter", which carries the network class name under "ancn".
        EXPECT_EQ(statistics->context()->componentName(), std::optional<std::string>("adapter"));
        EXPECT_EQ(statistics->context()->userInfo().at("ancn"), Value("GADNetworkAdapter"));
    }
    setSetting("should_contain_ad_source_instance_name_and_id", "1");

    auto bare = statisticsFor(R"({})");
    // A missing class name reads as an empty string, not as nullopt, and a missing mapping and
    // allocation read as empty too, so callers need not tell missing from empty here.
    EXPECT_EQ(bare->networkResponseInfo()->adNetworkClassName(), std::optional<std::string>(""));
    EXPECT_EQ(Value(bare->networkResponseInfo()->adUnitMapping()), json("{}"));
    EXPECT_EQ(bare->allocationIdentifier(), "");
}

TEST(RenderStatistics, AnAdapterClassGivesItsVersion) {
    platform::ClassRegistry::ClassDescription adapter{.name = "RenderStatisticsTestAdapter"};
    adapter.protocols.insert("GADMediationAdapter");
    // The version is asked of the registered class through this class method, and its three
    // numbers are joined with dots: {4, 5, 6} becomes "4.5.6".
    adapter.classMethods["adapterVersion"] = std::function<GADVersionNumber()>([] { return GADVersionNumber{4, 5, 6}; });
    platform::ClassRegistry::shared().registerClass(adapter);

    auto statistics = statisticsFor(R"({"ad_network_class_name": "RenderStatisticsTestAdapter"})");
    EXPECT_EQ(statistics->adapterVersion(), "4.5.6");
    EXPECT_EQ(statistics->context()->userInfo().at("adapter_version"), Value("4.5.6"));

    auto unknown = statisticsFor(R"({"ad_network_class_name": "NoSuchAdapter"})");
    // For a class that is not registered the version is an empty string, but the context gets no
    // "adapter_version" label at all rather than an empty one.
    EXPECT_EQ(unknown->adapterVersion(), "");
    EXPECT_FALSE(unknown->context()->userInfo().count("adapter_version"));
}

TEST(RenderStatistics, TheFirstEndLabelsTheContextAndPostsTheLoadWithItsLatency) {
    platform::VirtualClock::Scope clock;
    auto statistics = statisticsFor(R"({"allocation_id": "a7"})");
    std::mutex lock;
    std::vector<Value> latencies;
    // Observing the statistics' own context keeps load notifications of other configurations out
    // of the list. The lock is needed because the handler need not run on the test's thread.
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        kGADAdConfigurationLoadDidNotification, statistics->context(), nullptr, [&](const GADNotification& notification) {
            std::lock_guard<std::mutex> guard(lock);
            latencies.push_back(notification.userInfo.at("latency"));
        });
    statistics->startTiming();
    clock->advance(0.25);
    statistics->endTimingWithExitStatus(1, kAdapterError3);
    statistics->endTimingWithExitStatus(0, std::nullopt);
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !latencies.empty();
    }));
    // The first post has arrived by now. Letting the workers go idle gives a second post, caused
    // by the second end, the chance to arrive as well before the list is compared.
    platform::DispatchQueue::waitForWorkersIdle(5);
    {
        std::lock_guard<std::mutex> guard(lock);
        // One entry only, and as an integer number of milliseconds: 0.25 s gives 250.
        EXPECT_EQ(latencies, std::vector<Value>{Value(static_cast<int64_t>(250))});
    }
    const Dictionary info = statistics->context()->userInfo();
    EXPECT_EQ(info.at("allocation_id"), Value("a7"));
    EXPECT_TRUE(info.count("error"));
    // The network entry holds the public form of the error, while error() on the statistics
    // returns it as it was passed in.
    EXPECT_EQ(statistics->networkResponseInfo()->error(), GADPublicErrorFromError(kAdapterError3));
    // The handler captures lock and latencies by reference, so it has to be removed before they go
    // out of scope.
    GADNotificationCenter::sharedInstance()->removeEventObserver(token);
}

TEST(ConversionURLs, FillBothMacrosWithTheWaterfall) {
    platform::VirtualClock::Scope clock;
    auto first = statisticsFor(R"({"allocation_id": "a1", "rule_line_external_id": "r1"})");
    auto second = statisticsFor(R"({"allocation_id": "a2", "rule_line_external_id": "r2"})");
    auto notEnded = statisticsFor(R"({"allocation_id": "a3"})");
    first->startTiming();
    second->startTiming();
    clock->advance(1.234);
    first->endTimingWithExitStatus(1, kAdapterError3);
    // Both networks started at 0, so the second one ends at 1.234 + 0.766 = 2.0 s and shows 2000.
    clock->advance(0.766);
    second->endTimingWithExitStatus(0, std::nullopt);

    // The status macro takes the networks' strings in list order and the time macro takes elapsed
    // in milliseconds: 2.5 gives 2500. Unlike a network's own time it has no minimum of 1, so
    // 0.0004 gives 0. A macro name between doubled @ signs is left as it is, and an empty list of
    // networks fills in an empty value.
    struct Case {
        std::vector<std::string> urls;
        Statistics::List networks;
        double elapsed;
        std::vector<std::string> filled;
    } cases[] = {
        {{"https://t.test/nofill?s=@gw_adnetstatus@&t=@gw_ttr@", "https://t.test/keep?m=@@gw_ttr@@"},
         {first, second},
         2.5,
         {"https://t.test/nofill?s=a1.1.1234.r1.3_a2.0.2000.r2&t=2500", "https://t.test/keep?m=@@gw_ttr@@"}},
        {{"https://t.test/x?s=@gw_adnetstatus@&t=@gw_ttr@"}, {}, 0.0004, {"https://t.test/x?s=&t=0"}},
        {{"https://t.test/x?s=@gw_adnetstatus@"}, {notEnded, second}, 1, {"https://t.test/x?s=a2.0.2000.r2"}},
    };
    for (const Case& c : cases) {
        adstest::ErrorReports reports;
        EXPECT_EQ(GADConversionURLsWithFillStatistics(c.urls, c.networks, c.elapsed), c.filled);
        // A network that has not ended has no statistics string. It is left out of the joined
        // value, with no stray underscore, and is reported once.
        EXPECT_EQ(reports.count("Fill URL statistics string is empty"), c.networks.size() && c.networks[0] == notEnded ? 1u : 0u);
    }
    // A missing list of URLs stays missing and does not become an empty list.
    EXPECT_FALSE(GADConversionURLsWithFillStatistics(std::nullopt, {first}, 1));
}

TEST(ConversionURLs, CarryTheMeasurementSessionParameters) {
    auto filled = GADConversionURLsWithFillStatistics(
        std::vector<std::string>{"https://t.test/c?s=@gw_sessid@&n=@gw_seqnum@&r=@gw_adnetrefresh@&k=@@gw_sessid@@"}, {},
        1);
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->size(), 1u);
    // Session and sequence number differ from run to run, so the test checks their shape: 20
    // digits for the session, one or more for the sequence number. The refresh value is 0 here,
    // and the macro between doubled @ signs is kept.
    EXPECT_TRUE(std::regex_match(filled->front(),
                                 std::regex(R"(https://t\.test/c\?s=\d{20}&n=\d+&r=0&k=@@gw_sessid@@)")))
        << filled->front();
}

TEST(ConversionPings, NoFillPingsOnlyAfterAnErrorOrALossAndLateLoadPingsAlways) {
    // The sink is cleared only here, so each expected list below also holds the pings of the steps
    // before it. Sorting puts the late ones ahead of the no-fill ones.
    rendertest::PingSink sink;
    const std::string configuration =
        R"({"allocation_id": "a1", "rule_line_external_id": "r1", "nofill_urls": [")" +
        rendertest::sinkURL("/sink/ping/nofill?s=@gw_adnetstatus@&t=@gw_ttr@") + R"("], "late_load_urls": [")" +
        rendertest::sinkURL("/sink/ping/late?s=@gw_adnetstatus@") + R"("]})";
    platform::VirtualClock::Scope clock;
    auto previous = statisticsFor(R"({"allocation_id": "a0"})");
    previous->startTiming();
    // Ends without any time passing, which counts as 1 ms, so this network reads "a0.6.1." in the
    // waterfall.
    previous->endTimingWithExitStatus(6, std::nullopt);

    auto loaded = statisticsFor(configuration.c_str());
    loaded->startTiming();
    clock->advance(0.1);
    loaded->endTimingWithExitStatus(0, std::nullopt);
    // A loaded network with status 0 sends no no-fill ping, whatever networks came before it.
    loaded->pingNoFillConversionURLsWithPreviousAdNetworks({previous});
    EXPECT_EQ(sink.settledPings(), std::vector<std::string>{});

    loaded->updateExitStatusToLoadedButLostIfNecessary();
    // Now that the status is 8 the ping goes out. The list already contains this network, which
    // appears once, and the time macro holds its own 100 ms, not the sum of the waterfall.
    loaded->pingNoFillConversionURLsWithPreviousAdNetworks({previous, loaded});
    EXPECT_EQ(sink.settledPings(), std::vector<std::string>{"/sink/ping/nofill?s=a0.6.1._a1.8.100.r1&t=100"});

    auto failed = statisticsFor(configuration.c_str());
    failed->startTiming();
    clock->advance(0.2);
    failed->endTimingWithExitStatus(1, kAdapterError3);
    // With an empty list the ping still carries this network's own string, "a1.1.200.r1.3".
    failed->pingNoFillConversionURLsWithPreviousAdNetworks({});
    EXPECT_EQ(sink.settledPings(), (std::vector<std::string>{"/sink/ping/nofill?s=a0.6.1._a1.8.100.r1&t=100",
                                                              "/sink/ping/nofill?s=a1.1.200.r1.3&t=200"}));
    failed->pingLateLoadConversionURLs();
    EXPECT_EQ(sink.settledPings(), (std::vector<std::string>{"/sink/ping/late?s=a1.1.200.r1.3",
                                                              "/sink/ping/nofill?s=a0.6.1._a1.8.100.r1&t=100",
                                                              "/sink/ping/nofill?s=a1.1.200.r1.3&t=200"}));

    // A render still running when the winner was decided counts as a no-fill without an error,
    // and late-load pings go out for a network that loaded as well.
    auto undecided = statisticsFor(configuration.c_str());
    undecided->startTiming();
    clock->advance(0.3);
    undecided->endTimingWithExitStatus(9, std::nullopt);
    undecided->pingNoFillConversionURLsWithPreviousAdNetworks({});
    auto lateLoaded = statisticsFor(configuration.c_str());
    lateLoaded->startTiming();
    clock->advance(0.4);
    lateLoaded->endTimingWithExitStatus(0, std::nullopt);
    lateLoaded->pingLateLoadConversionURLs();
    EXPECT_EQ(sink.settledPings(), (std::vector<std::string>{"/sink/ping/late?s=a1.0.400.r1",
                                                              "/sink/ping/late?s=a1.1.200.r1.3",
                                                              "/sink/ping/nofill?s=a0.6.1._a1.8.100.r1&t=100",
                                                              "/sink/ping/nofill?s=a1.1.200.r1.3&t=200",
                                                              "/sink/ping/nofill?s=a1.9.300.r1&t=300"}));
}

}  // namespace
