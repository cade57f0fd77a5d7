// What a server request keeps on its context: the ad types it asks for and the sequence number
// its signals carry (found on the request itself or on one of the requests it was made within);
// and the client-side building errors of the page's ad dictionary, logged on that context.

#include <gtest/gtest.h>

#include "ErrorReports.h"

#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"

using platform::Value;

namespace {

// The text must be valid JSON with an object at the top, because the result is unwrapped and
// dereferenced without a check. The dictionary is returned as a copy, since the parsed value is a
// temporary that ends with this statement.
Value::Dictionary dictionaryOf(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

}  // namespace

TEST(ServerRequestSignals, TheSequenceNumberGoesOnTheContext) {
    struct Case {
        const char* name;
        const char* signals;
        // The signals hold a number but the context is expected to hold text, so 7 becomes "7". No
        // value means the key must be absent, not empty.
        std::optional<std::string> expected;
    };
    // The search starts at the request's own quality_signals and moves outward through
    // parent_signals. A level without a number, or without quality_signals at all, is passed over,
    // and the first number found ends the search: 3 beats the parent's 4.
    const std::vector<Case> cases = {
        {"on the request", R"({"quality_signals": {"app": {"seq_num": 7}}})", "7"},
        {"on the parent", R"({"quality_signals": {"app": {}}, "parent_signals": {"quality_signals": {"app": {"seq_num": 8}}}})", "8"},
        {"on the grandparent",
         R"({"parent_signals": {"parent_signals": {"quality_signals": {"app": {"seq_num": 9}}}}})", "9"},
        {"the nearest wins",
         R"({"quality_signals": {"app": {"seq_num": 3}}, "parent_signals": {"quality_signals": {"app": {"seq_num": 4}}}})", "3"},
        {"nowhere", R"({"parent_signals": {"quality_signals": {}}})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request for each row keeps a number found for one row from lingering on the next
        // row's context.
        auto request = GADServerRequest::make(GADTargeting::make(std::make_shared<GADRequest>(), std::string("unit-seq")));
        request->setSignals(dictionaryOf(c.signals));
        const auto userInfo = request->context()->userInfo();
        const auto found = userInfo.find("seq_num");
        if (!c.expected) {
            EXPECT_EQ(found, userInfo.end());
            continue;
        }
        ASSERT_NE(found, userInfo.end());
        EXPECT_EQ(found->second, Value(*c.expected));
    }
}

TEST(ServerRequestSignals, TheAdTypesGoOnTheContextJoinedByCommas) {
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string("unit-types"));
    targeting->setAdTypes(GADRequest::Strings{"banner", "native"});
    // The types are set on the targeting before make, and the context is read straight after it,
    // so making the request is what puts them there, in the order given.
    const auto userInfo = GADServerRequest::make(targeting)->context()->userInfo();
    ASSERT_TRUE(userInfo.count("ad_types"));
    EXPECT_EQ(userInfo.at("ad_types"), Value("banner,native"));
}

TEST(ServerRequestSignals, EachClientSideBuildingErrorIsLogged) {
    adstest::ErrorReports reports;
    auto context = GADEventContext::make(GADEventContext::rootContext(), "ad_request");
    // The 7 in the middle is not text and is passed over without ending the loop, so the error
    // after it is still reported.
    GADCSRBErrorsFromResponse(dictionaryOf(R"({"csrb_errors": ["rule e1 failed", 7, "rule e2 failed"]})"), context);
    EXPECT_EQ(reports.count("rule e1 failed"), 1u);
    EXPECT_EQ(reports.count("rule e2 failed"), 1u);
    EXPECT_EQ(reports.count("7"), 0u);
}

TEST(ServerRequestSignals, ARequestForNoAdTypeIsReportedAndGoesOn) {
    // The second pass, with a type set, shows that the report comes from the missing type and not
    // from updateAdapters as such.
    for (bool withTypes : {false, true}) {
        SCOPED_TRACE(withTypes);
        adstest::ErrorReports reports;
        auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string("unit-untyped"));
        if (withTypes) targeting->setAdTypes(GADRequest::Strings{"banner"});
        // The check runs inside updateAdapters, so no load has to be started. The call returns
        // normally in both passes.
        GADServerRequest::make(targeting)->updateAdapters();
        EXPECT_EQ(reports.count("All ad requests must be for at least one ad type. Ad unit ID: unit-untyped"),
                  withTypes ? 0u : 1u);
    }
}
