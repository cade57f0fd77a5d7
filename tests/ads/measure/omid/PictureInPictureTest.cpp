// The picture-in-picture finder: the system's player view found in its window within twelve
// levels, the media player read from the first video layer, the video session it plays chosen by
// player identity, and the entering and leaving marks of each search.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InfoPlistScope.h"
#include "OMIDTestSupport.h"
#include "ads/measure/omid/GADOMIDPictureInPictureFinder.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerLayer.h"

namespace {

using platform::CGRect;
using platform::UIView;
using platform::video::AVPlayer;
using platform::video::AVPlayerLayer;

// The system's picture-in-picture window and its player view, known by their class names.
class PGHostedWindow : public platform::UIWindow {};
class AVPictureInPicturePlayerLayerView : public UIView {};

// A view whose own layer is a video layer showing the player.
class PlayerLayerView : public UIView {
public:
    explicit PlayerLayerView(std::shared_ptr<AVPlayer> player) : player_(std::move(player)) {}

private:
    std::shared_ptr<platform::CALayer> makeLayer() const override { return AVPlayerLayer::make(player_); }
    std::shared_ptr<AVPlayer> player_;
};

std::shared_ptr<GADOMIDAdSessionConfiguration> configurationOf(GADOMIDCreativeType type) {
    return GADOMIDAdSessionConfiguration::make(type, GADOMIDImpressionType::BeginToRender, GADOMIDOwner::Native,
                                               GADOMIDOwner::Native, false)
        .value();
}

// A view showing the player through a video layer one layer down.
std::shared_ptr<UIView> videoView(const std::shared_ptr<AVPlayer>& player) {
    auto view = UIView::make(CGRect{{0, 0}, {320, 180}});
    auto holder = platform::CALayer::layer();
    holder->addSublayer(AVPlayerLayer::make(player));
    view->layer()->addSublayer(holder);
    return view;
}

class PictureInPicture : public omidtest::ForegroundApplication {
protected:
    void SetUp() override {
        ForegroundApplication::SetUp();
        finder().reset();
    }
    void TearDown() override {
        for (auto& session : sessions_) session->finish();
        if (pipWindow_) pipWindow_->setHidden(true);
        if (adWindow_) adWindow_->setHidden(true);
        finder().reset();
        ForegroundApplication::TearDown();
    }
    static GADOMIDPictureInPictureFinder& finder() { return GADOMIDPictureInPictureFinder::sharedInstance(); }
    // The system's window showing `player` in its player view, `depth` levels below the window.
    std::shared_ptr<UIView> showInPip(const std::shared_ptr<AVPlayer>& player, int depth = 2,
                                      std::shared_ptr<platform::UIWindowScene> scene = nullptr) {
        pipWindow_ = std::make_shared<PGHostedWindow>();
        pipWindow_->setWindowScene(scene ? scene : scene_);
        pipWindow_->setHidden(false);
        std::shared_ptr<UIView> parent = pipWindow_;
        for (int level = 1; level < depth; ++level) {
            auto between = UIView::make(CGRect{{0, 0}, {200, 120}});
            parent->addSubview(between);
            parent = between;
        }
        auto playerView = std::make_shared<AVPictureInPicturePlayerLayerView>();
        auto layer = platform::CALayer::layer();
        layer->addSublayer(AVPlayerLayer::make(player));
        playerView->layer()->addSublayer(layer);
        parent->addSubview(playerView);
        return playerView;
    }
    void closePip() {
        pipWindow_->setHidden(true);
        pipWindow_->setWindowScene(nullptr);
        pipWindow_.reset();
    }
    std::shared_ptr<GADOMIDAdSession> session(const std::string& identifier, GADOMIDCreativeType type,
                                              const std::shared_ptr<UIView>& adView) {
        auto s = omidtest::recordingSession(identifier, configurationOf(type));
        s->setMainAdView(adView);
        adViews_.push_back(adView);  // sessions hold their ad views weakly
        sessions_.push_back(s);
        return s;
    }
    // The session "video-1", its ad playing `player` in a window of the scene.
    std::shared_ptr<GADOMIDAdSession> videoSessionInAWindow(const std::shared_ptr<AVPlayer>& player) {
        adWindow_ = platform::UIWindow::makeWithWindowScene(scene_);
        adWindow_->makeKeyAndVisible();
        auto adView = videoView(player);
        adWindow_->addSubview(adView);
        return session("video-1", GADOMIDCreativeType::Video, adView);
    }
    // The view states the session's script was sent, once it has at least `count`.
    static std::vector<platform::Value> viewStates(const std::shared_ptr<GADOMIDAdSession>& session, size_t count) {
        std::vector<platform::Value> states;
        EXPECT_TRUE(adstest::waitUntil([&] {
            states.clear();
            const std::string prefix = "setNativeViewHierarchy(";
            for (const std::string& call : omidtest::calls(session)) {
                if (call.rfind(prefix, 0) != 0) continue;
                states.push_back(platform::Value::fromJSON(call.substr(prefix.size(), call.rfind(",\"") - prefix.size())).value());
            }
            return states.size() >= count;
        }));
        return states;
    }
    // One walk's look: the window, then the search.
    std::optional<std::string> look() {
        finder().findPipView();
        return finder().search(sessions_);
    }

