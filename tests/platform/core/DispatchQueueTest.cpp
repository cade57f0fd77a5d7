#include "platform/core/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"

namespace platform {
namespace {

TEST(DispatchQueueTest, SerialQueueRunsAsyncBlocksInOrder) {
    auto queue = DispatchQueue::makeSerial("test.serial");
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) queue->async([&order, i] { order.push_back(i); });
    queue->sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace platform
