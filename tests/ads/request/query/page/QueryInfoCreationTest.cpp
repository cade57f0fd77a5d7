// A query info made through the SDK Core page: its query is the page's "params" for the request's
// signals, marked as a server-to-server request; invalid formats are refused before any request
// is made.

#include <gtest/gtest.h>

#include <mutex>

#include "ErrorReports.h"
#include "LastServerRequest.h"
#include "MissingBidder.h"
#include "PageRoadSupport.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/request/load/GADExtras.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "ads/request/query/GADQueryInfoCreation.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;

namespace {

// What the completion handed over, and whether it ran on the main thread.
struct Outcome {
    bool done = false;
    std::shared_ptr<GADQueryInfo> queryInfo;
    std::optional<platform::Error> error;
    bool onMainThread = false;
};

// Blocks until the completion has run; done is written last, so the other fields are filled in
// when the wait ends. Leaving out the request gives a default one, whereas an explicit nullptr is
// passed on as null, which one test relies on.
Outcome create(int64_t format, std::shared_ptr<const GADRequest> request = GADRequest::request()) {
    Outcome outcome;
    GADCreateQueryInfoWithRequest(request, format,
                                  [&](std::shared_ptr<GADQueryInfo> info, std::optional<platform::Error> error) {
                                      outcome.queryInfo = info;
                                      outcome.error = error;
                                      outcome.onMainThread = platform::DispatchQueue::isMainThread();
                                      outcome.done = true;
                                  });
    EXPECT_TRUE(waitFor([&] { return outcome.done; }));
    return outcome;
}

// Returns the arguments of the page's signal encryptions, in the order of its call log. The search
// text leaves out the first letter and any prefix, so it matches both
// "zivire.vira.request.getSignals" and "VIRA_getSignals".
Value::Array encryptionCalls() {
    Value::Array found;
    auto calls = control("GET", "/sdkcore/control/calls");
    // A reply that is not an array counts as no calls. The conditional yields a temporary array,
    // which the range-based loop keeps alive until it ends.
    for (const auto& call : calls.isArray() ? *calls.asArray() : Value::Array{}) {
        const auto* name = call.find("function");
        if (name && name->stringValue().find("etSignals") != std::string::npos) found.push_back(*call.find("argument"));
    }
    return found;
}

// The user info of every "load.did" posted while it lives.
class LoadDidObserver {
public:
    LoadDidObserver() {
        observers_.addObserverForName(kGADServerRequestLoadDid, GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification& notification) {
                                          std::lock_guard<std::mutex> guard(lock_);
                                          userInfos_.push_back(notification.userInfo);
                                      });
    }
    // Hands out a copy made under the lock, so a caller can go through it while more notifications
    // come in.
    std::vector<Value::Dictionary> userInfos() {
        std::lock_guard<std::mutex> guard(lock_);
        return userInfos_;
    }

private:
    std::mutex lock_;
    std::vector<Value::Dictionary> userInfos_;
    GADObserverCollection observers_;
};

// Builds the smallest ad string that can name a query info, holding nothing but its request
// identifier. A missing identifier becomes an empty text.
std::string adStringFor(const GADQueryInfo& info) {
    return Value(Value::Dictionary{{"request_id", Value(info.requestIdentifier().value_or(""))}}).toJSON();
}

}  // namespace

TEST(QueryInfoCreation, TheQueryIsThePagesParamsAndItsAdStringFindsIt) {
    pointAtDevserver();
    // Must exist before the creation starts, since it sees only the announcements made during its
    // own life.
    LastServerRequest announced;
    Outcome outcome = create(0);
    ASSERT_TRUE(outcome.queryInfo) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.onMainThread);
    const GADQueryInfo& info = *outcome.queryInfo;
    EXPECT_FALSE(info.query().empty());
    // These are the characters of URL-safe base64. A "+", a "/" or a padding "=" would fail the
    // check.
    EXPECT_EQ(info.query().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    const auto calls = encryptionCalls();
    // Exactly one call is expected, so the tests count on the page's call log being empty after
    // pointAtDevserver.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Value(info.sourceQueryDictionary()), calls[0]) << "the page encrypted the request's signals";
    EXPECT_EQ(info.queryDictionary(), info.sourceQueryDictionary()) << "the page's signal_dictionary";
    // Format 0 reaches the signals as the ad type "banner".
    EXPECT_EQ(*calls[0].find("ad_types"), Value(Value::Array{Value("banner")}));
    EXPECT_EQ(*calls[0].find("rmr"), Value("1"));
    EXPECT_EQ(*calls[0].find("scar"), Value(true));
    ASSERT_TRUE(info.requestIdentifier());
    auto found = GADAdInfoInternalFromAdString(adStringFor(info));
    ASSERT_TRUE(found) << "kept in the collection";
    // This compares pointers: the lookup has to give back the very object the completion received,
    // not an equal copy.
    EXPECT_EQ(found->queryInfo, outcome.queryInfo);

    // The request's event context says it is a server-to-server query.
    auto serverRequest = announced.get();
    ASSERT_TRUE(serverRequest);
    const Value::Dictionary context = serverRequest->context()->userInfo();
    EXPECT_EQ(context.at("scar_context"), Value("createQuery"));
    EXPECT_EQ(context.at("is_scar"), Value(1));
    EXPECT_EQ(context.at("rtype"), Value("unspecified"));
}

