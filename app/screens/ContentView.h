#pragma once
// The main screen. It owns the station configuration it shows, the audio player (which holds a
// second configuration manager of its own) and the interstitial tap counter, created in that
// order when the screen is first installed, and the screen's plain state: the loaded logo, the
// sleep timer and the two sheets.
//
// Arrangement: two columns on a phone held sideways (the geometry is wider than high), one
// column everywhere else. The screen shows its own configuration; only the player's automatic
// start uses the player's.
//
// Controls are named for the terminal and tests: "Timer", "Audio output", "Play/Pause",
// "Share", "Menu"; in a sheet "Choice <n>" (timer options, menu rows), "Cancel timer", "Close".
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ads/InterstitialAdManager.h"
#include "app/config/ConfigurationManager.h"
#include "app/player/AudioPlayer.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/declarative/State.h"
#include "platform/ui/declarative/View.h"

namespace platform {
class URLSessionTask;
}

namespace app {

inline constexpr int kTimerOptions[] = {10, 20, 30, 45, 60, 90};
inline constexpr const char* kStationLogoFailurePrefix = "Failed to load station logo: ";

// Control and element names.
inline constexpr const char* kTimerButton = "Timer";
inline constexpr const char* kPlayPauseButton = "Play/Pause";
inline constexpr const char* kShareButton = "Share";
inline constexpr const char* kMenuButton = "Menu";
inline constexpr const char* kCancelTimerButton = "Cancel timer";
inline constexpr const char* kCloseButton = "Close";
inline constexpr const char* kChoicePrefix = "Choice ";
inline constexpr const char* kCountdownLabel = "Countdown";
inline constexpr const char* kNowPlayingLine = "Now playing";
inline constexpr const char* kStationNameLabel = "Station name";
inline constexpr const char* kStationLogoView = "Station logo";
inline constexpr const char* kVisualiserView = "Visualiser";
inline constexpr const char* kLogoGroup = "Logo group";
inline constexpr const char* kNowPlayingGroup = "Now-playing group";
inline constexpr const char* kBannerSlot = "Banner slot";
inline constexpr const char* kBackgroundImage = "Background image";

class ContentView : public platform::declarative::Component, public std::enable_shared_from_this<ContentView> {
public:
    // How the state objects are made; tests may wrap them to watch the order.
    struct Factories {
        std::function<std::shared_ptr<ConfigurationManager>()> configurationManager;
        std::function<std::shared_ptr<AudioPlayer>(std::shared_ptr<ConfigurationManager>)> audioPlayer;
        std::function<std::shared_ptr<InterstitialAdManager>()> interstitialAdManager;
        static Factories standard();
    };
    static Factories& factories();

    ContentView();
    ~ContentView() override;

    platform::declarative::View body() override;

    const std::shared_ptr<ConfigurationManager>& configManager() const { return configManager_.get(); }
    const std::shared_ptr<AudioPlayer>& audioPlayer() const { return audioPlayer_.get(); }
    const std::shared_ptr<InterstitialAdManager>& interstitialAdManager() const { return interstitialAdManager_.get(); }

    const std::shared_ptr<platform::UIImage>& stationLogo() const { return stationLogo_.get(); }
    bool isTimerPickerPresented() const { return isTimerPickerPresented_.get(); }
    int selectedMinutes() const { return selectedMinutes_.get(); }
    std::optional<long> remainingTime() const { return remainingTime_.get(); }
    bool showTimerEndAlert() const { return showTimerEndAlert_.get(); }
    std::optional<double> shutdownTime() const { return shutdownTime_.get(); }
    bool isAnimating() const { return isAnimating_.get(); }
    bool showingBottomSheet() const { return showingBottomSheet_.get(); }

    // Play/pause.
    void playButtonAction();
    // Sharing.
    void shareApp();
    // Sleep timer.
    void selectTimerOption(int minutes);
    void startTimer(int minutes);
    void cancelTimer();
    void timerTick();
    std::optional<std::string> formattedShutdownTime() const;
    // Menu.
    void menuItemTapped(const MenuItem& item);
    void handleMenuItemTap(const MenuItem& item);
    // The station logo, once, when the screen is first shown.
    void fetchStationLogo();

private:
    platform::declarative::View mainContent(const platform::declarative::GeometryProxy& geometry);
    platform::declarative::View oneColumn();
    platform::declarative::View twoColumns(double width);
    platform::declarative::View titleView() const;
    std::string titleText() const;
    platform::declarative::View backgroundView() const;
    // The logo (or the artwork, or the placeholder) as `framed` frames it, clipped and shadowed
    // as framed.
    platform::declarative::View logoView(
        const std::function<platform::declarative::View(const platform::declarative::View&)>& framed) const;
    platform::declarative::View visualiser() const;
    platform::declarative::View stationNameView() const;
    std::optional<platform::declarative::View> nowPlayingLine(double width, double topPadding) const;
    platform::declarative::View controlsRow(const platform::declarative::Font& countdownStyle);
    platform::declarative::View timerStatusView(const platform::declarative::Font& textStyle) const;
    platform::declarative::View timerPicker();
    platform::declarative::View menuSheet();
    platform::declarative::View menuRow(const MenuItem& item, size_t index);
    platform::UIColor accent() const;

    platform::declarative::StateObject<ConfigurationManager> configManager_;
    platform::declarative::StateObject<AudioPlayer> audioPlayer_;
    platform::declarative::StateObject<InterstitialAdManager> interstitialAdManager_;
    platform::declarative::State<std::shared_ptr<platform::UIImage>> stationLogo_;
    platform::declarative::State<bool> isTimerPickerPresented_;
    platform::declarative::State<int> selectedMinutes_;
    platform::declarative::State<std::string> customMinutes_;
    platform::declarative::State<std::optional<long>> remainingTime_;
    platform::declarative::State<std::shared_ptr<platform::Timer>> timer_;
    platform::declarative::State<bool> showTimerEndAlert_;
    platform::declarative::State<std::optional<double>> shutdownTime_;
    platform::declarative::State<bool> isAnimating_;
    platform::declarative::State<bool> showingBottomSheet_;
    // The station logo's download, cancelled when the screen goes.
    std::shared_ptr<platform::URLSessionTask> logoTask_;
};

}  // namespace app
