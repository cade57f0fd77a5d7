// Signals generated through the SDK Core page: the signal is the page's "params" with the
// request identifier, its query info is kept whatever the storing setting says, and requests
// without a format are refused with code 0 before anything is collected.

#include <gtest/gtest.h>

#include "ErrorReports.h"
#include "LastServerRequest.h"
#include "MissingBidder.h"
#include "PageRoadSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/request/client/GADClientSideRequestServices.h"
#include "ads/request/wiring/GADRequestServices.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "ads/request/query/GADSignalGeneration.h"
#include "ads/request/query/GADSignalRequest.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;

namespace {

struct Outcome {
    bool done = false;
    std::shared_ptr<GADGeneratedSignal> signal;
    std::optional<platform::Error> error;
    bool onMainThread = false;
};

// Blocks until the completion has run, with done written last so that the other fields are
// complete. The request is passed on unchanged, null included, which the refusal test needs.
Outcome generate(std::shared_ptr<const GADSignalRequest> request) {
    Outcome outcome;
    GADGenerateSignal(request, [&](std::shared_ptr<GADGeneratedSignal> signal, std::optional<platform::Error> error) {
        outcome.signal = signal;
        outcome.error = error;
        outcome.onMainThread = platform::DispatchQueue::isMainThread();
        outcome.done = true;
    });
    EXPECT_TRUE(waitFor([&] { return outcome.done; }));
    return outcome;
}

// A signal request that names no format.
class FormatlessSignalRequest : public GADSignalRequest {
public:
    // It has a requester type like the other requests, so the missing format is what sets it apart
    // when it is refused.
    FormatlessSignalRequest() : GADSignalRequest("requester_type_8") {}
};

}  // namespace

TEST(SignalGeneration, TheSignalIsThePagesParamsAndItsQueryInfoIsAlwaysKept) {
    pointAtDevserver();
    // With the same setting off, a query info made through GADCreateQueryInfoWithRequest is not
    // found by its ad string. A generated signal has to be found all the same.
    setSettings({{"should_store_queryinfos", Value(false)}});
    std::shared_ptr<GADServerRequest> serverRequest;
    GADObserverCollection observers;
    // Registered before the generation starts, so that the announcement of its server request is
    // not missed.
    observers.addObserverForName(kGADServerRequestLoadWill, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     serverRequest = std::dynamic_pointer_cast<GADServerRequest>(notification.object);
                                 });
    auto request = std::make_shared<GADRewardedSignalRequest>("requester_type_5");
    request->setAdUnitID("unit-signal");
    Outcome outcome = generate(request);
    ASSERT_TRUE(outcome.signal) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_FALSE(outcome.signal->signalString().empty());
    EXPECT_FALSE(outcome.signal->requestIdentifier().empty());

    ASSERT_TRUE(serverRequest);
    const Value::Dictionary signals = serverRequest->signals();
    // Ties each signal to where it comes from: the identifier to the returned signal,
    // "signal_type" to the constructor's text, "is_rewarded_ad" to the rewarded request class and
    // "slotname" to the ad unit. Signals outside this list are not checked.
    const std::pair<const char*, Value> expected[] = {
        {"request_id", Value(outcome.signal->requestIdentifier())}, {"signal_type", Value("requester_type_5")},
        {"is_scar_v2", Value(true)}, {"is_rewarded_ad", Value(true)}, {"rmr", Value("1")}, {"scar", Value(true)},
        {"slotname", Value("unit-signal")}};
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(signals.count(key)) << key;
        EXPECT_EQ(signals.at(key), value) << key;
    }
    const Value::Dictionary context = serverRequest->context()->userInfo();
    EXPECT_EQ(context.at("scar_context"), Value("generateSignal"));
    EXPECT_EQ(context.at("is_scar"), Value(1));

    // Kept although the setting says not to: its ad string finds it.
    auto found = GADAdInfoInternalFromAdString(R"({"request_id":")" + outcome.signal->requestIdentifier() + R"("})");
    ASSERT_TRUE(found);
    // The signal string handed to the app and the query of the stored query info are one and the
    // same text.
    EXPECT_EQ(found->queryInfo->query(), outcome.signal->signalString());
    GADSettings::sharedInstance()->resetToDefaults();
}

