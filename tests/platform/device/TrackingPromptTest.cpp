// The tracking question is put to the person once: requests while it is up share the answer,
// and the answer kept in its file is the status at the next launch, without asking again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/device/ATTrackingManager.h"

namespace {

using platform::ATTrackingManager;
using Status = platform::ATTrackingManagerAuthorizationStatus;

class TrackingPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ATTrackingManager::resetForTesting();
        file_ = std::filesystem::temp_directory_path() / ("tracking-answer-" + std::to_string(::getpid()));
        std::filesystem::remove(file_);
    }
    void TearDown() override {
        ATTrackingManager::resetForTesting();
        std::filesystem::remove(file_);
    }

    // A prompt that remembers how often it was shown and keeps its answer callback.
    void install() {
        ATTrackingManager::askPersonWith(
            [this](std::function<void(Status)> answer) {
                ++shown_;
                answer_ = std::move(answer);
            },
            file_.string());
    }
    void request() {
        ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler([this](Status status) {
            std::lock_guard lock(mutex_);
            answers_.push_back(status);
        });
    }
    size_t answerCount() {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }
    bool pumpUntil(const std::function<bool()>& condition) { return platform::RunLoop::main().runUntil(condition, 10); }

    std::filesystem::path file_;
    int shown_ = 0;
    std::function<void(Status)> answer_;
    std::mutex mutex_;
    std::vector<Status> answers_;
};

TEST_F(TrackingPromptTest, AskedOnceAndTheAnswerIsKeptForTheNextLaunch) {
    install();
    request();
    request();
    ASSERT_TRUE(pumpUntil([&] { return shown_ == 1; }));
    EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), Status::NotDetermined);
    EXPECT_EQ(answerCount(), 0u);
    answer_(Status::Authorized);
    ASSERT_TRUE(pumpUntil([&] { return answerCount() == 2; }));
    EXPECT_EQ(answers_, (std::vector<Status>{Status::Authorized, Status::Authorized}));
    std::ifstream stored(file_);
    long value = -1;
    stored >> value;
    EXPECT_EQ(value, 3);

    // The next launch: the status comes from the file and nobody is asked.
    ATTrackingManager::resetForTesting();
    install();
    EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), Status::Authorized);
    request();
    ASSERT_TRUE(pumpUntil([&] { return answerCount() == 3; }));
    EXPECT_EQ(answers_.back(), Status::Authorized);
    EXPECT_EQ(shown_, 1);
}

TEST_F(TrackingPromptTest, AStoredValueThatIsNoAnswerIsIgnored) {
    for (const char* stored : {"0\n", "7\n", "yes\n", ""}) {
        ATTrackingManager::resetForTesting();
        std::ofstream(file_, std::ios::trunc) << stored;
        install();
        EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), Status::NotDetermined) << stored;
    }
}

}  // namespace
