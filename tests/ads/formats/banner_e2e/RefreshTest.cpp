// Banner refresh without the network: the refresh timer counts on the virtual clock only while
// its ad says it may, and the refresh monitor turns visibility, the creative's actions and
// full-screen intermissions into pause and resume notices.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/formats/banner/GADRefreshMonitor.h"
#include "ads/formats/banner/GADRefreshTimer.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

using platform::Value;

namespace {

// Lets the timer's queue, the monitor's queue and the main queue run what is queued so far.
void settle() {
    // One round is not enough, since work on a worker queue can hand a block to the main queue,
    // which can queue work on a worker again. The number of rounds is fixed, so a longer chain of
    // hand-overs would need a higher count.
    for (int i = 0; i < 3; ++i) {
        platform::DispatchQueue::waitForWorkersIdle(5);
        platform::RunLoop::main().pump();
    }
}

// Has no behaviour of its own. It serves as the sender whose identity ties a notice to one timer
// or monitor.
class MessageSource : public platform::Object {};

// The kind decides which field is read: notification for Post, seconds for Advance. firedAfter is
// the total since the start of the run, not the count of this step, and is checked after each
// step. A Post that expects a firing writes 0 for the unused seconds to reach the last field.
struct TimerStep {
    enum Kind { Start, Post, Advance } kind;
    const char* notification = nullptr;
    double seconds = 0;
    int firedAfter = 0;
};

void runTimer(const char* name, double interval, std::vector<TimerStep> steps) {
    SCOPED_TRACE(name);
    platform::VirtualClock::Scope clock;
    auto source = std::make_shared<MessageSource>();
    // The callback holds its own share of the counter, so it stays valid for as long as the timer
    // keeps the callback. It is atomic because the callback may run on another thread than the
    // check.
    auto fired = std::make_shared<std::atomic<int>>(0);
    auto timer = GADRefreshTimer::make(interval, source, [fired] { ++*fired; });
    int index = 0;
    for (const TimerStep& step : steps) {
        switch (step.kind) {
            case TimerStep::Start: timer->start(); break;
            case TimerStep::Post: GADPostNotification(step.notification, source); break;
            case TimerStep::Advance: clock->advance(step.seconds); break;
        }
        // Has to come before the check: a step may only queue work, and the count is right once
        // that work has run.
        settle();
        EXPECT_EQ(fired->load(), step.firedAfter) << "after step " << index;
        ++index;
    }
}

TEST(RefreshTimer, CountsOnlyBetweenTheAdsResumeAndPauseNotices) {
    using S = TimerStep;
    const char* paused = "com.zivire.ad.refresh-paused.did";
    const char* resumed = "com.zivire.ad.refresh-resumed.did";
    const char* unload = "com.zivire.ad.mraid.unload.did";
    // 29.9 seconds are short of the interval and the next 0.1 completes it. The second pair of
    // steps does the same with no new start, so the total goes from 1 to 2.
    runTimer("fires each interval, starting again by itself", 30,
             {{S::Start}, {S::Advance, nullptr, 29.9}, {S::Advance, nullptr, 0.1, 1}, {S::Advance, nullptr, 29.9, 1},
              {S::Advance, nullptr, 0.1, 2}});
    // 10 seconds count before the pause and the 100 paused seconds do not, which leaves 20 after
    // the resume: 19.9 is too early, 0.1 more fires.
    runTimer("a pause keeps the remaining time", 30,
             {{S::Start}, {S::Advance, nullptr, 10}, {S::Post, paused}, {S::Advance, nullptr, 100}, {S::Post, resumed},
              {S::Advance, nullptr, 19.9}, {S::Advance, nullptr, 0.1, 1}});
    // The start does not override an earlier pause. None of the 60 seconds count, so the whole 30
    // are still to run after the resume.
    runTimer("paused before start, it waits for the first resume", 30,
             {{S::Post, paused}, {S::Start}, {S::Advance, nullptr, 60}, {S::Post, resumed},
              {S::Advance, nullptr, 29.9}, {S::Advance, nullptr, 0.1, 1}});
    // The unload at 5 seconds fires without waiting for the other 25, then a full interval begins:
    // the second firing comes 30 seconds after the unload, not 25.
    runTimer("an unload expires it at once", 30,
             {{S::Start}, {S::Advance, nullptr, 5}, {S::Post, unload, 0, 1}, {S::Advance, nullptr, 29.9, 1},
              {S::Advance, nullptr, 0.1, 2}});
    // An interval of 0 means no countdown rather than an immediate or endless firing, and the
    // unload does not begin one either.
    runTimer("an interval of 0 fires only on unload", 0,
             {{S::Start}, {S::Advance, nullptr, 600}, {S::Post, unload, 0, 1}, {S::Advance, nullptr, 600, 1}});
}

// The action text is read only for the Action kind; the other kinds leave it null.
struct MonitorInput {
    enum Kind { Visible, Hidden, Action, IntermissionBegin, IntermissionEnd } kind;
    const char* action = nullptr;
};

class RefreshMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"com.zivire.ad.refresh-paused.did", "com.zivire.ad.refresh-resumed.did"}) {
            // Only notices sent by this fixture's ad are heard, so a test that uses an ad of its
            // own needs other observers.
            observers_.addObserverForName(name, ad_, nullptr, [this, name](const GADNotification&) {
                std::lock_guard<std::mutex> guard(lock_);
                // Cuts the common prefix to keep the expectations short:
                // "com.zivire.ad.refresh-paused.did" becomes "paused.did".
                posts_.push_back(std::string(name).substr(std::string("com.zivire.ad.refresh-").size()));
            });
        }
        GADSetErrorEventObserverForTesting([this](const std::string& message) {
            std::lock_guard<std::mutex> guard(lock_);
            errors_.push_back(message);
        });
    }
    // The observer captures the fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { GADSetErrorEventObserverForTesting(nullptr); }

    // Each input comes from the sender the monitor listens to: visibility from the ad, actions
    // from the creative's message source, intermissions from the shared application. Settling at
    // the end lets the resulting posts arrive before the next input.
    void send(const MonitorInput& input) {
        switch (input.kind) {
            case MonitorInput::Visible:
            case MonitorInput::Hidden:
                GADPostNotification("com.zivire.mt.ad.visibility.changed", ad_,
                                    Value::Dictionary{{"visible", Value(input.kind == MonitorInput::Visible)}});
                break;
            case MonitorInput::Action:
                GADPostNotification("com.zivire.ad.action.received.refresh", source_,
                                    Value::Dictionary{{"parameters", Value(Value::Dictionary{{"action", Value(input.action)}})}});
                break;
            case MonitorInput::IntermissionBegin:
                GADPostNotification("com.zivire.mt.intermission.begin.will", GADApplication::sharedInstance());
                break;
            case MonitorInput::IntermissionEnd:
                GADPostNotification("com.zivire.mt.intermission.end.did", GADApplication::sharedInstance());
                break;
        }
        settle();
    }
    // Returns a copy so that the caller can compare it without holding the lock.
    std::vector<std::string> posts() {
        std::lock_guard<std::mutex> guard(lock_);
        return posts_;
    }

    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    std::shared_ptr<MessageSource> source_ = std::make_shared<MessageSource>();
    GADObserverCollection observers_;
    std::mutex lock_;
    std::vector<std::string> posts_;
    std::vector<std::string> errors_;
};

