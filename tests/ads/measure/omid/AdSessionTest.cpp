// Sessions and their registry: the commands of each lifecycle step in order, the registry's
// active state and what it starts, the main ad view handed between sessions, friendly
// obstructions with their checks, error messages to the scripts and the activity monitor.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "InfoPlistScope.h"
#include "OMIDTestSupport.h"
#include "ads/measure/omid/GADOMIDActivityMonitor.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDAdSessionStatePublisher.h"
#include "ads/measure/omid/GADOMIDError.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/measure/omid/GADOMIDStateWatcher.h"
#include "ads/measure/omid/GADOMIDTreeWalker.h"
#include "platform/ui/kit/UIView.h"
#include "platform/util/UUID.h"

namespace {

using omidtest::callNames;
using omidtest::calls;
using omidtest::recordingSession;
using Names = std::vector<std::string>;

// Checks sessions, their registry and the helpers around them by recording what reaches each
// session's scripts and comparing it as text. Most tests take sessions from the fixture, change
// the scene state, post notifications or move the test clock, and look at the registry and tree
// walker of the shared SDK. A session goes one way, from made to started to finished, and what is
// asked of it after finish is ignored or refused. The state publisher is also tested without a
// session, on a recorder that keeps the raw statements. Since the SDK is shared, sessions are
// finished in TearDown.
class AdSession : public omidtest::ForegroundApplication {
protected:
    void TearDown() override {
        // A session left started would keep the shared registry active, and with it the tree
        // walker, into the next test.
        for (auto& session : sessions_) session->finish();
        ForegroundApplication::TearDown();
    }
    std::shared_ptr<GADOMIDAdSession> session(const std::string& identifier) {
        // The copy kept here holds the session to the end of the test; the test of weak holding
        // calls recordingSession itself for that reason.
        sessions_.push_back(recordingSession(identifier));
        return sessions_.back();
    }
    std::shared_ptr<GADOMIDAdSessionRegistry> registry() { return GADOMIDSDK::sharedInstance()->adSessionRegistry(); }

