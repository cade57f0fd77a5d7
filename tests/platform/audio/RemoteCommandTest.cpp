/*
 * Sends remote commands to see which handlers run, on which thread and with what status, then
 * checks what the now-playing center stores, reports and drops. Both centers are shared objects,
 * so what one test leaves behind would show in the next: the command tests reset theirs through
 * the fixture, the now-playing tests call the reset themselves. Handlers capture test locals by
 * reference, so none may be called once the test body has returned.
 */
#include "platform/audio/MPRemoteCommandCenter.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestStreams.h"
#include "platform/audio/MPNowPlayingInfoCenter.h"
#include "platform/core/DispatchQueue.h"

namespace {

using namespace platform;
using Status = MPRemoteCommandHandlerStatus;

// Resets the shared command center on both sides of each test. The second test depends on it: the
// first leaves a target on the pause command, and the second expects that command to have none.
class RemoteCommandTest : public ::testing::Test {
protected:
    void SetUp() override { MPRemoteCommandCenter::shared().resetForTesting(); }
    void TearDown() override { MPRemoteCommandCenter::shared().resetForTesting(); }
};

TEST_F(RemoteCommandTest, DeliversCommandsToTheirHandlersOnTheMainThread) {
    auto& center = MPRemoteCommandCenter::shared();
    std::vector<std::string> calls;
    bool onMain = true;
    // Builds a target that logs "name:command", so one string shows both which handler ran and
    // which command its event carried. `name` and `answer` are captured by copy because they are
    // parameters of this factory and are gone by the time the handler runs.
    auto handler = [&](const char* name, Status answer) {
        return [&, name, answer](const MPRemoteCommandEvent& event) {
            calls.push_back(name + std::string(":") + event.command->name());
            // One call off the main thread turns the flag false for the rest of the test, so
            // checking it once at the end covers every send.
            onMain = onMain && DispatchQueue::isMainThread();
            return answer;
        };
    };
    center.playCommand().addTarget(handler("play", Status::Success));
    center.pauseCommand().addTarget(handler("pause", Status::Success));
    const auto second = center.pauseCommand().addTarget(handler("pause2", Status::CommandFailed));
    center.togglePlayPauseCommand().addTarget(handler("toggle", Status::Success));

    struct Case {
        MPRemoteCommand* command;
        Status expected;
        std::vector<std::string> calls;
    };
    // The two pause targets run in the order they were added, and send() reports CommandFailed
    // although the first of them answered Success.
    const Case cases[] = {
        {&center.playCommand(), Status::Success, {"play:play"}},
        {&center.pauseCommand(), Status::CommandFailed, {"pause:pause", "pause2:pause"}},
        {&center.togglePlayPauseCommand(), Status::Success, {"toggle:togglePlayPause"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(c.command->send(), c.expected) << c.command->name();
        EXPECT_EQ(calls, c.calls) << c.command->name();
    }

    // From another thread the command still runs on the main thread, which the test keeps pumping.
    calls.clear();
    std::atomic<bool> done{false};
    // Starts as a status the test does not expect, so a result that was never written fails the
    // check. A plain variable is enough: it is read after join().
    Status fromThread = Status::NoSuchContent;
    std::thread sender([&] {
        fromThread = center.playCommand().send();
        done = true;
    });
    // The handler needs the main thread, so the loop has to be pumped before join(). Joining first
    // would block the very thread that send() is waiting for.
    EXPECT_TRUE(audiotest::runUntil([&] { return done.load(); }, 10));
    sender.join();
    EXPECT_EQ(fromThread, Status::Success);
    EXPECT_EQ(calls, std::vector<std::string>{"play:play"});
    EXPECT_TRUE(onMain);

    // With the failing target gone, the same command answers Success, and the target that stays is
    // still called.
    center.pauseCommand().removeTarget(second);
    calls.clear();
    EXPECT_EQ(center.pauseCommand().send(), Status::Success);
    EXPECT_EQ(calls, std::vector<std::string>{"pause:pause"});
}

// A disabled command fails without calling its target, while an enabled command with no target
// answers NoActionableNowPlayingItem. The count of 1 comes from the last send alone, which also
// shows that the target stays registered while its command is disabled.
TEST_F(RemoteCommandTest, DisabledOrUnansweredCommandsReachNoHandler) {
    auto& center = MPRemoteCommandCenter::shared();
    int calls = 0;
    center.playCommand().addTarget([&](const MPRemoteCommandEvent&) {
        ++calls;
        return Status::Success;
    });
    center.playCommand().setEnabled(false);
    EXPECT_EQ(center.playCommand().send(), Status::CommandFailed);
    EXPECT_EQ(center.pauseCommand().send(), Status::NoActionableNowPlayingItem);
    center.playCommand().setEnabled(true);
    EXPECT_EQ(center.playCommand().send(), Status::Success);
    EXPECT_EQ(calls, 1);
}

TEST(MPNowPlayingInfoCenter, KeepsTheDictionaryWholeWithArtwork) {
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    center->resetForTesting();
    int changes = 0;
    // Counts one change for each setNowPlayingInfo() call, however many keys it carries: the full
    // dictionary, its replacement and the final nullopt make 3.
    auto observation = center->observe("nowPlayingInfo", KeyValueObservingOptions::New, [&](const KeyValueChange&) { ++changes; });
    const Value::Data png{0x89, 'P', 'N', 'G'};
    // The handler ignores the size it is asked for, so the 50 by 50 request below has to give back
    // the same bytes.
    auto artwork = std::make_shared<MPMediaItemArtwork>(CGSize{600, 600}, [png](CGSize) { return png; });
    center->setNowPlayingInfo(NowPlayingInfo{{MPMediaItemPropertyTitle, Value("Song")},
                                             {MPMediaItemPropertyArtist, Value("Artist")},
                                             {MPNowPlayingInfoPropertyIsLiveStream, Value(true)},
                                             {MPMediaItemPropertyArtwork, artwork}});
    EXPECT_EQ(center->stringForKey("title"), "Song");
    EXPECT_EQ(center->stringForKey("artist"), "Artist");
    EXPECT_EQ(center->stringForKey("MPNowPlayingInfoPropertyIsLiveStream"), std::nullopt) << "not a string";
    ASSERT_EQ(center->artwork(), artwork);
    EXPECT_EQ(center->artwork()->imageWithSize({50, 50}), png);
    // Seen through key-value coding, the artwork is a nested dictionary whose width comes from the
    // 600 by 600 size given above, and the Boolean that the string lookup refused is there with
    // its own type.
    const Value snapshot = center->valueForKey("nowPlayingInfo");
    EXPECT_EQ(snapshot.find("MPNowPlayingInfoPropertyIsLiveStream")->boolValue(), true);
    EXPECT_EQ(snapshot.find("artwork")->find("width")->doubleValue(), 600);

    center->setNowPlayingInfo(NowPlayingInfo{{MPMediaItemPropertyTitle, Value("Other")}});
    EXPECT_EQ(center->artwork(), nullptr) << "replaced whole, not merged";
    EXPECT_EQ(center->stringForKey("artist"), std::nullopt);
    center->setNowPlayingInfo(std::nullopt);
    EXPECT_FALSE(center->nowPlayingInfo());
    EXPECT_EQ(changes, 3);
}

// Player activity moves the state from Unknown to Playing and then to Paused. Once Stopped is set
// explicitly, a later activity report no longer changes it.
TEST(MPNowPlayingInfoCenter, PlaybackStateFollowsPlayersUnlessSet) {
    auto center = MPNowPlayingInfoCenter::defaultCenter();
    center->resetForTesting();
    EXPECT_EQ(center->playbackState(), MPNowPlayingPlaybackState::Unknown);
    center->playerActivityDidChange(true);
    EXPECT_EQ(center->playbackState(), MPNowPlayingPlaybackState::Playing);
    center->playerActivityDidChange(false);
    EXPECT_EQ(center->playbackState(), MPNowPlayingPlaybackState::Paused);
    center->setPlaybackState(MPNowPlayingPlaybackState::Stopped);
    center->playerActivityDidChange(true);
    EXPECT_EQ(center->playbackState(), MPNowPlayingPlaybackState::Stopped);
    center->resetForTesting();
}

}  // namespace
