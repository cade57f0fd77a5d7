#pragma once
// Finds the system's picture-in-picture player view and the video ad session it plays (the one
// whose ad view shows the same media player), and remembers which session entered or left
// picture-in-picture in the latest search, so that the walk measures that session in the
// picture-in-picture window and the state publisher tells it. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class GADOMIDAdSession;

namespace platform {
class CALayer;
class Object;
class UIView;
namespace video {
class AVPlayer;
}
}  // namespace platform

class GADOMIDPictureInPictureFinder {
public:
    static constexpr int kMaxViewDepth = 12;
    static constexpr int kMaxLayerDepth = 5;

    static GADOMIDPictureInPictureFinder& sharedInstance();

    // The player view inside the application's picture-in-picture window, remembered; nullptr
    // when there is no such window or view.
    std::shared_ptr<platform::UIView> findPipView();
    static std::shared_ptr<platform::UIView> findPipPlayerLayerView(const std::shared_ptr<platform::UIView>& view,
                                                                    int depth);
    // The media player of the first video layer below the view's layer.
    static std::shared_ptr<platform::video::AVPlayer> findAVQueuePlayerFromUIView(const platform::UIView* view);
    // nullopt: no video layer below; a value (possibly without player) ends the search.
    static std::optional<std::shared_ptr<platform::video::AVPlayer>> findAVPlayerLayerFromCALayer(
        const platform::CALayer& layer, int depth);
    static bool isPipView(const platform::UIView* pipView, const platform::UIView* adView);
    bool isPipActiveForAdSession(const GADOMIDAdSession& session);

    // The identifier of the video session playing in picture-in-picture, after this walk's look.
    std::optional<std::string> search(const std::vector<std::shared_ptr<GADOMIDAdSession>>& sessions);

    const std::optional<std::string>& activePipAdSessionIdentifier() const { return idForAdSessionInPip_; }
    std::shared_ptr<platform::UIView> getPipView() const { return pipView_.lock(); }
    std::shared_ptr<GADOMIDAdSession> getLastPipActiveAdSession() const { return lastPipActiveAdSession_.lock(); }
    // The window scene of the picture-in-picture view's window, or nullptr.
    std::shared_ptr<platform::Object> pipWindowContainer() const;
    bool enteredPip(const std::string& adSessionId) const { return idForAdSessionEnteringPip_ == adSessionId; }
    bool exittedPip(const std::string& adSessionId) const { return idForAdSessionExittingPip_ == adSessionId; }

    // Forgets everything, as at process start.
    void reset();

private:
    GADOMIDPictureInPictureFinder() = default;

    std::weak_ptr<platform::UIView> pipView_;
    std::weak_ptr<GADOMIDAdSession> lastPipActiveAdSession_;
    std::optional<std::string> idForAdSessionInPip_;
    std::optional<std::string> idForAdSessionEnteringPip_;
    std::optional<std::string> idForAdSessionExittingPip_;
};
