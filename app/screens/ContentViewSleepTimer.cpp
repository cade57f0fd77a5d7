// The sleep timer of the main screen: its picker sheet, the one-second countdown and its end.
#include <cmath>

#include "app/screens/ContentView.h"
#include "app/screens/HexColor.h"
#include "app/screens/ScreenStyle.h"
#include "app/screens/ScreenText.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIScreen.h"

namespace app {

namespace ui = platform::declarative;

namespace {

// An adaptive grid column of at least 140 points, 16 apart, in the sheet's width less the
// default horizontal padding.
long adaptiveColumns(double width) {
    // n columns need 140n + 16(n - 1) points, which is why one gap is added before dividing by
    // 156. With 358 points available, 374 / 156 is about 2.4 and gives 2 columns. A width too
    // small for one column still gives 1.
    const double available = width - 2 * ui::kDefaultPadding;
    return std::max(1L, static_cast<long>(std::floor((available + 16) / (140 + 16))));
}

}  // namespace

ui::View ContentView::timerPicker() {
    std::vector<ui::View> options;
    size_t index = 0;
    for (int minutes : kTimerOptions) {
        // Raised before use, so the identifiers count from 1, as the menu rows do.
        ++index;
        options.push_back(ui::Button([this, minutes] { selectTimerOption(minutes); },
                                     ui::VStack({ui::Text(std::to_string(minutes)).font(ui::Font::system(32, platform::UIFontWeight::Medium)),
                                                 ui::Text(localized("minute")).font(ui::Font::subheadline())},
                                                ui::HorizontalAlignment::Center, 8)
                                         .frame(ui::FrameSpec{.maxWidth = ui::kInfinity})
                                         .padding(16, ui::EdgeVertical)
                                         .background(ui::RoundedRectangle(16).foregroundColor(regularMaterial())))
                              .shadow(2)
                              .accessibilityIdentifier(kChoicePrefix + std::to_string(index)));
    }
    std::vector<ui::View> column{
        ui::Text(localized("select_time")).font(ui::Font::system(28, platform::UIFontWeight::Bold)).padding(20, ui::EdgeTop),
        ui::LazyVGrid(adaptiveColumns(platform::UIScreen::mainScreen()->bounds().size.width), std::move(options), 16)
            .padding(ui::kDefaultPadding, ui::EdgeHorizontal),
    };
    // The cancel button exists only while a countdown does: remainingTime() is nullopt before a
    // start, after a cancel and after the end.
    if (remainingTime()) {
        column.push_back(ui::Button([this] { cancelTimer(); },
                                    ui::Text(localized("Cancel_timer"))
                                        .font(ui::Font::body())
                                        .foregroundColor(platform::UIColor::red_())
                                        .padding(12, ui::EdgeVertical)
                                        .padding(24, ui::EdgeHorizontal)
                                        .background(ui::Capsule().foregroundColor(ultraThinMaterial())))
                             .padding(8, ui::EdgeTop)
                             .accessibilityIdentifier(kCancelTimerButton));
    }
    column.push_back(ui::Spacer());
    // Closing only hides the sheet; a running countdown goes on.
    auto close = ui::Button([this] { isTimerPickerPresented_.set(false); },
                            ui::SystemImage("xmark.circle.fill").font(ui::Font::title3()))
                     .accessibilityIdentifier(kCloseButton);
    return ui::NavigationView(ui::ZStack({ui::ColorView(ultraThinMaterial()).ignoresSafeArea(),
                                          ui::VStack(std::move(column), ui::HorizontalAlignment::Center, 24)})
                                  .toolbar({{ui::ToolbarPlacement::Trailing, [close] { return close; }}}));
}

void ContentView::selectTimerOption(int minutes) {
    selectedMinutes_.set(minutes);
    startTimer(minutes);
    isTimerPickerPresented_.set(false);
}

void ContentView::startTimer(int minutes) {
    // The old timer must stop first. Otherwise picking a second option would leave two timers
    // ticking, and the new countdown would lose two seconds every second.
    if (timer_.get()) timer_.get()->invalidate();
    remainingTime_.set(static_cast<long>(minutes) * 60);
    // The screen holds the timer, so a strong reference in the timer's block would form a cycle
    // and keep both alive.
    std::weak_ptr<ContentView> weak = weak_from_this();
    timer_.set(platform::Timer::scheduled(1.0, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->timerTick();
    }));
}

void ContentView::cancelTimer() {
    if (timer_.get()) timer_.get()->invalidate();
    // The nullopt is what marks "no countdown"; timer_ keeps the invalidated timer until the next
    // start replaces it. Playback is not touched.
    remainingTime_.set(std::nullopt);
    isTimerPickerPresented_.set(false);
}

// Runs once a second. For 1 minute the value starts at 60, the 60th tick brings it to 0, and the
// tick after that finds 0 and takes the ending branch below.
void ContentView::timerTick() {
    const auto remaining = remainingTime();
    if (remaining && *remaining > 0) {
        remainingTime_.set(*remaining - 1);
        return;
    }
    // The timer repeats, so it has to be invalidated here or the ending branch would run again
    // every second.
    if (timer_.get()) timer_.get()->invalidate();
    remainingTime_.set(std::nullopt);
    // togglePlayPause() would start a paused player, so it is called only while playing. A
    // countdown that ends in silence therefore stops nothing and raises no alert.
    if (audioPlayer()->isPlaying()) {
        audioPlayer()->togglePlayPause();
        // The time is stored before the alert flag is raised, so it is already there for whatever
        // reacts to the flag.
        shutdownTime_.set(platform::Clock::current().now());
        showTimerEndAlert_.set(true);
    }
}

std::optional<std::string> ContentView::formattedShutdownTime() const {
    const auto time = shutdownTime();
    // There is no time until a countdown has stopped playback. Cancelling or starting a timer
    // leaves the last stored time in place.
    if (!time) return std::nullopt;
    return formatWithStringArgument(localized("shutdown_time"), shortTimeText(*time));
}

}  // namespace app
