// Ad videos and the application's audio session: the session is saved once, made solo for
// sound, mixable for muted videos, and given back (after a deactivation that lets other audio
// resume) when the last video stops. Checked on the session's journal of calls.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/video/audio/GADAudioSession.h"
#include "ads/video/audio/GADAudioVideoManager.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/DispatchQueue.h"

namespace {

using platform::AVAudioSession;
using Calls = std::vector<std::string>;

// These are entries of the session's journal, which keeps each call as text. Category and mode are
// set by separate calls, so one switch leaves two entries, such as kSolo and then kDefaultMode,
// and the tests compare whole lists in order.
constexpr const char* kSolo = "setCategory:AVAudioSessionCategorySoloAmbient withOptions:0";
constexpr const char* kMixable = "setCategory:AVAudioSessionCategoryAmbient withOptions:1";
constexpr const char* kDefaultMode = "setMode:AVAudioSessionModeDefault";
constexpr const char* kDeactivate = "setActive:NO withOptions:1";
// The category SetUp gives the application. At the end of an expected list, together with
// kDefaultMode, it is the restore.
constexpr const char* kPlayback = "setCategory:AVAudioSessionCategoryPlayback withOptions:0";

// Plays nothing; it lends the manager an identity and notes when it is paused and let go again.
class FakePlayer : public GADAudioVideoPlayer {
public:
    explicit FakePlayer(std::string id) : id_(std::move(id)) {}
    const std::string& playerID() const override { return id_; }
    // The block is handed the function that resumes. "resume" is noted when the manager calls that
    // function, so the pair "pause", "resume" shows that the player was not left paused. The
    // function points back at the player, which therefore has to outlive it.
    void momentarilyPauseAndExecuteBlock(std::function<void(std::function<void()>)> block) override {
        events.push_back("pause");
        block([this] { events.push_back("resume"); });
    }
    std::vector<std::string> events;

private:
    std::string id_;
};

using Method = GADAudioVideoManagerDelegate::Method;

// Hears every call, and answers only those it is told to.
class RecordingDelegate : public GADAudioVideoManagerDelegate {
public:
    explicit RecordingDelegate(std::set<Method> answers) : answers_(std::move(answers)) {}
    bool respondsTo(Method method) const override { return answers_.contains(method); }
    // Noted whether or not the method is among the answers, so a call made without asking
    // respondsTo() first would show up in `heard`.
    void audioVideoManagerWillPlayVideo(GADAudioVideoManager&) override { heard.push_back("willPlayVideo"); }
    void audioVideoManagerWillPlayAudio(GADAudioVideoManager&) override { heard.push_back("willPlayAudio"); }
    void audioVideoManagerDidStopPlayingAudio(GADAudioVideoManager&) override { heard.push_back("didStopPlayingAudio"); }
    void audioVideoManagerDidPauseAllVideo(GADAudioVideoManager&) override { heard.push_back("didPauseAllVideo"); }
    std::vector<std::string> heard;

private:
    std::set<Method> answers_;
};

const std::set<Method> kEveryMethod{Method::WillPlayVideo, Method::WillPlayAudio, Method::DidStopPlayingAudio,
                                    Method::DidPauseAllVideo};

// Each test puts videos through changes of state with change(), or calls the audio session
// directly, and then compares calls(), the part of the session's journal written since SetUp. The
// session, the settings and the SDK's own manager are shared by the whole process, so SetUp and
// TearDown bring them back to a known state, while the manager under test is made anew. The SDK's
// calls to the session run on other queues, so the journal is read after settle().
class AudioVideoManager : public ::testing::Test {
protected:
    void SetUp() override {
        session->resetForTesting();
        // A state saved by an earlier test would otherwise pass for this one's, and the restore
        // would give back the wrong set-up.
        GADAudioSession::sharedInstance()->clearCachedState();
        // The application's own set-up, as the radio player makes it.
        session->setCategory(platform::AVAudioSessionCategoryPlayback, platform::AVAudioSessionModeDefault, 0);
        session->setActive(true);
        settle();
        // Taken after settle(), so that the application's own calls above stay out of what calls()
        // returns.
        startOfTest = session->journal().size();
    }
    void TearDown() override {
        // This flag and the setting below live in shared objects. A test that changed either would
        // otherwise change the tests after it.
        GADMobileAds::sharedInstance().audioVideoManager()->setAudioSessionIsApplicationManaged(false);
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"audio_session_deactivation_enabled", true}});
        // Runs out queued session calls first; one that came after the reset would land in the
        // next test's session.
        settle();
        session->resetForTesting();
    }

    // Lets the main queue, the session's queues and what they queue in turn run out.
    static void settle() {
        // Workers may queue work on the main queue and the other way round, so one pass is not
        // enough. Each round waits for the workers and then for a block at the end of the main
        // queue, behind everything queued there before.
        for (int round = 0; round < 3; ++round) {
            platform::DispatchQueue::waitForWorkersIdle(5);
            bool drained = false;
            platform::DispatchQueue::main()->async([&] { drained = true; });
            adstest::waitUntil([&] { return drained; });
        }
    }

    // The calls made since the test began; every one of them off the main thread.
    Calls calls() {
        // The result grows over a test and does not start afresh with each call: a second calls()
        // begins with the entries of the first.
        settle();
        Calls made;
        const auto journal = session->journal();
        for (size_t i = startOfTest; i < journal.size(); ++i) {
            EXPECT_FALSE(journal[i].onMainThread) << journal[i].call;
            made.push_back(journal[i].call);
        }
        return made;
    }

    // The will-change / did-change pair a player makes around one command; true when the
    // completion ran, once, on the main queue.
    bool change(const std::shared_ptr<FakePlayer>& player, bool playing, bool muted, bool userInitiated = false) {
        int completions = 0;
        bool onMain = false;
        // The manager gets the session ready before the player acts, and the completion is the
        // sign that the player may go on. That is why the did-change call comes after the wait.
        manager->playerWillChangeState(player, playing, muted, userInitiated, platform::DispatchQueue::main(), [&] {
            ++completions;
            onMain = platform::DispatchQueue::isMainThread();
        });
        adstest::waitUntil([&] { return completions > 0; });
        manager->playerDidChangeState(player, playing, muted, userInitiated);
        // Leaves time for a second completion to show, and for the session calls that the
        // did-change sets off.
        settle();
        return completions == 1 && onMain;
    }

    // True when the call's completion ran once, without error, and no second time after.
    bool completesOnceWithoutError(const std::function<void(GADAudioSession::Completion)>& call) {
        // Counted, not just flagged: the wait ends with the first completion, and settle()
        // afterwards gives a wrong second one the time to be seen.
        int completions = 0;
        std::optional<platform::Error> seen;
        call([&](const std::optional<platform::Error>& error) {
            ++completions;
            seen = error;
        });
        adstest::waitUntil([&] { return completions > 0; });
        settle();
        return completions == 1 && !seen;
    }

    std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
    std::shared_ptr<GADAudioVideoManager> manager = GADAudioVideoManager::make();
    size_t startOfTest = 0;
};

