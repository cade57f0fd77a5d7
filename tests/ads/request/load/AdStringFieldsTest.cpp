/*
 * Runs a table of ad strings, given as JSON text, through GADAdStringFieldsFromAdString and
 * compares the request ID, render ID, maximum render count and fetch URL that come back. Text that
 * is not a JSON object yields no result, while an object with missing or mistyped members still
 * yields one, just without those members.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ads/request/load/GADAdStringFields.h"

TEST(AdStringFields, Table) {
    struct Case {
        const char* adString;
        bool parses;
        const char* requestID;  // nullptr: none
        const char* renderID;
        uint64_t maxRenderCount;
        const char* fetchURL;
    };
    // "cjE6Mg==" is "r1:2"; "cjE=" is "r1"; "cjE6Mjo=" is "r1:2:"; "cjE6" is "r1:".
    const std::vector<Case> cases = {
        {R"({"request_id":"q1"})", true, "q1", nullptr, 0, nullptr},
        {R"({"request_id":"q1","render_id":"cjE6Mg==","fetch_url":"https://ads.test/f?a=1"})", true, "q1", "r1", 2,
         "https://ads.test/f?a=1"},
        {R"({"request_id":"q1","render_id":"cjE="})", true, "q1", nullptr, 0, nullptr},
        {R"({"request_id":"q1","render_id":"cjE6Mjo="})", true, "q1", nullptr, 0, nullptr},
        {R"({"request_id":"q1","render_id":"cjE6"})", true, "q1", "r1", 0, nullptr},
        {R"({"request_id":"q1","render_id":"%%%"})", true, "q1", nullptr, 0, nullptr},
        {R"({"request_id":"q1","render_id":""})", true, "q1", nullptr, 0, nullptr},
        {R"({"request_id":7,"fetch_url":["x"],"render_id":3})", true, nullptr, nullptr, 0, nullptr},
        {R"({})", true, nullptr, nullptr, 0, nullptr},
        {R"([1,2])", false, nullptr, nullptr, 0, nullptr},
        {R"("q1")", false, nullptr, nullptr, 0, nullptr},
        {"{\"request_id\":", false, nullptr, nullptr, 0, nullptr},
        {"", false, nullptr, nullptr, 0, nullptr},
    };
    const auto text = [](const std::optional<std::string>& value) { return value.value_or("<none>"); };
    const auto expected = [](const char* value) { return std::string(value ? value : "<none>"); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adString);
        const auto fields = GADAdStringFieldsFromAdString(c.adString);
        ASSERT_EQ(fields.has_value(), c.parses);
        if (!fields) continue;
        EXPECT_EQ(text(fields->requestID), expected(c.requestID));
        EXPECT_EQ(text(fields->renderID), expected(c.renderID));
        // The decoded render ID has to split at its colon into exactly two parts: "r1:2" gives r1
        // and 2, "r1:" gives r1 and 0, while "r1" and "r1:2:" give neither an ID nor a count.
        EXPECT_EQ(fields->maxRenderCount, c.maxRenderCount);
        EXPECT_EQ(text(fields->fetchURLString), expected(c.fetchURL));
    }
}
