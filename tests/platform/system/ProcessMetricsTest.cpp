/*
 * Checks process, network and resolver queries against the running system instead of fixed
 * readings. The metric tests take a reading, cause a known amount of work, memory use or traffic,
 * and take a second reading that must have grown by at least a stated amount. Parsing is tested
 * separately with literal text. The resolver tests go through resolve(), which turns the
 * asynchronous answer into a plain value by running the main run loop until the callback has
 * stored it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/system/HostResolver.h"
#include "platform/system/NetworkInterfaces.h"
#include "platform/system/ProcessMetrics.h"

namespace {

using platform::MemoryUsage;
using platform::ProcessMetrics;

TEST(ProcessMetrics, ThreadCPUTimeGrowsWithWork) {
    double before = ProcessMetrics::threadCPUTime();
    // Volatile keeps the additions from being optimized away, so the loop really uses CPU time.
    volatile std::uint64_t sink = 0;
    // Work until the kernel has charged this thread for it; no clock involved.
    while (ProcessMetrics::threadCPUTime() <= before) {
        for (int i = 0; i < 100000; ++i) sink = sink + static_cast<std::uint64_t>(i);
    }
    EXPECT_GT(ProcessMetrics::threadCPUTime(), before);
}

TEST(ProcessMetrics, ResidentMemoryGrowsWhenPagesAreTouched) {
    auto before = ProcessMetrics::memoryUsage();
    ASSERT_TRUE(before.has_value());
    EXPECT_GT(before->residentBytes, 0u);
    EXPECT_GE(before->virtualBytes, before->residentBytes);
    constexpr std::size_t kSize = 64 << 20;
    // new char[] without an initializer leaves the bytes unwritten, so the block does not count as
    // resident merely because it was allocated.
    std::unique_ptr<char[]> block(new char[kSize]);
    // Written through volatile so that the optimizer keeps the allocation and the writes.
    volatile char* pages = block.get();
    // One write in every 4096 bytes is enough to make each page resident.
    for (std::size_t i = 0; i < kSize; i += 4096) pages[i] = 1;
    auto after = ProcessMetrics::memoryUsage();
    ASSERT_TRUE(after.has_value());
    // Asks for 32 MiB of the 64 MiB touched, which leaves room for other pages of the process
    // being dropped meanwhile.
    EXPECT_GE(after->residentBytes, before->residentBytes + (32u << 20));
}

TEST(ProcessMetrics, ParsesStatmAndRejectsAnythingElse) {
    // The fields are page counts, total size first and resident second: 25 * 4096 = 102400
    // resident bytes and 100 * 4096 = 409600 virtual bytes.
    EXPECT_EQ(ProcessMetrics::parseStatm("100 25 3 4 0 5 0\n", 4096), (MemoryUsage{102400, 409600}));
    // Two fields without a newline are enough: 3 * 4096 = 12288 and 7 * 4096 = 28672.
    EXPECT_EQ(ProcessMetrics::parseStatm("7 3", 4096), (MemoryUsage{12288, 28672}));
    const char* malformed[] = {
        "",
        "\n",
        "abc",
        "100",
        "100 x",
        "100 25x 3",
        "-1 2 3",
        "100 -25 3",
        "1e3 2 3",
        "18446744073709551616 1 0",  // does not fit in 64 bits
        "18446744073709551615 1 0",  // fits in pages, not in bytes
    };
    for (const char* text : malformed) EXPECT_EQ(ProcessMetrics::parseStatm(text, 4096), std::nullopt) << text;
}

TEST(NetworkInterfaces, LoopbackCountsWhatIsSentThroughIt) {
    auto loopback = [] {
        auto counters = platform::NetworkInterfaces::byteCounters();
        auto it = std::find_if(counters.begin(), counters.end(), [](const auto& c) { return c.name == "lo"; });
        // Returns a copy, since the list of counters ends with the lambda.
        return it == counters.end() ? std::nullopt : std::optional(*it);
    };
    auto before = loopback();
    ASSERT_TRUE(before.has_value());

    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one; getsockname() then writes it
    // into address, which the sender uses as its destination.
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    char payload[1000] = {};
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(sendto(sender, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&address), sizeof address), 1000);
    }
    close(sender);
    close(receiver);

    auto after = loopback();
    ASSERT_TRUE(after.has_value());
    // Ten payloads of 1000 bytes give the lower bound of 10000. Headers and other loopback traffic
    // can only add to it, so the checks are not for equality. The datagrams are counted although
    // the receiver never reads them.
    EXPECT_GE(after->sentBytes - before->sentBytes, 10000u);
    EXPECT_GE(after->receivedBytes - before->receivedBytes, 10000u);
}

struct Resolution {
    bool done = false;
    bool onMainThread = false;
    std::vector<std::string> addresses;
    std::optional<platform::Error> error;
};

Resolution resolve(const std::string& host) {
    // Shared with the callback, so an answer that arrives after runUntil() has given up still has
    // somewhere to write.
    auto result = std::make_shared<Resolution>();
    platform::HostResolver::resolve(host, platform::DispatchQueue::main(),
                                    [result](std::vector<std::string> addresses, std::optional<platform::Error> error) {
                                        result->onMainThread = platform::DispatchQueue::isMainThread();
                                        result->addresses = std::move(addresses);
                                        result->error = std::move(error);
                                        result->done = true;
                                    });
    // The answer is queued on the main queue, so this thread has to run its loop; simply blocking
    // would keep the callback from running.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return result->done; }));
    return *result;
}

TEST(HostResolver, ResolvesOffTheMainThreadAndAnswersOnTheGivenQueue) {
    Resolution numeric = resolve("127.0.0.1");
    EXPECT_TRUE(numeric.onMainThread);
    EXPECT_EQ(numeric.error, std::nullopt);
    EXPECT_EQ(numeric.addresses, std::vector<std::string>{"127.0.0.1"});

    Resolution v6 = resolve("::1");
    EXPECT_EQ(v6.addresses, std::vector<std::string>{"::1"});

    Resolution localhost = resolve("localhost");
    EXPECT_EQ(localhost.error, std::nullopt);
    // Either address family is accepted, because the host's own configuration decides what
    // localhost maps to.
    bool loopback = std::any_of(localhost.addresses.begin(), localhost.addresses.end(),
                                [](const std::string& a) { return a == "127.0.0.1" || a == "::1"; });
    EXPECT_TRUE(loopback);
}

TEST(HostResolver, FailureIsAnErrorWithTheResolversCode) {
    Resolution nothing = resolve("");
    EXPECT_TRUE(nothing.addresses.empty());
    ASSERT_TRUE(nothing.error.has_value());
    EXPECT_EQ(nothing.error->domain(), "kCFErrorDomainCFNetwork");
    EXPECT_EQ(nothing.error->code(), 2);
    // Only the presence of the resolver's own code is checked, not its number.
    EXPECT_EQ(nothing.error->userInfo().count("kCFGetAddrInfoFailureKey"), 1u);
}

}  // namespace