TEST(QueryInfoCreation, WithoutStoringTheQueryInfoIsStillReturnedButItsAdStringFindsNothing) {
    pointAtDevserver();
    setSettings({{"should_store_queryinfos", Value("0")}});
    Outcome outcome = create(1);
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // storing would stay off for later tests.
    GADSettings::sharedInstance()->resetToDefaults();
    ASSERT_TRUE(outcome.queryInfo) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_FALSE(outcome.error);
    GADQueryInfoCollection::sharedInstance().flushForTesting();
    // The same kind of ad string finds its query info in the test above, so here the lookup comes
    // back empty because of the setting.
    EXPECT_FALSE(GADAdInfoInternalFromAdString(adStringFor(*outcome.queryInfo)));
}

TEST(QueryInfoCreation, APageFailureIsAPublicErrorAndTheLoadDidCarriesTheErrorItself) {
    pointAtDevserver();
    // Both names of the signals function are made to fail, so the outcome does not depend on which
    // of them the page calls.
    for (const char* function : {"zivire.vira.request.getSignals", "VIRA_getSignals"}) {
        control("POST", "/sdkcore/control/behaviour",
                std::string(R"({"function": ")") + function + R"(", "mode": "unsuccessful"})");
    }
    LoadDidObserver loads;
    Outcome outcome = create(0);
    EXPECT_FALSE(outcome.queryInfo);
    ASSERT_TRUE(outcome.error);
    // The caller sees the public domain, while the notification checked below carries the internal
    // domain with code 3. A change to the conversion must keep these two apart.
    EXPECT_EQ(outcome.error->domain(), kGADErrorDomain);
    EXPECT_TRUE(outcome.onMainThread);

    const auto userInfos = loads.userInfos();
    // One creation posts one "load.did", also when it fails.
    ASSERT_EQ(userInfos.size(), 1u);
    auto error = userInfos[0].find("error");
    ASSERT_NE(error, userInfos[0].end());
    // The unconverted error, in the form the event log keeps of an error.
    ASSERT_TRUE(error->second.isDictionary()) << error->second.toJSON();
    EXPECT_EQ(*error->second.find("domain"), Value("com.zivire.vorov.internal"));
    EXPECT_EQ(*error->second.find("code"), Value(3));
    // rfind with position 0 tests for a prefix: it gives 0 only if the description starts with
    // this text. What follows the prefix is left open.
    EXPECT_EQ(error->second.find("description")->stringValue().rfind("Forced failure of ", 0), 0u)
        << error->second.toJSON();
}

TEST(QueryInfoCreation, WithoutARequestADefaultOneAsksForTheFormat) {
    pointAtDevserver();
    // The explicit nullptr replaces the default argument of create, so the creation has no request
    // to work from. Format 3 must still arrive in the signals as "native".
    Outcome outcome = create(3, nullptr);
    ASSERT_TRUE(outcome.queryInfo) << (outcome.error ? outcome.error->localizedDescription() : "");
    const auto calls = encryptionCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(*calls[0].find("ad_types"), Value(Value::Array{Value("native")}));
}

TEST(QueryInfoCreation, WithoutACompletionNothingIsAsked) {
    pointAtDevserver();
    adstest::SDKConsole console;
    GADCreateQueryInfoWithRequest(GADRequest::request(), 0, nullptr);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"error <Zivire> Must provide a nonnull completion handler to "
                                       "+[GADQueryInfo createQueryInfoHelperWithRequest:adFormat:adUnitID:completionHandler:]."});
    // A creation made afterwards is the page's only encryption.
    ASSERT_TRUE(create(0).queryInfo);
    // A call that never happens cannot be waited for. So a second, complete creation runs first:
    // had the one without a completion reached the page too, the log would hold two entries.
    EXPECT_EQ(encryptionCalls().size(), 1u);
}

TEST(QueryInfoCreation, InvalidFormatsAreRefusedWithCodeZero) {
    pointAtDevserver();
    const std::pair<int64_t, const char*> cases[] = {
        {5, "Invalid ad format (5)."}, {7, "Invalid ad format (7)."}, {-1, "Invalid ad format (-1)."}};
    for (const auto& [format, text] : cases) {
        // Made anew for each format, so the count of 1 below covers this refusal alone.
        adstest::ErrorReports reports;
        Outcome outcome = create(format);
        EXPECT_FALSE(outcome.queryInfo);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 0);
        EXPECT_EQ(outcome.error->localizedDescription(), text);
        EXPECT_EQ(reports.count(std::string("Error generating SCAR signals: ") + text), 1u);
    }
    // Checked after all three refusals: none of them got as far as the page.
    EXPECT_TRUE(encryptionCalls().empty());
}

TEST(QueryInfoCreation, OnlyAnAllowListedQueryInfoTypeUpdatesTheAdapters) {
    pointAtDevserver();
    // From here the application settings name an adapter the program lacks, and its entry under
    // "rtb" in the signals shows that the adapters were updated.
    missingbidder::offer();
    const std::pair<const char*, bool> cases[] = {{"requester_type_8", true}, {"requester_type_2", false}};
    for (const auto& [type, updated] : cases) {
        SCOPED_TRACE(type);
        auto request = GADRequest::request();
        auto extras = GADExtras::make();
        // The type travels as an additional parameter of the request's extras. "requester_type_8"
        // must bring the adapter's entry into the signals, "requester_type_2" must not.
        extras->setAdditionalParameters(Value::Dictionary{{"query_info_type", Value(type)}});
        request->registerAdNetworkExtras(extras);
        ASSERT_TRUE(create(0, request).queryInfo);
        const auto calls = encryptionCalls();
        ASSERT_FALSE(calls.empty());
        // The loop does not clear the log between its rounds, so the last entry is the one that
        // belongs to the creation just made.
        EXPECT_EQ(missingbidder::named(calls.back()), updated) << calls.back().toJSON();
    }
    // Fetches the settings once more without the adapter, which would otherwise stay in the shared
    // configuration for later tests.
    missingbidder::withdraw();
}
