// The view-tree walk and its publication: z order and transparency while walking, the nodes of
// ads that are not visible, shared friendly obstructions, and states sent only when they change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InfoPlistScope.h"
#include "OMIDTestSupport.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/measure/omid/GADOMIDTreeWalker.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::CGRect;
using platform::UIView;
using platform::Value;

// The system's own windows over the application's, known by their class names.
class UITextEffectsWindow : public platform::UIWindow {};
class UIRemoteKeyboardWindow : public platform::UIWindow {};
// A window class whose name is not one of the system's two above. It is built and shown like them
// in the keyboard test, so any difference in the count of window nodes comes from the class alone.
class ToolbarWindow : public platform::UIWindow {};

// Gives each test one window in scene_ that holds a container, which holds an ad view. A test
// makes its sessions with session(), starts them together with startAll(), and moves the virtual
// clock with nextWalk() to get further walks. Recorded script calls are read back through
// viewStates() and waitForStates().
class ViewTreeWalk : public omidtest::ForegroundApplication {
protected:
    void SetUp() override {
        ForegroundApplication::SetUp();
        window_ = platform::UIWindow::makeWithWindowScene(scene_);
        window_->setRootViewController(platform::UIViewController::make());
        window_->makeKeyAndVisible();
        // Origins add up on the way down: the container at (0,100) and the ad at (10,20) within it
        // put the ad at (10,120) on the screen, which is what the nodes report.
        container_ = UIView::make(CGRect{{0, 100}, {390, 400}});
        window_->addSubview(container_);
        adView_ = UIView::make(CGRect{{10, 20}, {320, 50}});
        container_->addSubview(adView_);
    }
    void TearDown() override {
        // Sessions finish while the window and the scene are still in place. A session made
        // without session() is not in this list, so it is neither started by startAll() nor
        // finished here.
        for (auto& session : sessions_) session->finish();
        window_->setHidden(true);
        ForegroundApplication::TearDown();
    }
    // Sets the ad view at once and remembers the session. The order of these calls is the order in
    // which startAll() starts the sessions, which decides which one is alone in the first walk. A
    // null adView is allowed and stands for a session without an ad view.
    std::shared_ptr<GADOMIDAdSession> session(const std::string& identifier, const std::shared_ptr<UIView>& adView) {
        auto s = omidtest::recordingSession(identifier);
        s->setMainAdView(adView);
        sessions_.push_back(s);
        return s;
    }
    // Starts the sessions a moment after their ad views were set, so that the first walk counts;
    // the first start walks at once, with only that session running.
    void startAll() {
        // Has to come before the starts. The state of a walk in the same instant as
        // setMainAdView() is not sent, so without this step the tests would be one state short.
        clock_->advance(0.01);
        for (auto& s : sessions_) s->start();
    }
    // One more walk, with every session running: the walk repeats five times a second.
    void nextWalk() { clock_->advance(0.2); }
    // The view states the session received so far, parsed.
    std::vector<Value> viewStates(const std::shared_ptr<GADOMIDAdSession>& s) {
        // Returns every hierarchy received since the session was made, oldest first. Tests
        // therefore compare total counts, not what is new since the last look.
        std::vector<Value> states;
        const std::string prefix = "setNativeViewHierarchy(";
        for (const std::string& call : omidtest::calls(s)) {
            if (call.rfind(prefix, 0) != 0) continue;
            // The JSON holds this same pair of characters between its own keys, so the search runs
            // from the end, where the pair separates the state from the session identifier. From
            // setNativeViewHierarchy({"x":0,"y":0},"S1") this leaves {"x":0,"y":0}.
            const size_t end = call.rfind(",\"");
            states.push_back(Value::fromJSON(call.substr(prefix.size(), end - prefix.size())).value());
        }
        return states;
    }
    std::vector<Value> waitForStates(const std::shared_ptr<GADOMIDAdSession>& s, size_t count) {
        std::vector<Value> states;
        // The condition stores each reading, so the list returned is the very one that met the
        // count. It may hold more than count states, which is why tests that allow no extra one
        // check the size themselves. A timeout records a failure without ending the test and
        // returns what has arrived.
        EXPECT_TRUE(adstest::waitUntil([&] { return (states = viewStates(s)).size() >= count; }));
        return states;
    }
    // Returns a reference into node, so the parsed state must outlive it: tests keep the state in
    // a local before going down. The node must have childViews, as a leaf has no such key and
    // find() then gives null.
    static const Value& child(const Value& node, size_t index) { return (*node.find("childViews")->asArray())[index]; }
    // Siblings are told apart by their x on the screen, so the tests give each view an x of its
    // own and compare the whole list, which checks order and absence at once.
    static std::vector<double> childXs(const Value& node) {
        std::vector<double> xs;
        for (const Value& c : *node.find("childViews")->asArray()) xs.push_back(c.find("x")->doubleValue());
        return xs;
    }

    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<UIView> container_;
    std::shared_ptr<UIView> adView_;
    std::vector<std::shared_ptr<GADOMIDAdSession>> sessions_;
};

