/*
 * Links the system's picture-in-picture window to an ad session by comparing media players.
 * findPipView looks through the application's windows and stores the player view weakly; search
 * reads that stored view, so findPipView has to run first for the answer to be current. search
 * then records which session plays there and who entered or left since the previous search.
 */
#include "ads/measure/omid/GADOMIDPictureInPictureFinder.h"

#include "ads/measure/omid/GADOMIDAdSession.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/video/AVPlayerLayer.h"

namespace {

constexpr const char* kPipWindowClass = "PGHostedWindow";
constexpr const char* kPipPlayerViewClass = "AVPictureInPicturePlayerLayerView";
constexpr const char* kPlayerLayerClass = "AVPlayerLayer";

}  // namespace

GADOMIDPictureInPictureFinder& GADOMIDPictureInPictureFinder::sharedInstance() {
    static GADOMIDPictureInPictureFinder instance;
    return instance;
}

std::shared_ptr<platform::UIView> GADOMIDPictureInPictureFinder::findPipView() {
    std::shared_ptr<platform::UIView> found;
    for (const auto& window : platform::UIApplication::sharedApplication()->windows()) {
        if (window->className() != kPipWindowClass) continue;
        found = findPipPlayerLayerView(window, 0);
        break;
    }
    // Stored even when nothing was found, so that search does not go on using an earlier view.
    pipView_ = found;
    return found;
}

std::shared_ptr<platform::UIView> GADOMIDPictureInPictureFinder::findPipPlayerLayerView(
    const std::shared_ptr<platform::UIView>& view, int depth) {
    if (!view) return nullptr;
    if (view->className() == kPipPlayerViewClass) return view;
    // The class test comes before the depth limit: with the window at depth 0, a view at depth 13
    // is still recognised, but its subviews are not visited.
    if (depth > kMaxViewDepth) return nullptr;
    for (const auto& subview : view->subviews())
        if (auto found = findPipPlayerLayerView(subview, depth + 1)) return found;
    return nullptr;
}

std::shared_ptr<platform::video::AVPlayer> GADOMIDPictureInPictureFinder::findAVQueuePlayerFromUIView(
    const platform::UIView* view) {
    if (!view) return nullptr;
    return findAVPlayerLayerFromCALayer(*view->layer(), 0).value_or(nullptr);
}

// Goes depth-first and tests sublayers, not the starting layer itself. Layers at depths 0 to 5
// have their sublayers examined, so a video layer up to six levels down is found.
std::optional<std::shared_ptr<platform::video::AVPlayer>> GADOMIDPictureInPictureFinder::findAVPlayerLayerFromCALayer(
    const platform::CALayer& layer, int depth) {
    if (depth > kMaxLayerDepth) return std::nullopt;
    for (const auto& sublayer : layer.sublayers()) {
        if (sublayer->className() == kPlayerLayerClass) {
            if (auto playerLayer = std::dynamic_pointer_cast<platform::video::AVPlayerLayer>(sublayer))
                return playerLayer->player();
        }
        // A nested video layer without a player does not end this loop; the later siblings are
        // still tried.
        if (auto found = findAVPlayerLayerFromCALayer(*sublayer, depth + 1); found && *found) return found;
    }
    return std::nullopt;
}

bool GADOMIDPictureInPictureFinder::isPipView(const platform::UIView* pipView, const platform::UIView* adView) {
    auto player = findAVQueuePlayerFromUIView(pipView);
    // Two views without a player would compare equal as null, so a player must exist first.
    return player && player == findAVQueuePlayerFromUIView(adView);
}

bool GADOMIDPictureInPictureFinder::isPipActiveForAdSession(const GADOMIDAdSession& session) {
    if (!isPipView(pipView_.lock().get(), session.mainAdView().get())) return false;
    // A hit also records the identifier, which search returns.
    idForAdSessionInPip_ = session.identifier();
    return true;
}

std::optional<std::string> GADOMIDPictureInPictureFinder::search(
    const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions) {
    auto pipView = pipView_.lock();
    if (!pipView) {
        lastPipActiveAdSession_.reset();
        // The old identifier moves to the leaving slot before it is cleared. If A was playing,
        // this search reports A as left, and the next one, with nothing to move, reports nobody.
        idForAdSessionExittingPip_ = idForAdSessionInPip_;
        idForAdSessionEnteringPip_.reset();
        idForAdSessionInPip_.reset();
        return std::nullopt;
    }
    if (auto last = lastPipActiveAdSession_.lock(); last && isPipView(pipView.get(), last->mainAdView().get())) {
        idForAdSessionExittingPip_.reset();
        idForAdSessionEnteringPip_.reset();
        return idForAdSessionInPip_;
    }
    // Another session may have taken over: going from A to B marks A as left and B as entered in
    // the same search.
    idForAdSessionExittingPip_ = idForAdSessionInPip_;
    lastPipActiveAdSession_.reset();
    idForAdSessionInPip_.reset();
    for (const auto& session : sessions) {
        if (session->configuration()->creativeType() != GADOMIDCreativeType::Video) continue;
        if (!isPipActiveForAdSession(*session)) continue;
        lastPipActiveAdSession_ = session;
        idForAdSessionEnteringPip_ = session->identifier();
        return idForAdSessionInPip_;
    }
    return std::nullopt;
}

std::shared_ptr<platform::Object> GADOMIDPictureInPictureFinder::pipWindowContainer() const {
    auto pipView = pipView_.lock();
    auto window = pipView ? pipView->window() : nullptr;
    return window ? std::static_pointer_cast<platform::Object>(window->windowScene()) : nullptr;
}

void GADOMIDPictureInPictureFinder::reset() {
    pipView_.reset();
    lastPipActiveAdSession_.reset();
    idForAdSessionInPip_.reset();
    idForAdSessionEnteringPip_.reset();
    idForAdSessionExittingPip_.reset();
}
