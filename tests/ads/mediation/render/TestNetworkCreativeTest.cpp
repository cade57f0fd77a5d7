// The test network's reading of its server's answer: only a whole, well-formed creative counts.

#include <gtest/gtest.h>

#include "adapters/testnetwork/TestNetworkCreative.h"
#include "adapters/testnetwork/TestNetworkNativeCreative.h"

// Runs a table of raw answer bodies through creativeFromAnswer. The first row is accepted, with an
// https impression URL and an http click URL, so either scheme counts as a web URL. Each further
// row breaks one thing: empty html, a javascript: URL, a missing click_url, a number as html, an
// array at the top level, and text that is no JSON.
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
        // A rejected row ends here because there are no fields to read. The values below are
        // constants, so a new accepted row has to carry the same html and URLs.
        if (!creative) continue;
        EXPECT_EQ(creative->html, "<p>ad</p>");
        EXPECT_EQ(creative->impressionURL, "https://127.0.0.1/i");
        EXPECT_EQ(creative->clickURL, "http://127.0.0.1/c");
    }
}

TEST(TestNetworkCreative, ANativeAdNeedsItsHeadlineAndWebURLs) {
    // Shared by the rows that vary only the texts. It has neither a leading comma nor a closing
    // brace, so each row ends its own part with a comma and appends "}".
    const std::string urls =
        R"j("icon_url":"https://127.0.0.1/icon.png","image_url":"https://127.0.0.1/main.png","impression_url":"https://127.0.0.1/i","click_url":"http://127.0.0.1/c")j";
    // The rows at index 0 (all texts) and 1 (headline only) are read again after the loop, so they
    // must keep their places.
    const std::pair<std::string, bool> cases[] = {
        {R"j({"headline":"Tides","body":"Noon","call_to_action":"Visit","advertiser":"Harbour",)j" + urls + "}", true},
        {R"j({"headline":"Tides",)j" + urls + "}", true},
        {R"j({"headline":"",)j" + urls + "}", false},
        {R"j({"headline":7,)j" + urls + "}", false},
        {R"j({"headline":"Tides","icon_url":"file:///etc/passwd","image_url":"https://127.0.0.1/main.png","impression_url":"https://127.0.0.1/i","click_url":"http://127.0.0.1/c"})j",
         false},
        {R"j({"headline":"Tides","icon_url":"https://127.0.0.1/icon.png","impression_url":"https://127.0.0.1/i","click_url":"http://127.0.0.1/c"})j",
         false},
        {"[]", false},
    };
    for (const auto& [body, whole] : cases) {
        SCOPED_TRACE(body);
        auto creative = testnetwork::nativeCreativeFromAnswer(body);
        EXPECT_EQ(creative.has_value(), whole);
        if (!creative) continue;
        // Only values common to both accepted rows are compared in the loop; the optional texts
        // differ between them.
        EXPECT_EQ(creative->headline, "Tides");
        EXPECT_EQ(creative->iconURL, "https://127.0.0.1/icon.png");
        EXPECT_EQ(creative->imageURL, "https://127.0.0.1/main.png");
        EXPECT_EQ(creative->clickURL, "http://127.0.0.1/c");
    }
    auto full = testnetwork::nativeCreativeFromAnswer(cases[0].first);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->body, std::optional<std::string>("Noon"));
    EXPECT_EQ(full->callToAction, std::optional<std::string>("Visit"));
    EXPECT_EQ(full->advertiser, std::optional<std::string>("Harbour"));
    // A key absent from the answer leaves the optional empty, while the answer as a whole still
    // counts.
    EXPECT_EQ(testnetwork::nativeCreativeFromAnswer(cases[1].first)->body, std::nullopt);
}