TEST_F(ViewTreeWalk, SiblingsAreWalkedInZOrderAfterTheAd) {
    adView_->layer()->setZPosition(-2);
    // The sibling at index i gets x = i + 1, so z 5 belongs to x 3 and z -1 to x 5. The three at z
    // 0 show that equal z keeps subview order.
    const double zs[] = {0, 0, 5, 0, -1};
    for (int i = 0; i < 5; ++i) {
        auto sibling = UIView::make(CGRect{{double(i + 1), 0}, {10, 10}});
        sibling->layer()->setZPosition(zs[i]);
        container_->addSubview(sibling);
    }
    // Below a view that holds no ad, children keep their subview order whatever their z.
    auto first = container_->subviews()[1];
    // Sorted by z these two would come out as 201, 101. The expected order is 101, 201: the
    // parent's x of 1 plus 100 and 200.
    const double childZs[] = {3, 0};
    for (int i = 0; i < 2; ++i) {
        auto grandchild = UIView::make(CGRect{{100.0 * (i + 1), 0}, {5, 5}});
        grandchild->layer()->setZPosition(childZs[i]);
        first->addSubview(grandchild);
    }
    // Set on the container alone, so that a true on its node and a false on the ad's node show
    // that the flag is not handed down.
    container_->setClipsToBounds(true);
    auto s = session("S1", adView_);
    startAll();
    const Value state = waitForStates(s, 1).front();
    const Value& window = child(state, 0);
    const Value& container = child(window, 0);
    EXPECT_TRUE(container.find("clipsToBounds")->boolValue()) << "the view's own flag";
    EXPECT_FALSE(child(container, 0).find("clipsToBounds")->boolValue());
    const CGRect screen = platform::UIScreen::mainScreen()->bounds();
    // Without this, a screen of zero size would let the two comparisons below pass on zeros.
    ASSERT_GT(screen.size.width * screen.size.height, 0);
    EXPECT_EQ(state.find("width")->doubleValue(), screen.size.width) << "the screen node is the main screen";
    EXPECT_EQ(state.find("height")->doubleValue(), screen.size.height);
    EXPECT_EQ(child(container, 0).find("adSessionId")->stringValue(), "S1");
    // Sorting the z values -2 (x 10), 0 (1), 0 (2), 5 (3), 0 (4) and -1 (5) gives 10, 5, 1, 2, 4,
    // 3. The ad comes first here because of its own z, not because it is the ad.
    EXPECT_EQ(childXs(container), (std::vector<double>{10, 5, 1, 2, 4, 3})) << "ad at -2, then -1, the three at 0, then 5";
    EXPECT_EQ(childXs(child(container, 2)), (std::vector<double>{101, 201}));
    EXPECT_EQ(child(container, 0).find("y")->doubleValue(), 120) << "screen coordinates";
    EXPECT_EQ(state.find("noOutputDevice")->integerValue(), 0);
    EXPECT_TRUE(state.find("clipsToBounds")->boolValue());
}