TEST_F(RefreshMonitorTest, PostsTheRefreshStateOnEachChangeOfItsInputs) {
    using I = MonitorInput;
    struct Case {
        const char* name;
        std::vector<MonitorInput> inputs;
        std::vector<std::string> posts;
    };
    // The expected posts are complete and in order. A repeated visibility adds nothing, because
    // the state did not change, while a pause as the very first input is posted although nothing
    // had been resumed before it.
    const std::vector<Case> cases = {
        {"visible resumes", {{I::Visible}}, {"resumed.did"}},
        {"the same visibility twice posts once", {{I::Visible}, {I::Visible}}, {"resumed.did"}},
        {"hidden again pauses", {{I::Visible}, {I::Hidden}}, {"resumed.did", "paused.did"}},
        {"a creative pause and resume", {{I::Visible}, {I::Action, "pause"}, {I::Action, "resume"}},
         {"resumed.did", "paused.did", "resumed.did"}},
        {"a pause while hidden still posts the state", {{I::Action, "pause"}}, {"paused.did"}},
        {"an intermission pauses until it ends", {{I::Visible}, {I::IntermissionBegin}, {I::IntermissionEnd}},
         {"resumed.did", "paused.did", "resumed.did"}},
        {"stop is no action", {{I::Visible}, {I::Action, "stop"}}, {"resumed.did"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The cases share one fixture and its observers, so the posts of the case before have
            // to be dropped.
            std::lock_guard<std::mutex> guard(lock_);
            posts_.clear();
        }
        // A new monitor for each case, so that visibility or a pause from the case before does not
        // count in this one.
        auto monitor = GADRefreshMonitor::make(ad_, source_);
        for (const auto& input : c.inputs) send(input);
        EXPECT_EQ(posts(), c.posts);
    }
}

TEST_F(RefreshMonitorTest, AnUnknownActionIsLoggedAndChangesNothing) {
    auto monitor = GADRefreshMonitor::make(ad_, source_);
    send({MonitorInput::Action, "stop"});
    EXPECT_TRUE(posts().empty());
    // Taken only now because posts() above locks the same mutex, which is not recursive; holding
    // it earlier would deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    EXPECT_EQ(errors_, std::vector<std::string>{"Invalid refresh action. stop"});
}

// Heard from every sender, so that a post about the gone ad counts whatever object it carries.
TEST_F(RefreshMonitorTest, PostsNothingOnceTheAdIsGone) {
    auto ad = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    auto heard = std::make_shared<std::vector<std::string>>();
    GADObserverCollection everySender;
    for (const char* name : {"com.zivire.ad.refresh-paused.did", "com.zivire.ad.refresh-resumed.did"}) {
        everySender.addObserverForName(name, GADObserverCollection::allObjects(), nullptr,
                                       [this, heard, name](const GADNotification&) {
                                           std::lock_guard<std::mutex> guard(lock_);
                                           heard->push_back(name);
                                       });
    }
    auto heardSoFar = [&] {
        std::lock_guard<std::mutex> guard(lock_);
        return *heard;
    };
    auto monitor = GADRefreshMonitor::make(ad, source_);
    // Posted directly, since send() would name the fixture's ad and this monitor watches the local
    // one.
    GADPostNotification("com.zivire.mt.ad.visibility.changed", ad, Value::Dictionary{{"visible", Value(true)}});
    settle();
    // Shows that the monitor posts and the observers hear it. Without this, the silence checked at
    // the end would prove nothing.
    ASSERT_EQ(heardSoFar(), std::vector<std::string>{"com.zivire.ad.refresh-resumed.did"}) << "while the ad lives";

    std::weak_ptr<GADAdContent> weakAd = ad;
    ad.reset();
    // Also proves that neither the monitor nor a delivered notice keeps the ad alive.
    ASSERT_FALSE(weakAd.lock());
    // These senders outlive the ad, so their notices can still reach the monitor; with a living ad
    // that is visible, the first would cause a pause.
    send({MonitorInput::IntermissionBegin});
    send({MonitorInput::Action, "pause"});
    send({MonitorInput::IntermissionEnd});
    EXPECT_EQ(heardSoFar(), std::vector<std::string>{"com.zivire.ad.refresh-resumed.did"});
}

}  // namespace
