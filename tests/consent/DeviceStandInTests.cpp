// The device stand-ins the consent SDK reads: tracking authorization and the identifier for
// vendor.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/device/IdentifierForVendor.h"
#include "platform/util/UUID.h"

namespace {

using platform::ATTrackingManager;
using Status = platform::ATTrackingManagerAuthorizationStatus;

// Checks two pieces of device state that belong to the whole process and are set and reset through
// static calls. Each tracking case resets the manager, sets the present status and the answer a
// request would get, then runs the main loop until the handler has been called. Only the
// undetermined status takes on the answer; the settled ones come back unchanged. The identifier
// test goes through a generated, an absent and a newly generated value, in that order.
TEST(DeviceStandIns, TrackingRequestsAskOnlyWhileUndetermined) {
    struct Case {
        Status before;
        Status answer;
        Status after;
    };
    const Case cases[] = {
        {Status::NotDetermined, Status::Authorized, Status::Authorized},
        {Status::NotDetermined, Status::Denied, Status::Denied},
        {Status::Restricted, Status::Authorized, Status::Restricted},
        {Status::Denied, Status::Authorized, Status::Denied},
    };
    for (const Case& c : cases) {
        ATTrackingManager::resetForTesting();
        ATTrackingManager::setTrackingAuthorizationStatus(c.before);
        ATTrackingManager::setAnswerToRequest(c.answer);
        // The handler runs off the main thread while this thread polls, hence the atomics. It
        // raises calls last, so once the wait sees the count, the other two values are already
        // stored.
        std::atomic<int> calls{0};
        std::atomic<long> answered{-1};
        std::atomic<bool> onMain{true};
        ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler([&](Status status) {
            answered = static_cast<long>(status);
            onMain = platform::DispatchQueue::isMainThread();
            ++calls;
        });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return calls.load() > 0; }, 10));
        EXPECT_EQ(answered.load(), static_cast<long>(c.after));
        EXPECT_FALSE(onMain.load());
        EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), c.after);
        EXPECT_EQ(ATTrackingManager::requestCount(), 1);
    }
    ATTrackingManager::resetForTesting();
}

TEST(DeviceStandIns, IdentifierForVendorIsStableUntilReset) {
    platform::IdentifierForVendor::resetForTesting();
    auto first = platform::IdentifierForVendor::current();
    ASSERT_TRUE(first);
    EXPECT_TRUE(platform::UUID::fromString(*first));
    EXPECT_EQ(platform::IdentifierForVendor::current(), first);
    // A forced nullopt stands for a device without an identifier, and current() must not generate
    // one in its place.
    platform::IdentifierForVendor::setForTesting(std::nullopt);
    EXPECT_FALSE(platform::IdentifierForVendor::current());
    platform::IdentifierForVendor::resetForTesting();
    EXPECT_NE(platform::IdentifierForVendor::current(), first);
}

}  // namespace