// A walk leaves out the first two views that are nearly but not fully transparent and reports
// later ones. Views with alpha 0 and hidden views are left out too, without using up those two.
TEST_F(ViewTreeWalk, NearlyTransparentViewsAreSkippedTwicePerWalk) {
    // In subview order: x 1 at 0.01 is the first skipped, x 2 at 0 is dropped uncounted, x 3 at
    // 0.005 is the second skipped, x 4 at 0.005 is the third and so reported, and x 5 at 0.5 is
    // plainly visible.
    const double alphas[] = {0.01, 0, 0.005, 0.005, 0.5};
    for (int i = 0; i < 5; ++i) {
        auto sibling = UIView::make(CGRect{{double(i + 1), 0}, {10, 10}});
        sibling->setAlpha(alphas[i]);
        container_->addSubview(sibling);
    }
    auto hidden = UIView::make(CGRect{{9, 0}, {10, 10}});
    hidden->setHidden(true);
    container_->addSubview(hidden);
    auto s = session("S1", adView_);
    startAll();
    const Value state = waitForStates(s, 1).front();
    EXPECT_EQ(childXs(child(child(state, 0), 0)), (std::vector<double>{10, 4, 5}))
        << "the two first at 0.01 and 0.005 skipped, alpha 0 and hidden never counted";
    // The move gives the second walk something new to send, as an unchanged tree is not sent
    // again. Had the count run on from the first walk, x 1 and x 3 would now appear.
    adView_->setFrame(CGRect{{12, 20}, {320, 50}});
    nextWalk();
    EXPECT_EQ(childXs(child(child(waitForStates(s, 2).back(), 0), 0)), (std::vector<double>{12, 4, 5}))
        << "the count starts again with every walk";
    // Nothing walks before a fifth of a second has passed since the last walk.
    adView_->setFrame(CGRect{{14, 20}, {320, 50}});
    clock_->advance(0.19);
    adView_->setFrame(CGRect{{16, 20}, {320, 50}});
    // 0.19 and 0.01 make up the fifth of a second. A walk before that would have sent the ad at
    // 14, giving a fourth state or a third one with the wrong x.
    clock_->advance(0.01);
    const auto states = waitForStates(s, 3);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(child(child(child(states[2], 0), 0), 0).find("x")->doubleValue(), 16);
}