    std::vector<std::shared_ptr<GADOMIDAdSession>> sessions_;
};

TEST_F(AdSession, InitComesFirstThenTheStartCommandsThenFinish) {
    auto s = session("S1");
    // init goes out when the session is made, before any start. The two adjacent literals form one
    // string, split in the middle of the call's text.
    EXPECT_EQ(calls(s), (Names{R"(init({"creativeType":"htmlDisplay","impressionOwner":"native","impressionType":)"
                               R"("beginToRender","isolateVerificationScripts":false,"mediaEventsOwner":"native"},"S1"))"}));
    s->start();
    // The repeated start sends nothing: each start command appears once in the list below.
    s->start();
    EXPECT_EQ(callNames(s), (Names{"init", "setLastActivity", "setDeviceVolume", "startSession", "setState"}));
    const auto started = calls(s);
    // Index 0 is init, so the start commands are at 1 to 4 and the state comes last.
    EXPECT_EQ(started[4], R"(setState("foregrounded","S1"))");
    EXPECT_EQ(started[2], R"(setDeviceVolume(1,"S1"))");
    // rfind with position 0 can match only at the beginning, so this is a prefix test. The rest of
    // the arguments differs from run to run.
    EXPECT_EQ(started[3].rfind(R"(startSession("S1",{"adSessionType":"native",)", 0), 0u) << started[3];
    s->finish();
    s->finish();
    // A finished session cannot be started again; finishSession stays the last call.
    s->start();
    EXPECT_EQ(callNames(s),
              (Names{"init", "setLastActivity", "setDeviceVolume", "startSession", "setState", "finishSession"}));
    EXPECT_EQ(calls(s).back(), R"(finishSession("S1"))");
}

TEST_F(AdSession, FinishingSilencesTheScriptTimersOfANativeSession) {
    auto s = session("S1");
    // Fetched while the session runs and used again after finish, to read the counter the script
    // left behind.
    const auto executor = omidtest::executorOf(s);
    omidtest::evaluate(executor, "var ticks = 0; omidNative.setInterval(function() { ticks++; }, 10);");
    // 11 ms covers one period of 10 ms but not two, so the count is exactly 1.
    clock_->advance(0.011);
    // Shows that the timer does run; without this, an unchanged count after finish would say
    // nothing.
    ASSERT_EQ(omidtest::evaluate(executor, "ticks"), "1");
    s->finish();
    // Ten periods long, so a timer still alive would raise the count.
    clock_->advance(0.1);
    EXPECT_EQ(omidtest::evaluate(executor, "ticks"), "1");
}

// The lock notices, as the application posts them, reach every started session, repeats included.
TEST_F(AdSession, LockNoticesReachEveryStartedSessionEvenWhenRepeated) {
    auto first = session("S1");
    auto second = session("S2");
    auto unstarted = session("S3");
    first->start();
    second->start();
    // Marks the end of the start commands; only calls from this index on are compared.
    const size_t before = calls(first).size();
    auto application = platform::UIApplication::sharedApplication();
    const auto center = platform::NotificationCenter::defaultCenter();
    // Posted twice on purpose: the notice is passed on without comparing it with the last state,
    // so two locked calls are expected.
    center->post(platform::UIApplicationProtectedDataWillBecomeUnavailable, *application);
    center->post(platform::UIApplicationProtectedDataWillBecomeUnavailable, *application);
    center->post(platform::UIApplicationProtectedDataDidBecomeAvailable, *application);
    const auto received = calls(first);
    EXPECT_EQ(Names(received.begin() + before, received.end()),
              (Names{R"(setDeviceLockState("locked"))", R"(setDeviceLockState("locked"))",
                     R"(setDeviceLockState("unlocked"))"}));
    // setDeviceLockState carries no session identifier, so both sessions receive the same text.
    EXPECT_EQ(calls(second).back(), R"(setDeviceLockState("unlocked"))");
    EXPECT_EQ(callNames(unstarted), (Names{"init"}));
}

// A walk that began before the main ad view was set (or in that instant) has a stale view.
TEST_F(AdSession, SettingTheAdViewDropsViewStatesTakenBeforeIt) {
    auto s = session("S1");
    auto publisher = s->statePublisher();
    // Moves the clock on from the session's creation, so that set - 0.5 lies after it and the
    // refusal below can come only from setting the view.
    clock_->advance(1);
    // Read just before the view is set. The test relies on the clock standing still between the
    // two lines, so this is also the time the view is set.
    const platform::TimeInterval set = platform::Clock::current().now();
    s->setMainAdView(std::make_shared<platform::UIView>());
    EXPECT_FALSE(publisher->publishNativeViewState("{}", set - 0.5));
    // An equal time is refused as well: a walk has to begin strictly later, as the one at 0.001 s
    // after does.
    EXPECT_FALSE(publisher->publishNativeViewState("{}", set));
    EXPECT_TRUE(publisher->publishNativeViewState("{}", set + 0.001));
    EXPECT_EQ(calls(s).back(), R"(setNativeViewHierarchy({},"S1"))");
}

// Keeps each statement as it was written, before any script parses it.
class StatementRecorder : public GADOMIDCommandPublisher {
public:
    // Nothing parses the text here, so the written form stays visible: a volume of 1 is kept as
    // 1.00, while the calls recorded for a session show it as 1.
    void publishCommand(const std::string& statement) override { statements.push_back(statement); }
    std::vector<std::string> statements;
};

TEST(AdSessionStatePublisher, TheDeviceVolumeIsWrittenWithTwoDecimals) {
    struct Case {
        double volume;
        const char* text;
    };
    // The last two rows show rounding rather than cutting: 0.333 goes down to 0.33 and 0.666 goes
    // up to 0.67.
    const Case cases[] = {{0.5, "0.50"}, {1, "1.00"}, {0, "0.00"}, {0.75, "0.75"}, {0.333, "0.33"}, {0.666, "0.67"}};
    auto recorder = std::make_shared<StatementRecorder>();
    GADOMIDAdSessionStatePublisher publisher(recorder, "S1");
    for (const Case& c : cases) publisher.publishDeviceVolume(c.volume);
    // One statement per volume has to exist before the loop indexes them.
    ASSERT_EQ(recorder->statements.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The statement tests omidBridge first, so it does nothing, rather than throw, in a
        // context where no script has defined it.
        EXPECT_EQ(recorder->statements[i],
                  std::string("(function(){if(this.omidBridge!==undefined){this.omidBridge.setDeviceVolume(") + cases[i].text +
                      ",'S1')}})()");
    }
}

TEST(AdSessionStatePublisher, AViewStateThatIsNotJSONBecomesAnErrorCommand) {
    auto recorder = std::make_shared<StatementRecorder>();
    GADOMIDAdSessionStatePublisher publisher(recorder, "S1");
    // No value stands for a view state that could not be written. The answer is still true,
    // because a command, the error, was published. The time lies one second ahead so that the
    // check of the walk's date cannot refuse it.
    EXPECT_TRUE(publisher.publishNativeViewState(std::nullopt, platform::Clock::current().now() + 1));
    EXPECT_EQ(recorder->statements,
              (Names{"(function(){if(this.omidBridge!==undefined){this.omidBridge.error('generic',"
                     "'Bad view hierarchy data for GADOMID geometry event','S1')}})()"}));
}

TEST_F(AdSession, ActivatingAgainInstallsNothingTwice) {
    // Each call reports success, the repeated one too, while the registry is left with one
    // observer, the SDK itself.
    EXPECT_TRUE(GADOMIDSDK::sharedInstance()->activate());
    EXPECT_TRUE(GADOMIDSDK::sharedInstance()->activate());
    // An assertion that stops the test, since front on an empty vector is undefined.
    ASSERT_EQ(registry()->observers().size(), 1u);
    EXPECT_EQ(registry()->observers().front(), GADOMIDSDK::sharedInstance());
    EXPECT_EQ(GADOMIDSDK::versionString(), "1.5.2-zivire_20241009");
}

TEST_F(AdSession, FinishBeforeStartIsSentAndLeavesTheRegistryInactive) {
    auto s = session("S1");
    // Finishing does not need a start, and it does not make up for one: no start command appears
    // between init and finishSession.
    s->finish();
    EXPECT_EQ(callNames(s), (Names{"init", "finishSession"}));
    EXPECT_FALSE(registry()->isActive());
    EXPECT_TRUE(registry()->activeAdSessions().empty());
}

TEST_F(AdSession, TheRegistryStaysActiveUntilTheLastStartedSessionFinishes) {
    auto walker = GADOMIDSDK::sharedInstance()->treeWalker();
    auto first = session("S1");
    auto second = session("S2");
    // Making sessions is not enough to set the walk going; it takes a started one.
    EXPECT_FALSE(walker->isRunning());
    first->start();
    second->start();
    EXPECT_TRUE(registry()->isActive());
    EXPECT_TRUE(walker->isRunning()) << "the application is active";
    // The vectors are compared element by element, so the order counts: first was made and started
    // before second.
    EXPECT_EQ(registry()->activeAdSessions(), (std::vector<std::shared_ptr<GADOMIDAdSession>>{first, second}));
    // One of two started sessions ends, which changes neither the registry nor the walk.
    first->finish();
    EXPECT_TRUE(registry()->isActive());
    EXPECT_TRUE(walker->isRunning());
    second->finish();
    EXPECT_FALSE(registry()->isActive());
    EXPECT_FALSE(walker->isRunning());
}

TEST_F(AdSession, ASessionStartedWhileTheApplicationIsInactiveWalksOnceItIsActive) {
    auto walker = GADOMIDSDK::sharedInstance()->treeWalker();
    // Set before the start, so the registry becomes active while the application is not.
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    auto s = session("S1");
    s->start();
    EXPECT_TRUE(registry()->isActive());
    // The walk needs both an active registry and an active application; here only the first holds.
    EXPECT_FALSE(walker->isRunning());
    // Its ad is in no window yet: it hears the application's own state.
    EXPECT_EQ(calls(s).back(), R"(setState("backgrounded","S1"))");
    // Nothing is started again: the change of the scene alone sets the walk going.
    setSceneState(platform::UISceneActivationState::ForegroundActive);
    EXPECT_TRUE(walker->isRunning());
}

// In an application of several scenes, an ad in no window has no scene to take the state of.
TEST_F(AdSession, ASessionWhoseAdIsInNoSceneHearsTheApplicationsState) {
    platform::testing::InfoPlistScope info(R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})");
    // A second scene, in the background beside the fixture's inactive one, so the application has
    // no single scene to speak for it.
    auto other = platform::UIWindowScene::make();
    other->setActivationState(platform::UISceneActivationState::Background);
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    auto s = session("S1");
    s->setMainAdView(platform::UIView::make(platform::CGRect{{0, 0}, {320, 50}}));
    s->start();
    // An application that is inactive, though still in the foreground, is reported as
    // backgrounded.
    EXPECT_EQ(calls(s).back(), R"(setState("backgrounded","S1"))");
}

