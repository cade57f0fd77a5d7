// Ad-network impressions: the system's answers to start and end, and the payments check.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "platform/core/DispatchQueue.h"
#include "platform/sheets/SKAdNetwork.h"
#include "platform/sheets/SKPaymentQueue.h"

namespace platform {
namespace {

std::shared_ptr<SKAdImpression> completeImpression() {
    auto impression = std::make_shared<SKAdImpression>();
    impression->advertisedAppStoreItemIdentifier = 42;
    impression->adNetworkIdentifier = "example.skadnetwork";
    impression->adCampaignIdentifier = 7;
    impression->sourceAppStoreItemIdentifier = 0;
    impression->version = "4.0";
    impression->adImpressionIdentifier = "68753A44-4D6F-1226-9C60-0050E4C00067";
    impression->timestamp = 1700000000000;
    impression->signature = "MEQCIEQ";
    return impression;
}

// Runs a start or end and waits for its completion; returns the error code, or 0 on success.
template <typename Call>
int64_t outcome(Call call, const std::shared_ptr<SKAdImpression>& impression) {
    auto promise = std::make_shared<std::promise<int64_t>>();
    auto future = promise->get_future();
    call(impression, [promise](const std::optional<Error>& error) {
        EXPECT_FALSE(DispatchQueue::isMainThread());
        if (error) EXPECT_EQ(error->domain(), "SKANErrorDomain");
        promise->set_value(error ? error->code() : 0);
    });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
}

TEST(AdNetworkTest, StartAndEndAnswerAsTheSystemDoes) {
    SKAdNetwork::reset();
    auto impression = completeImpression();
    EXPECT_EQ(outcome(SKAdNetwork::endImpression, impression), 6) << "ending one that never started";
    EXPECT_EQ(outcome(SKAdNetwork::startImpression, impression), 0);
    EXPECT_EQ(SKAdNetwork::runningImpressions().size(), 1u);
    EXPECT_EQ(outcome(SKAdNetwork::startImpression, impression), 8) << "already started";
    EXPECT_EQ(outcome(SKAdNetwork::endImpression, impression), 0);
    EXPECT_TRUE(SKAdNetwork::runningImpressions().empty());
    EXPECT_EQ(outcome(SKAdNetwork::endImpression, impression), 6);
}

TEST(AdNetworkTest, AnImpressionLackingARequiredValueDoesNotStart) {
    SKAdNetwork::reset();
    std::function<void(SKAdImpression&)> removals[] = {
        [](SKAdImpression& i) { i.advertisedAppStoreItemIdentifier = 0; },
        [](SKAdImpression& i) { i.adNetworkIdentifier.reset(); },
        [](SKAdImpression& i) { i.adCampaignIdentifier.reset(); },
        [](SKAdImpression& i) { i.sourceAppStoreItemIdentifier.reset(); },
        [](SKAdImpression& i) { i.version.reset(); },
        [](SKAdImpression& i) { i.adImpressionIdentifier.reset(); },
        [](SKAdImpression& i) { i.timestamp.reset(); },
        [](SKAdImpression& i) { i.signature.reset(); },
    };
    for (auto& remove : removals) {
        auto impression = completeImpression();
        remove(*impression);
        EXPECT_EQ(outcome(SKAdNetwork::startImpression, impression), 1);
    }
    EXPECT_EQ(outcome(SKAdNetwork::startImpression, nullptr), 1);
    EXPECT_TRUE(SKAdNetwork::runningImpressions().empty());
    auto optional = completeImpression();
    optional->adType.reset();
    optional->adDescription.reset();
    EXPECT_EQ(outcome(SKAdNetwork::startImpression, optional), 0) << "ad type and description are optional";
    SKAdNetwork::reset();
}

TEST(AdNetworkTest, PaymentsAreAllowedUnlessRestricted) {
    EXPECT_TRUE(SKPaymentQueue::canMakePayments());
    SKPaymentQueue::setCanMakePayments(false);
    EXPECT_FALSE(SKPaymentQueue::canMakePayments());
    SKPaymentQueue::setCanMakePayments(true);
}

}  // namespace
}  // namespace platform