// Four sessions cover the reasons for an ad not being visible. Each gets a state whose screen node
// has a single child: the ad's own node with its notVisibleReason, in place of the window's tree.
TEST_F(ViewTreeWalk, AdsThatAreNotVisibleGetANodeOfTheirOwn) {
    auto hiddenAd = UIView::make(CGRect{{0, 0}, {300, 250}});
    hiddenAd->setHidden(true);
    hiddenAd->setAlpha(0);  // hidden is told before transparency
    container_->addSubview(hiddenAd);
    auto hidden = session("H1", hiddenAd);
    auto transparentParent = UIView::make(CGRect{{0, 300}, {300, 250}});
    // The parent is transparent while the ad itself keeps its alpha, so the reason has to come
    // from an ancestor.
    transparentParent->setAlpha(0);
    container_->addSubview(transparentParent);
    auto fadedAd = UIView::make(CGRect{{0, 0}, {300, 250}});
    transparentParent->addSubview(fadedAd);
    auto faded = session("Z1", fadedAd);
    auto none = session("N1", nullptr);
    auto outside = UIView::make(CGRect{{0, 0}, {1, 1}});
    auto detached = session("D1", outside);
    startAll();
    // The walk at the first start ran with H1 alone, so the other three sessions need this one to
    // get any state.
    nextWalk();
    struct Case {
        std::shared_ptr<GADOMIDAdSession> session;
        const char* reason;
    };
    for (const Case& c : {Case{hidden, "viewHidden"}, Case{faded, "viewAlphaZero"}, Case{none, "noAdView"},
                          Case{detached, "notAttached"}}) {
        SCOPED_TRACE(c.reason);
        const auto states = waitForStates(c.session, 1);
        // Ends the test before front() is called on an empty list, and prints the calls that did
        // arrive.
        ASSERT_FALSE(states.empty()) << testing::PrintToString(omidtest::calls(c.session));
        const Value state = states.front();
        ASSERT_EQ(state.find("childViews")->count(), 1u);
        const Value& node = child(state, 0);
        const Value* reason = node.find("notVisibleReason");
        ASSERT_TRUE(reason) << state.toJSON();
        EXPECT_EQ(reason->stringValue(), c.reason);
        EXPECT_EQ(node.find("adSessionId")->stringValue(), c.session->identifier());
        EXPECT_EQ(node.find("noOutputDevice")->integerValue(), 0);
    }
    const Value noView = child(waitForStates(none, 1).front(), 0);
    // With no ad view there is no frame to report, so the node has zero width and takes the
    // session's identifier as its only tie to the ad.
    EXPECT_EQ(noView.find("width")->doubleValue(), 0);
    EXPECT_FALSE(noView.find("clipsToBounds")->boolValue());
    const Value hiddenNode = child(waitForStates(hidden, 1).front(), 0);
    // Comparing the full text also proves what is absent, such as childViews. The y of 100 is the
    // container's origin plus the ad's 0, so being hidden does not stop the frame from being
    // converted to the screen.
    EXPECT_EQ(hiddenNode.toJSON(), R"({"adSessionId":"H1","clipsToBounds":false,"height":250,"noOutputDevice":0,)"
                                   R"("notVisibleReason":"viewHidden","width":300,"x":0,"y":100})")
        << "the hidden ad's own frame on the screen";
    nextWalk();
    // The three states come from the walk at the start and the two since. Nothing moved between
    // them, so the rule that holds back an unchanged tree does not apply to this state.
    EXPECT_EQ(waitForStates(hidden, 3).size(), 3u) << "a lone hidden ad's state is sent on every walk";
}

TEST_F(ViewTreeWalk, AnAdThatLeavesEveryWindowOfAMultiSceneApplicationIsNotAttached) {
    // The manifest entry holds for the lifetime of this object, so it has to stand before the
    // scenes and sessions that depend on it.
    platform::testing::InfoPlistScope info(R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})");
    ASSERT_TRUE(platform::UIApplication::sharedApplication()->supportsMultipleScenes());
    // With one scene, an ad outside every window belongs to it.
    auto looseView = UIView::make(CGRect{{0, 0}, {1, 1}});
    // Made without session() on purpose: in sessions_ it would be started by startAll() and would
    // alter the walks that the counts below rely on.
    auto loose = omidtest::recordingSession("L1");  // never started: it takes no part in the walks
    loose->setMainAdView(looseView);
    EXPECT_EQ(loose->windowContainer(), std::static_pointer_cast<platform::Object>(scene_));
    // With two scenes, an ad outside every window belongs to neither.
    auto otherScene = platform::UIWindowScene::make();
    otherScene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    auto s = session("S1", adView_);
    startAll();
    const Value shown = waitForStates(s, 1).front();
    EXPECT_EQ(child(child(child(shown, 0), 0), 0).find("adSessionId")->stringValue(), "S1");

    adView_->removeFromSuperview();
    // Checked before the walk, so that a failure tells a wrong choice of scene from a wrong report
    // of it.
    ASSERT_EQ(s->windowContainer(), nullptr);
    nextWalk();
    const auto states = waitForStates(s, 2);
    // One state with the ad in its window and one after its removal. The change of reason is
    // itself a new state, so it is sent without any view having moved.
    ASSERT_EQ(states.size(), 2u) << testing::PrintToString(omidtest::calls(s));
    ASSERT_EQ(states[1].find("childViews")->count(), 1u);
    const Value& node = child(states[1], 0);
    EXPECT_EQ(node.find("notVisibleReason")->stringValue(), "notAttached");
    EXPECT_EQ(node.find("adSessionId")->stringValue(), "S1");
    EXPECT_EQ(node.find("noOutputDevice")->integerValue(), 0);
}

