// The controller's native-ad page: one load shared by concurrent askers, the timed reload, and a
// new load after the page's process ends.

#include <gtest/gtest.h>

#include "SDKCoreTestSupport.h"
#include "ads/core/js/GADJSContextController.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// Runs a controller made for each test against the test server and counts requests for the
// native-ad page's path to tell a shared page from a fresh load. A test calls ask(), whose
// callback appends to a locked list, waits for the list to reach the expected size, and then
// compares the page pointers it holds. SetUp has to install the routes and the page address before
// the first ask, because that ask starts the load.
class NativeAdContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        installRoutes();
        setSettings({{"allow_early_networking_before_init", Value("1")},
                     {"native_ad_html_url", Value(serverURL(kNativeAdPagePath))}});
        // The load counts expected below (1, then 2, then 3) are totals, so requests from earlier
        // tests must not be in the log.
        server().clearLog();
        controller_ = GADJSContextController::make();
    }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Held by shared pointer and captured by value in the callback, so an answer that arrives
    // after the fixture is gone still has a list to write to.
    struct Answers {
        std::mutex lock;
        std::vector<std::pair<std::shared_ptr<GADJSContext>, std::optional<platform::Error>>> list;
        size_t size() {
            std::lock_guard<std::mutex> guard(lock);
            return list.size();
        }
    };
    void ask() {
        auto answers = answers_;
        controller_->asyncNativeAdContext(
            [answers](std::shared_ptr<GADJSContext> context, std::optional<platform::Error> error) {
                std::lock_guard<std::mutex> guard(answers->lock);
                answers->list.emplace_back(std::move(context), std::move(error));
            });
    }
    size_t pageLoads() { return server().requestCount(kNativeAdPagePath); }

    std::shared_ptr<GADJSContextController> controller_;
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
};

}  // namespace

TEST_F(NativeAdContextTest, ConcurrentAskersShareOneLoad) {
    ask();
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answers_->size() == 2; }));
    auto page = answers_->list[0].first;
    ASSERT_TRUE(page);
    EXPECT_EQ(answers_->list[1].first, page);
    // Asked once the page is loaded, so the kept page answers and the count stays at 1.
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answers_->size() == 3; }));
    EXPECT_EQ(answers_->list[2].first, page);
    EXPECT_EQ(controller_->nativeAdContext(), page);
    EXPECT_EQ(pageLoads(), 1u);
}

TEST_F(NativeAdContextTest, ThePageIsReplacedAfterTheRefreshIntervalAndDroppedWhenItsProcessEnds) {
    platform::VirtualClock::Scope clock;
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answers_->size() == 1; }));
    auto first = answers_->list[0].first;
    ASSERT_TRUE(first);
    // The interval is 3600 s: at 3599 s there is still one load, and one more second starts the
    // second.
    advance(clock.clock(), 3599);
    EXPECT_EQ(pageLoads(), 1u);
    advance(clock.clock(), 1);
    std::shared_ptr<GADJSContext> second;
    ASSERT_TRUE(adstest::waitUntil(
        [&] {
            // May still be the first page, or null, while the new one loads; the wait passes over
            // both.
            second = controller_->nativeAdContext();
            return second && second != first;
        },
        20));
    EXPECT_EQ(pageLoads(), 2u);

    second->webViewController()->webView()->terminateWebContentProcess();
    ASSERT_TRUE(adstest::waitUntil([&] { return !controller_->nativeAdContext(); }));
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answers_->size() == 2; }));
    EXPECT_TRUE(answers_->list[1].first);
    EXPECT_NE(answers_->list[1].first, second);
    EXPECT_EQ(pageLoads(), 3u);
}

TEST_F(NativeAdContextTest, AnAddressThatDoesNotParseFailsTheCallersAndTheNextAskTriesAgain) {
    setSettings({{"native_ad_html_url", Value("not a url")}});
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answers_->size() == 1; }));
    EXPECT_FALSE(answers_->list[0].first);
    ASSERT_TRUE(answers_->list[0].second);
    EXPECT_EQ(answers_->list[0].second->localizedDescription(), "Invalid native ad page URL.");
    // The same controller is asked again, so this also shows that the failure was not kept as its
    // answer.
    setSettings({{"native_ad_html_url", Value(serverURL(kNativeAdPagePath))}});
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answers_->size() == 2; }));
    EXPECT_TRUE(answers_->list[1].first);
}
