/*
 * Sets up the main screen's state and arranges its parts. body hands the measured geometry to
 * mainContent, which chooses oneColumn or twoColumns; both place the same logo, visualiser,
 * banner, station name, optional playing line and controls, at different sizes. The sheets and the
 * alert hang on state bindings, so other methods open them by setting a flag.
 */
#include "app/screens/ContentView.h"

#include <algorithm>

#include "app/ads/AdConfig.h"
#include "app/ads/BannerAdView.h"
#include "app/screens/HexColor.h"
#include "app/screens/ScreenStyle.h"
#include "app/screens/ScreenText.h"
#include "platform/net/URLSessionTask.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScreen.h"

namespace app {

namespace ui = platform::declarative;

namespace {

bool isPhone() {
    return platform::UIDevice::currentDevice().userInterfaceIdiom() == platform::UIUserInterfaceIdiom::Phone;
}

ui::View banner() {
    return BannerAdView{AdConfig::bannerAdUnitID()}.view().frame(kBannerWidth, kBannerHeight).accessibilityIdentifier(
        kBannerIdentifier);
}

}  // namespace

ContentView::Factories ContentView::Factories::standard() {
    return {
        .configurationManager = [] { return ConfigurationManager::make(); },
        .audioPlayer = [](std::shared_ptr<ConfigurationManager> manager) { return AudioPlayer::make(std::move(manager)); },
        .interstitialAdManager = [] { return InterstitialAdManager::make(); },
    };
}

// The table is built on first use and returned by mutable reference, so an entry replaced here
// applies to every later call through it.
ContentView::Factories& ContentView::factories() {
    static Factories factories = Factories::standard();
    return factories;
}

// The lambdas look up factories() when they run, not when they are written into the members, so a
// table changed before then is the one used. The player's lambda calls the configurationManager
// factory itself instead of sharing configManager_. The initial 30 minutes is one of
// kTimerOptions.
ContentView::ContentView()
    : configManager_(this, [] { return factories().configurationManager(); }),
      audioPlayer_(this, [] { return factories().audioPlayer(factories().configurationManager()); }),
      interstitialAdManager_(this, [] { return factories().interstitialAdManager(); }),
      stationLogo_(this, nullptr),
      isTimerPickerPresented_(this, false),
      selectedMinutes_(this, 30),
      customMinutes_(this, std::string()),
      remainingTime_(this, std::nullopt),
      timer_(this, nullptr),
      showTimerEndAlert_(this, false),
      shutdownTime_(this, std::nullopt),
      isAnimating_(this, false),
      showingBottomSheet_(this, false) {}

// Releasing the pointers need not stop work under way, as others may hold the timer or the task
// too. Both are therefore stopped explicitly, and both may be null here: no timer was started, or
// no download was made.
ContentView::~ContentView() {
    if (timer_.get()) timer_.get()->invalidate();
    if (logoTask_) logoTask_->cancel();
}

// Read from the configuration on each call, so there is no stored colour to go stale when the
// configuration changes.
platform::UIColor ContentView::accent() const { return accentColor(configManager()->currentConfig().accentColor); }

ui::View ContentView::body() {
    const bool pad = isPad();
    // The task may run after the screen is gone, so it holds a weak pointer and does nothing if
    // the lock fails. weak_from_this gives an empty pointer unless a shared_ptr owns the screen,
    // and then the logo would never be fetched. The other builders capture plain this and must not
    // outlive the screen.
    std::weak_ptr<ContentView> weak = weak_from_this();
    std::vector<ui::AlertButton> alertButtons{{localized("ok_button"), [] {}, true, false}};
    return ui::NavigationView(ui::GeometryReader([this](const ui::GeometryProxy& geometry) { return mainContent(geometry); }))
        .navigationBarHidden(pad)
        .statusBarHidden(pad)
        .task([weak] {
                  if (auto self = weak.lock()) self->fetchStationLogo();
              },
              ui::TaskPriority::UserInitiated)
        .sheet(isTimerPickerPresented_.binding(), [this] { return timerPicker(); })
        .sheet(showingBottomSheet_.binding(), [this] { return menuSheet(); })
        .alert(localized("radio_turned_off"), showTimerEndAlert_.binding(), std::move(alertButtons),
               formattedShutdownTime().value_or(std::string()));
}

ui::View ContentView::mainContent(const ui::GeometryProxy& geometry) {
    const double w = geometry.size.width;
    const double h = geometry.size.height;
    // A phone at 844 by 390 gets two columns, a tablet at 1180 by 820 gets one. The comparison is
    // strict, so a square area gets one column.
    const bool twoColumn = isPhone() && h < w;
    // The background comes first in the stack, which puts it behind the columns.
    return ui::ZStack({ui::Group({backgroundView()}), twoColumn ? twoColumns(w) : oneColumn()})
        .navigationTitle(titleText())
        .toolbar({{ui::ToolbarPlacement::Principal, [this] { return titleView(); }}});
}

ui::View ContentView::oneColumn() {
    const double side = isPad() ? 270 : 250;
    // The playing line is sized from the shorter side of the whole screen, so rotation does not
    // change it: 390 by 844 gives 0.85 × 390 = 331.5 either way. Its top padding of -15 takes back
    // most of the 18-point spacing below the station name.
    const auto screen = platform::UIScreen::mainScreen()->bounds().size;
    std::vector<ui::View> nowPlaying{stationNameView()};
    // Named, so that the line coming or going leaves the controls' views (and a press on one) alone.
    if (auto line = nowPlayingLine(0.85 * std::min(screen.width, screen.height), -15)) nowPlaying.push_back(line->id("line"));
    nowPlaying.push_back(controlsRow(ui::Font::caption()).id("controls"));
    // The two spacers share the free height, one above the logo and one below the banner, while
    // the playing group stays 55 points above the bottom edge.
    return ui::VStack({
                          ui::Spacer(0),
                          ui::VStack({logoView([side](const ui::View& logo) { return logo.frame(side, side); }), visualiser()}, ui::HorizontalAlignment::Center, 20)
                              .accessibilityIdentifier(kLogoGroup),
                          banner()
                              .frame(ui::FrameSpec{.maxWidth = ui::kInfinity})
                              .padding(15, ui::EdgeVertical)
                              .accessibilityIdentifier(kBannerSlot),
                          ui::Spacer(0),
                          ui::VStack(std::move(nowPlaying), ui::HorizontalAlignment::Center, 18)
                              .accessibilityIdentifier(kNowPlayingGroup),
                      })
        .padding(55, ui::EdgeBottom);
}

ui::View ContentView::twoColumns(double w) {
    // The logo's limit stays a little under its column: a width of 800 gives 280 inside 304. The
    // floor of 1 keeps both sizes positive when the geometry reports no width.
    const double logoMaxWidth = std::max(1.0, 0.35 * w);
    const double leftWidth = std::max(1.0, 0.38 * w);
    std::vector<ui::View> right{visualiser().padding(-25, ui::EdgeTop).padding(0, ui::EdgeBottom),
                                banner(), stationNameView()};
    // Half the width, up to 300: 568 gives 284 and 844 gives 300. The fixed ids serve the same
    // purpose as in oneColumn, so keep them when changing the list.
    if (auto line = nowPlayingLine(std::min(0.5 * w, 300.0), -10)) right.push_back(line->id("line"));
    right.push_back(controlsRow(ui::Font::callout()).id("controls"));
    return ui::HStack({
                          ui::VStack({logoView([logoMaxWidth](const ui::View& logo) { return logo.frame(ui::FrameSpec{.maxWidth = logoMaxWidth}); })})
                              .frame(leftWidth, std::nullopt)
                              .padding(-20, ui::EdgeTop)
                              .accessibilityIdentifier(kLogoGroup),
                          ui::VStack(std::move(right), ui::HorizontalAlignment::Center, 15)
                              .frame(0.6 * w, std::nullopt)
                              .accessibilityIdentifier(kNowPlayingGroup),
                      },
                      ui::VerticalAlignment::Center, 20)
        .padding();
}

}  // namespace app