TEST_F(AudioVideoManager, OneVideoThroughSoundMuteAndEnd) {
    // An application that speaks, and ducks other audio meanwhile.
    session->setCategory(platform::AVAudioSessionCategoryPlayback, platform::AVAudioSessionModeSpokenAudio, 2);
    settle();
    // Moves the start past the set-up just made, which replaces the one from SetUp.
    startOfTest = session->journal().size();
    auto player = std::make_shared<FakePlayer>("A");
    // Set before the first sound, because the switch to solo is when the hint is noted.
    session->setSecondaryAudioShouldBeSilencedHint(true);

    ASSERT_TRUE(change(player, true, false));
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode}));
    EXPECT_EQ(session->category(), platform::AVAudioSessionCategorySoloAmbient);

    // Muting the only video makes the session mixable and, since other audio was to be
    // silenced, pauses it for a moment while the session lets that audio resume.
    ASSERT_TRUE(change(player, true, true));
    // The deactivation follows the switch to mixable and falls within the player's pause, so the
    // player is resumed once the other audio has been let in.
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode, kMixable, kDefaultMode, kDeactivate}));
    EXPECT_EQ(player->events, (std::vector<std::string>{"pause", "resume"}));

    ASSERT_TRUE(change(player, true, false));
    ASSERT_TRUE(change(player, false, false));
    // Solo is set twice here, but the state is saved before the first time alone. Had the second
    // switch saved again, the restore would bring back the mixable set-up and not the
    // application's. The session is deactivated before category and mode are put back.
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode, kMixable, kDefaultMode, kDeactivate, kSolo, kDefaultMode,
                              kDeactivate, "setCategory:AVAudioSessionCategoryPlayback withOptions:2",
                              "setMode:AVAudioSessionModeSpokenAudio"}));
    // The application's state from before the first video.
    EXPECT_EQ(session->category(), platform::AVAudioSessionCategoryPlayback);
    EXPECT_EQ(session->mode(), platform::AVAudioSessionModeSpokenAudio);
    EXPECT_EQ(session->categoryOptions(), 2u);
    // SetUp left the session active; the restore puts back category, mode and options but does not
    // activate it again.
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(manager->playingVideoCount(), 0u);
}

