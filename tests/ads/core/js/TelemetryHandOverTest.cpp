// The event logger's batches reach the page the process's controller hands out.

#include <gtest/gtest.h>

#include "SDKCoreTestSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/logging/GADEventLogger.h"

using platform::Value;
using namespace sdkcoretest;

namespace {
// Follows event records from a posted notification through the logger to the SDK Core page. The
// settings come first, then the controller's page, then the early activities, after which the test
// waits for the logger to be enabled before posting. The page keeps the argument of each call in
// window.calls, and that is where the batch is read back. Settings, controller and logger are
// shared by the process.
class Poster : public platform::Object {};
}  // namespace

TEST(SDKCoreTelemetryTest, TheLoggersBatchesGoToTheActivePage) {
    installRoutes();
    setSettings({{"allow_early_networking_before_init", Value("1")},
                 {"sc_html_url", Value(serverURL(kPagePath))},
                 {"logger_whitelisted_events", Value(R"(["com.zivire.test.telemetry.did"])")},
                 {"logger_max_event_count", Value("1")},
                 {"logger_reporting_probability", Value("1.5")}});
    const auto& controller = GADJSContextController::sharedInstance();
    // Shared: an answer that comes after the wait gave up must find it still there.
    struct Answer {
        std::shared_ptr<GADSDKCoreContext> page;
        std::string failure;
        bool given = false;
    };
    auto answer = std::make_shared<Answer>();
    controller->asyncSDKCoreContext([answer](std::shared_ptr<GADSDKCoreContext> p, std::optional<platform::Error> error) {
        // The fields are written on the main queue, with given set last, so the wait never sees a
        // half-filled answer.
        platform::DispatchQueue::main()->async([answer, p, error] {
            answer->page = p;
            if (error) answer->failure = error->localizedDescription();
            answer->given = true;
        });
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return answer->given; }));
    const auto page = answer->page;
    ASSERT_TRUE(page) << answer->failure;
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    const auto& logger = GADEventLogger::sharedInstance();
    ASSERT_TRUE(adstest::waitUntil([&] { return logger->enabled(); }));

    auto poster = std::make_shared<Poster>();
    // The first record is queued; the second finds the queue full and flushes it to the page.
    GADPostNotification("com.zivire.test.telemetry.did", poster);
    // Draining between the posts makes sure the first record is queued before the second arrives;
    // the flush depends on that order.
    logger->drainForTesting();
    GADPostNotification("com.zivire.test.telemetry.did", poster);
    logger->drainForTesting();
    // The batch reaches the page asynchronously, so the test polls until the call has left its
    // argument.
    ASSERT_TRUE(adstest::waitUntil(
        [&] { return evaluate(page, "window.calls['zivire.vira.logging.postEvents'] !== undefined") == Value(true); }));
    // The names are joined with spaces, so a batch holding both records would give the name twice
    // and fail the comparison.
    EXPECT_EQ(evaluate(page,
                       "window.calls['zivire.vira.logging.postEvents'].events_array.map(function(e) { "
                       "return e.name; }).join(' ')"),
              Value("com.zivire.test.telemetry.did"));
    GADSettings::sharedInstance()->resetToDefaults();
}
