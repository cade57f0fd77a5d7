// The now-playing area of the main screen: station name, scrolling line, visualiser and the row
// of controls, with the play/pause and share actions.
#include "app/screens/AirPlayView.h"
#include "app/screens/ContentView.h"
#include "app/screens/CustomLineScalePulseOut.h"
#include "app/screens/HexColor.h"
#include "app/screens/MarqueeText.h"
#include "app/screens/RootViewController.h"
#include "app/screens/ScreenStyle.h"
#include "app/screens/ScreenText.h"
#include "platform/net/URL.h"
#include "platform/ui/declarative/Animation.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScreen.h"

namespace app {

namespace ui = platform::declarative;

namespace {

// The padding is applied before the background, so the circle is drawn around the padded icon: a
// 27-point icon gets a 43-point circle.
ui::View roundControl(const ui::View& content) { return content.padding(8).background(ui::Circle().foregroundColor(ultraThinMaterial())).shadow(4); }

// The lookup by name gives nothing when the font is not available; the system font then stands in
// at the same size.
platform::UIFont nowPlayingFont() {
    return platform::UIFont::fontWithName("Avenir Next Medium", 18)
        .value_or(platform::UIFont::systemFontOfSize(18, platform::UIFontWeight::Semibold));
}

}  // namespace

ui::View ContentView::stationNameView() const {
    return ui::Text(configManager()->currentConfig().stationName)
        .font(ui::Font::system(22, platform::UIFontWeight::Bold))
        .shadow(platform::UIColor::black().withAlphaComponent(0.3), 2, 1, 1)
        .accessibilityIdentifier(kStationNameLabel);
}

std::optional<ui::View> ContentView::nowPlayingLine(double width, double topPadding) const {
    const auto& artist = audioPlayer()->currentArtist();
    const auto& track = audioPlayer()->currentTrack();
    // Returning no view, not an empty one, lets both layouts leave the line out, so no spacing is
    // spent on it.
    if (artist.empty() && track.empty()) return std::nullopt;
    std::string text = artist;
    // The separator goes in only between two non-empty parts: an empty artist with the track
    // "News" shows just "News". It is the same " - " that splitStreamTitle cuts at.
    if (!artist.empty() && !track.empty()) text += " - ";
    text += track;
    // isPlaying is read once here as a plain value, so the marquee learns of a change only when
    // this line is built again. The visualiser, in contrast, gets a binding that asks the player
    // each time.
    MarqueeText marquee{
        .text = text,
        .font = nowPlayingFont(),
        .textColor = platform::UIColor::label(),
        .speed = SpeedLimit::rate(35),
        .fadeLength = 15,
        .leadingBuffer = 15,
        .trailingBuffer = 15,
        .isPlaying = audioPlayer()->isPlaying(),
    };
    return marquee.view()
        .frame(std::nullopt, 30)
        .frame(width, std::nullopt)
        .opacity(0.8)
        .shadow(platform::UIColor::white().withAlphaComponent(0.3), 2, 1, 1)
        .padding(topPadding, ui::EdgeTop)
        .accessibilityIdentifier(kNowPlayingLine);
}

ui::View ContentView::visualiser() const {
    // The binding may be kept by the view, so it holds the player weakly and does not prolong its
    // life; once the player is gone it reads as not playing. The setter is empty because the
    // visualiser only follows playback and must not control it.
    std::weak_ptr<AudioPlayer> player = audioPlayer();
    ui::Binding<bool> isPlaying(
        [player] {
            auto p = player.lock();
            return p && p->isPlaying();
        },
        [](bool) {});
    return CustomLineScalePulseOut{.barCount = 20, .barWidth = 8, .barHeight = 50, .color = accent(), .isPlaying = isPlaying}
        .view()
        .frame(120, 50)
        .accessibilityIdentifier(kVisualiserView);
}

ui::View ContentView::timerStatusView(const ui::Font& textStyle) const {
    std::vector<ui::View> parts{roundControl(ui::SystemImage("timer").resizable().scaledToFit().frame(25, 25).foregroundColor(accent()))};
    // The countdown exists only while there is a remaining time. This whole stack is the label of
    // the timer button, so a tap on the countdown opens the picker as well.
    if (const auto remaining = remainingTime()) {
        // Only the size is taken from textStyle; the weight is medium in both layouts.
        parts.push_back(ui::Text(countdownText(*remaining))
                            .font(ui::Font::system(textStyle.size, platform::UIFontWeight::Medium))
                            .foregroundColor(accent())
                            .padding(8, ui::EdgeHorizontal)
                            .padding(4, ui::EdgeVertical)
                            .background(ui::Capsule().foregroundColor(thinMaterial()))
                            .accessibilityIdentifier(kCountdownLabel));
    }
    return ui::VStack(std::move(parts));
}

ui::View ContentView::controlsRow(const ui::Font& countdownStyle) {
    // Read once, so that the icon, the scale and the animation's trigger value agree within one
    // build of the row.
    const bool playing = audioPlayer()->isPlaying();
    const platform::UIColor color = accent();
    // The tap only sets the flag; body binds the sheet to it and does the presenting. The menu
    // button works the same way with its own flag.
    auto timerButton = ui::Button([this] { isTimerPickerPresented_.set(true); }, timerStatusView(countdownStyle))
                           .accessibilityIdentifier(kTimerButton);
    // AirPlayView takes an optional colour and has its own fallback, so it is given the configured
    // colour and not accent(). The picker's transform draws the 27-point frame at 27 × 1.3 = 35.1
    // points, still inside the 43-point circle.
    auto airPlay = roundControl(AirPlayView{configuredColor(configManager()->currentConfig().accentColor)}.view().frame(27, 27));
    // The spring is tied to the playing value, so it runs when playback starts or stops and not on
    // other rebuilds, such as a countdown tick. The scale effect changes the drawing and not the
    // layout: the 80-point icon grows to 88 while its neighbours stay in place.
    auto playButton = ui::Button([this] { playButtonAction(); },
                                 ui::SystemImage(playing ? "pause.circle.fill" : "play.circle.fill")
                                     .resizable()
                                     .scaledToFit()
                                     .frame(80, 80)
                                     .foregroundColor(color)
                                     .shadow(8))
                          .scaleEffect(playing ? 1.1 : 1.0)
                          .animation(ui::Animation::spring(0.3, 0.825, 0), platform::Value(playing))
                          .accessibilityIdentifier(kPlayPauseButton);
    auto shareButton = ui::Button([this] { shareApp(); },
                                  ui::VStack({roundControl(ui::SystemImage("square.and.arrow.up").resizable().scaledToFit().frame(27, 27).foregroundColor(color))}))
                           .accessibilityIdentifier(kShareButton);
    auto menuButton = ui::Button([this] { showingBottomSheet_.set(true); },
                                 ui::VStack({roundControl(ui::SystemImage("line.3.horizontal").resizable().scaledToFit().frame(26, 26).foregroundColor(color))}))
                          .accessibilityIdentifier(kMenuButton);
    return ui::HStack({timerButton, airPlay, playButton, shareButton, menuButton}, ui::VerticalAlignment::Center, 20);
}

// Stopping goes through togglePlayPause, but starting calls setupPlayer each time with the address
// in the screen's current configuration, so an address that changed while the player was stopped
// is picked up at the next tap.
void ContentView::playButtonAction() {
    auto player = audioPlayer();
    if (player->isPlaying()) {
        player->togglePlayPause();
        ui::withAnimation(ui::Animation::defaultAnimation(), [this] { isAnimating_.set(false); });
        return;
    }
    const std::string& stream = configManager()->currentConfig().streamURL;
    // An address that does not parse ends the tap here: the player is not touched and isAnimating_
    // keeps its value.
    if (!platform::URL::fromString(stream)) return;
    player->setupPlayer(stream);
    // This flag follows the tap and does not wait for sound; the button's icon and scale depend on
    // the player's isPlaying() instead.
    ui::withAnimation(ui::Animation::defaultAnimation(), [this] { isAnimating_.set(true); });
}

void ContentView::shareApp() {
    // The station name is put into the localized message, and the store link travels as a second
    // item. Both are passed as plain strings.
    const std::string message = formatWithStringArgument(localized("share_message"), configManager()->currentConfig().stationName);
    const std::string link = localized("app_store_url");
    auto controller = std::make_shared<platform::UIActivityViewController>(
        std::vector<platform::Value>{platform::Value(message), platform::Value(link)});
    auto presenter = rootViewController();
    // Without a view controller to present from, the share sheet is dropped and the user sees
    // nothing.
    if (!presenter) return;
    // On a tablet UIKit shows the activity sheet as a popover and raises an exception if it has no
    // anchor, so the source must be set before the sheet is presented.
    if (isPad()) {
        if (auto popover = controller->popoverPresentationController()) {
            const auto bounds = platform::UIScreen::mainScreen()->bounds();
            popover->setSourceView(presenter->view());
            // An empty rectangle at the middle of the screen, (590, 410) on 1180 by 820, serves as
            // the anchor. It is read in the source view's coordinates, so it is the true centre
            // only while that view fills the screen. With no arrow directions permitted, the
            // popover points at nothing.
            popover->setSourceRect(platform::CGRectMake(bounds.size.width / 2, bounds.size.height / 2, 0, 0));
            popover->setPermittedArrowDirections(0);
        }
    }
    presenter->presentViewController(controller, true, nullptr);
}

}  // namespace app