TEST_F(AudioVideoManager, SessionCallsForEachRoad) {
    struct Step {
        const char* player;
        bool playing, muted, userInitiated;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Calls expected;
        std::vector<std::string> heard;  // by the delegate
        // Last in the struct with a default, so that a case names it just where the delegate is to
        // answer less.
        std::set<Method> answers = kEveryMethod;
    };
    // Each call is expected once per case, even with two videos: the delegate hears of the first
    // start and the last stop, not of each player.
    const std::vector<std::string> everything{"willPlayVideo", "willPlayAudio", "didStopPlayingAudio", "didPauseAllVideo"};
    // In the third case A's sound sets solo and B's adds nothing; muting A changes nothing while B
    // still sounds, muting B makes the session mixable, and the stop of B, the last one, gives it
    // back. In the second, the muted B never makes the session mixable because A has sound. In the
    // fourth, B's user-initiated start sets solo again, yet the end still restores playback, the
    // state saved before A.
    const std::vector<Case> cases = {
        {"muted video alone", {{"A", true, true, false}, {"A", false, true, false}},
         {kMixable, kDefaultMode, kDeactivate, kPlayback, kDefaultMode}, {"willPlayVideo", "didPauseAllVideo"}},
        {"muted video beside one with sound",
         {{"A", true, false, false}, {"B", true, true, false}, {"B", false, true, false}, {"A", false, false, false}},
         {kSolo, kDefaultMode, kDeactivate, kPlayback, kDefaultMode}, everything},
        {"two videos with sound: mixable only when both are silent",
         {{"A", true, false, false}, {"B", true, false, false}, {"A", true, true, false}, {"B", true, true, false},
          {"A", false, true, false}, {"B", false, true, false}},
         {kSolo, kDefaultMode, kMixable, kDefaultMode, kDeactivate, kPlayback, kDefaultMode}, everything},
        {"user-initiated sound switches again without saving again",
         {{"A", true, false, false}, {"B", true, false, true}, {"A", false, false, false}, {"B", false, false, true}},
         {kSolo, kDefaultMode, kSolo, kDefaultMode, kDeactivate, kPlayback, kDefaultMode}, everything},
        {"a pause with nothing saved does nothing", {{"A", false, false, false}}, {}, {}},
        {"a delegate hears only what it answers",
         {{"A", true, false, false}, {"A", false, false, false}},
         {kSolo, kDefaultMode, kDeactivate, kPlayback, kDefaultMode}, {"didPauseAllVideo"}, {Method::DidPauseAllVideo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand so that each case starts with a reset session and a new start index; the
        // test framework calls it once for the whole test.
        SetUp();
        // A new manager has no playing videos left from the case before.
        manager = GADAudioVideoManager::make();
        auto delegate = std::make_shared<RecordingDelegate>(c.answers);
        manager->setDelegate(delegate);
        std::map<std::string, std::shared_ptr<FakePlayer>> players;
        for (const Step& step : c.steps) {
            // A reference into the map: the first step for a name makes the player and later steps
            // reach the same one, so the manager sees one video change and not several.
            auto& player = players[step.player];
            if (!player) player = std::make_shared<FakePlayer>(step.player);
            EXPECT_TRUE(change(player, step.playing, step.muted, step.userInitiated));
        }
        EXPECT_EQ(calls(), c.expected);
        EXPECT_EQ(delegate->heard, c.heard);
        // Holds in the case without any session call as well, since the application's category was
        // never replaced there.
        EXPECT_EQ(session->category(), platform::AVAudioSessionCategoryPlayback);
    }
}

TEST_F(AudioVideoManager, WithoutOtherAudioSilencedMutingTheOnlyVideoDoesNotPauseIt) {
    auto player = std::make_shared<FakePlayer>("A");
    session->setSecondaryAudioShouldBeSilencedHint(false);
    ASSERT_TRUE(change(player, true, false));
    // The hint is noted only by the switch to solo: a later one changes nothing.
    session->setSecondaryAudioShouldBeSilencedHint(true);
    ASSERT_TRUE(change(player, true, true));
    // The same steps as in the first test, but without a deactivation at the end: with no audio
    // waiting to resume there is no reason to interrupt the video.
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode, kMixable, kDefaultMode}));
    EXPECT_EQ(player->events, std::vector<std::string>{});
}

