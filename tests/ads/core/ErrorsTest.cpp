// The error model: both code tables, the conversions and the exact messages.

#include <gtest/gtest.h>

#include "ads/core/errors/GADErrors.h"

using platform::Value;

// Checks how errors are built from codes and how internal, platform and unrelated errors turn into
// public ones. Two builders share the public codes: one words a code as a failed request, the
// other as a failed presentation, and a code with no wording on that side reads "Internal Error".
// Internal errors have their own domain and numbering, so the same number means different things
// in the two tables. The last test follows whole errors through the conversions, checking code,
// text, underlying error and carried user info.
TEST(Errors, InternalCodesConvertThroughOneTable) {
    struct Case {
        int64_t internal, expected;
    };
    // Codes 0 to 22 are known: 2, 7 and 17 become 5, 15 and 16 become 2, and the others become 11.
    // Anything outside that range becomes 2, and the two INT64 limits check that the lookup copes
    // with the extremes.
    const Case cases[] = {{0, 11},  {1, 11},  {2, 5},   {3, 11},  {4, 11},  {5, 11},  {6, 11},  {7, 5},
                          {8, 11},  {9, 11},  {10, 11}, {11, 11}, {12, 11}, {13, 11}, {14, 11}, {15, 2},
                          {16, 2},  {17, 5},  {18, 11}, {19, 11}, {20, 11}, {21, 11}, {22, 11}, {23, 2},
                          {-1, 2},  {INT64_MIN, 2}, {INT64_MAX, 2}};
    for (const Case& c : cases) EXPECT_EQ(GADPublicErrorCodeForInternalCode(c.internal), c.expected) << c.internal;
}