TEST_F(AdSession, TheWalkPausesWhileTheApplicationIsInactive) {
    auto walker = GADOMIDSDK::sharedInstance()->treeWalker();
    auto s = session("S1");
    s->start();
    ASSERT_TRUE(walker->isRunning());
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    EXPECT_FALSE(walker->isRunning());
    // The same state once more adds no call: the list below has a single backgrounded between two
    // foregrounded.
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    setSceneState(platform::UISceneActivationState::ForegroundActive);
    EXPECT_TRUE(walker->isRunning());
    std::vector<std::string> states;
    // The other commands of the session are skipped; only calls beginning with setState are
    // compared.
    for (const std::string& call : calls(s))
        if (call.rfind("setState", 0) == 0) states.push_back(call);
    EXPECT_EQ(states, (Names{R"(setState("foregrounded","S1"))", R"(setState("backgrounded","S1"))",
                             R"(setState("foregrounded","S1"))"}));
}

// Keeps each notice in order, so a step can show that the delegate heard nothing as well as what
// it heard.
class RecordingWatcherDelegate : public GADOMIDStateWatcherDelegate {
public:
    void appDidBecomeActive() override { told.push_back("active"); }
    void appDidResignActive() override { told.push_back("inactive"); }
    Names told;
};

TEST_F(AdSession, AContainerWithoutARecordedStateCountsAsForegrounded) {
    auto s = session("S1");
    s->start();
    // A watcher of its own, never started, has recorded no container yet.
    auto watcher = std::make_shared<GADOMIDStateWatcher>(registry());
    auto delegate = std::make_shared<RecordingWatcherDelegate>();
    watcher->setDelegate(delegate);
    // One step of a sequence on the same watcher: what a step yields depends on the state recorded
    // by the steps before it.
    struct Step {
        GADOMIDAppState state;
        Names heard;  // by the session's scripts
        Names told;   // to the delegate; the application stays active throughout
    };
    // The first step matches the state assumed for an unrecorded container, so nobody hears of it.
    // Backgrounded differs and is sent once, and its repeat is silent. In both changes the
    // delegate is told active, because it hears of the application's own state and not of the one
    // passed in.
    const Step steps[] = {
        {GADOMIDAppState::Foregrounded, {}, {}},
        {GADOMIDAppState::Foregrounded, {}, {}},
        {GADOMIDAppState::Backgrounded, {R"(setState("backgrounded","S1"))"}, {"active"}},
        {GADOMIDAppState::Backgrounded, {}, {}},
        {GADOMIDAppState::Foregrounded, {R"(setState("foregrounded","S1"))"}, {"active"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Both records are cut at the beginning of a step: calls by index, the delegate's list by
        // clearing it.
        const size_t before = calls(s).size();
        delegate->told.clear();
        watcher->updateWithAppState(steps[i].state, platform::UIApplication::sharedApplication());
        const auto received = calls(s);
        EXPECT_EQ(Names(received.begin() + before, received.end()), steps[i].heard);
        EXPECT_EQ(delegate->told, steps[i].told);
    }
}

TEST_F(AdSession, SessionsAreHeldWeaklyUntilStarted) {
    std::weak_ptr<GADOMIDAdSession> weak;
    {
        // Made without the fixture's session(), whose list would hold it strongly. The registry
        // lists it even though it has not started.
        auto s = recordingSession("S1");
        weak = s;
        EXPECT_EQ(registry()->adSessions().back(), s);
    }
    EXPECT_TRUE(weak.expired());
    // Each entry is dereferenced, so the list may not hold a null in place of the session that is
    // gone.
    for (const auto& s : registry()->adSessions()) EXPECT_NE(s->identifier(), "S1");
}

TEST_F(AdSession, TheNewestRegistrationOfAViewWins) {
    auto view = std::make_shared<platform::UIView>();
    auto other = std::make_shared<platform::UIView>();
    auto older = session("S1");
    auto newer = session("S2");
    auto third = session("S3");
    older->setMainAdView(view);
    third->setMainAdView(other);
    // Giving the view to newer takes it from older, while third, which has another view, keeps its
    // own.
    newer->setMainAdView(view);
    EXPECT_EQ(older->mainAdView(), nullptr);
    EXPECT_EQ(newer->mainAdView(), view);
    newer->setMainAdView(nullptr);
    EXPECT_EQ(newer->mainAdView(), nullptr);
    EXPECT_EQ(third->mainAdView(), other) << "clearing one's own view affects no one else";
    newer->finish();
    newer->setMainAdView(view);
    EXPECT_EQ(newer->mainAdView(), nullptr) << "ignored once finished";
}

TEST_F(AdSession, FriendlyObstructionReasonsAndViews) {
    auto s = session("S1");
    const std::string fifty(50, 'a');
    struct Case {
        const char* name;
        std::optional<std::string> reason;
        int64_t error;  // 0: added
    };
    // A reason may be absent, but one that is given has to be 1 to 50 characters long: fifty pass,
    // and one more gives 1512. Letters, digits and spaces pass. The accented letter, two bytes in
    // UTF-8, is refused, so being a letter is not enough.
    const Case cases[] = {
        {"no reason", std::nullopt, 0},
        {"letters digits spaces", "Close button 2", 0},
        {"fifty characters", fifty, 0},
        {"fifty one characters", fifty + "b", 1512},
        {"empty", "", 1512},
        {"hyphen", "close-button", 1512},
        {"full stop", "Close.", 1512},
        {"accented letter", "ferm\xC3\xA9", 1512},
        {"line feed", "a\nb", 1512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each row, because a repeated view is refused whatever its reason.
        auto view = std::make_shared<platform::UIView>();
        // A new error for each row too; its code stays 0 when the view is added, which is what the
        // rows with 0 compare.
        platform::Error error;
        const bool added = s->addFriendlyObstruction(view, GADOMIDFriendlyObstructionPurpose::CloseAd, c.reason, &error);
        EXPECT_EQ(added, c.error == 0);
        EXPECT_EQ(error.code(), c.error);
        if (c.error) EXPECT_EQ(error.localizedDescription(), "Friendly obstruction has improperly formatted detailed reason.");
    }
    // Three rows have error 0, and the refused ones leave no entry. Index 1 is the second accepted
    // row. The test no longer holds the views of the loop, yet the class name can still be read.
    EXPECT_EQ(s->friendlyObstructions().size(), 3u);
    EXPECT_EQ(s->friendlyObstructions()[1]->obstructionViewClass(), "UIView");
    EXPECT_EQ(s->friendlyObstructions()[1]->detailedReason(), "Close button 2");

    // A missing view has its own code, 1511, apart from the 1512 for a bad reason.
    platform::Error nilView;
    EXPECT_FALSE(s->addFriendlyObstruction(nullptr, GADOMIDFriendlyObstructionPurpose::Other, std::nullopt, &nilView));
    EXPECT_EQ(nilView.code(), 1511);
    EXPECT_EQ(nilView.localizedDescription(), "Friendly obstruction can not be nil.");
}

TEST(FriendlyObstruction, PurposesAsTheWalkWritesThem) {
    const char* const purposes[] = {"MEDIA_CONTROLS", "CLOSE_AD", "NOT_VISIBLE", "OTHER"};
    // The index is cast to the enum, so the order of the table fixes the values: 0 is
    // MEDIA_CONTROLS, 3 is OTHER. The value after the last gives null.
    for (unsigned i = 0; i < std::size(purposes); ++i)
        EXPECT_STREQ(GADOMIDFriendlyObstructionPurposeString(static_cast<GADOMIDFriendlyObstructionPurpose>(i)), purposes[i]);
    EXPECT_EQ(GADOMIDFriendlyObstructionPurposeString(static_cast<GADOMIDFriendlyObstructionPurpose>(4)), nullptr);
}

TEST_F(AdSession, FriendlyObstructionsOnceEachOnTheMainThreadUntilFinished) {
    auto s = session("S1");
    auto view = std::make_shared<platform::UIView>();
    platform::Error error;
    EXPECT_TRUE(s->addFriendlyObstruction(view, GADOMIDFriendlyObstructionPurpose::MediaControls, std::nullopt, &error));
    // The view decides what counts as a repeat: another purpose and another reason do not help.
    EXPECT_FALSE(s->addFriendlyObstruction(view, GADOMIDFriendlyObstructionPurpose::Other, "again", &error));
    EXPECT_EQ(error.code(), 0) << "a repeated view is refused without an error";

    std::atomic<bool> done = false;
    platform::Error offMain;
    // Starts as true, so that only the answer of the call can make it false.
    bool addedOffMain = true;
    // A view not yet added, so the refusal below cannot be the one for repeats.
    auto background = std::make_shared<platform::UIView>();
    platform::DispatchQueue::global()->async([&] {
        addedOffMain = s->addFriendlyObstruction(background, GADOMIDFriendlyObstructionPurpose::Other, std::nullopt, &offMain);
        // Set last: once the waiting thread sees the atomic flag, the answer and the error written
        // before it are visible too.
        done = true;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    EXPECT_FALSE(addedOffMain);
    EXPECT_EQ(offMain.code(), 1516);
    EXPECT_EQ(offMain.localizedDescription(), "OM SDK methods must be called on main thread");

    s->removeFriendlyObstruction(view);
    EXPECT_TRUE(s->friendlyObstructions().empty());
    // Removing the view makes it acceptable again. The error pointer may be null.
    EXPECT_TRUE(s->addFriendlyObstruction(view, GADOMIDFriendlyObstructionPurpose::Other, std::nullopt, nullptr));
    s->finish();
    platform::Error afterFinish;
    // Refused after finish with the code still 0, so a caller has to look at the returned value,
    // not at the error.
    EXPECT_FALSE(s->addFriendlyObstruction(background, GADOMIDFriendlyObstructionPurpose::Other, std::nullopt, &afterFinish));
    EXPECT_EQ(afterFinish.code(), 0);
    // The one entry left is the view added just before finish; removing is ignored from then on,
    // as adding is.
    s->removeAllFriendlyObstructions();
    EXPECT_EQ(s->friendlyObstructions().size(), 1u) << "ignored once finished";
}

TEST_F(AdSession, ErrorMessagesReachTheScriptsEscapedWhileTheSessionLasts) {
    auto s = session("S1");
    // The statements put text between single quotes, so an apostrophe, a line feed or a backslash
    // left as it is would break them. The recorded call shows that the scripts receive the message
    // unchanged.
    s->logError(GADOMIDErrorType::Generic, "it's \"bad\"\nline\\two");
    // An empty message sends nothing: the list below has a single video error, the stalled one.
    s->logError(GADOMIDErrorType::Video, "");
    s->logError(GADOMIDErrorType::Video, "stalled");
    s->finish();
    s->logError(GADOMIDErrorType::Generic, "too late");
    // The first entry is the init call taken from the result itself, so only the entries after it
    // are really compared.
    EXPECT_EQ(calls(s), (Names{calls(s)[0], R"(error("generic","it's \"bad\"\nline\\two","S1"))",
                               R"(error("video","stalled","S1"))", R"(finishSession("S1"))"}));
}

TEST_F(AdSession, MakingASessionNeedsAContext) {
    auto made = GADOMIDAdSession::make(omidtest::nativeDisplayConfiguration(), nullptr);
    // Stops the test if a session was made after all, as the lines below read the error.
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code(), 1506);
    EXPECT_EQ(made.error().localizedDescription(), "Context can not be nil.");
}

TEST_F(AdSession, IdentifiersAreFreshUpperCaseUUIDs) {
    auto context = GADOMIDAdSessionContext::makeNative(
        GADOMIDPartner::make("Zivire", "12.1.0"), std::nullopt,
        {GADOMIDVerificationScriptResource::make(adstest::serverURL("/status/204"))}, std::nullopt, std::nullopt);
    // Made directly, because recordingSession is given its identifier by the test. Both use the
    // same context and still get different identifiers.
    auto first = GADOMIDAdSession::make(omidtest::nativeDisplayConfiguration(), context.value());
    auto second = GADOMIDAdSession::make(omidtest::nativeDisplayConfiguration(), context.value());
    ASSERT_TRUE(first.ok() && second.ok());
    // Parsing the identifier and writing it out again gives the standard form, so equality shows
    // both that it is a UUID and that its letters are upper case.
    auto parsed = platform::UUID::fromString((*first)->identifier());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->UUIDString(), (*first)->identifier());
    EXPECT_NE((*first)->identifier(), (*second)->identifier());
}

// A clock that stands still until the test assigns now, which lets it repeat a date or go back.
class SteppedClock : public GADOMIDClockProtocol {
public:
    platform::TimeInterval date() const override { return now; }
    // The quarter of a second is exact in a double, so the recorded date can be compared with
    // equality.
    platform::TimeInterval now = 1700000000.25;
};

TEST_F(AdSession, ActivityIsPublishedOnlyWhenItsDateAdvances) {
    auto s = session("S1");
    s->start();
    auto clock = std::make_shared<SteppedClock>();
    auto monitor = std::make_shared<GADOMIDActivityMonitor>(registry(), clock);
    monitor->updateActivity();
    EXPECT_EQ(monitor->lastActivityDate(), 1700000000.25) << "recorded, not published before start";
    monitor->start();
    // The date is the one recorded before start, so nothing is published.
    monitor->updateActivity();
    // In milliseconds this is 1700000001999.9, and the fraction is cut off, not rounded: the
    // timestamp becomes 1700000001999. The second update at this date publishes nothing.
    clock->now = 1700000001.9999;
    monitor->updateActivity();
    monitor->updateActivity();
    // An earlier date is not published either; it has to move forward.
    clock->now = 1600000000;
    monitor->updateActivity();
    const auto received = calls(s);
    // init and the four start commands make five, so exactly one of the updates was published.
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received.back(), R"(setLastActivity({"timestamp":1700000001999}))");

    // Once started, the application becoming active is itself an activity.
    clock->now = 1700000002.5;
    platform::NotificationCenter::defaultCenter()->post(platform::UIApplicationDidBecomeActiveNotification,
                                                        *platform::UIApplication::sharedApplication());
    const auto afterActive = calls(s);
    // Searched for among the calls after the first six rather than taken as the last one, since
    // the same notice may lead to other calls. 1700000002.5 becomes 1700000002500.
    EXPECT_NE(std::find(afterActive.begin() + received.size(), afterActive.end(),
                        R"(setLastActivity({"timestamp":1700000002500}))"),
              afterActive.end());
}

TEST(OMIDErrors, CodesAndMessages) {
    struct Case {
        GADOMIDErrorCode code;
        int64_t number;
        const char* message;
    };
    // Ties each name to its number and its exact text, full stops included: the messages for 1514
    // and 1516 end without one.
    const Case cases[] = {
        {GADOMIDErrorCode::NotActivated, 2, "OM SDK has not been activated."},
        {GADOMIDErrorCode::EmptyScript, 1501, "Script can not be empty."},
        {GADOMIDErrorCode::ImpressionOwnerNone, 1502, "Impression owner can not be none."},
        {GADOMIDErrorCode::ImpressionOwnerNotNative, 1503, "Impression owner should be NATIVE."},
        {GADOMIDErrorCode::MediaEventsOwnerNotNative, 1504, "Media events owner should be NATIVE."},
        {GADOMIDErrorCode::EventFilterRefused, 1505, "Event filter does not accept."},
        {GADOMIDErrorCode::NilContext, 1506, "Context can not be nil."},
        {GADOMIDErrorCode::NilAdSession, 1507, "Ad session can not be nil."},
        {GADOMIDErrorCode::NilWebView, 1508, "Web view can not be nil."},
        {GADOMIDErrorCode::NilPartner, 1509, "Partner can not be nil."},
        {GADOMIDErrorCode::EmptyResources, 1510, "Resources can not be empty."},
        {GADOMIDErrorCode::NilFriendlyObstruction, 1511, "Friendly obstruction can not be nil."},
        {GADOMIDErrorCode::BadObstructionReason, 1512, "Friendly obstruction has improperly formatted detailed reason."},
        {GADOMIDErrorCode::InvalidCreativeType, 1513, "CreativeType is invalid."},
        {GADOMIDErrorCode::InvalidImpressionType, 1514, "ImpressionType is invalid"},
        {GADOMIDErrorCode::DefinedByJavaScriptNeedsJavaScriptOwner, 1515,
         "CreativeType/ImpressionType that is DefinedByJavascript must have a JavaScript impressionOwner."},
        {GADOMIDErrorCode::OffMainThread, 1516, "OM SDK methods must be called on main thread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const platform::Error error = GADOMIDError::make(c.code);
        EXPECT_EQ(error.domain(), "com.omid.library");
        EXPECT_EQ(error.code(), c.number);
        EXPECT_EQ(error.localizedDescription(), c.message);
        EXPECT_EQ(error.userInfo().size(), 1u);
    }
    // The length passed in, 300, appears in the message beside the limit of 256.
    EXPECT_EQ(GADOMIDError::customReferenceTooLong(300).localizedDescription(),
              "The supplied customReferenceIdentifier is 300 characters which exceeds the 256 limit.");
    // Callers may pass no error object, as several tests above do, so set has to accept a null
    // pointer.
    platform::Error* none = nullptr;
    GADOMIDError::set(none, GADOMIDErrorCode::NilPartner);  // no out-parameter: nothing to fill
}

}  // namespace
