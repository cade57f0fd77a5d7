// The test network's reading of its server's answer: only a whole, well-formed creative counts.

#include <gtest/gtest.h>

#include "adapters/testnetwork/TestNetworkCreative.h"

TEST(TestNetworkCreative, OnlyAWholeAnswerIsACreative) {
    const std::pair<const char*, bool> cases[] = {
        {R"j({"html":"<p>ad</p>","impression_url":"https://127.0.0.1/i","click_url":"http://127.0.0.1/c"})j", true},
        {R"j({"html":"","impression_url":"https://127.0.0.1/i","click_url":"https://127.0.0.1/c"})j", false},
        {R"j({"html":"<p>ad</p>","impression_url":"javascript:alert(1)","click_url":"https://127.0.0.1/c"})j", false},
        {R"j({"html":"<p>ad</p>","impression_url":"https://127.0.0.1/i"})j", false},
        {R"j({"html":5,"impression_url":"https://127.0.0.1/i","click_url":"https://127.0.0.1/c"})j", false},
        {R"j(["html"])j", false},
        {"not json", false},
    };
    for (const auto& [body, whole] : cases) {
        SCOPED_TRACE(body);
        auto creative = testnetwork::creativeFromAnswer(body);
        EXPECT_EQ(creative.has_value(), whole);
        if (!creative) continue;
        EXPECT_EQ(creative->html, "<p>ad</p>");
        EXPECT_EQ(creative->impressionURL, "https://127.0.0.1/i");
        EXPECT_EQ(creative->clickURL, "http://127.0.0.1/c");
    }
}