TEST_F(ViewTreeWalk, InAMultiSceneApplicationEachSceneTellsItsOwnSessionsOfItsState) {
    platform::testing::InfoPlistScope info(R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})");
    // A second scene, not yet connected, with an ad in its window.
    auto lateScene = platform::UIWindowScene::make();
    auto lateWindow = platform::UIWindow::makeWithWindowScene(lateScene);
    auto lateAd = UIView::make(CGRect{{0, 0}, {320, 50}});
    lateWindow->addSubview(lateAd);
    auto here = session("S1", adView_);
    auto late = session("S2", lateAd);
    startAll();
    // The session hears the inactive state as "backgrounded", so this pair of changes gives S1 two
    // more calls after the one at its start. S2, whose ad is in the other scene, must hear
    // neither.
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    setSceneState(platform::UISceneActivationState::ForegroundActive);
    // Connecting records the scene as it was, so that its activation is a change.
    lateScene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    auto states = [](const std::shared_ptr<GADOMIDAdSession>& s) {
        std::vector<std::string> found;
        for (const std::string& call : omidtest::calls(s))
            if (call.rfind("setState", 0) == 0) found.push_back(call);
        return found;
    };
    EXPECT_EQ(states(here), (std::vector<std::string>{R"(setState("foregrounded","S1"))", R"(setState("backgrounded","S1"))",
                                                      R"(setState("foregrounded","S1"))"}));
    // The first call is from the start, the second from its own scene becoming active. The
    // repeated "foregrounded" with no "backgrounded" between them shows that the changes of the
    // first scene did not reach this session.
    EXPECT_EQ(states(late), (std::vector<std::string>{R"(setState("foregrounded","S2"))", R"(setState("foregrounded","S2"))"}));
    lateScene->setActivationState(platform::UISceneActivationState::Background);
    // With that scene in the background, the first one coming back in front is enough to walk.
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    setSceneState(platform::UISceneActivationState::ForegroundActive);
    EXPECT_TRUE(GADOMIDSDK::sharedInstance()->treeWalker()->isRunning());
    // A session starting in a scene in the background hears that scene's state, not the application's.
    auto thirdAd = UIView::make(CGRect{{0, 100}, {320, 50}});
    lateWindow->addSubview(thirdAd);
    auto third = session("S3", thirdAd);
    // Started by itself, because startAll() would call start() again on the two sessions already
    // running.
    third->start();
    EXPECT_EQ(states(third), (std::vector<std::string>{R"(setState("backgrounded","S3"))"}));
    // TearDown() hides window_ only, so the test puts away its own window.
    lateWindow->setHidden(true);
}

