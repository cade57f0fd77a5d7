// The first-party renderers refuse an ad whose HTML is not text: the render fails at once with a
// server error, instead of an empty page announced as a loaded ad.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "AdsTestEnvironment.h"
#include "ads/render/renderers/GADInlineBannerAdRenderer.h"
#include "ads/render/renderers/GADInlineInterstitialAdRenderer.h"

namespace {

using platform::Value;

// Carries the result of one render from the completion callback to the test. The test feeds both
// inline renderers the same malformed configurations through render(), which waits for the
// callback, and expects a single error and no ads from each.
struct RenderOutcome {
    bool done = false;
    bool hasAds = false;
    std::optional<GADErrors> errors;
};

std::shared_ptr<RenderOutcome> render(const std::shared_ptr<GADAdRendering>& renderer, const Value& configuration) {
    // Shared with the callback, which holds its own reference: if the wait below gives up, a late
    // callback still writes to a live object.
    auto outcome = std::make_shared<RenderOutcome>();
    renderer->renderWithServerTransaction(nullptr, *configuration.asDictionary(),
                                          [outcome](std::optional<GADAds> ads, std::optional<GADErrors> errors,
                                                    GADAdRenderingMetadata) {
                                              outcome->hasAds = ads.has_value();
                                              outcome->errors = std::move(errors);
                                              outcome->done = true;
                                          });
    // A timeout is noted but the outcome is returned anyway, so the caller must check done before
    // it trusts the other fields.
    EXPECT_TRUE(adstest::waitUntil([&] { return outcome->done; }));
    return outcome;
}

TEST(InlineRendererCreative, AnAdWhoseHTMLIsNotTextFailsAtOnce) {
    // The HTML is a number, a list, null and absent in turn, and in the last row "ad" is itself a
    // string, so there is no dictionary to look in. All five must end in the same error; the list
    // is refused even though it holds a string.
    const char* configurations[] = {
        R"({"ad": {"ad_html": 42}, "ad_sizes": [{"width": 320, "height": 50}]})",
        R"({"ad": {"ad_html": ["<p>ad</p>"]}, "ad_sizes": [{"width": 320, "height": 50}]})",
        R"({"ad": {"ad_html": null}})",
        R"({"ad": {"ad_base_url": "https://ads.example/"}})",
        R"({"ad": "<p>ad</p>"})",
    };
    const std::shared_ptr<GADAdRendering> renderers[] = {std::make_shared<GADInlineBannerAdRenderer>(),
                                                         std::make_shared<GADInlineInterstitialAdRenderer>()};
    for (const auto& renderer : renderers) {
        for (const char* text : configurations) {
            SCOPED_TRACE(text);
            auto outcome = render(renderer, Value::fromJSON(text).value());
            ASSERT_TRUE(outcome->done);
            EXPECT_FALSE(outcome->hasAds);
            ASSERT_TRUE(outcome->errors);
            // Exactly one error, and the check has to come before front(), which needs a list that
            // is not empty.
            ASSERT_EQ(outcome->errors->size(), 1u);
            const platform::Error& error = outcome->errors->front();
            EXPECT_EQ(error.domain(), "com.zivire.vorov");
            EXPECT_EQ(error.code(), 3);
            EXPECT_EQ(error.localizedDescription(), "The ad's HTML is missing or is not text.");
        }
    }
}

}  // namespace
