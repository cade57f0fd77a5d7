/*
 * Checks that NetworkPathMonitor reports the current path and then its changes, and that
 * NetworkReachability turns paths into flags. Apart from the kernel test, the tests replace the
 * real network through setTestPath, a setting shared by the whole process, so the outcome does not
 * depend on the machine. Updates arrive asynchronously on the queue given by the test, which
 * therefore runs the main run loop until the expected number has come, and only then compares.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/net/NetworkPathMonitor.h"
#include "platform/net/NetworkReachability.h"

namespace platform {
namespace {

// Limits each wait, so that a missing update fails the test instead of hanging it.
constexpr double kBound = 10;

// Interfaces are named by position, if0, if1 and so on, starting afresh in each call, so the same
// arguments build the same path.
NetworkPath path(NetworkPathStatus status, std::vector<NetworkInterfaceType> types) {
    NetworkPath p;
    p.status = status;
    int n = 0;
    for (auto type : types) p.availableInterfaces.push_back({"if" + std::to_string(n++), type});
    return p;
}

class NetworkPathMonitorTest : public ::testing::Test {
protected:
    // The test path outlives the test that set it, so it is cleared here; otherwise the next test
    // would start from it.
    void TearDown() override { NetworkPathMonitor::setTestPath(std::nullopt); }
};

// This one reads the real machine, whose interfaces are unknown, so it checks only rules that hold
// anywhere: no loopback is listed, and the status is satisfied exactly when some interface is.
TEST_F(NetworkPathMonitorTest, KernelPathListsUsableInterfacesOnly) {
    const NetworkPath kernel = NetworkPath::fromKernel();
    for (const auto& interface : kernel.availableInterfaces) {
        EXPECT_NE(interface.type, NetworkInterfaceType::Loopback) << interface.name;
        EXPECT_NE(interface.name, "lo");
    }
    EXPECT_EQ(kernel.status, kernel.availableInterfaces.empty() ? NetworkPathStatus::Unsatisfied
                                                                 : NetworkPathStatus::Satisfied);
    EXPECT_EQ(NetworkPath::interfaceTypeOf("lo", true), NetworkInterfaceType::Loopback);
    EXPECT_EQ(NetworkPath::interfaceTypeOf("wwan0", false), NetworkInterfaceType::Cellular);
}

TEST_F(NetworkPathMonitorTest, StartDeliversCurrentPathThenEveryChangeInOrder) {
    const NetworkPath wifi = path(NetworkPathStatus::Satisfied, {NetworkInterfaceType::Wifi});
    const NetworkPath none = path(NetworkPathStatus::Unsatisfied, {});
    const NetworkPath cellular = path(NetworkPathStatus::Satisfied, {NetworkInterfaceType::Cellular});
    NetworkPathMonitor::setTestPath(wifi);

    auto queue = DispatchQueue::makeSerial("path monitor test");
    auto monitor = NetworkPathMonitor::make();
    // The handler appends on the queue while the test thread reads the list, so both take this
    // lock.
    std::mutex mutex;
    std::vector<NetworkPath> seen;
    monitor->setUpdateHandler([&](const NetworkPath& p) {
        EXPECT_TRUE(queue->isCurrent());
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(p);
    });
    monitor->start(queue);
    // The path changes right after start, yet the first update must still be wifi: each update
    // carries the path of its own moment, not the latest one.
    NetworkPathMonitor::setTestPath(none);
    NetworkPathMonitor::setTestPath(none);  // no change, no update
    NetworkPathMonitor::setTestPath(cellular);
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size() >= 3;
    }, kBound));
    // The wait ends as soon as three updates are in. On a serial queue this empty block runs after
    // whatever was queued before it, so a surplus fourth update would already be in the list when
    // it is compared.
    queue->sync([] {});
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (std::vector<NetworkPath>{wifi, none, cellular}));
    EXPECT_EQ(monitor->currentPath(), cellular);
    EXPECT_TRUE(cellular.isExpensive());
    EXPECT_FALSE(wifi.isExpensive());
}

TEST_F(NetworkPathMonitorTest, CancelledMonitorHearsNothingMore) {
    NetworkPathMonitor::setTestPath(path(NetworkPathStatus::Satisfied, {NetworkInterfaceType::WiredEthernet}));
    auto queue = DispatchQueue::makeSerial("path monitor cancel test");
    std::atomic<int> cancelledCount{0};
    std::atomic<int> liveCount{0};
    auto cancelled = NetworkPathMonitor::make();
    cancelled->setUpdateHandler([&](const NetworkPath&) { ++cancelledCount; });
    cancelled->start(queue);
    // The first update must be in before the cancel, or the count could end at 0 as well as 1.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return cancelledCount.load() == 1; }, kBound));
    cancelled->cancel();

    auto live = NetworkPathMonitor::make();
    live->setUpdateHandler([&](const NetworkPath&) { ++liveCount; });
    // Sharing the serial queue with the cancelled monitor is what gives their updates a common
    // order. This monitor counts two: the wired path at start, then the unsatisfied one.
    live->start(queue);
    NetworkPathMonitor::setTestPath(path(NetworkPathStatus::Unsatisfied, {}));
    // The live monitor's second update runs after anything the cancelled one could get.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return liveCount.load() == 2; }, kBound));
    queue->sync([] {});
    EXPECT_EQ(cancelledCount.load(), 1);
}

TEST_F(NetworkPathMonitorTest, ReachabilityFlagsFollowThePath) {
    struct Case {
        NetworkPath path;
        uint32_t flags;
    };
    // Cellular next to wifi does not set the IsWWAN flag, and a path that is merely satisfiable
    // counts as unreachable even with an interface listed. The steps below pick rows by index, so
    // their order must be kept.
    const Case cases[] = {
        {path(NetworkPathStatus::Satisfied, {NetworkInterfaceType::Wifi}), kNetworkReachabilityFlagsReachable},
        {path(NetworkPathStatus::Satisfied, {NetworkInterfaceType::Cellular}),
         kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsIsWWAN},
        {path(NetworkPathStatus::Satisfied, {NetworkInterfaceType::Wifi, NetworkInterfaceType::Cellular}),
         kNetworkReachabilityFlagsReachable},
        {path(NetworkPathStatus::Unsatisfied, {}), 0},
        {path(NetworkPathStatus::Satisfiable, {NetworkInterfaceType::Wifi}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NetworkReachability::flagsForPath(c.path), c.flags);

    NetworkPathMonitor::setTestPath(cases[0].path);
    auto reachability = NetworkReachability::forInternet();
    EXPECT_EQ(reachability->flags(), kNetworkReachabilityFlagsReachable);
    std::mutex mutex;
    std::vector<uint32_t> changes;
    // Setting the callback does not report the present state: the first entry expected below is
    // the 0 of the lost path, not the reachable flag already read.
    reachability->setCallback([&](uint32_t flags) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        std::lock_guard<std::mutex> lock(mutex);
        changes.push_back(flags);
    }, DispatchQueue::main());
    NetworkPathMonitor::setTestPath(cases[3].path);
    NetworkPathMonitor::setTestPath(cases[4].path);  // still not reachable: no callback
    NetworkPathMonitor::setTestPath(cases[1].path);
    // Three paths were set but two callbacks are due, because the flags go from reachable to 0,
    // stay 0, and then become reachable over cellular. They are delivered on the main queue, which
    // the run loop serves during this wait.
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return changes.size() >= 2;
    }, kBound));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(changes, (std::vector<uint32_t>{0, kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsIsWWAN}));
    EXPECT_EQ(reachability->flags(), kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsIsWWAN);
}

}  // namespace
}  // namespace platform
