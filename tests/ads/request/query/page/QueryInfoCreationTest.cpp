// A query info made through the SDK Core page: its query is the page's "params" for the request's
// signals, marked as a server-to-server request; invalid formats are refused before any request
// is made.

#include <gtest/gtest.h>

#include "PageRoadSupport.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCreation.h"

using platform::Value;
using namespace pageroad;

namespace {

struct Outcome {
    bool done = false;
    std::shared_ptr<GADQueryInfo> queryInfo;
    std::optional<platform::Error> error;
    bool onMainThread = false;
};

Outcome create(int64_t format) {
    Outcome outcome;
    GADCreateQueryInfoWithRequest(GADRequest::request(), format,
                                  [&](std::shared_ptr<GADQueryInfo> info, std::optional<platform::Error> error) {
                                      outcome.queryInfo = info;
                                      outcome.error = error;
                                      outcome.onMainThread = platform::DispatchQueue::isMainThread();
                                      outcome.done = true;
                                  });
    EXPECT_TRUE(waitFor([&] { return outcome.done; }));
    return outcome;
}

Value::Array encryptionCalls() {
    Value::Array found;
    auto calls = control("GET", "/sdkcore/control/calls");
    for (const auto& call : calls.isArray() ? *calls.asArray() : Value::Array{}) {
        const auto* name = call.find("function");
        if (name && name->stringValue().find("etSignals") != std::string::npos) found.push_back(*call.find("argument"));
    }
    return found;
}

}  // namespace

TEST(QueryInfoCreation, TheQueryIsThePagesParamsAndItsAdStringFindsIt) {
    pointAtDevserver();
    Outcome outcome = create(0);
    ASSERT_TRUE(outcome.queryInfo) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(outcome.onMainThread);
    const GADQueryInfo& info = *outcome.queryInfo;
    EXPECT_FALSE(info.query().empty());
    EXPECT_EQ(info.query().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    const auto calls = encryptionCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Value(info.sourceQueryDictionary()), calls[0]) << "the page encrypted the request's signals";
    EXPECT_EQ(info.queryDictionary(), info.sourceQueryDictionary()) << "the page's signal_dictionary";
    EXPECT_EQ(*calls[0].find("ad_types"), Value(Value::Array{Value("banner")}));
    EXPECT_EQ(*calls[0].find("rmr"), Value("1"));
    EXPECT_EQ(*calls[0].find("scar"), Value(true));
}

TEST(QueryInfoCreation, InvalidFormatsAreRefusedWithCodeZero) {
    pointAtDevserver();
    const std::pair<int64_t, const char*> cases[] = {
        {5, "Invalid ad format (5)."}, {7, "Invalid ad format (7)."}, {-1, "Invalid ad format (-1)."}};
    for (const auto& [format, text] : cases) {
        Outcome outcome = create(format);
        EXPECT_FALSE(outcome.queryInfo);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 0);
        EXPECT_EQ(outcome.error->localizedDescription(), text);
    }
    EXPECT_TRUE(encryptionCalls().empty());
}
