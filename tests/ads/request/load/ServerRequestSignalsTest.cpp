// The sequence number a server request's signals carry, found on the request itself or on one of
// the requests it was made within, and kept on the request's context.

#include <gtest/gtest.h>

#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"

using platform::Value;

namespace {

Value::Dictionary dictionaryOf(const char* json) { return *Value::fromJSON(json).value().asDictionary(); }

}  // namespace

TEST(ServerRequestSignals, TheSequenceNumberGoesOnTheContext) {
    struct Case {
        const char* name;
        const char* signals;
        std::optional<std::string> expected;
    };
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
