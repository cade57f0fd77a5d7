// The loaded banner and the ad base it stands on: monitors kept for the ad's life, kept through a
// delayed page close, and views released on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIView.h"

namespace {

using namespace platform;

// Checks how long an ad keeps its monitors and on which thread it lets go of them and of its view.
// Weak pointers and a destructor that notes its thread watch this from outside, so the tests give
// up their own strong references before they look.
class BannerAds : public adstest::AdsUITest {};

// Records the thread it dies on.
struct Tracked {
    explicit Tracked(std::atomic<int>* diedOnMain) : diedOnMain_(diedOnMain) {}
    // Stores 1 on the main thread and 2 on another, which leaves 0 to mean that the object is
    // still alive.
    ~Tracked() { diedOnMain_->store(DispatchQueue::isMainThread() ? 1 : 2); }
    std::atomic<int>* diedOnMain_;
};

TEST_F(BannerAds, MonitorsLiveUntilNilledOutUnlessAPageCloseIsDelayed) {
    auto ad = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    EXPECT_EQ(ad->adFormat(), -1);
    auto monitor = std::make_shared<int>(1);
    std::weak_ptr<int> weakMonitor = monitor;
    ad->addMonitor(monitor);
    // An empty pointer is not added: the count below stays at 1.
    ad->addMonitor(std::shared_ptr<int>());
    EXPECT_EQ(ad->monitorCount(), 1u);
    // From here the ad holds the last strong reference, so weakMonitor shows what the ad does with
    // it.
    monitor.reset();

    // The delay must start before the monitors are dropped. The list is emptied at once, but the
    // monitor itself lives on until endDelayPageClose.
    ad->startDelayPageClose();
    ad->nilOutMonitors();
    EXPECT_EQ(ad->monitorCount(), 0u);
    EXPECT_FALSE(weakMonitor.expired());
    ad->endDelayPageClose();
    EXPECT_TRUE(weakMonitor.expired());
}

TEST_F(BannerAds, MonitorsAndViewsOfAnAdReleasedElsewhereDieOnTheMainThread) {
    std::atomic<int> monitorDied{0};
    auto ad = std::make_shared<GADBannerAd>(GADEventContext::rootContext(), UIView::make(CGRectMake(0, 0, 320, 50)),
                                            nullptr, true, false);
    EXPECT_EQ(ad->adFormat(), 0);
    EXPECT_TRUE(ad->isFluid());
    EXPECT_FALSE(ad->isCollapsible());
    std::weak_ptr<UIView> adView = ad->adView();
    ad->addMonitor(std::make_shared<Tracked>(&monitorDied));

    // The move leaves the thread's lambda with the last reference, so the ad is released there and
    // not by the test.
    std::thread background([ad = std::move(ad)]() mutable { ad.reset(); });
    background.join();
    // Still 0 after the join: the monitor did not die on the background thread. It goes later,
    // while the main thread waits below.
    EXPECT_EQ(monitorDied.load(), 0);
    ASSERT_TRUE(adstest::waitUntil([&] { return monitorDied.load() != 0 && adView.expired(); }));
    EXPECT_EQ(monitorDied.load(), 1);
}

TEST_F(BannerAds, BannersMadeElsewhereHaveNoFlagsAndNoVideoController) {
    auto ad = std::make_shared<GADBannerAd>(GADEventContext::rootContext(), UIView::make(CGRectMake(0, 0, 320, 50)),
                                            GADRootViewControllerProvider::make());
    EXPECT_FALSE(ad->isFluid());
    EXPECT_FALSE(ad->isCollapsible());
    EXPECT_EQ(ad->videoController(), nullptr);
    EXPECT_NE(ad->rootViewControllerProvider(), nullptr);
}

}  // namespace