// Sessions that register the same view share one node. The node lists both identifiers, but has
// room for one purpose and one reason, and those are from the first registration.
TEST_F(ViewTreeWalk, AnObstructionOfTwoSessionsIsOneNodeForBoth) {
    auto secondAd = UIView::make(CGRect{{10, 80}, {320, 50}});
    container_->addSubview(secondAd);
    auto closeButton = UIView::make(CGRect{{300, 20}, {30, 30}});
    container_->addSubview(closeButton);
    auto controls = UIView::make(CGRect{{10, 140}, {320, 20}});
    container_->addSubview(controls);
    // B is made and registers before A on purpose. The identifiers still come out as A, B, while
    // purpose and reason are B's, so the two orders can be told apart.
    auto b = session("B", secondAd);
    auto a = session("A", adView_);
    EXPECT_TRUE(b->addFriendlyObstruction(closeButton, GADOMIDFriendlyObstructionPurpose::CloseAd, "Close", nullptr));
    EXPECT_TRUE(a->addFriendlyObstruction(closeButton, GADOMIDFriendlyObstructionPurpose::Other, std::nullopt, nullptr));
    EXPECT_TRUE(a->addFriendlyObstruction(controls, GADOMIDFriendlyObstructionPurpose::MediaControls, std::nullopt, nullptr));
    startAll();
    // The first walk ran with B alone. This is the first one in which A is running too, and so the
    // first that can name both.
    nextWalk();
    const Value state = waitForStates(a, 1).back();
    const Value& container = child(child(state, 0), 0);
    // All have z 0, so they keep subview order: the ad at 0, the second ad at 1, the close button
    // at 2 and the controls at 3.
    ASSERT_EQ(container.find("childViews")->count(), 4u);
    const Value& obstruction = child(container, 2);
    EXPECT_EQ(obstruction.find("isFriendlyObstructionFor")->toJSON(), R"(["A","B"])");
    EXPECT_EQ(obstruction.find("friendlyObstructionClass")->stringValue(), "UIView");
    EXPECT_EQ(obstruction.find("friendlyObstructionPurpose")->stringValue(), "CLOSE_AD") << "the first registration's";
    EXPECT_EQ(obstruction.find("friendlyObstructionReason")->stringValue(), "Close");
    const Value& controlsNode = child(container, 3);
    EXPECT_EQ(controlsNode.find("isFriendlyObstructionFor")->toJSON(), R"(["A"])");
    EXPECT_EQ(controlsNode.find("friendlyObstructionPurpose")->stringValue(), "MEDIA_CONTROLS");
    EXPECT_EQ(controlsNode.find("friendlyObstructionReason"), nullptr) << "no reason given, none told";
}

// A creative's own session starts in the instant its ad view is set: that walk's state is not sent,
// the next one's is, though the tree did not change.
TEST_F(ViewTreeWalk, ASessionStartedAsItsAdViewIsSetGetsTheNextWalksState) {
    auto s = session("S1", adView_);
    // No clock step before the start, unlike startAll(): the walk made here falls in the same
    // instant as the setting of the ad view.
    s->start();
    nextWalk();
    const auto states = waitForStates(s, 1);
    // Two states would mean that the walk at the start was sent after all. None would mean that
    // the unsent state was remembered as sent and held the next one back.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(child(child(child(states[0], 0), 0), 0).find("adSessionId")->stringValue(), "S1");
}

TEST_F(ViewTreeWalk, AnUnchangedTreeIsNotSentAgainUntilTheWalkRestarts) {
    auto s = session("S1", adView_);
    startAll();
    waitForStates(s, 1);
    nextWalk();
    nextWalk();
    adView_->setFrame(CGRect{{12, 20}, {320, 50}});
    nextWalk();
    // Publications keep walk order: once the changed tree has arrived, the two walks before it
    // have had their turn.
    const auto states = waitForStates(s, 2);
    ASSERT_EQ(states.size(), 2u) << "two walks of the same tree send nothing";
    EXPECT_EQ(child(child(child(states[1], 0), 0), 0).find("x")->doubleValue(), 12);
    auto walker = GADOMIDSDK::sharedInstance()->treeWalker();
    walker->stop();
    // Far less than a fifth of a second, so the third state can come only from the walk that the
    // restart makes, not from a regular repeat.
    clock_->advance(0.01);
    walker->start();
    EXPECT_EQ(waitForStates(s, 3).size(), 3u) << "a restarted walk sends every state again";
}

TEST_F(ViewTreeWalk, AnUnchangedTreeIsNotSentAgainWhenTheApplicationReturns) {
    auto s = session("S1", adView_);
    startAll();
    waitForStates(s, 1);
    // Leaving and returning, unlike stop() and start() on the walker, keeps the memory of what was
    // sent. The move that follows serves as a marker: if its state is the second one, the walk on
    // return sent nothing.
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    setSceneState(platform::UISceneActivationState::ForegroundActive);  // walks again at once
    adView_->setFrame(CGRect{{12, 20}, {320, 50}});
    nextWalk();
    const auto states = waitForStates(s, 2);
    ASSERT_EQ(states.size(), 2u) << "the walk on return had nothing new to send";
    EXPECT_EQ(child(child(child(states[1], 0), 0), 0).find("x")->doubleValue(), 12);
}