TEST_F(AudioVideoManager, WithTwoVideosStillPlayingNeitherPausesForOtherAudio) {
    auto withSound = std::make_shared<FakePlayer>("A");
    auto muted = std::make_shared<FakePlayer>("B");
    session->setSecondaryAudioShouldBeSilencedHint(true);
    ASSERT_TRUE(change(withSound, true, false));
    ASSERT_TRUE(change(muted, true, true));
    // Now both videos are silent, so the session becomes mixable. The hint was set, and what
    // prevents the pause and the deactivation is the second video still playing.
    ASSERT_TRUE(change(withSound, true, true));
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode, kMixable, kDefaultMode}));
    EXPECT_EQ(withSound->events, std::vector<std::string>{});
    EXPECT_EQ(muted->events, std::vector<std::string>{});
}

TEST_F(AudioVideoManager, APlayerThatGoesAwayWhilePlayingGivesTheSessionBack) {
    auto player = std::make_shared<FakePlayer>("A");
    ASSERT_TRUE(change(player, true, false));
    // Takes the identifier, not the player, and stands in for the stop that a vanishing player
    // never reports. As A was the last video, the session is restored just as after a normal stop.
    manager->playerWillDealloc("A");
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode, kDeactivate, kPlayback, kDefaultMode}));
    EXPECT_EQ(manager->playingVideoCount(), 0u);
}

TEST_F(AudioVideoManager, WithoutDeactivationTheRestoreOnlySetsTheState) {
    // Read from the shared settings, so it holds for this manager too; TearDown turns it on again.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"audio_session_deactivation_enabled", false}});
    auto player = std::make_shared<FakePlayer>("A");
    ASSERT_TRUE(change(player, true, false));
    ASSERT_TRUE(change(player, false, false));
    // The restore without kDeactivate, which is why the session is still active below.
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode, kPlayback, kDefaultMode}));
    EXPECT_TRUE(session->isActive());
}

TEST_F(AudioVideoManager, AManagerToldTheApplicationManagesTheSessionNeverTouchesIt) {
    // The flag on this manager alone: the session's own check reads the SDK's shared manager.
    manager->setAudioSessionIsApplicationManaged(true);
    // Makes sure the shared flag is off, so that the empty journal below is due to this manager's
    // own flag.
    ASSERT_FALSE(GADMobileAds::sharedInstance().audioVideoManager()->audioSessionIsApplicationManaged());
    auto player = std::make_shared<FakePlayer>("A");
    session->setSecondaryAudioShouldBeSilencedHint(true);
    // change() is still true: the player gets its completion on the main queue and can go on,
    // although the session is left alone.
    EXPECT_TRUE(change(player, true, false));
    EXPECT_TRUE(change(player, true, true));
    EXPECT_TRUE(change(player, false, true));
    EXPECT_EQ(calls(), Calls{});
    EXPECT_EQ(player->events, std::vector<std::string>{});
    // Read after a stop, and 0 like the journal: nothing is left counted as playing.
    EXPECT_EQ(manager->playingVideoCount(), 0u);
}

TEST_F(AudioVideoManager, AnApplicationManagedSessionIsNeverTouchedButCompletionsRun) {
    // Now the shared manager's flag, the one the audio session itself consults; the calls below go
    // to the session directly and not through the fixture's manager.
    GADMobileAds::sharedInstance().audioVideoManager()->setAudioSessionIsApplicationManaged(true);
    const auto& audio = GADAudioSession::sharedInstance();
    struct Case {
        const char* name;
        std::function<void(GADAudioSession::Completion)> call;
    };
    // One call without a queue for the completion and one with the main queue, so both ways of
    // delivering it are covered.
    const Case cases[] = {
        {"solo", [&](auto done) { audio->setMixable(false, nullptr, std::move(done)); }},
        {"mixable", [&](auto done) { audio->setMixable(true, platform::DispatchQueue::main(), std::move(done)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(completesOnceWithoutError(c.call));
    }
    EXPECT_EQ(calls(), Calls{});
}

TEST_F(AudioVideoManager, SetMixableCompletesOnceWithoutError) {
    // The system refuses nothing the SDK asks for; the completion still runs once without error.
    EXPECT_TRUE(completesOnceWithoutError(
        [](auto done) { GADAudioSession::sharedInstance()->setMixable(false, nullptr, std::move(done)); }));
    // No manager takes part here. SetUp cleared the saved state, so the playback category that
    // comes back must have been saved by setMixable() itself.
    GADAudioSession::sharedInstance()->restoreState();
    EXPECT_EQ(calls(), (Calls{kSolo, kDefaultMode, kDeactivate, kPlayback, kDefaultMode}));
}

}  // namespace