    std::shared_ptr<PGHostedWindow> pipWindow_;
    std::shared_ptr<platform::UIWindow> adWindow_;
    std::vector<std::shared_ptr<GADOMIDAdSession>> sessions_;
    std::vector<std::shared_ptr<UIView>> adViews_;
};

TEST_F(PictureInPicture, ThePlayerViewIsFoundUpToThirteenLevelsBelowTheWindow) {
    auto player = AVPlayer::make();
    auto found = showInPip(player, 13);
    EXPECT_EQ(finder().findPipView(), found);
    EXPECT_EQ(finder().getPipView(), found);
    EXPECT_EQ(finder().pipWindowContainer(), std::static_pointer_cast<platform::Object>(scene_));
    closePip();
    showInPip(player, 14);
    EXPECT_EQ(finder().findPipView(), nullptr);
    closePip();
    // Depth first, subviews in order: a player view inside the first subview comes before a
    // player view that is the window's second subview.
    auto nested = showInPip(player, 2);
    pipWindow_->addSubview(std::make_shared<AVPictureInPicturePlayerLayerView>());
    EXPECT_EQ(finder().findPipView(), nested);
    closePip();
    // Only the first window of that class is searched.
    auto empty = std::make_shared<PGHostedWindow>();
    empty->setWindowScene(scene_);
    empty->setHidden(false);
    showInPip(player, 2);
    EXPECT_EQ(finder().findPipView(), nullptr);
    closePip();
    empty->setHidden(true);
    empty->setWindowScene(nullptr);
    EXPECT_EQ(finder().findPipView(), nullptr) << "no window of that class";
    EXPECT_EQ(finder().pipWindowContainer(), nullptr);
}

TEST_F(PictureInPicture, TheFirstVideoLayerBelowTheViewNamesThePlayer) {
    auto player = AVPlayer::make();
    auto other = AVPlayer::make();
    // A video layer without a player ends the search before a later one with a player.
    auto view = UIView::make(CGRect{{0, 0}, {320, 180}});
    view->layer()->addSublayer(AVPlayerLayer::make(nullptr));
    view->layer()->addSublayer(AVPlayerLayer::make(other));
    EXPECT_EQ(GADOMIDPictureInPictureFinder::findAVQueuePlayerFromUIView(view.get()), nullptr);
    // Below a plain layer the search goes on to the next sibling when nothing was found.
    auto nested = UIView::make(CGRect{{0, 0}, {320, 180}});
    nested->layer()->addSublayer(platform::CALayer::layer());
    nested->layer()->addSublayer(AVPlayerLayer::make(player));
    EXPECT_EQ(GADOMIDPictureInPictureFinder::findAVQueuePlayerFromUIView(nested.get()), player);
    // A video layer without a player deeper down does not end the search.
    auto deeper = UIView::make(CGRect{{0, 0}, {320, 180}});
    auto holder = platform::CALayer::layer();
    holder->addSublayer(AVPlayerLayer::make(nullptr));
    deeper->layer()->addSublayer(holder);
    deeper->layer()->addSublayer(AVPlayerLayer::make(player));
    EXPECT_EQ(GADOMIDPictureInPictureFinder::findAVQueuePlayerFromUIView(deeper.get()), player);
    // Six layers down is still searched, seven is not.
    for (const auto& [levels, expected] : std::vector<std::pair<int, std::shared_ptr<AVPlayer>>>{{6, player}, {7, nullptr}}) {
        auto deep = UIView::make(CGRect{{0, 0}, {320, 180}});
        auto parent = deep->layer();
        for (int level = 1; level < levels; ++level) {
            auto between = platform::CALayer::layer();
            parent->addSublayer(between);
            parent = between;
        }
        parent->addSublayer(AVPlayerLayer::make(player));
        EXPECT_EQ(GADOMIDPictureInPictureFinder::findAVQueuePlayerFromUIView(deep.get()), expected) << levels;
    }
    EXPECT_EQ(GADOMIDPictureInPictureFinder::findAVQueuePlayerFromUIView(nullptr), nullptr);
    // The view's own layer is never taken for the video layer, only layers below it.
    EXPECT_EQ(GADOMIDPictureInPictureFinder::findAVQueuePlayerFromUIView(std::make_shared<PlayerLayerView>(player).get()),
              nullptr);
}

TEST_F(PictureInPicture, TheVideoSessionOfThePlayerIsMarkedEnteringOnceAndLeavingOnce) {
    auto player = AVPlayer::make();
    session("display", GADOMIDCreativeType::HTMLDisplay, videoView(player));
    auto first = session("video-1", GADOMIDCreativeType::Video, videoView(player));
    session("video-2", GADOMIDCreativeType::Video, videoView(player));
    session("elsewhere", GADOMIDCreativeType::Video, videoView(AVPlayer::make()));

    EXPECT_EQ(look(), std::nullopt) << "nothing in picture-in-picture yet";
    showInPip(player);
    struct Walk {
        std::optional<std::string> answer;
        bool entered;
        bool exitted;
    };
    const std::vector<Walk> walks = {{"video-1", true, false}, {"video-1", false, false}, {"video-1", false, false}};
    for (size_t i = 0; i < walks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(look(), walks[i].answer) << "the first video session of the player, never the display one";
        EXPECT_EQ(finder().enteredPip("video-1"), walks[i].entered);
        EXPECT_EQ(finder().exittedPip("video-1"), walks[i].exitted);
        EXPECT_FALSE(finder().enteredPip("video-2"));
        EXPECT_EQ(finder().getLastPipActiveAdSession(), first);
        EXPECT_EQ(finder().activePipAdSessionIdentifier(), std::optional<std::string>("video-1"));
    }

    closePip();
    EXPECT_EQ(look(), std::nullopt);
    EXPECT_TRUE(finder().exittedPip("video-1"));
    EXPECT_FALSE(finder().enteredPip("video-1"));
    EXPECT_EQ(finder().activePipAdSessionIdentifier(), std::nullopt);
    EXPECT_EQ(look(), std::nullopt);
    EXPECT_FALSE(finder().exittedPip("video-1")) << "marked leaving only in the walk that lost it";

    showInPip(player);
    EXPECT_EQ(look(), std::optional<std::string>("video-1"));
    EXPECT_TRUE(finder().enteredPip("video-1")) << "back in picture-in-picture, it enters again";
}

TEST_F(PictureInPicture, AnotherPlayerInTheWindowMovesTheMarks) {
    auto player = AVPlayer::make();
    auto next = AVPlayer::make();
    session("video-1", GADOMIDCreativeType::Video, videoView(player));
    session("video-2", GADOMIDCreativeType::Video, videoView(next));
    showInPip(player);
    EXPECT_EQ(look(), std::optional<std::string>("video-1"));
    closePip();
    showInPip(next);
    EXPECT_EQ(look(), std::optional<std::string>("video-2"));
    EXPECT_TRUE(finder().exittedPip("video-1"));
    EXPECT_TRUE(finder().enteredPip("video-2"));
    // A player no session plays: "video-2" is marked leaving in that walk alone, while its
    // entering mark stays as the search that found it left it.
    closePip();
    showInPip(AVPlayer::make());
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(look(), std::nullopt);
        EXPECT_EQ(finder().exittedPip("video-2"), first);
        EXPECT_TRUE(finder().enteredPip("video-2"));
        EXPECT_EQ(finder().activePipAdSessionIdentifier(), std::nullopt);
        EXPECT_EQ(finder().getLastPipActiveAdSession(), nullptr);
    }
    EXPECT_FALSE(GADOMIDPictureInPictureFinder::isPipView(nullptr, videoView(next).get()));
    EXPECT_FALSE(GADOMIDPictureInPictureFinder::isPipView(videoView(nullptr).get(), videoView(nullptr).get()))
        << "no player is nobody's player";
}