TEST_F(ViewTreeWalk, TheSystemsKeyboardWindowsAreNeverWalked) {
    struct Case {
        std::shared_ptr<platform::UIWindow> window;
        size_t windowNodes;
    };
    // The count is of windows under the screen node. The application's own window is always there,
    // so 2 means that the added window was walked and 1 that it was left out.
    const Case cases[] = {{std::make_shared<ToolbarWindow>(), 2},
                          {std::make_shared<UITextEffectsWindow>(), 1},
                          {std::make_shared<UIRemoteKeyboardWindow>(), 1}};
    auto s = session("S1", adView_);
    startAll();
    size_t sent = waitForStates(s, 1).size();
    double x = 10;
    // Each step moves the ad, so that every walk has a new state to send.
    auto walkMoved = [&] {
        // x is raised before use, so the first step puts the ad at 11, away from its starting 10.
        // The expected total goes up by one with each call, so each walk must send exactly one
        // state for the numbers to stay in step.
        adView_->setFrame(CGRect{{++x, 20}, {320, 50}});
        nextWalk();
        return waitForStates(s, ++sent).back();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->className());
        // After the application's window, so that it lies over the ad.
        c.window->setWindowScene(scene_);
        c.window->setHidden(false);
        EXPECT_EQ(walkMoved().find("childViews")->count(), c.windowNodes);
        c.window->setHidden(true);
        c.window->setWindowScene(nullptr);
        // Takes the walk back to the application's window alone before the next case, and uses up
        // the state that this walk sends so that the total stays right.
        walkMoved();
    }
}

TEST_F(ViewTreeWalk, AnAdViewThatIsAlsoAnObstructionIsReportedAsTheAdOnly) {
    // Gives the ad view a child, so that the missing childViews below comes from the walk stopping
    // there and not from an empty view.
    adView_->addSubview(UIView::make(CGRect{{0, 0}, {20, 20}}));
    auto otherAd = UIView::make(CGRect{{10, 200}, {320, 50}});
    container_->addSubview(otherAd);
    auto s = session("S1", adView_);
    auto other = session("S2", otherAd);
    EXPECT_TRUE(other->addFriendlyObstruction(adView_, GADOMIDFriendlyObstructionPurpose::Other, std::nullopt, nullptr));
    startAll();
    // S2 starts after the first walk, so its obstruction can first take effect here.
    nextWalk();
    const Value state = waitForStates(s, 1).back();
    const Value& ad = child(child(child(state, 0), 0), 0);
    EXPECT_EQ(ad.find("adSessionId")->stringValue(), "S1");
    EXPECT_EQ(ad.find("isFriendlyObstructionFor"), nullptr);
    EXPECT_EQ(ad.find("childViews"), nullptr) << "the walk stops at an ad view";
}

TEST_F(ViewTreeWalk, TheScreenNodeTellsWhenNoAudioOutputIsAttached) {
    auto audio = platform::AVAudioSession::sharedInstance();
    // A copy, kept so that the route can be put back: the audio session is shared with the other
    // tests of the process.
    const platform::AVAudioSessionRouteDescription route = audio->currentRoute();
    ASSERT_FALSE(route.outputs.empty());
    auto s = session("S1", adView_);
    startAll();
    EXPECT_EQ(waitForStates(s, 1).back().find("noOutputDevice")->integerValue(), 0);
    // An empty route has no outputs. The views stay as they are, so the changed flag on the screen
    // node is alone enough to make the next state new and have it sent.
    audio->changeRoute({}, platform::AVAudioSessionRouteChangeReason::OldDeviceUnavailable);
    nextWalk();
    const Value unplugged = waitForStates(s, 2).back();
    // Put back before the check, so that the route does not stay empty for later tests whatever
    // the result.
    audio->changeRoute(route, platform::AVAudioSessionRouteChangeReason::NewDeviceAvailable);
    EXPECT_EQ(unplugged.find("noOutputDevice")->integerValue(), 1);
}

}  // namespace
