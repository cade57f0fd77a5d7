/*
 * Checks GADFetchURLData against the devserver: an image decoded at a scale, bodies that are no
 * image, and a session that can no longer send. The completion writes image and error into a
 * shared Fetched under its lock, and the test thread polls done under the same lock, so both
 * results are visible once done is seen.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "PingSink.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/request/render/GADFetchURLData.h"
#include "platform/ui/kit/UIImage.h"

namespace {

struct Fetched {
    std::mutex lock;
    bool done = false;
    std::shared_ptr<platform::UIImage> image;
    std::optional<platform::Error> error;
};

// Blocks until the completion has run. The completion holds its own reference to the result, so
// one that arrives after the wait has given up still writes to live memory.
std::shared_ptr<Fetched> fetch(const platform::URL& url, double scale) {
    auto fetched = std::make_shared<Fetched>();
    GADFetchURLData(url, GADURLSession::make(), GADEventContext::rootContext(),
                    [fetched](auto image, auto error) {
                        std::lock_guard<std::mutex> guard(fetched->lock);
                        fetched->image = image;
                        fetched->error = error;
                        fetched->done = true;
                    },
                    scale);
    EXPECT_TRUE(adstest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(fetched->lock);
        return fetched->done;
    }));
    return fetched;
}

TEST(FetchURLData, DecodesAnImageAtTheScale) {
    adstest::allowNetworking();
    auto fetched = fetch(adstest::serverURL("/radio/artwork/render/60x40bb.png"), 2);
    ASSERT_TRUE(fetched->image);
    EXPECT_FALSE(fetched->error);
    // At scale 2 the 60x40 image measures 60 / 2 = 30 by 40 / 2 = 20.
    EXPECT_EQ(fetched->image->size().width, 30);
    EXPECT_EQ(fetched->image->size().height, 20);
}

TEST(FetchURLData, BytesThatAreNoImageAndMissingBodiesGiveError15) {
    adstest::allowNetworking();
    struct Case {
        const char* path;
        const char* description;
    } cases[] = {
        {"/bytes/7", "Failed to load data. Received 7 bytes."},
        {"/bytes/0", "Failed to load data. Received 0 bytes."},
    };
    for (const Case& c : cases) {
        auto fetched = fetch(adstest::serverURL(c.path), 1);
        EXPECT_FALSE(fetched->image) << c.path;
        EXPECT_EQ(fetched->error, GADInternalErrorWithCode(15, c.description)) << c.path;
    }
}

TEST(FetchURLData, ASessionErrorBecomesError15WithItsDescription) {
    adstest::allowNetworking();
    auto session = GADURLSession::make();
    // Cancelled before the fetch, so the error comes from the session and not from an answer.
    // fetch() makes its own session, which is why this test repeats its steps.
    session->invalidateAndCancel();
    auto fetched = std::make_shared<Fetched>();
    GADFetchURLData(adstest::serverURL("/radio/logo.png"), session, GADEventContext::rootContext(),
                    [fetched](auto image, auto error) {
                        std::lock_guard<std::mutex> guard(fetched->lock);
                        fetched->image = image;
                        fetched->error = error;
                        fetched->done = true;
                    },
                    1);
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(fetched->lock);
        return fetched->done;
    }));
    EXPECT_FALSE(fetched->image);
    EXPECT_EQ(fetched->error,
              GADInternalErrorWithCode(15, "Request cannot be sent because the URL session is not valid."));
}

}  // namespace