TEST_F(PictureInPicture, TheWalkMeasuresThePipSessionWhereTheSystemShowsIt) {
    auto player = AVPlayer::make();
    auto video = videoSessionInAWindow(player);
    auto pipView = showInPip(player, 1);
    pipWindow_->setFrame(CGRect{{200, 600}, {180, 100}});
    pipView->setFrame(CGRect{{0, 0}, {180, 100}});
    // Another ad, shown in a window of its own.
    auto displayWindow = platform::UIWindow::makeWithWindowScene(scene_);
    displayWindow->setHidden(false);
    auto displayView = UIView::make(CGRect{{0, 0}, {320, 50}});
    displayWindow->addSubview(displayView);
    auto display = session("display-1", GADOMIDCreativeType::HTMLDisplay, displayView);
    clock_->advance(0.01);
    video->start();  // walks at once; the other ad is first walked with the next walk
    display->start();

    const platform::Value state = viewStates(video, 1).front();
    ASSERT_TRUE(state.find("childViews")) << state.toJSON();
    // The ad's own window, first, holds no ad now and is left out.
    const platform::Value& pipWindowNode = state.find("childViews")->asArray()->front();
    EXPECT_EQ(pipWindowNode.toJSON(),
              R"({"childViews":[{"adSessionId":"video-1","clipsToBounds":false,"height":100,"isPipActive":"true",)"
              R"("width":180,"x":200,"y":600}],"clipsToBounds":false,"height":100,"width":180,"x":200,"y":600})");
    // The picture-in-picture scene's state is kept apart from the application's, which the other
    // ad is told: the application's changing state is not sent to the picture-in-picture session.
    clock_->advance(0.2);
    clock_->advance(0.2);
    displayView->setFrame(CGRect{{0, 40}, {320, 50}});
    clock_->advance(0.2);
    // Publications keep walk order: once the other ad's moved state has arrived, every walk
    // before it has had its turn.
    const auto displayStates = viewStates(display, 2);
    ASSERT_EQ(displayStates.size(), 2u);
    EXPECT_NE(displayStates[1].toJSON().find(R"("adSessionId":"display-1","clipsToBounds":false,"height":50,"width":320,"x":0,"y":40)"),
              std::string::npos)
        << displayStates[1].toJSON();
    EXPECT_EQ(viewStates(video, 1).size(), 1u);
    displayWindow->setHidden(true);
}

