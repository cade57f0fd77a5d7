// The base of loaded ads: the monitors it keeps live as long as it does, go all at once, and end
// on the main thread whichever thread lets the ad go last.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ads/request/load/GADAdContent.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace {

// Records the thread it ends on.
struct EndingMonitor {
    explicit EndingMonitor(std::shared_ptr<std::atomic<int>> endedOnMain) : endedOnMain_(std::move(endedOnMain)) {}
    ~EndingMonitor() { *endedOnMain_ = platform::DispatchQueue::isMainThread() ? 1 : 0; }
    std::shared_ptr<std::atomic<int>> endedOnMain_;
};

std::shared_ptr<GADAdContent> makeAd() {
    return std::make_shared<GADAdContent>(GADEventContext::make(GADEventContext::rootContext(), "ad"));
}

}  // namespace

TEST(AdContent, MonitorsEndOnTheMainThreadWhenAnotherThreadLetsTheAdGo) {
    auto endedOnMain = std::make_shared<std::atomic<int>>(-1);  // -1: still alive
    auto ad = makeAd();
    ad->addMonitor(std::make_shared<EndingMonitor>(endedOnMain));
    std::thread([ad = std::move(ad)]() mutable { ad.reset(); }).join();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return endedOnMain->load() != -1; }));
    EXPECT_EQ(endedOnMain->load(), 1);
}

TEST(AdContent, NilOutMonitorsLetsThemAllGoAndNullOnesAreNotKept) {
    auto ad = makeAd();
    EXPECT_EQ(ad->adFormat(), -1);
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    std::weak_ptr<int> weakFirst = first;
    std::weak_ptr<int> weakSecond = second;
    ad->addMonitor(std::move(first));
    ad->addMonitor(std::shared_ptr<int>());
    ad->addMonitor(std::move(second));
    EXPECT_EQ(ad->monitorCount(), 2u);
    EXPECT_FALSE(weakFirst.expired());

    ad->nilOutMonitors();
    EXPECT_EQ(ad->monitorCount(), 0u);
    EXPECT_TRUE(weakFirst.expired());
    EXPECT_TRUE(weakSecond.expired());
}