TEST(Errors, DefaultMessagesOfBothConstructors) {
    struct Case {
        int64_t code;
        const char* request;
        const char* presentation;
    };
    // Code 21 is the only one here with wording on both sides. Code 20 is left out because only
    // the start of its longer request text is compared, after the loop.
    const Case cases[] = {
        {0, "Request Error: Invalid request.", "Internal Error"},
        {1, "Request Error: No ad to show.", "Internal Error"},
        {2, "Request Error: A network error occurred.", "Internal Error"},
        {3, "Request Error: Server error processing the request.", "Internal Error"},
        {4, "Request Error: This device's OS version is below the minimum supported by RUZ SDK.", "Internal Error"},
        {5, "Request Error: The Zivire ad request was unable to be fulfilled before a timeout occurred.", "Internal Error"},
        {6, "Internal Error", "Internal Error"},
        {7, "Request Error: The mediation response was invalid.", "Internal Error"},
        {8, "Request Error: Cannot find an ad network adapter for mediation.", "Internal Error"},
        {9, "Internal Error", "Internal Error"},
        {10, "Request Error: Incompatible ad type requested.", "Internal Error"},
        {11, "Request Error: Internal error.", "Internal Error"},
        {12, "Request Error: Invalid argument.", "Internal Error"},
        {13, "Internal Error", "Internal Error"},
        {14, "Internal Error", "Internal Error"},
        {15, "Internal Error", "Presentation Error: Cannot present ad. It is not ready."},
        {16, "Internal Error", "Presentation Error: Ad does not fit in view controller."},
        {17, "Internal Error", "Presentation Error: Internal Error."},
        {18, "Internal Error", "Presentation Error: Will not present ad because ad object has been used."},
        {19, "Request Error: Will not send request because ad has been used.", "Internal Error"},
        {21, "Request Error: The ad string could not be loaded because it was invalid.",
         "Presentation Error: Presentation must be called on the main thread."},
        {22, "Internal Error", "Presentation Error: Mediation adapter failed to present."},
        {23, "Internal Error", "Internal Error"},
        {-4, "Internal Error", "Internal Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        platform::Error request = GADErrorWithCode(c.code);
        EXPECT_EQ(request.domain(), "com.zivire.vorov");
        // The code is kept even when it has no wording: -4 stays -4 and only its text falls back.
        EXPECT_EQ(request.code(), c.code);
        EXPECT_EQ(request.localizedDescription(), c.request);
        EXPECT_EQ(request.userInfo().size(), 1u);
        EXPECT_EQ(GADPresentationErrorWithCode(c.code).localizedDescription(), c.presentation);
    }
    std::string missingID = GADErrorWithCode(20).localizedDescription();
    // A match at position 0 means the text starts with this sentence; what follows it is not
    // pinned.
    EXPECT_EQ(missingID.rfind("The Zuvedo Rivudi Vav SDK was initialized without an application ID. ", 0), 0u);
    EXPECT_EQ(GADPresentationErrorWithCode(20).localizedDescription(), "Internal Error");
    // A message passed in replaces the default whole, so the "Request Error: " prefix is gone.
    EXPECT_EQ(GADErrorWithCode(21, std::string("The ad string could not be loaded because it was invalid."))
                  .localizedDescription(),
              "The ad string could not be loaded because it was invalid.");
}

TEST(Errors, InternalMessages) {
    // Codes 0 to 21 each have their own text, while 22 and the unknown 23 and -1 share one.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "Request in progress."},
        {1, "Bad adapter response."},
        {2, "The JavaScript function timed out waiting for a result."},
        {3, "JavaScript function completed but failed."},
        {4, "JavaScript string is invalid."},
        {5, "Failed to load Javascript context."},
        {6, "File could not be read."},
        {7, "Ad loading was cancelled."},
        {8, "Invalid URL."},
        {9, "Failed to create empty file."},
        {10, "Precache cancelled."},
        {11, "Video asset loading cancelled."},
        {12, "GCache file load cancelled."},
        {13, "Video asset loading failed to create buffer for downloading video."},
        {14, "Video asset loading failed to load assets. Too many bad request."},
        {15, "Failed to load image asset."},
        {16, "Failed to load required asset."},
        {17, "Asynchronous operation timed out."},
        {18, "Invalid video configuration."},
        {19, "Error while fetching remote configuration."},
        {20, "Remote configuration could not be loaded."},
        {21, "Remote configuration JSON had unsuccessful status code."},
        {22, "Internal error."},
        {23, "Internal error."},
        {-1, "Internal error."},
    };
    for (const auto& [code, message] : cases) {
        platform::Error error = GADInternalErrorWithCode(code);
        EXPECT_EQ(error.domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(error.localizedDescription(), message) << code;
    }
}

TEST(Errors, Conversions) {
    // No error in gives no error out, so a success is never turned into a failure by converting
    // it.
    EXPECT_EQ(GADPublicErrorFromError(std::nullopt), std::nullopt);
    EXPECT_EQ(GADPublicErrorCopyFromError(std::nullopt), std::nullopt);
    EXPECT_EQ(GADMediationPresentationError(std::nullopt), std::nullopt);

    // Internal code 2 maps to public code 5. The custom text "mine" is replaced by the public
    // default, and the internal error is not attached as the underlying one.
    std::optional<platform::Error> timeout = GADPublicErrorFromError(GADInternalErrorWithCode(2, std::string("mine")));
    EXPECT_EQ(timeout->code(), 5);
    EXPECT_EQ(timeout->localizedDescription(),
              "Request Error: The Zivire ad request was unable to be fulfilled before a timeout occurred.");
    EXPECT_EQ(timeout->userInfo().count(platform::kUnderlyingErrorKey), 0u);

    // A URL loading error becomes code 2 and, unlike an internal error, stays attached as the
    // underlying error, where its own code -1001 can still be read.
    platform::Error urlError("NSURLErrorDomain", -1001);
    std::optional<platform::Error> network = GADPublicErrorFromError(urlError);
    EXPECT_EQ(network->code(), 2);
    EXPECT_EQ(network->localizedDescription(), "Request Error: A network error occurred.");
    ASSERT_EQ(network->userInfo().count(platform::kUnderlyingErrorKey), 1u);
    EXPECT_EQ(network->userInfo().at(platform::kUnderlyingErrorKey).find("code")->integerValue(), -1001);

    // A domain that is neither internal, public nor the URL one falls to code 1, whatever the 7
    // meant there.
    std::optional<platform::Error> foreign = GADPublicErrorFromError(platform::Error("SomeDomain", 7));
    EXPECT_EQ(foreign->code(), 1);
    EXPECT_EQ(foreign->localizedDescription(), "Request Error: No ad to show.");

    // Goes through the whole conversion, not just the code table, for unknown codes on either side
    // of the range.
    for (int64_t outside : {23, -1}) {
        EXPECT_EQ(GADPublicErrorFromError(GADInternalErrorWithCode(outside))->code(), 2) << outside;
    }

    // An error that is already public comes back equal, custom text included, so converting twice
    // does no harm.
    platform::Error publicError = GADErrorWithCode(3, std::string("custom"));
    EXPECT_EQ(*GADPublicErrorFromError(publicError), publicError);
    EXPECT_EQ(*GADPublicErrorCopyFromError(publicError), publicError);

    // The response info must outlive the conversion, although the description beside it belongs to
    // the internal error.
    platform::Error withInfo(kGADInternalErrorDomain, 17,
                             {{platform::kLocalizedDescriptionKey, Value("t")}, {"gad_response_info", Value("info")}});
    EXPECT_EQ(GADPublicErrorCopyFromError(withInfo)->userInfo().at("gad_response_info"), Value("info"));
    // Whatever the source's domain and code.
    for (const auto& [domain, code] : std::initializer_list<std::pair<const char*, int64_t>>{
             {kGADInternalErrorDomain, 1}, {"NSURLErrorDomain", -1001}, {"SomeDomain", 7}}) {
        // The three sources take different routes, to codes 11, 2 and 1, and each must carry the
        // response info along.
        platform::Error source(domain, code, {{"gad_response_info", Value("info")}});
        std::optional<platform::Error> converted = GADPublicErrorFromError(source);
        ASSERT_EQ(converted->userInfo().count("gad_response_info"), 1u) << domain;
        EXPECT_EQ(converted->userInfo().at("gad_response_info"), Value("info")) << domain;
    }
    // Without response info in the source the key is absent, not present with an empty value.
    EXPECT_EQ(GADPublicErrorFromError(GADInternalErrorWithCode(17))->userInfo().count("gad_response_info"), 0u);

    // An adapter's own error becomes code 22 with the original attached as the underlying error.
    std::optional<platform::Error> mediation = GADMediationPresentationError(platform::Error("Adapter", 4));
    EXPECT_EQ(mediation->code(), 22);
    EXPECT_EQ(mediation->localizedDescription(), "Presentation Error: Mediation adapter failed to present.");
    EXPECT_EQ(mediation->userInfo().count(platform::kUnderlyingErrorKey), 1u);
    // A public error passes through here as well: it keeps code 3 and is not rewrapped as 22.
    EXPECT_EQ(*GADMediationPresentationError(publicError), publicError);
}