// With several scenes, the session is walked in the scene of the picture-in-picture window, not in
// that of its own ad's window.
TEST_F(PictureInPicture, InAMultiSceneApplicationThePipSessionIsWalkedInThePipWindowsScene) {
    platform::testing::InfoPlistScope info(R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})");
    auto pipScene = platform::UIWindowScene::make();
    pipScene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    auto player = AVPlayer::make();
    auto video = videoSessionInAWindow(player);
    auto pipView = showInPip(player, 1, pipScene);
    pipWindow_->setFrame(CGRect{{200, 600}, {180, 100}});
    pipView->setFrame(CGRect{{0, 0}, {180, 100}});
    clock_->advance(0.01);
    video->start();

    const platform::Value state = viewStates(video, 1).front();
    const platform::Value* windows = state.find("childViews");
    ASSERT_TRUE(windows && windows->count() == 1) << "the picture-in-picture scene's window alone: " << state.toJSON();
    EXPECT_EQ(windows->asArray()->front().toJSON(),
              R"({"childViews":[{"adSessionId":"video-1","clipsToBounds":false,"height":100,"isPipActive":"true",)"
              R"("width":180,"x":200,"y":600}],"clipsToBounds":false,"height":100,"width":180,"x":200,"y":600})");
}

// The session playing in picture-in-picture hears the state of the scene that shows it as well as
// that of its own scene: here one scene is both, so it hears each change twice.
TEST_F(PictureInPicture, ThePipSessionHearsTheSceneThatShowsItAsWellAsItsOwn) {
    platform::testing::InfoPlistScope info(R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})");
    auto player = AVPlayer::make();
    auto video = videoSessionInAWindow(player);
    showInPip(player);
    clock_->advance(0.01);
    video->start();  // its first walk finds it in picture-in-picture
    ASSERT_EQ(finder().getLastPipActiveAdSession(), video);
    setSceneState(platform::UISceneActivationState::ForegroundInactive);
    const auto received = omidtest::calls(video);
    EXPECT_EQ(std::count(received.begin(), received.end(), R"(setState("backgrounded","video-1"))"), 2);
}

}  // namespace