TEST(SignalGeneration, ASampledClientSideRebuildIsEncryptedWithTheSignals) {
    pointAtDevserver();
    setSettings({{"logger_reporting_probability", Value("2")}});
    // Called after the setting has changed, here and at the end of the test. The assertion below
    // makes sure that logging is on before the ratios are tried.
    GADEventLogger::sharedInstance()->updateLoggingState();
    ASSERT_TRUE(GADEventLogger::sharedInstance()->synchronousEnabled());
    // A rule cache that is ready (and empty), so that the rebuild does not wait for the settings.
    GADInstallRequestServices();
    // Copied after the install, so that the services can be put back at the end. ready differs
    // from this copy only in the answer of hasPatternMatchingRules.
    const GADClientSideRequestServices installed = GADClientSideRequestServicesInUse();
    GADClientSideRequestServices ready = installed;
    ready.hasPatternMatchingRules = [] { return true; };
    GADSetClientSideRequestServices(ready);
    // Runs both ends of the sampling: with ratio 0 the signals must have no "csrb_output", with
    // ratio 1 they must have one.
    for (const char* ratio : {"0", "1"}) {
        setSettings({{"csrb_l_r", Value(ratio)}});
        // Clears the page's record before each round, so that the single call expected below is
        // the one from this round.
        control("POST", "/sdkcore/control/reset", "{}");
        auto request = std::make_shared<GADInterstitialSignalRequest>("requester_type_5");
        request->setAdUnitID("unit-csrb");
        Outcome outcome = generate(request);
        ASSERT_TRUE(outcome.signal) << (outcome.error ? outcome.error->localizedDescription() : "");
        const auto calls = pageCallArguments("getSignals");
        ASSERT_EQ(calls.size(), 1u) << ratio;
        const Value* output = calls.front().find("csrb_output");
        if (std::string(ratio) == "0") {
            EXPECT_FALSE(output);
            continue;
        }
        ASSERT_TRUE(output && output->isDictionary());
        // The rebuild of this very request: its identifier is the signal's.
        ASSERT_TRUE(output->find("request_id")) << output->toJSON();
        // A matching identifier shows that the rebuild was made for this signal and not left over
        // from another request.
        EXPECT_EQ(*output->find("request_id"), Value(outcome.signal->requestIdentifier()));
    }
    // The services are shared by the whole program, so the replaced rule check would otherwise
    // answer for later tests as well.
    GADSetClientSideRequestServices(installed);
    setSettings({{"logger_reporting_probability", Value("-1")}, {"csrb_l_r", Value("0")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}

TEST(SignalGeneration, WithoutACompletionOnlyTheDeveloperIsTold) {
    pointAtDevserver();
    adstest::SDKConsole console;
    GADGenerateSignal(std::make_shared<GADBannerSignalRequest>("requester_type_8"), nullptr);
    // Compares the complete list of lines, so a second message would fail the test just as a
    // missing one would.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"error <Zivire> Must provide a nonnull completion handler to "
                                                        "+[GADMobileAds generateSignal:completionHandler:]."});
}

TEST(SignalGeneration, RequestsWithoutAFormatAreRefusedWithCodeZero) {
    pointAtDevserver();
    // A null request and one without a format are refused with different texts, though both carry
    // code 0.
    const std::pair<std::shared_ptr<const GADSignalRequest>, const char*> cases[] = {
        {nullptr, "Must provide a nonnull subclass of GADSignalRequest."},
        {std::make_shared<FormatlessSignalRequest>(), "Must use a subclass of GADSignalRequest when generating signals."},
    };
    for (const auto& [request, text] : cases) {
        adstest::ErrorReports reports;
        Outcome outcome = generate(request);
        EXPECT_FALSE(outcome.signal);
        // A refusal comes through the completion on the main thread, just as a generated signal
        // does.
        EXPECT_TRUE(outcome.onMainThread);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 0);
        EXPECT_EQ(outcome.error->localizedDescription(), text);
        // reports lives for one case only. The report must be the returned error's text behind a
        // fixed prefix, and must be made once.
        EXPECT_EQ(reports.count(std::string("Error generating SCAR signals: ") + text), 1u);
    }
}

TEST(SignalGeneration, OnlyAnAllowListedSignalTypeUpdatesTheAdapters) {
    pointAtDevserver();
    missingbidder::offer();
    const std::pair<const char*, bool> cases[] = {{"requester_type_8", true}, {"requester_type_5", false}};
    for (const auto& [type, updated] : cases) {
        SCOPED_TRACE(type);
        // Made anew in each round, so a round that announces nothing gives null instead of the
        // request of the round before.
        LastServerRequest announced;
        Outcome outcome = generate(std::make_shared<GADBannerSignalRequest>(type));
        ASSERT_TRUE(outcome.signal) << (outcome.error ? outcome.error->localizedDescription() : "");
        auto serverRequest = announced.get();
        ASSERT_TRUE(serverRequest);
        const Value signals(serverRequest->signals());
        // The signals are read from the announced server request here, not from the page's call
        // log. The missing adapter must be named for "requester_type_8" and absent for
        // "requester_type_5".
        EXPECT_EQ(missingbidder::named(signals), updated) << signals.toJSON();
    }
    // Takes the adapter out of the shared configuration again, so that later tests do not collect
    // signals for it.
    missingbidder::withdraw();
}
